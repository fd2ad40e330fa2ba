// Pure rules of the hotspot properties panel: the type change, the label background's colour and
// opacity, and the English texts under `i18n`.
import { isLabelHotspot, LABEL_KIND_KEY } from '../../project/document';
import type { Hotspot } from '../../project/types';
import { DEFAULT_SHAPE_FOR_TYPE } from '../../runtime';

export type HotspotKind = 'info' | 'nav' | 'url' | 'media' | 'label';
export const HOTSPOT_KINDS: readonly HotspotKind[] = ['info', 'nav', 'url', 'media', 'label'];

/** What a new url hotspot starts with, for the user to complete. */
export const URL_PREFIX = 'https://';

export const DEFAULT_LABEL_BG_HEX = '#000000';
export const DEFAULT_LABEL_BG_OPACITY = 72;

/** The panel's kind: "label" for a label, else the type ("custom" for other custom hotspots). */
export function hotspotKind(h: Hotspot): string {
  return isLabelHotspot(h) ? 'label' : h.type;
}

/** Rich text counts when something is left once its tags are removed (a fresh "<p></p>" does not). */
const hasText = (html: unknown): html is string => typeof html === 'string' && html.replace(/<[^>]*>/g, '').trim() !== '';

/** The keys one type change writes, in one update (undefined removes a key). */
export function typeChangePatch(h: Hotspot, to: HotspotKind): Partial<Hotspot> {
  if (to === 'label') {
    const title = (h.title ?? '').trim();
    const text = hasText(h.titleHtml)
      ? h.titleHtml
      : h.type === 'info' && hasText(h.content)
        ? h.content
        : title !== ''
          ? `<p>${title.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')}</p>`
          : undefined;
    return {
      type: 'custom',
      data: { [LABEL_KIND_KEY]: 'label' },
      title: '',
      titleHtml: text,
      titlePosition: undefined,
      titleBackground: undefined,
      titleOffsetX: undefined,
      titleOffsetY: undefined,
      images: undefined,
      attachments: undefined,
    };
  }
  const patch: Partial<Hotspot> = { type: to, data: undefined };
  // A marker still wearing its old type's own shape takes the new type's; a chosen shape stays.
  const shape = h.visual?.shape;
  if (shape !== undefined && shape === DEFAULT_SHAPE_FOR_TYPE[h.type] && DEFAULT_SHAPE_FOR_TYPE[to]) {
    patch.visual = { ...h.visual, shape: DEFAULT_SHAPE_FOR_TYPE[to] };
  }
  if (h.type === 'info' && to !== 'info') Object.assign(patch, { images: undefined, attachments: undefined });
  if (to === 'nav') patch.targetSceneId = '';
  if (to === 'info') patch.content = '';
  if (to === 'url') patch.url = URL_PREFIX;
  if (to === 'media') Object.assign(patch, { mediaType: 'image', src: '' });
  return patch;
}

const hex2 = (n: number) => Math.max(0, Math.min(255, n)).toString(16).padStart(2, '0');

const RGBA_RE = /rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*(\d*\.?\d+))?\)/;
const HEX_RE = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;

/**
 * Colour and opacity (per cent) shown for a label background: rgb()/rgba() and plain "#rgb" or
 * "#rrggbb" (as the bulk dialog writes them, fully opaque); anything else shows the defaults.
 */
export function readLabelBackground(value: unknown): { hex: string; opacity: number } {
  const text = typeof value === 'string' ? value.trim() : '';
  const hex = HEX_RE.exec(text);
  if (hex) {
    const d = hex[1].toLowerCase();
    return { hex: `#${d.length === 3 ? d.replace(/./g, (c) => c + c) : d}`, opacity: 100 };
  }
  const m = RGBA_RE.exec(text);
  if (!m) return { hex: DEFAULT_LABEL_BG_HEX, opacity: DEFAULT_LABEL_BG_OPACITY };
  const alpha = m[4] === undefined ? 1 : Number(m[4]);
  return { hex: `#${hex2(Number(m[1]))}${hex2(Number(m[2]))}${hex2(Number(m[3]))}`, opacity: Math.round(alpha * 100) };
}

/** "rgba(r,g,b,a)" from a picked colour and an opacity in per cent. */
export function writeLabelBackground(hex: string, opacity: number): string {
  let d = String(hex ?? '').replace(/^#/, '');
  if (d.length === 3 || d.length === 4) d = d.slice(0, 3).replace(/./g, (c) => c + c);
  const part = (i: number) => parseInt(d.slice(i, i + 2), 16) || 0;
  return `rgba(${part(0)},${part(2)},${part(4)},${(opacity / 100).toFixed(2)})`;
}

export type I18nField = 'title' | 'titleHtml' | 'content';
type I18nMap = Record<string, Record<string, unknown>>;

/** The `i18n` after an edit of one field of language "en"; undefined when nothing is left. */
export function i18nWith(h: Hotspot, field: I18nField, value: string): I18nMap | undefined {
  const map: I18nMap = { ...((h.i18n as I18nMap | undefined) ?? {}) };
  const entry: Record<string, unknown> = { ...(map.en ?? {}), [field]: value };
  for (const [k, v] of Object.entries(entry)) if (v === '' || v === undefined || v === null) delete entry[k];
  if (Object.keys(entry).length === 0) delete map.en;
  else map.en = entry;
  return Object.keys(map).length === 0 ? undefined : map;
}

/** The number an emptied or unreadable field stands for, for fields that store 0 when emptied. */
export function numberOrZero(text: string): number {
  const n = Number(text);
  return text.trim() === '' || !Number.isFinite(n) ? 0 : n;
}

/**
 * An angle as a person would type it: one decimal, no trailing zero. Placing on the canvas stores
 * full precision, which stays stored; only the field shows it short.
 */
export function angleText(value: unknown): string {
  const n = Number(value);
  if (!Number.isFinite(n)) return '';
  const rounded = Math.round(n * 10) / 10;
  return String(Object.is(rounded, -0) ? 0 : rounded);
}

/** The number of an offset field, or undefined (the key is removed) when empty or not finite. */
export function optionalNumber(text: string): number | undefined {
  const n = Number(text);
  return text.trim() === '' || !Number.isFinite(n) ? undefined : n;
}
