import { describe, expect, it } from 'vitest';
import type { Hotspot } from '../../project/types';
import { angleText, i18nWith, readLabelBackground, typeChangePatch, writeLabelBackground, type HotspotKind } from './hotspotProperties';

const at = { hlookat: 0, vlookat: 0 };
const label = (extra: Partial<Hotspot> = {}): Hotspot => ({ id: 'l', type: 'custom', position: at, title: '', data: { __tl360_kind: 'label', bgColor: '#f00' }, ...extra });

/** The record after the change, as a shallow merge writes it (undefined keys gone). */
function changed(h: Hotspot, to: HotspotKind): Hotspot {
  const merged: Record<string, unknown> = { ...h, ...typeChangePatch(h, to) };
  for (const k of Object.keys(merged)) if (merged[k] === undefined) delete merged[k];
  return merged as Hotspot;
}

describe('type change', () => {
  it.each<[string, Hotspot, HotspotKind, Partial<Hotspot>, string[]]>([
    [
      'info with rich content becomes a label showing the content',
      { id: 'a', type: 'info', position: at, title: 'T', content: '<p>Body</p>', images: ['asset:x'], attachments: [{ src: 'asset:y' }] },
      'label',
      { type: 'custom', title: '', titleHtml: '<p>Body</p>', content: '<p>Body</p>', data: { __tl360_kind: 'label' } },
      ['images', 'attachments'],
    ],
    [
      'a plain title is escaped into one paragraph',
      { id: 'a', type: 'nav', position: at, title: ' A & B ', titlePosition: 'top', titleBackground: 'transparent', titleOffsetX: 3, titleOffsetY: 0 },
      'label',
      { titleHtml: '<p>A &amp; B</p>', title: '' },
      ['titlePosition', 'titleBackground', 'titleOffsetX', 'titleOffsetY'],
    ],
    [
      'empty rich texts give way to the title',
      { id: 'a', type: 'info', position: at, title: 'Info', titleHtml: '<p> </p>', content: '<p></p>' },
      'label',
      { titleHtml: '<p>Info</p>' },
      [],
    ],
    ['nothing to show leaves no titleHtml', { id: 'a', type: 'url', position: at, title: '  ' }, 'label', { title: '' }, ['titleHtml']],
    [
      'a label becomes nav: no data, empty target, its text kept as rich label',
      label({ titleHtml: '<p>Hi</p>' }),
      'nav',
      { type: 'nav', targetSceneId: '', titleHtml: '<p>Hi</p>' },
      ['data'],
    ],
    ['an auto link loses its mark', { id: 'a', type: 'nav', position: at, targetSceneId: 's2', data: { autoLink: true } }, 'url', { type: 'url', url: 'https://', targetSceneId: 's2' }, ['data']],
    ['media to nav keeps the media fields', { id: 'a', type: 'media', position: at, mediaType: 'pdf', src: 'asset:p' }, 'nav', { src: 'asset:p', mediaType: 'pdf', targetSceneId: '' }, []],
    ['to media starts an empty image', { id: 'a', type: 'url', position: at, url: 'https://x' }, 'media', { mediaType: 'image', src: '', url: 'https://x' }, []],
    [
      'info to url drops images and attachments, keeps folders',
      { id: 'a', type: 'info', position: at, content: 'c', images: ['i'], attachmentFolders: ['A'], attachmentsFolderView: true },
      'url',
      { attachmentFolders: ['A'], attachmentsFolderView: true, content: 'c' },
      ['images'],
    ],
    ['to info empties the content', { id: 'a', type: 'nav', position: at, content: 'old' }, 'info', { content: '' }, []],
    [
      'the old type\'s own marker shape follows the type',
      { id: 'a', type: 'info', position: at, visual: { shape: 'info', size: 48 } },
      'media',
      { visual: { shape: 'play', size: 48 } },
      [],
    ],
    ['a chosen marker shape stays', { id: 'a', type: 'info', position: at, visual: { shape: 'star' } }, 'nav', { visual: { shape: 'star' } }, []],
  ])('%s', (_name, before, to, expected, gone) => {
    const after = changed(before, to);
    expect(after).toMatchObject(expected);
    for (const k of gone) expect(after).not.toHaveProperty(k);
    expect(after.position).toBe(before.position);
  });
});

describe('label background', () => {
  it.each<[unknown, string, number]>([
    [undefined, '#000000', 72],
    ['transparent', '#000000', 72],
    ['rgba(58,138,92,0.50)', '#3a8a5c', 50],
    ['rgba(1, 2, 3, .255)', '#010203', 26],
    ['rgb(255,0,16)', '#ff0010', 100],
    ['rgba( 1,2,3,0.5)', '#000000', 72],
    ['#ef4444', '#ef4444', 100],
    ['#ABC', '#aabbcc', 100],
    ['#abcd', '#000000', 72],
    ['red', '#000000', 72],
  ])('%s reads as %s at %d %%', (value, hex, opacity) => {
    expect(readLabelBackground(value)).toEqual({ hex, opacity });
  });

  it.each<[string, number, string]>([
    ['#3a8a5c', 50, 'rgba(58,138,92,0.50)'],
    ['#000000', 40, 'rgba(0,0,0,0.40)'],
    ['#fa0', 100, 'rgba(255,170,0,1.00)'],
    ['#fa08', 5, 'rgba(255,170,0,0.05)'],
  ])('%s at %d %% writes %s', (hex, opacity, out) => {
    expect(writeLabelBackground(hex, opacity)).toBe(out);
  });

  it('a colour written by the bulk dialog keeps its colour when the opacity moves', () => {
    const { hex } = readLabelBackground('#ef4444');
    expect(writeLabelBackground(hex, 40)).toBe('rgba(239,68,68,0.40)');
  });
});

describe('English texts', () => {
  const h = (i18n?: unknown): Hotspot => ({ id: 'a', type: 'info', position: at, i18n });
  it.each<[string, unknown, Parameters<typeof i18nWith>[1], string, unknown]>([
    ['first text creates the entry', undefined, 'title', 'Hall', { en: { title: 'Hall' } }],
    ['clearing the last text removes the map', { en: { title: 'Hall' } }, 'title', '', undefined],
    ['clearing keeps other languages', { en: { title: 'Hall' }, fr: { title: 'Salle' } }, 'title', '', { fr: { title: 'Salle' } }],
    ['clearing one field keeps the others', { en: { title: 'Hall', content: '<p>x</p>' } }, 'title', '', { en: { content: '<p>x</p>' } }],
    ['empty leftovers are dropped too', { en: { title: '', titleHtml: '' } }, 'content', 'c', { en: { content: 'c' } }],
  ])('%s', (_n, before, field, value, after) => {
    const record = h(before);
    expect(i18nWith(record, field, value)).toEqual(after);
    expect(record.i18n).toEqual(before);
  });
});

describe('angle fields', () => {
  it.each<[unknown, string]>([
    [123.45678901234567, '123.5'],
    [-0.04, '0'],
    [-12.96, '-13'],
    [90, '90'],
    [0.5, '0.5'],
    [Number.NaN, ''],
    [undefined, ''],
  ])('shows %s as %s', (value, text) => expect(angleText(value)).toBe(text));
});
