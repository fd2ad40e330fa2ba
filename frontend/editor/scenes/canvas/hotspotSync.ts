// Keeps the runtime's hotspots in step with a scene's list: re-creates only those whose drawn
// fields changed and moves those whose position changed.
import type { Hotspot } from '../../../runtime';

/** What synchronisation needs of the runtime's hotspot layer. */
export interface SyncableLayer {
  getAll(): Hotspot[];
  get(id: string): Hotspot | undefined;
  add(hotspot: Hotspot): void;
  remove(id: string): void;
  updatePosition(id: string, position: { hlookat: number; vlookat: number }): void;
}

const PLAIN_FIELDS = [
  'title',
  'titleHtml',
  'titlePosition',
  'titleOffsetX',
  'titleOffsetY',
  'titleBackground',
  'type',
  'scale',
  'content',
  'attachmentsFolderView',
  'attachmentsFoldersCollapsedByDefault',
] as const;
const JSON_FIELDS = ['visual', 'data', 'i18n', 'images', 'attachments', 'attachmentFolders'] as const;

/** Whether the element drawn for `shown` no longer fits `next`. */
export function needsRebuild(shown: Hotspot, next: Hotspot): boolean {
  for (const key of PLAIN_FIELDS) if (shown[key] !== next[key]) return true;
  for (const key of JSON_FIELDS) if (JSON.stringify(shown[key]) !== JSON.stringify(next[key])) return true;
  return false;
}

export interface SyncCounts {
  removed: number;
  added: number;
  rebuilt: number;
  moved: number;
}

/** Brings the layer to the list; `prepare` gives a hotspot's runtime form (a fresh copy). */
export function syncHotspots<T extends { id: string }>(layer: SyncableLayer, list: readonly T[], prepare: (h: T) => Hotspot): SyncCounts {
  const counts: SyncCounts = { removed: 0, added: 0, rebuilt: 0, moved: 0 };
  const wanted = new Set(list.map((h) => h.id));
  for (const h of layer.getAll()) {
    if (!wanted.has(h.id)) {
      layer.remove(h.id);
      counts.removed++;
    }
  }
  for (const source of list) {
    const next = prepare(source);
    const shown = layer.get(next.id);
    if (!shown) {
      layer.add(next);
      counts.added++;
    } else if (needsRebuild(shown, next)) {
      layer.remove(next.id);
      layer.add(next);
      counts.rebuilt++;
    } else if (shown.position?.hlookat !== next.position?.hlookat || shown.position?.vlookat !== next.position?.vlookat) {
      layer.updatePosition(next.id, next.position);
      counts.moved++;
    }
  }
  return counts;
}
