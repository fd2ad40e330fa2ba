import { describe, expect, it } from 'vitest';
import {
  fontOptionValues,
  loadInstalledFonts,
  readBlur,
  readBorder,
  readRadius,
  readShadow,
  selectedFont,
  shapePatch,
  toHex6,
  writeBlur,
  writeBorder,
  writeRadius,
  writeShadow,
  BASIC_FONTS,
  SHAPE_STYLES,
  CUSTOM_FONT,
} from './shapeFont';
import { isCssValueOf, SKIN_VALUE_KINDS } from '../../runtime';
import { buildSurface } from './surface';
import { SKIN_PRESETS } from './skinTheme';

describe('border text', () => {
  it.each([
    [undefined, { width: 0, color: '#ffffff', opacity: 0.5 }],
    ['none', { width: 0, color: '#ffffff', opacity: 0.5 }],
    ['1px solid rgba(255,255,255,.6)', { width: 1, color: '#ffffff', opacity: 0.6 }],
    ['2px solid rgba(255,255,255,0.50)', { width: 2, color: '#ffffff', opacity: 0.5 }],
    ['0.5px  solid  rgb( 16 , 32 , 48 )', { width: 0.5, color: '#102030', opacity: 1 }],
    ['3px solid rgb(300,0,0)', { width: 3, color: '#ff0000', opacity: 1 }],
    ['2px dashed rgba(1,2,3,1)', { width: 0, color: '#ffffff', opacity: 0.5 }],
    ['thin solid red', { width: 0, color: '#ffffff', opacity: 0.5 }],
  ])('reads %j', (text, parts) => {
    expect(readBorder(text)).toEqual(parts);
  });

  it.each([
    [{ width: 2, color: '#ffffff', opacity: 0.5 }, '2px solid rgba(255,255,255,0.50)'],
    [{ width: 0.5, color: '#102030', opacity: 1 }, '0.5px solid rgba(16,32,48,1.00)'],
    [{ width: 0, color: '#102030', opacity: 1 }, 'none'],
    [{ width: -1, color: '#102030', opacity: 1 }, 'none'],
    [{ width: Number.NaN, color: '#102030', opacity: 1 }, 'none'],
    [{ width: 1, color: '#abc', opacity: 1 }, '1px solid rgba(170,187,204,1.00)'],
    [{ width: 1, color: '#abcd', opacity: 1 }, '1px solid rgba(170,187,204,1.00)'],
    [{ width: 1, color: '#11223344', opacity: 1 }, '1px solid rgba(17,34,51,1.00)'],
  ])('writes %j', (parts, text) => {
    expect(writeBorder(parts)).toBe(text);
  });

  it('a written border reads back to the same parts', () => {
    const parts = { width: 1.5, color: '#a0b0c0', opacity: 0.35 };
    expect(readBorder(writeBorder(parts))).toEqual(parts);
  });
});

describe('shadow text', () => {
  it.each([
    [undefined, 0, '#000000'],
    ['none', 0, '#000000'],
    ['0 2px 8px rgba(0,0,0,.3)', 8, '#000000'],
    ['0 13px 40px rgba(16,32,48,0.58)', 40, '#102030'],
    ['inset 1px 2px rgb(255, 0, 0)', 2, '#ff0000'],
    ['garbage', 0, '#000000'],
  ])('reads %j as strength %d in %s', (text, strength, color) => {
    expect(readShadow(text)).toEqual({ strength, color });
  });

  it.each([
    [10, '#000000', '0 3px 10px rgba(0,0,0,0.22)'],
    [40, '#000000', '0 13px 40px rgba(0,0,0,0.58)'],
    [100, '#000000', '0 33px 100px rgba(0,0,0,0.60)'],
    [1, '#fff', '0 0px 1px rgba(255,255,255,0.11)'],
    [0, '#000000', 'none'],
  ])('strength %d in %s writes %s', (strength, color, text) => {
    expect(writeShadow({ strength, color })).toBe(text);
  });
});

describe('radius and blur', () => {
  it.each([
    [undefined, 8],
    ['12px', 12],
    ['999px', 999],
    ['abc', 0],
  ])('radius %j shows %d', (text, n) => expect(readRadius(text)).toBe(n));

  it.each([
    [12, '12px'],
    ['7', '7px'],
    ['', '0px'],
    [Number.NaN, '0px'],
  ])('radius field %j writes %s', (v, text) => expect(writeRadius(v)).toBe(text));

  it.each([
    [undefined, 8],
    ['blur(6px)', 6],
    ['blur(2.5px)', 2.5],
    ['none', 0],
    ['blur(1em)', 0],
  ])('blur %j shows %d', (text, n) => expect(readBlur(text)).toBe(n));

  it.each([
    [0, 'none'],
    ['', 'none'],
    [12, 'blur(12px)'],
    ['4.5', 'blur(4.5px)'],
  ])('blur field %j writes %s', (v, text) => expect(writeBlur(v)).toBe(text));
});

