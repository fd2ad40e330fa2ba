import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { DEFAULT_THEME, SHAPE_PRESETS } from '../components/skin/SkinManager';
import { cssValueOr, isCssValueOf, SKIN_VALUE_KINDS, type CssValueKind } from './cssValue';

const KINDS: CssValueKind[] = ['color', 'background', 'length', 'filter', 'border', 'shadow', 'font'];

// Values that load something, end the declaration or block, or leave a comment or quote open.
const { hostile: HOSTILE_TEXT, semicolonTails: TAILS } = JSON.parse(
  readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../../tests/fixtures/hostile-css.json'), 'utf8'),
) as { hostile: string[]; semicolonTails: string[] };
const HOSTILE: unknown[] = [...HOSTILE_TEXT, ...TAILS.map((tail) => `red${tail}`), 'a'.repeat(1001), 42, null, undefined, {}];

describe('isCssValueOf', () => {
  it.each(KINDS)('refuses every hostile value as %s', (kind) => {
    for (const value of HOSTILE) expect(isCssValueOf(kind, value), JSON.stringify(value)).toBe(false);
  });

  it.each([
    ['font', '"Segoe UI, sans-serif'],
    ['font', "'Yu Gothic"],
    ['font', 'Arial(1)'],
    ['color', '"red"'],
    ['color', 'linear-gradient(red, blue)'],
    ['length', 'rgb(1,2,3)'],
    ['border', 'linear-gradient(red, blue)'],
    ['filter', 'url(#f)'],
  ] as const)('refuses %s value %j', (kind, value) => expect(isCssValueOf(kind, value)).toBe(false));

  it.each([
    ['color', ''],
    ['color', 'red'],
    ['color', 'transparent'],
    ['color', 'currentColor'],
    ['color', '#abc'],
    ['color', '#AABBCC80'],
    ['color', 'rgb(1, 2, 3)'],
    ['color', 'rgba(0,0,0,.6)'],
    ['color', 'rgb(0 0 0 / 50%)'],
    ['color', 'hsl(120deg 50% 50%)'],
    ['color', 'hsla(120, 50%, 50%, 0.3)'],
    ['color', 'oklch(70% 0.1 200)'],
    ['color', 'color-mix(in srgb, red 40%, blue)'],
    ['background', 'linear-gradient(to right, #000, rgba(0,0,0,0))'],
    ['background', 'repeating-radial-gradient(circle, red 0 4px, blue 4px 8px)'],
    ['length', '12px'],
    ['length', '0.5rem'],
    ['length', 'calc(100% - 4px)'],
    ['filter', 'blur(8px)'],
    ['filter', 'none'],
    ['filter', 'blur(4px) saturate(1.2) drop-shadow(0 1px 2px rgba(0,0,0,.4))'],
    ['border', '1px solid rgba(255,255,255,.6)'],
    ['border', 'none'],
    ['shadow', '0 2px 8px rgba(0,0,0,.3), inset 0 0 0 1px #fff'],
    ['font', 'system-ui, -apple-system, "Segoe UI", "Hiragino Sans", "Yu Gothic", sans-serif'],
    ['font', "'Noto Sans JP', sans-serif"],
    ['font', '"游ゴシック", "ヒラギノ角ゴ ProN W3", serif'],
  ] as const)('keeps %s value %j', (kind, value) => expect(isCssValueOf(kind, value)).toBe(true));

  it('keeps every default of the skin and every shape preset', () => {
    for (const [key, kind] of Object.entries(SKIN_VALUE_KINDS)) {
      expect(isCssValueOf(kind, DEFAULT_THEME[key as keyof typeof DEFAULT_THEME]), key).toBe(true);
    }
    for (const p of Object.values(SHAPE_PRESETS)) {
      expect([isCssValueOf('length', p.radius), isCssValueOf('border', p.border), isCssValueOf('shadow', p.shadow)]).toEqual([true, true, true]);
      expect(isCssValueOf('filter', p.blur === 'none' ? 'none' : `blur(${p.blur})`)).toBe(true);
    }
  });

  it('gives the fallback for a value that does not fit', () => {
    expect(cssValueOr('color', 'url(x)', '#fff')).toBe('#fff');
    expect(cssValueOr('color', undefined, '#fff')).toBe('#fff');
    expect(cssValueOr('color', '#123', '#fff')).toBe('#123');
  });
});
