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

/** The hotspot with its media file, or its card's images and attachments, resolved (a copy where anything is). */
export function resolveHotspotAssets(hotspot: Hotspot, resolve: UrlResolver): Hotspot {
  if (hotspot.type === 'media') {
    return typeof hotspot.src === 'string' ? { ...hotspot, src: resolve(hotspot.src) } : hotspot;
  }
  if (hotspot.type !== 'info' || (!Array.isArray(hotspot.images) && !Array.isArray(hotspot.attachments))) return hotspot;
  const copy: Hotspot = { ...hotspot };
  if (Array.isArray(hotspot.images)) copy.images = hotspot.images.map((img) => (typeof img === 'string' ? resolve(img) : img));
  if (Array.isArray(hotspot.attachments)) {
    copy.attachments = hotspot.attachments.map((a) => (a && typeof a.src === 'string' ? { ...a, src: resolve(a.src) } : a));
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
