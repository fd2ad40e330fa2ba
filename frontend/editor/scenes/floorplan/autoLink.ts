// Automatic linking of the scenes on one floor map: which navigation arrows to make (pure), and
// writing them through the two hotspot actions of the project store.
import { uid } from '../../../project/ids';
import type { Hotspot, Scene } from '../../../project/types';

export type ExistingNavMode = 'keep' | 'replace-auto' | 'clear-all';

export interface AutoLinkOptions {
  /** Longest link as a fraction of the map diagonal. */
  maxDistanceNorm: number;
  maxLinksPerScene: number;
  /** Two links from one scene differ in direction by at least this many degrees. */
  angleDedupDeg: number;
  existingMode: ExistingNavMode;
}

export const DEFAULT_AUTO_LINK_OPTIONS: Readonly<AutoLinkOptions> = Object.freeze({
  maxDistanceNorm: 0.35,
  maxLinksPerScene: 4,
  angleDedupDeg: 20,
  existingMode: 'keep',
});

export type LinkableScene = Pick<Scene, 'id' | 'mapPosition' | 'mapHeading'> & Partial<Pick<Scene, 'title' | 'floorPlanId' | 'hotspots'>>;

export interface AutoLink<S extends LinkableScene = LinkableScene> {
  from: S;
  to: S;
  /** Bearing of `to` from `from` on the map: 0 up, 90 right, clockwise. */
  mapAngle: number;
  /** Where `to` lies in `from`'s panorama, −180 … 180 exclusive at the top. */
  hlookat: number;
  /** Length as a fraction of the map diagonal. */
  distance: number;
}

export interface AutoLinkResult {
  added: number;
  skipped: number;
  removed: number;
  links: { fromId: string; toId: string; hlookat: number; distance: number }[];
}

export interface AutoLinkStore {
  addHotspot(sceneId: string, hotspot: Hotspot): void;
  removeHotspot(sceneId: string, hotspotId: string): void;
}

/** An angle brought into −180 … 180, exclusive at the top. */
export function normalizeAngle(deg: number): number {
  return (((deg % 360) + 540) % 360) - 180;
}

const DEG = 180 / Math.PI;

export function computeAutoLinks<S extends LinkableScene>(scenes: readonly S[], W: number, H: number, options: AutoLinkOptions): AutoLink<S>[] {
  const placed: S[] = [];
  const xs: number[] = [];
  const ys: number[] = [];
  for (const scene of scenes) {
    if (!scene.mapPosition) continue;
    placed.push(scene);
    xs.push(scene.mapPosition.x * W);
    ys.push(scene.mapPosition.y * H);
  }
  const diagonal = Math.hypot(W, H);
  const limit = options.maxDistanceNorm * diagonal;
  const out: AutoLink<S>[] = [];
  const near: { i: number; d: number }[] = [];
  const accepted: number[] = [];
  for (let a = 0; a < placed.length; a++) {
    const from = placed[a];
    const heading = from.mapHeading ?? 0;
    near.length = 0;
    for (let b = 0; b < placed.length; b++) {
      if (placed[b].id === from.id) continue;
      const dx = xs[b] - xs[a];
      const dy = ys[b] - ys[a];
      const d = Math.sqrt(dx * dx + dy * dy);
      if (d <= limit) near.push({ i: b, d });
    }
    // The sort is stable: equal lengths keep the scenes' order.
    near.sort((p, q) => p.d - q.d);
    accepted.length = 0;
    // Directions are worked out only for the pairs walked, nearest first.
    for (const { i, d } of near) {
      const mapAngle = Math.atan2(xs[i] - xs[a], -(ys[i] - ys[a])) * DEG;
      const hlookat = normalizeAngle(mapAngle - heading);
      if (accepted.some((h) => Math.abs(normalizeAngle(h - hlookat)) < options.angleDedupDeg)) continue;
      accepted.push(hlookat);
      out.push({ from, to: placed[i], mapAngle, hlookat, distance: d / diagonal });
      // Counted after the acceptance, so a limit below 1 still gives the nearest link.
      if (accepted.length >= options.maxLinksPerScene) break;
    }
  }
  return out;
}

const isAutoNav = (h: Hotspot): boolean => h.type === 'nav' && h.data?.autoLink === true;

/** The navigation hotspots the chosen mode takes away from one scene. */
export function navToRemove(scene: Pick<Scene, 'hotspots'>, mode: ExistingNavMode): Hotspot[] {
  if (mode === 'keep' || !Array.isArray(scene.hotspots)) return [];
  return scene.hotspots.filter((h) => h.type === 'nav' && (mode === 'clear-all' || isAutoNav(h)));
}

/** Whether a scene lies on floor `floorId`; a scene without a floor lies on the first one. */
export function isOnFloor(scene: Pick<Scene, 'floorPlanId'>, floorId: string, firstFloorId: string | undefined): boolean {
  return (scene.floorPlanId || firstFloorId) === floorId;
}

export function autoLinkHotspot(target: Pick<Scene, 'id'> & { title?: string }, hlookat: number): Hotspot {
  return {
    id: `hs_${uid()}`,
    type: 'nav',
    title: target.title ?? target.id,
    position: { hlookat: Math.round(hlookat * 10) / 10, vlookat: 0 },
    targetSceneId: target.id,
    data: { autoLink: true },
    visual: { shape: 'arrow' },
  };
}

/**
 * Writes the links. The duplicate check looks at each scene's hotspots as they are after the
 * removals, whether or not the store's writes show in `scenes`.
 */
export function applyAutoLinks(
  scenes: readonly Scene[],
  links: readonly AutoLink[],
  options: AutoLinkOptions,
  store: AutoLinkStore,
  floorId: string,
  firstFloorId: string | undefined,
): AutoLinkResult {
  const gone = new Set<Hotspot>();
  for (const scene of scenes) {
    if (!isOnFloor(scene, floorId, firstFloorId)) continue;
    for (const h of navToRemove(scene, options.existingMode)) {
      store.removeHotspot(scene.id, h.id);
      gone.add(h);
    }
  }
  const removed = gone.size;
  let added = 0;
  let skipped = 0;
  for (const link of links) {
    const from = scenes.find((s) => s.id === link.from.id && isOnFloor(s, floorId, firstFloorId));
    if (!from || (from.hotspots ?? []).some((h) => !gone.has(h) && h.type === 'nav' && h.targetSceneId === link.to.id)) {
      skipped++;
      continue;
    }
    store.addHotspot(from.id, autoLinkHotspot(link.to, link.hlookat));
    added++;
  }
  return {
    added,
    skipped,
    removed,
    links: links.map((l) => ({ fromId: l.from.id, toId: l.to.id, hlookat: l.hlookat, distance: l.distance })),
  };
}