describe('shape choice', () => {
  it.each([
    ['angular', { shapeStyle: 'angular', radius: '0px', backdropBlur: 'blur(6px)', border: 'none', shadow: 'none' }],
    ['capsule', { shapeStyle: 'capsule', radius: '999px', backdropBlur: 'blur(8px)', border: 'none', shadow: '0 1px 4px rgba(0,0,0,.2)' }],
  ] as const)('%s writes its five fields', (style, patch) => {
    expect(shapePatch(style)).toEqual(patch);
  });

  it('double line shows a white border at 60 %', () => {
    expect(readBorder(shapePatch('doubleline').border)).toEqual({ width: 1, color: '#ffffff', opacity: 0.6 });
  });
});

describe('hex widening', () => {
  it.each([
    ['#fff', '#ffffff'],
    ['#FFFF', '#ffffff'],
    ['#11223344', '#112233'],
    ['#1E88E5', '#1e88e5'],
    ['#12345', '#000000'],
    ['red', '#000000'],
    [undefined, '#000000'],
  ])('%j gives %s', (c, hex) => expect(toHex6(c, '#000000')).toBe(hex));
});

describe('font choice', () => {
  it('options are the basic stacks, the quoted installed families and the custom entry', () => {
    expect(fontOptionValues(['Noto Sans'])).toEqual([...BASIC_FONTS.map((f) => f.value), '"Noto Sans"', CUSTOM_FONT]);
  });

  it.each([
    [undefined, [], BASIC_FONTS[0].value],
    [BASIC_FONTS[2].value, [], BASIC_FONTS[2].value],
    ['"Noto Sans"', ['Noto Sans'], '"Noto Sans"'],
    ['"Noto Sans"', [], CUSTOM_FONT],
    ['Comic Neue', ['Comic Neue'], CUSTOM_FONT],
    [CUSTOM_FONT, [], CUSTOM_FONT],
  ])('family %j with %j installed selects %s', (family, installed, option) => {
    expect(selectedFont(family, installed)).toBe(option);
  });

  it('the desktop list comes from the host, the browser list is deduplicated and sorted', async () => {
    const listSystemFonts = async () => ['DejaVu Sans', 'Noto Serif'];
    expect(await loadInstalledFonts({ desktop: true, listSystemFonts })).toEqual(['DejaVu Sans', 'Noto Serif']);
    const queryLocalFonts = async () => [{ family: 'Zed' }, { family: 'Arial' }, { family: 'Zed' }];
    expect(await loadInstalledFonts({ desktop: false, listSystemFonts, queryLocalFonts })).toEqual(['Arial', 'Zed']);
  });

  it.each([
    ['host command fails', { desktop: true, listSystemFonts: () => Promise.reject(new Error('x')) }],
    ['permission refused', { desktop: false, listSystemFonts: async () => [], queryLocalFonts: () => Promise.reject(new DOMException('denied')) }],
    ['no font query in this browser', { desktop: false, listSystemFonts: async () => ['A'] }],
  ])('%s leaves the list empty', async (_name, src) => {
    expect(await loadInstalledFonts(src)).toEqual([]);
  });
});

describe('what the skin panel writes', () => {
  // The runtime refuses a value that is not what its field means; everything this panel and the
  // built-in presets store must stay on the right side of that rule.
  it('passes the runtime rule for every preset, shape patch, written value and font choice', () => {
    const written: Record<string, unknown>[] = [
      ...SKIN_PRESETS.map((p) => p.skin),
      ...SHAPE_STYLES.map((style) => shapePatch(style)),
      { border: writeBorder({ width: 2, color: '#abc', opacity: 0.5 }), shadow: writeShadow({ strength: 12, color: '#123456' }) },
      { radius: writeRadius('12'), backdropBlur: writeBlur('8'), surface: buildSurface('#1976d2', 0.8) },
      { backdropBlur: writeBlur('0'), border: writeBorder({ width: 0, color: '#fff', opacity: 1 }), shadow: writeShadow({ strength: 0, color: '#000' }) },
      ...fontOptionValues(['Noto Sans CJK JP', 'ヒラギノ角ゴシック', 'M+ 1p']).filter((f) => f !== CUSTOM_FONT).map((fontFamily) => ({ fontFamily })),
    ];
    for (const skin of written) {
      for (const [key, value] of Object.entries(skin)) {
        if (key in SKIN_VALUE_KINDS) expect(isCssValueOf(SKIN_VALUE_KINDS[key], value), `${key}: ${String(value)}`).toBe(true);
      }
    }
  });
});
