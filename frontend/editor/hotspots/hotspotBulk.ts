// Pure rules of the bulk dialog: the hotspot list with its filters, the shown titles, selecting
// shown rows, grouping the selection by scene and the change an Apply writes.
import { isLabelHotspot } from '../../project/document';
import type { Hotspot, Scene } from '../../project/types';

export const BULK_TYPES = ['nav', 'info', 'url', 'media', 'custom'] as const;

export interface BulkRow {
  hotspot: Hotspot;
  sceneId: string;
  sceneTitle: string;
  floor: string | undefined;
}

/** Every hotspot of every scene, scenes in project order and hotspots in scene order. */
export function bulkRows(scenes: readonly Scene[], firstFloorId: string | undefined): BulkRow[] {
  const rows: BulkRow[] = [];
  for (const s of scenes) {
    const floor = (s.floorPlanId as string | undefined) || firstFloorId;
    for (const h of s.hotspots ?? []) rows.push({ hotspot: h, sceneId: s.id, sceneTitle: s.title || s.id, floor });
  }
  return rows;
}

export interface BulkFilter {
  /** "current", "all" or a scene id. */
  scene: string;
  /** "all" or a floor-plan id. */
  floor: string;
  types: ReadonlySet<string>;
  currentSceneId: string | null;
}

export function shownRows(rows: readonly BulkRow[], f: BulkFilter): BulkRow[] {
  const sceneId = f.scene === 'current' ? f.currentSceneId : f.scene;
  if (f.scene === 'current' && !sceneId) return [];
  return rows.filter(
    (r) => (f.scene === 'all' || r.sceneId === sceneId) && (f.floor === 'all' || r.floor === f.floor) && f.types.has(r.hotspot.type),
  );
}

/** The plain text of markup, read in an inert document so nothing in it loads or runs. */
function textOf(html: string): string {
  return (new DOMParser().parseFromString(html, 'text/html').body.textContent ?? '').trim();
}

/** The title to show: `text`, or the catalogue key of a stand-in. */
export function shownTitle(h: Hotspot): { text: string } | { key: string } {
  if (h.title) return { text: h.title };
  const fromHtml = typeof h.titleHtml === 'string' ? textOf(h.titleHtml) : '';
  if (fromHtml) return { text: fromHtml };
  return { key: isLabelHotspot(h) ? 'hotspotBulk.unnamedLabel' : 'hotspotBulk.noTitle' };
}

/** The header check box's click: unselect the shown rows when all are selected, else select them. */
export function toggleShown(selected: ReadonlySet<string>, shownIds: readonly string[]): Set<string> {
  const next = new Set(selected);
  const all = shownIds.length > 0 && shownIds.every((id) => next.has(id));
  for (const id of shownIds) {
    if (all) next.delete(id);
    else next.add(id);
  }
  return next;
}

/** The selected ids by scene, scenes in project order, looking through every row. */
export function selectedByScene(rows: readonly BulkRow[], selected: ReadonlySet<string>): Map<string, string[]> {
  const out = new Map<string, string[]>();
  for (const r of rows) {
    if (!selected.has(r.hotspot.id)) continue;
    const ids = out.get(r.sceneId) ?? [];
    ids.push(r.hotspot.id);
    out.set(r.sceneId, ids);
  }
  return out;
}

/** Scenes offered as copy destinations under the destination floor filter. */
export function destinationScenes(scenes: readonly Scene[], floor: string, floorPlanIds: readonly string[]): Scene[] {
  if (floor === 'all' || floorPlanIds.length < 2) return [...scenes];
  return scenes.filter((s) => ((s.floorPlanId as string | undefined) || floorPlanIds[0]) === floor);
}

export interface BulkStyle {
  shape?: string;
  /** The size field's text; empty means no change. */
  size: string;
  iconColor?: string;
  animation?: string;
  titlePosition?: string;
  titleBackground?: string;
}

/** The visual keys and label keys an Apply writes; each holds only what was chosen. */
export function bulkChanges(s: BulkStyle): { visual: Record<string, unknown>; label: Partial<Hotspot> } {
  const visual: Record<string, unknown> = {};
  if (s.shape) visual.shape = s.shape;
  const size = String(s.size ?? '').trim();
  if (size !== '' && Number.isFinite(Number(size))) visual.size = Number(size);
  if (s.iconColor) visual.iconColor = s.iconColor;
  if (s.animation) visual.animation = s.animation;
  const label: Partial<Hotspot> = {};
  if (s.titlePosition) label.titlePosition = s.titlePosition;
  if (s.titleBackground) label.titleBackground = s.titleBackground;
  return { visual, label };
}
