// Keeps the runtime's hotspots in step with a scene's list: re-creates only those whose drawn
// fields changed and moves those whose position changed. The store replaces a changed hotspot
// record and never changes one in place, so a record seen last time over the same runtime copy
// is skipped without being prepared or compared: an edit of one hotspot visits that one.
import type { Hotspot } from '../../../runtime';

/** What synchronisation needs of the runtime's hotspot layer. */
export interface SyncableLayer {
  getAll(): Hotspot[];
  get(id: string): Hotspot | undefined;
  add(hotspot: Hotspot): void;
  remove(id: string): void;
  updatePosition(id: string, position: { hlookat: number; vlookat: number }): void;
}

// The fields the marker element is drawn from. The rest (card text, images, attachments, links)
// is read from the runtime copy when the hotspot is opened, so a change there refreshes the copy
// and leaves the element: a new element costs a layer rebuild over the whole hotspot layer.
const PLAIN_FIELDS = ['title', 'titleHtml', 'titlePosition', 'titleOffsetX', 'titleOffsetY', 'titleBackground', 'type', 'scale'] as const;
const JSON_FIELDS = ['visual', 'data', 'i18n'] as const;

/** Whether the element drawn for `shown` no longer fits `next`. */
export function needsRebuild(shown: Hotspot, next: Hotspot): boolean {
  for (const key of PLAIN_FIELDS) if (shown[key] !== next[key]) return true;
  for (const key of JSON_FIELDS) if (JSON.stringify(shown[key]) !== JSON.stringify(next[key])) return true;
  return false;
}

/** Gives the layer's copy the fields of `next`, all but the position (which moves through the layer). */
function refreshCopy(shown: Hotspot, next: Hotspot): void {
  const target = shown as unknown as Record<string, unknown>;
  const source = next as unknown as Record<string, unknown>;
  for (const key of Object.keys(target)) if (key !== 'position' && !(key in source)) delete target[key];
  for (const key of Object.keys(source)) if (key !== 'position' && target[key] !== source[key]) target[key] = source[key];
}

export interface SyncCounts {
  /** Records that were not the ones seen last time (prepared and compared). */
  changed: number;
  removed: number;
  added: number;
  rebuilt: number;
  moved: number;
}

/** What one synchronisation saw of each hotspot: its record and the runtime copy left in the layer. */
export type SyncMemo<T> = Map<string, { source: T; shown: Hotspot }>;

/**
 * Brings the layer to the list; `prepare` gives a hotspot's runtime form (a fresh copy). With a
 * `memo` (kept by the caller between calls), unchanged records are passed over.
 */
export function syncHotspots<T extends { id: string }>(
  layer: SyncableLayer,
  list: readonly T[],
  prepare: (h: T) => Hotspot,
  memo?: SyncMemo<T>,
): SyncCounts {
  const counts: SyncCounts = { changed: 0, removed: 0, added: 0, rebuilt: 0, moved: 0 };
  const wanted = new Set(list.map((h) => h.id));
  for (const h of layer.getAll()) {
    if (!wanted.has(h.id)) {
      layer.remove(h.id);
      counts.removed++;
    }
  }
  if (memo) for (const id of memo.keys()) if (!wanted.has(id)) memo.delete(id);
  for (const source of list) {
    const seen = memo?.get(source.id);
    // Someone else (a scene load, a restyle) may have replaced the runtime copy: compare then.
    if (seen && seen.source === source && layer.get(source.id) === seen.shown) continue;
    counts.changed++;
    const next = prepare(source);
    const shown = layer.get(next.id);
    if (!shown) {
      layer.add(next);
      counts.added++;
    } else if (needsRebuild(shown, next)) {
      layer.remove(next.id);
      layer.add(next);
      counts.rebuilt++;
    } else {
      refreshCopy(shown, next);
      if (shown.position?.hlookat !== next.position?.hlookat || shown.position?.vlookat !== next.position?.vlookat) {
        layer.updatePosition(next.id, next.position);
        counts.moved++;
      }
    }
    const now = layer.get(next.id);
    if (memo && now) memo.set(source.id, { source, shown: now });
  }
  return counts;
}
