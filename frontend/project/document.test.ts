import { describe, expect, it } from 'vitest';
import {
  createLabelElement,
  escapeHtml,
  getPanoEdit,
  injectLabelCreateElement,
  newLabelHotspot,
  normalizeLabelHotspot,
} from './document';
import { cachedAssetFileName, sanitizeFileName, templateFileStem } from './fileName';
import { fileExtension, guessMime } from './mime';
import type { Hotspot } from './types';

const label = (extra: Partial<Hotspot>): Hotspot => ({
  id: 'h1',
  type: 'custom',
  position: { hlookat: 0, vlookat: 0 },
  data: { __tl360_kind: 'label' },
  ...extra,
});

describe('label hotspots', () => {
  it.each([
    ['title only', { title: 'A<b' }, { title: '', titleHtml: '<p>A&lt;b</p>' }],
    ['title-label keys dropped', { title: '', titleHtml: '<p>x</p>', titlePosition: 'top' }, { title: '', titleHtml: '<p>x</p>' }],
    ['html wins over title', { title: 'old', titleHtml: '  <p>new</p> ' }, { title: '', titleHtml: '<p>new</p>' }],
  ])('normalises %s', (_name, input, expected) => {
    const out = normalizeLabelHotspot(label(input));
    expect(out).toMatchObject(expected);
    expect('titlePosition' in out).toBe(false);
    if (!('titleHtml' in expected)) expect('titleHtml' in out).toBe(false);
  });

  it('returns a label already in normal form, and any non-label, as the same object', () => {
    const normal = label({ title: '', titleHtml: '<p>x</p>' });
    expect(normalizeLabelHotspot(normal)).toBe(normal);
    const nav: Hotspot = { id: 'n', type: 'nav', position: { hlookat: 0, vlookat: 0 }, title: ' t ' };
    expect(normalizeLabelHotspot(nav)).toBe(nav);
  });

  it('escapes the four characters and leaves the apostrophe', () => {
    expect(escapeHtml(`&<>"'`)).toBe(`&amp;&lt;&gt;&quot;'`);
  });

  it('shows sanitised HTML, and the plain title when the HTML has no text', () => {
    const el = createLabelElement('T', { __tl360_kind: 'label' }, '<p>Hi<img src=x onerror="window.__pwned=1"></p>');
    expect(el.className).toBe('tl360-label-hotspot');
    // Whether script attributes survive is checked in Chromium: happy-dom's DOM is not faithful
    // enough for the sanitiser.
    expect(el.textContent).toBe('Hi');
    const onlyImage = createLabelElement('plain', { __tl360_kind: 'label', fontSize: 20, bold: true }, '<img src="a.png">');
    expect(onlyImage.textContent).toBe('plain');
    expect(onlyImage.style.fontSize).toBe('20px');
    expect(onlyImage.style.fontWeight).toBe('bold');
  });

  it('makes new labels that carry an element builder', () => {
    const h = newLabelHotspot('h9', { hlookat: 1, vlookat: 2 }, 'a&b');
    expect(h).toMatchObject({ id: 'h9', type: 'custom', title: '', titleHtml: '<p>a&amp;b</p>' });
    expect(h.createElement!().textContent).toBe('a&b');
    expect('titleHtml' in newLabelHotspot('h0', { hlookat: 0, vlookat: 0 })).toBe(false);
    const nav: Hotspot = { id: 'n', type: 'nav', position: { hlookat: 0, vlookat: 0 } };
    expect(injectLabelCreateElement(nav)).toBe(nav);
  });

  it('builds a label from the hotspot it is shown as, so a language variant shows', () => {
    const label = newLabelHotspot('h1', { hlookat: 0, vlookat: 0 }, 'こんにちは');
    // What the tour manager shows in English: a copy carrying the variant's text.
    const shown = { ...label, titleHtml: '<p>Hello</p>' };
    expect(label.createElement!().textContent).toBe('こんにちは');
    expect(label.createElement!(shown).textContent).toBe('Hello');
  });
});

describe('panorama edit defaults', () => {
  it('fills what is missing', () => {
    expect(getPanoEdit(undefined)).toEqual({ roll: 0, pitch: 0, mosaics: [] });
    expect(getPanoEdit({ panoEdit: { roll: 3 } })).toEqual({ roll: 3, pitch: 0, mosaics: [] });
  });
});

describe('file names and types', () => {
  it.each([
    ['パノラマ 1.jpg', '_____1.jpg'],
    ['a/b\\c:d.png', 'a_b_c_d.png'],
    ['😀x.jpg', '_x.jpg'],
    ['ok-name_1.JPG', 'ok-name_1.JPG'],
  ])('sanitises %s', (input, expected) => {
    expect(sanitizeFileName(input)).toBe(expected);
  });

  it('names cached files and template files', () => {
    expect(cachedAssetFileName('a_1', 'パノラマ 1.jpg')).toBe('a_1______1.jpg');
    expect(templateFileStem('')).toBe('template');
    expect(templateFileStem('t/1:2')).toBe('t_1_2');
    expect(templateFileStem('x'.repeat(80))).toHaveLength(64);
  });

  it.each([
    ['Hall.JPG', 'jpg', 'image/jpeg'],
    ['walk.mov', 'mov', 'video/quicktime'],
    ['/dir.x/voice.M4A', 'm4a', 'audio/mp4'],
    ['deck.pptx', 'pptx', 'application/vnd.openxmlformats-officedocument.presentationml.presentation'],
    ['archive.tar.gz', 'gz', 'application/octet-stream'],
    ['noext', 'noext', 'application/octet-stream'],
  ])('knows the type of %s', (name, ext, mime) => {
    expect(fileExtension(name)).toBe(ext);
    expect(guessMime(name)).toBe(mime);
  });
});
