// Scenes and hotspots in the form the runtime reads in the editor: every asset reference passed
// through a resolver (the asset store's, for the canvas and previews), labels given their element.
import { injectLabelCreateElement } from '../project/document';
import type { CubeFaces, DateVariant, Hotspot, Scene } from '../project/types';
import type { Scene as RuntimeScene } from '../runtime';

export type UrlResolver = (url: string) => string;

export interface RuntimeSceneOptions {
  /** Show the resolved thumbnail while the full panorama loads. */
  lqip?: boolean;
  /** Resolve the music, both patches and the models too. */
  resolveMedia?: boolean;
}

/** A text through the resolver; a cube-face object face by face into a new object. */
export function resolveSourceUrl<T extends string | CubeFaces | undefined>(url: T, resolve: UrlResolver): T {
  if (typeof url === 'string') return resolve(url) as T;
  if (!url || typeof url !== 'object') return url;
  const faces: CubeFaces = {};
  for (const [face, value] of Object.entries(url)) faces[face] = typeof value === 'string' ? resolve(value) : value;
  return faces as T;
}

// An image whose address is an asset reference, inside rich text: the editor stores embedded
// images this way so they survive a reopen and an export.
const HTML_ASSET_SRC = /(\bsrc\s*=\s*)(["'])(asset:[A-Za-z0-9_-]+)\2/gi;
const escapeAttr = (text: string) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');

/** The HTML with every image reference passed through the resolver; the same text when it holds none. */
export function resolveHtmlAssets(html: string, resolve: UrlResolver): string {
  if (!html.includes('asset:')) return html;
  return html.replace(HTML_ASSET_SRC, (_m, pre: string, quote: string, ref: string) => `${pre}${quote}${escapeAttr(resolve(ref))}${quote}`);
}

const RICH_FIELDS = ['content', 'titleHtml'] as const;

/** The record with the images of its rich fields resolved, or itself when none changed. */
function withRichAssets<T extends Record<string, unknown>>(record: T, resolve: UrlResolver): T {
  let out = record;
  for (const key of RICH_FIELDS) {
    const value = record[key];
    if (typeof value !== 'string') continue;
    const resolved = resolveHtmlAssets(value, resolve);
    if (resolved === value) continue;
    if (out === record) out = { ...record };
    (out as Record<string, unknown>)[key] = resolved;
  }
  return out;
}

/**
 * The hotspot with its media file, or its card's images and attachments, resolved, and the images
 * inside its rich text (`content`, `titleHtml` and those of its language entries); a copy where
 * anything is.
 */
export function resolveHotspotAssets(hotspot: Hotspot, resolve: UrlResolver): Hotspot {
  let copy: Hotspot = withRichAssets(hotspot, resolve);
  const own = () => (copy === hotspot ? (copy = { ...hotspot }) : copy);
  const i18n = hotspot.i18n;
  if (i18n && typeof i18n === 'object' && !Array.isArray(i18n)) {
    let entries: Record<string, unknown> | null = null;
    for (const [lang, entry] of Object.entries(i18n as Record<string, unknown>)) {
      if (!entry || typeof entry !== 'object') continue;
      const resolved = withRichAssets(entry as Record<string, unknown>, resolve);
      if (resolved === entry) continue;
      entries ??= { ...(i18n as Record<string, unknown>) };
      entries[lang] = resolved;
    }
    if (entries) own().i18n = entries;
  }
  if (hotspot.type === 'media') {
    if (typeof hotspot.src === 'string') own().src = resolve(hotspot.src);
    return copy;
  }
  if (hotspot.type !== 'info') return copy;
  if (Array.isArray(hotspot.images)) own().images = hotspot.images.map((img) => (typeof img === 'string' ? resolve(img) : img));
  if (Array.isArray(hotspot.attachments)) {
    own().attachments = hotspot.attachments.map((a) => (a && typeof a.src === 'string' ? { ...a, src: resolve(a.src) } : a));
  }
  return copy;
}

function withUrl<T extends { url?: string }>(record: T | undefined, resolve: UrlResolver): T | undefined {
  if (!record) return undefined;
  return typeof record.url === 'string' ? { ...record, url: resolve(record.url) } : { ...record };
}

function runtimeVariant(v: DateVariant, resolve: UrlResolver): DateVariant {
  const copy: DateVariant = { ...v };
  if (v.source) copy.source = { ...v.source, url: resolveSourceUrl(v.source.url, resolve) };
  if (typeof v.thumbnail === 'string') copy.thumbnail = resolve(v.thumbnail);
  return copy;
}

/**
 * A copy of the scene for the runtime. Hotspots are copied too, so the runtime moving one (a drag)
 * never writes into the project's record. Other fields, `data` with its `panoEdit`, pass unchanged.
 */
export function toRuntimeScene(scene: Scene, resolve: UrlResolver, options: RuntimeSceneOptions = {}): RuntimeScene {
  const out: Scene = { ...scene };
  const thumbnail = typeof scene.thumbnail === 'string' ? resolve(scene.thumbnail) : undefined;
  if (thumbnail === undefined) delete out.thumbnail;
  else out.thumbnail = thumbnail;
  if (scene.source) {
    out.source = { ...scene.source, url: resolveSourceUrl(scene.source.url, resolve) };
    if (options.lqip && thumbnail !== undefined) out.source.previewUrl = thumbnail;
  }
  if (Array.isArray(scene.hotspots)) {
    out.hotspots = scene.hotspots.map((h) => {
      const resolved = resolveHotspotAssets(h, resolve);
      return injectLabelCreateElement(resolved === h ? { ...h } : resolved);
    });
  }
  if (Array.isArray(scene.dateVariants)) out.dateVariants = scene.dateVariants.map((v) => runtimeVariant(v, resolve));
  if (options.resolveMedia) {
    for (const key of ['bgm', 'nadirPatch', 'zenithPatch'] as const) {
      const record = withUrl(scene[key], resolve);
      if (record) out[key] = record;
      else delete out[key];
    }
    if (Array.isArray(scene.models)) out.models = scene.models.map((m) => withUrl(m, resolve)!);
  }
  return out as unknown as RuntimeScene;
}
