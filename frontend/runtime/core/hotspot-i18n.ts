import type { Hotspot } from '../types';

/** The hotspot as seen in language `lang`; the input is never changed. */
export function resolveHotspotI18n<T extends Hotspot>(hotspot: T, lang: string | null | undefined): T {
  if (!lang || !hotspot.i18n) return hotspot;
  const entry = hotspot.i18n[lang];
  if (!entry) return hotspot;
  const out: T = { ...hotspot };
  if (typeof entry.title === 'string' && entry.title !== '') out.title = entry.title;
  if (typeof entry.titleHtml === 'string' && entry.titleHtml !== '') out.titleHtml = entry.titleHtml;
  if (hotspot.type === 'info' && typeof entry.content === 'string' && entry.content !== '') out.content = entry.content;
  return out;
}
