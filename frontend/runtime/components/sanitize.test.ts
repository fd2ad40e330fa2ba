import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cssUrl, openableUrl, openUrlSafely } from './sanitize';

// The DOMPurify rules are checked in Chromium (tests/e2e/runtime-components-*.test.mjs): happy-dom's
// DOM does not run DOMPurify faithfully.

describe('openUrlSafely', () => {
  afterEach(() => vi.restoreAllMocks());
  it.each([
    ['https://example.com/a', true],
    ['http://example.com', true],
    ['mailto:a@example.com', true],
    ['tel:+81312345678', true],
    ['javascript:alert(1)', false],
    [' JavaScript:alert(1)', false],
    ['data:text/html,<script>alert(1)</script>', false],
    ['vbscript:msgbox(1)', false],
    [`${window.location.origin}/images/e1_evil.html`, false],
  ])('%s → opened %s', (url, opened) => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(openUrlSafely(url, '_blank')).toBe(opened);
    expect(open).toHaveBeenCalledTimes(opened ? 1 : 0);
    if (opened) expect(open.mock.calls[0][2]).toBe('noopener,noreferrer');
    else expect(warn.mock.calls[0][0]).toMatch(/^\[skyweavejs\]/);
  });
});

describe('openableUrl', () => {
  const page = 'https://tours.example.org/spring/index.html';
  beforeEach(() => (window as unknown as { happyDOM: { setURL(u: string): void } }).happyDOM.setURL(page));

  // Relative addresses resolve against the page, as a link's would; the scheme decides.
  it.each([
    ['HTTP://EXAMPLE.ORG', 'http://example.org/'],
    ['  https://example.org/a b ', 'https://example.org/a%20b'],
    ['mailto:a@example.org', 'mailto:a@example.org'],
    ['tel:+81312345678', 'tel:+81312345678'],
    ['floor2.html', 'https://tours.example.org/spring/floor2.html'],
    ['/about', 'https://tours.example.org/about'],
    ['images/e1_plan.pdf', 'https://tours.example.org/spring/images/e1_plan.pdf'],
    // A page among the tour's own files would run with the tour's rights.
    ['images/e1_evil.html', null],
    ['//tours.example.org/spring/images/e1_evil.svg', null],
    ['//cdn.example.org/x', 'https://cdn.example.org/x'],
    ['javascript:alert(1)', null],
    ['java\tscript:alert(1)', null],
    ['data:text/html,x', null],
    ['file:///etc/passwd', null],
    ['blob:https://tours.example.org/0d2c', null],
    ['http://[bad', null],
  ])('%j → %j', (url, expected) => expect(openableUrl(url)).toBe(expected));
});

describe('cssUrl', () => {
  it('keeps an address inside its url() quotes', () => {
    expect(cssUrl('a.png')).toBe('url("a.png")');
    expect(cssUrl('x") ; background:red; ("')).not.toMatch(/"\)\s*;/);
  });
});
