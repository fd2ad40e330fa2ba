// What the scene list computes: groups by floor, the visible order, range selection, the hotspot
// badges of a card, and the store writes that end a drag.
import type { FloorPlanRecord, Scene } from '../../project/types';

export const UNASSIGNED_KEY = '_unassigned';

export interface SceneGroup {
  key: string;
  name: string;
  /** The floor of the group; absent for the unassigned group. */
  floorPlanId?: string;
  sceneIds: string[];
}

export const BADGE_TYPES = ['nav', 'info', 'url', 'media'] as const;
export type BadgeType = (typeof BADGE_TYPES)[number];

/**
 * The unassigned group first (named `unassignedName` when floors exist, else `scenesName`), then
 * one group per floor; a scene whose floor id names no floor is unassigned. Project order inside.
 */
export function buildGroups(
  scenes: readonly Scene[],
  floors: readonly FloorPlanRecord[] | undefined,
  names: { unassigned: string; scenes: string },
): SceneGroup[] {
  const list = floors ?? [];
  const unassigned: SceneGroup = { key: UNASSIGNED_KEY, name: list.length > 0 ? names.unassigned : names.scenes, sceneIds: [] };
  const groups: SceneGroup[] = [unassigned, ...list.map((f) => ({ key: f.id, name: f.name, floorPlanId: f.id, sceneIds: [] as string[] }))];
  const byFloor = new Map(groups.slice(1).map((g) => [g.key, g]));
  for (const s of scenes) (byFloor.get(s.floorPlanId ?? '') ?? unassigned).sceneIds.push(s.id);
  return groups;
}

/** The ids of every expanded group, group by group. */
export function visibleOrder(groups: readonly SceneGroup[], collapsed: Record<string, boolean>): string[] {
  return groups.filter((g) => !collapsed[g.key]).flatMap((g) => g.sceneIds);
}

/** The ids from the anchor to the target in the visible order, both included, in either direction. */
export function rangeBetween(order: readonly string[], anchor: string, target: string): string[] {
  const a = order.indexOf(anchor);
  const b = order.indexOf(target);
  if (a < 0 || b < 0) return b < 0 ? [] : [target];
  return order.slice(Math.min(a, b), Math.max(a, b) + 1);
}

/** The badges of a card: each of the four types the scene has, with its count, in fixed order. */
export function hotspotBadges(scene: Scene): { type: BadgeType; count: number }[] {
  const list = Array.isArray(scene.hotspots) ? scene.hotspots : [];
  return BADGE_TYPES.map((type) => ({ type, count: list.filter((h) => h.type === type).length })).filter((b) => b.count > 0);
}

export interface DragEndWrites {
  /** Scenes whose floor differs from their group's; absent floor for the unassigned group. */
  floorMoves: { id: string; floorPlanId?: string }[];
  /** The new project order, or null when it is unchanged. */
  order: string[] | null;
}

/** The writes a finished drag needs: the project order is rebuilt from the groups, unassigned first. */
export function dragEndWrites(groups: readonly SceneGroup[], scenes: readonly Scene[]): DragEndWrites {
  const floorOf = new Map(scenes.map((s) => [s.id, s.floorPlanId]));
  const order: string[] = [];
  const floorMoves: DragEndWrites['floorMoves'] = [];
  for (const g of groups) {
    for (const id of g.sceneIds) {
      order.push(id);
      if (floorOf.has(id) && floorOf.get(id) !== g.floorPlanId) {
        floorMoves.push(g.floorPlanId === undefined ? { id } : { id, floorPlanId: g.floorPlanId });
      }
    }
  }
  const same = order.length === scenes.length && order.every((id, i) => scenes[i].id === id);
  return { floorMoves, order: same ? null : order };
}

export interface DragEndTarget {
  scenes: readonly Scene[];
  reassignFloors(entries: { id: string; floorPlanId?: string }[]): void;
  reorderScenes(ids: string[]): void;
}

/** Writes a finished drag into the project, then makes it one undo step. */
export function applyDragEnd(groups: readonly SceneGroup[], project: DragEndTarget, flush: () => void): void {
  const { floorMoves, order } = dragEndWrites(groups, project.scenes);
  if (floorMoves.length > 0) project.reassignFloors(floorMoves);
  if (order) project.reorderScenes(order);
  flush();
}

export interface MultiSelection {
  ids: Set<string>;
  anchor: string | null;
}

/**
 * A click on a card: Ctrl/Cmd toggles the scene in the multi-selection, Shift takes the visible
 * range from the anchor, a plain click empties it and makes the scene the main selection.
 */
export function clickSelection(
  state: MultiSelection,
  id: string,
  mods: { toggle: boolean; range: boolean },
  order: readonly string[],
): MultiSelection & { selectMain: boolean } {
  if (mods.toggle) {
    const ids = new Set(state.ids);
    if (ids.has(id)) ids.delete(id);
    else ids.add(id);
    return { ids, anchor: id, selectMain: false };
  }
  if (mods.range && state.anchor !== null) {
    return { ids: new Set(rangeBetween(order, state.anchor, id)), anchor: state.anchor, selectMain: false };
  }
  return { ids: new Set(), anchor: id, selectMain: true };
}
