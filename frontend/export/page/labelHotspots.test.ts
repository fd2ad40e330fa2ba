import { describe, expect, it } from 'vitest';
import { createLabelElement } from '../../project/document';
import { cssValueOr, sanitizeHtml, type Hotspot } from '../../runtime';
import { tl360CreateLabelEl } from './labelHotspots';

// The editor's canvas and the exported page build a label each; both paint what the one rule keeps.
const builders: [string, (data: Record<string, unknown>) => HTMLElement][] = [
  ['editor', (data) => createLabelElement('T', { __tl360_kind: 'label', ...data }, undefined)],
  [
    'page',
    (data) =>
      tl360CreateLabelEl(
        { id: 'l', type: 'custom', position: { hlookat: 0, vlookat: 0 }, title: 'T', data: { __tl360_kind: 'label', ...data } } as Hotspot,
        { cssValueOr, sanitizeHtml },
      ),
  ],
];

describe.each(builders)('label colours (%s)', (_, build) => {
  it.each([
    ['url(http://127.0.0.1:9/a.png)', 'rgba(0, 0, 0, 0.72)', '#ffffff'],
    ['\\75 rl(http://127.0.0.1:9/a.png)', 'rgba(0, 0, 0, 0.72)', '#ffffff'],
    ['image-set("http://127.0.0.1:9/a.png" 1x)', 'rgba(0, 0, 0, 0.72)', '#ffffff'],
    ['rgb(10, 20, 30)', 'rgb(10, 20, 30)', 'rgb(10, 20, 30)'],
  ])('%j paints background %j and text %j', (colour, background, text) => {
    const el = build({ bgColor: colour, textColor: colour });
    expect(el.style.background).toBe(background);
    expect(el.style.color).toBe(text);
    expect(el.style.cssText).not.toContain('127.0.0.1');
  });
});
