// Where a project refers to stored files. Every place counts, so that "Delete unused" never
// removes a file the project (or a snapshot of it, or its undo history through them) still uses.
import type { AssetUsage, Hotspot, MobileSkinLayout, Scene, SkinLayout, Snapshot, TourSettings } from './types';

export const ASSET_PREFIX = 'asset:';
/** A value that is one reference as a whole ("asset:<id>"). */
export const WHOLE_ASSET_REF = /^asset:[^\s"'<>]*$/;
/** References inside a longer text (rich text, markup); the id is the first group. */
export const EMBEDDED_ASSET_REF = /asset:([A-Za-z0-9_-]+)/g;

export interface UsageSource {
  scenes: Scene[];
  settings: TourSettings;
  skinLayout: SkinLayout;
  mobileSkinLayout: MobileSkinLayout | null;
  snapshots: Snapshot[];
}

type Visited = WeakMap<object, Set<string | number>>;

export function collectAssetUsage(src: UsageSource): Map<string, AssetUsage[]> {
  const out = new Map<string, AssetUsage[]>();
  const seen: Visited = new WeakMap();
  const add = (id: string, usage: AssetUsage) => {
    const list = out.get(id);
    if (list) list.push(usage);
    else out.set(id, [usage]);
  };
  const mark = (holder: object, key: string | number) => {
    let keys = seen.get(holder);
    if (!keys) seen.set(holder, (keys = new Set()));
    keys.add(key);
  };
  // A reference that stands alone in a field.
  const ref = (holder: unknown, key: string | number, usage: AssetUsage) => {
    if (!holder || typeof holder !== 'object') return;
    const value = (holder as Record<string | number, unknown>)[key];
    if (typeof value !== 'string' || !value.startsWith(ASSET_PREFIX)) return;
    mark(holder, key);
    add(value.slice(ASSET_PREFIX.length), usage);
  };
  const sourceRefs = (source: Scene['source'], kind: string, cubeKind: string, base: AssetUsage) => {
    const url = source?.url;
    if (typeof url === 'string') ref(source, 'url', { ...base, kind });
    else if (url && typeof url === 'object') for (const face of Object.keys(url)) ref(url, face, { ...base, kind: cubeKind });
  };

  for (const scene of src.scenes) {
    const s: AssetUsage = { kind: '', sceneId: scene.id, sceneTitle: scene.title };
    sourceRefs(scene.source, 'scene-pano', 'scene-cubemap', s);
    ref(scene, 'thumbnail', { ...s, kind: 'scene-thumb' });
    for (const h of (Array.isArray(scene.hotspots) ? scene.hotspots : []) as Hotspot[]) {
      if (!h || typeof h !== 'object') continue;
      const hs: AssetUsage = { ...s, hotspotId: h.id, hotspotTitle: h.title };
      if (h.type === 'media') ref(h, 'src', { ...hs, kind: 'hotspot-media' });
      if (h.type === 'info') {
        if (Array.isArray(h.images)) {
          h.images.forEach((img, i) => {
            if (typeof img === 'string') ref(h.images, i, { ...hs, kind: 'hotspot-info-image' });
            else ref(img, 'src', { ...hs, kind: 'hotspot-info-image' });
          });
        }
        if (Array.isArray(h.attachments)) for (const a of h.attachments) ref(a, 'src', { ...hs, kind: 'hotspot-info-attachment' });
      }
    }
  }
  ref(src.settings, 'floorPlan', { kind: 'floorplan-legacy' });
  for (const fp of src.settings.floorPlans ?? []) {
    ref(fp, 'image', { kind: 'floorplan', floorPlanId: fp.id, floorPlanName: fp.name });
  }
  for (const scene of src.scenes) {
    const s: AssetUsage = { kind: '', sceneId: scene.id, sceneTitle: scene.title };
    ref(scene.bgm, 'url', { ...s, kind: 'scene-bgm' });
    ref(scene.nadirPatch, 'url', { ...s, kind: 'scene-nadir' });
    ref(scene.zenithPatch, 'url', { ...s, kind: 'scene-zenith' });
    for (const m of scene.models ?? []) ref(m, 'url', { ...s, kind: 'scene-model' });
    for (const dv of scene.dateVariants ?? []) {
      sourceRefs(dv.source, 'date-variant', 'date-variant', s);
      ref(dv, 'thumbnail', { ...s, kind: 'date-variant-thumb' });
    }
  }
  for (const gt of src.settings.guidedTours ?? []) {
    for (const step of gt.steps ?? []) ref(step, 'narrationUrl', { kind: 'guided-tour-narration' });
  }
  for (const w of src.skinLayout.widgets ?? []) if (w.type === 'image') ref(w, 'imageAsset', { kind: 'widget-image' });

  // Everything else: references in fields no editor above names (rich text, mobile widgets,
  // snapshots, fields added later). Found by walking the whole document.
  const walk = (value: unknown, usage: AssetUsage, holder?: object, key?: string | number) => {
    if (typeof value === 'string') {
      if (holder && key !== undefined && seen.get(holder)?.has(key)) return;
      if (WHOLE_ASSET_REF.test(value)) {
        add(value.slice(ASSET_PREFIX.length), usage);
      } else if (value.includes(ASSET_PREFIX)) {
        for (const m of value.matchAll(EMBEDDED_ASSET_REF)) add(m[1], { ...usage, kind: usage.kind === 'other' ? 'rich-text' : usage.kind });
      }
      return;
    }
    if (!value || typeof value !== 'object') return;
    if (Array.isArray(value)) value.forEach((v, i) => walk(v, usage, value, i));
    else for (const [k, v] of Object.entries(value)) walk(v, usage, value, k);
  };
  for (const scene of src.scenes) walk(scene, { kind: 'other', sceneId: scene.id, sceneTitle: scene.title });
  walk(src.settings, { kind: 'other' });
  walk(src.skinLayout, { kind: 'other' });
  walk(src.mobileSkinLayout, { kind: 'mobile-layout' });
  for (const snap of src.snapshots) walk(snap.data, { kind: 'snapshot' });
  return out;
}
