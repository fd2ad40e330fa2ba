// Text rules of the skin's shape and font fields: the CSS texts the runtime takes as they are,
// read back into the numbers and colours the controls show, and the font choices.
import { SHAPE_PRESETS } from '../../runtime';
import type { SkinTheme } from '../../project/types';

export const SHAPE_STYLES = ['rounded', 'capsule', 'angular', 'trapezoid', 'dashed', 'doubleline'] as const;
export type ShapeStyle = (typeof SHAPE_STYLES)[number];

/**
 * Six hex digits from what a colour picker may hand over: three or four digits are widened by
 * doubling each (the fourth, an alpha digit, is dropped), eight keep their first six. Anything
 * else gives the fallback, so a write never carries NaN.
 */
export function toHex6(color: string | undefined | null, fallback: string): string {
  const m = /^#?([0-9a-fA-F]+)$/.exec((color ?? '').trim());
  if (!m) return fallback;
  const d = m[1].toLowerCase();
  if (d.length === 6) return `#${d}`;
  if (d.length === 8) return `#${d.slice(0, 6)}`;
  if (d.length === 3 || d.length === 4) return `#${[...d.slice(0, 3)].map((c) => c + c).join('')}`;
  return fallback;
}

function rgbaText(hex: string, alpha: number): string {
  const h = hex.slice(1);
  const parts = [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
  return `rgba(${parts.join(',')},${alpha.toFixed(2)})`;
}

const byte = (n: string) => Math.min(255, Number(n)).toString(16).padStart(2, '0');
const RGB_TRIPLE = /rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*(\d*\.?\d+)\s*)?\)/;

export interface BorderParts {
  width: number;
  color: string;
  opacity: number;
}

const NO_BORDER: BorderParts = { width: 0, color: '#ffffff', opacity: 0.5 };
const BORDER = new RegExp(`^(\\d*\\.?\\d+)px\\s+solid\\s+${RGB_TRIPLE.source}`);

export function readBorder(text: unknown): BorderParts {
  const m = typeof text === 'string' ? BORDER.exec(text) : null;
  if (!m) return { ...NO_BORDER };
  return {
    width: Number(m[1]),
    color: `#${byte(m[2])}${byte(m[3])}${byte(m[4])}`,
    opacity: m[5] === undefined ? 1 : Number(m[5]),
  };
}

export function writeBorder(parts: BorderParts): string {
  const width = Number(parts.width);
  if (!(width > 0)) return 'none';
  return `${width}px solid ${rgbaText(toHex6(parts.color, NO_BORDER.color), parts.opacity)}`;
}

export interface ShadowParts {
  strength: number;
  color: string;
}

const SHADOW_PAIR = /(?:^|\s)(-?\d*\.?\d+)px\s+(-?\d*\.?\d+)px/;

export function readShadow(text: unknown): ShadowParts {
  if (typeof text !== 'string' || text === 'none') return { strength: 0, color: '#000000' };
  const c = RGB_TRIPLE.exec(text);
  const p = SHADOW_PAIR.exec(text);
  return {
    strength: p ? Number(p[2]) : 0,
    color: c ? `#${byte(c[1])}${byte(c[2])}${byte(c[3])}` : '#000000',
  };
}

/** The shadow's offset and opacity follow its strength; the colour is the only other input. */
export function writeShadow(parts: ShadowParts): string {
  const s = Number(parts.strength);
  if (!(s > 0)) return 'none';
  const alpha = Math.min(0.6, 0.1 + 0.012 * s);
  return `0 ${Math.round(0.33 * s)}px ${s}px ${rgbaText(toHex6(parts.color, '#000000'), alpha)}`;
}

export function readRadius(text: unknown): number {
  if (text === undefined || text === null) return 8;
  const n = parseInt(String(text), 10);
  return Number.isNaN(n) ? 0 : n;
}

export function writeRadius(value: unknown): string {
  const n = parseInt(String(value), 10);
  return `${Number.isNaN(n) ? 0 : n}px`;
}

export function readBlur(text: unknown): number {
  if (text === undefined || text === null) return 8;
  const m = /^blur\((\d*\.?\d+)px\)$/.exec(String(text).trim());
  return m ? Number(m[1]) : 0;
}

/** 0 (or nothing readable) turns the blur off; any other value is written as typed. */
export function writeBlur(value: unknown): string {
  const text = String(value ?? '').trim();
  const n = Number(text);
  if (text === '' || Number.isNaN(n) || n === 0) return 'none';
  return `blur(${text}px)`;
}

/** The five fields a shape button writes in one patch. */
export function shapePatch(style: ShapeStyle): Partial<SkinTheme> {
  const p = SHAPE_PRESETS[style];
  return {
    shapeStyle: style,
    radius: p.radius,
    backdropBlur: p.blur === 'none' ? 'none' : `blur(${p.blur})`,
    border: p.border,
    shadow: p.shadow,
  };
}

/** Border and radius make no sense for the cut-corner shapes; an absent style counts as rounded. */
export function hasBorderControls(style: unknown): boolean {
  return style !== 'angular' && style !== 'trapezoid';
}

export const BASIC_FONTS = [
  { key: 'system', value: 'system-ui, -apple-system, "Segoe UI", "Hiragino Sans", "Yu Gothic", sans-serif' },
  { key: 'sans', value: 'Arial, Helvetica, sans-serif' },
  { key: 'serif', value: 'Georgia, "Times New Roman", serif' },
  { key: 'mono', value: 'ui-monospace, "Cascadia Code", "Fira Code", monospace' },
] as const;

export const CUSTOM_FONT = '__custom__';

export const installedFontValue = (family: string): string => `"${family}"`;

export function fontOptionValues(installed: readonly string[]): string[] {
  return [...BASIC_FONTS.map((f) => f.value), ...installed.map(installedFontValue), CUSTOM_FONT];
}

/** The option the select shows for the skin's family: itself when offered, else the custom entry. */
export function selectedFont(fontFamily: unknown, installed: readonly string[]): string {
  const family = typeof fontFamily === 'string' ? fontFamily : BASIC_FONTS[0].value;
  return fontOptionValues(installed).includes(family) && family !== CUSTOM_FONT ? family : CUSTOM_FONT;
}

export interface FontSources {
  desktop: boolean;
  listSystemFonts: () => Promise<unknown>;
  queryLocalFonts?: () => Promise<ReadonlyArray<{ family: string }>>;
}

/** The installed families; any failure gives an empty list, reported nowhere. */
export async function loadInstalledFonts(src: FontSources): Promise<string[]> {
  try {
    if (src.desktop) {
      const list = await src.listSystemFonts();
      return Array.isArray(list) ? list.filter((f): f is string => typeof f === 'string' && f !== '') : [];
    }
    if (!src.queryLocalFonts) return [];
    const faces = await src.queryLocalFonts();
    return [...new Set(faces.map((f) => f.family).filter((f) => typeof f === 'string' && f !== ''))].sort();
  } catch {
    return [];
  }
}

/** Where this build finds installed fonts: the host's font list on the desktop, the page's font query elsewhere. */
export function platformFontSources(desktop: boolean, invokeHost: (cmd: string) => Promise<unknown>): FontSources {
  const w = globalThis as { queryLocalFonts?: () => Promise<ReadonlyArray<{ family: string }>> };
  return {
    desktop,
    listSystemFonts: () => invokeHost('list_system_fonts'),
    queryLocalFonts: typeof w.queryLocalFonts === 'function' ? () => w.queryLocalFonts!() : undefined,
  };
}
