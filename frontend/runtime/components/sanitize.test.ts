import { afterEach, describe, expect, it, vi } from 'vitest';
import { cssUrl, isSafeCssValue, openUrlSafely } from './sanitize';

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
  ])('%s → opened %s', (url, opened) => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(openUrlSafely(url, '_blank')).toBe(opened);
    expect(open).toHaveBeenCalledTimes(opened ? 1 : 0);
    if (opened) expect(open.mock.calls[0][2]).toBe('noopener,noreferrer');
    else expect(warn.mock.calls[0][0]).toMatch(/^\[skyweavejs\]/);
  });
});

describe('CSS values', () => {
  it.each([
    ['#2a7a55', true],
    ['rgba(0, 0, 0, 0.7)', true],
    ['system-ui, "Segoe UI", sans-serif', true],
    ['red; } body { display:none', false],
    ['red</style><script>', false],
    ['\\61 bc', false],
    ['Georgia /*', false],
    ['a */ b', false],
  ])('%s safe=%s', (v, ok) => expect(isSafeCssValue(v)).toBe(ok));

  it('keeps an address inside its url() quotes', () => {
    expect(cssUrl('a.png')).toBe('url("a.png")');
    expect(cssUrl('x") ; background:red; ("')).not.toMatch(/"\)\s*;/);
  });
});
