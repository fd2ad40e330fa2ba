// The project document: defaults, label hotspots and panorama-edit defaults (the checks of an
// opened document are in documentReader.ts).
import { cssValueOr, sanitizeHtml } from '../runtime';
import type { Hotspot, PanoEdit, SkinTheme, TourSettings } from './types';

export const PROJECT_FILE_VERSION = 1;
export const STUDIO_VERSION = '0.1.0';

export const DEFAULT_SETTINGS: Readonly<TourSettings> = Object.freeze({
  transition: 'fade',
  transitionDuration: 500,
  transitionEasing: 'ease',
  transitionColor: '#000000',
  autoRotate: false,
});

export const DEFAULT_SKIN: Readonly<SkinTheme> = Object.freeze({
  primary: '#3a8a5c',
  primaryHover: '#4ba370',
  accent: '#ff5252',
});

export const LEGACY_FLOOR_NAME = 'フロア 1';

/** Deep copy by a JSON round trip: drops functions and keys whose value is undefined. */
export function jsonCopy<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

export function defaultPanoEdit(): PanoEdit {
  return { roll: 0, pitch: 0, mosaics: [] };
}

export function getPanoEdit(data: Record<string, unknown> | undefined | null): PanoEdit {
  const pe = data?.panoEdit as Partial<PanoEdit> | undefined;
  if (!pe || typeof pe !== 'object') return defaultPanoEdit();
  return { ...pe, roll: pe.roll ?? 0, pitch: pe.pitch ?? 0, mosaics: pe.mosaics ?? [] };
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// ---- label hotspots ----

export const LABEL_KIND_KEY = '__tl360_kind';
const TITLE_LABEL_KEYS = ['titlePosition', 'titleBackground', 'titleOffsetX', 'titleOffsetY'] as const;

export interface LabelHotspotData {
  __tl360_kind: 'label';
  bgColor?: string;
  textColor?: string;
  fontSize?: number;
  bold?: boolean;
  borderRadius?: number;
  maxWidth?: number;
  opacity?: number;
  [key: string]: unknown;
}

export function isLabelHotspot(h: Pick<Hotspot, 'type' | 'data'> | null | undefined): boolean {
  return !!h && h.type === 'custom' && !!h.data && h.data[LABEL_KIND_KEY] === 'label';
}

export function getLabelData(h: Hotspot): LabelHotspotData {
  return (h.data as LabelHotspotData | undefined) ?? { [LABEL_KIND_KEY]: 'label' };
}

function paragraphOf(text: string): string | undefined {
  return text === '' ? undefined : `<p>${escapeHtml(text)}</p>`;
}

/** Brings a label into its normal form: text in titleHtml, empty title, no title-label keys. */
export function normalizeLabelHotspot(h: Hotspot): Hotspot {
  if (!isLabelHotspot(h)) return h;
  // A title or text of another type (an opened file's) reads as none.
  const title = typeof h.title === 'string' ? h.title.trim() : '';
  const storedHtml = typeof h.titleHtml === 'string' ? h.titleHtml.trim() : '';
  const html = storedHtml !== '' ? storedHtml : paragraphOf(title);
  const hasTitleKeys = TITLE_LABEL_KEYS.some((k) => h[k] !== undefined);
  if (title === '' && h.titleHtml === html && !hasTitleKeys) return h;
  const copy: Hotspot = { ...h, title: '' };
  if (html === undefined) delete copy.titleHtml;
  else copy.titleHtml = html;
  for (const k of TITLE_LABEL_KEYS) delete copy[k];
  return copy;
}

/**
 * Label HTML cleaned by the runtime's rule for all rich text, as the exported page cleans it. Parsing
 * happens in an inert document, so nothing of an opened project (an <img onerror>, a script) runs
 * before the rule has seen it.
 */
export function sanitizeLabelHtml(html: string): string {
  return sanitizeHtml(html);
}

function textOfInertHtml(html: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  return (doc.body.textContent ?? '').trim();
}

const LABEL_BG = 'rgba(0,0,0,0.72)';
const LABEL_FG = '#ffffff';

export function createLabelElement(title: string, data: LabelHotspotData, html: string | undefined): HTMLElement {
  const el = document.createElement('div');
  el.className = 'tl360-label-hotspot';
  const clean = html ? sanitizeLabelHtml(html) : '';
  if (clean !== '' && textOfInertHtml(clean) !== '') el.innerHTML = clean;
  else el.textContent = title ?? '';
  const s = el.style;
  // A colour that is not one (an address) is the default, as in the exported page.
  s.background = cssValueOr('color', data.bgColor ?? LABEL_BG, LABEL_BG);
  s.color = cssValueOr('color', data.textColor ?? LABEL_FG, LABEL_FG);
  s.fontSize = `${data.fontSize ?? 13}px`;
  s.fontWeight = data.bold === true ? 'bold' : 'normal';
  s.borderRadius = `${data.borderRadius ?? 4}px`;
  s.maxWidth = `${data.maxWidth ?? 200}px`;
  s.opacity = String(data.opacity ?? 1);
  s.padding = '5px 10px';
  s.border = '1px solid rgba(255,255,255,0.15)';
  s.textAlign = 'center';
  s.lineHeight = '1.4';
  s.whiteSpace = 'normal';
  s.overflowWrap = 'break-word';
  s.wordBreak = 'break-word';
  s.textShadow = '0 1px 2px rgba(0,0,0,0.5)';
  s.cursor = 'default';
  s.userSelect = 'none';
  s.fontFamily = 'system-ui,-apple-system,sans-serif';
  s.minWidth = '40px';
  s.display = 'inline-block';
  return el;
}

export function injectLabelCreateElement(h: Hotspot): Hotspot {
  if (!isLabelHotspot(h)) return h;
  // The runtime hands over the hotspot it shows, a language-resolved copy when an English variant
  // applies; the text comes from that one, not from the record this builder was made for.
  return {
    ...h,
    createElement: (shown?: Hotspot) => {
      const from = shown ?? h;
      return createLabelElement(from.title ?? '', getLabelData(from), from.titleHtml);
    },
  };
}

export function newLabelHotspot(id: string, position: { hlookat: number; vlookat: number }, text = ''): Hotspot {
  const h: Hotspot = { id, type: 'custom', position, title: '', data: { [LABEL_KIND_KEY]: 'label' } };
  const html = paragraphOf(text);
  if (html !== undefined) h.titleHtml = html;
  return injectLabelCreateElement(h);
}
