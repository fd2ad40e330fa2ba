// Choices made when the canvas builds or refreshes its tour: which scene to show, which scene
// changes the tour manager must hear about, and the layout the canvas applies.
import type { LayoutWidget, Scene, SkinLayout, TourSettings } from '../project/types';

/** Remembered scene, else the selected one, else the start scene, else the first; null without scenes. */
export function buildTarget(
  ids: readonly string[],
  remembered: string | null | undefined,
  selected: string | null | undefined,
  start: string | null | undefined,
): string | null {
  for (const id of [remembered, selected, start]) if (id && ids.includes(id)) return id;
  return ids[0] ?? null;
}

// Scene records are replaced, never changed in place, by the store: one key per record object.
const keys = new WeakMap<object, string>();

/** The fields of a scene the tour manager's copy must follow between rebuilds. */
export function sceneTourKey(scene: Scene): string {
  let key = keys.get(scene);
  if (key === undefined) {
    key = JSON.stringify([scene.id, scene.title, scene.initialView, scene.mapHeading, scene.mapPosition, scene.dateVariants]);
    keys.set(scene, key);
  }
  return key;
}

/** Ids of scenes whose key differs from (or is missing in) the previous map. */
export function changedSceneIds(previous: ReadonlyMap<string, string>, next: ReadonlyMap<string, string>): string[] {
  const out: string[] = [];
  for (const [id, key] of next) if (previous.get(id) !== key) out.push(id);
  return out;
}

/** The project's layout as the canvas shows it: image widgets resolved, the scene menu hidden. */
export function preparedLayout(layout: SkinLayout, resolve: (url: string) => string): SkinLayout {
  const out: SkinLayout = { ...layout };
  if (Array.isArray(layout.widgets)) {
    out.widgets = layout.widgets.map((w: LayoutWidget) =>
      w.type === 'image' && typeof w.imageAsset === 'string' && w.imageAsset ? { ...w, imageAsset: resolve(w.imageAsset) } : w,
    );
  }
  out.sceneMenu = { ...((layout.sceneMenu as Record<string, unknown> | undefined) ?? {}), visible: false };
  return out;
}

export interface CanvasSceneMenuOptions {
  floorPlans: NonNullable<TourSettings['floorPlans']>;
  visible: false;
  edge: 'left' | 'right' | 'top' | 'bottom';
  defaultOpen: boolean;
  width: number;
  showThumbnails: boolean;
  groupByFloor: boolean;
}

/** The hidden scene menu's options from the settings and the layout's `sceneMenu`. */
export function sceneMenuOptions(settings: TourSettings, layout: SkinLayout): CanvasSceneMenuOptions {
  const m = (layout.sceneMenu ?? {}) as Record<string, unknown>;
  return {
    floorPlans: settings.floorPlans ?? [],
    visible: false,
    edge: (m.edge as CanvasSceneMenuOptions['edge']) ?? 'left',
    defaultOpen: (m.defaultOpen as boolean) ?? false,
    width: (m.width as number) ?? 240,
    showThumbnails: (m.showThumbnails as boolean) ?? true,
    groupByFloor: (m.groupByFloor as boolean) ?? true,
  };
}
