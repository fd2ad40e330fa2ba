// Per-scene access for the long lists (scene cards, floor-plan rows and markers): a list renders
// ids only, each row reads its own scene through here, so an edit of one scene repaints one row.
// The store replaces a changed scene by a new object, so one identity sweep per change finds what
// changed; one sweep serves every list and canvas of the same store, and tells each reader which
// scenes were replaced since it last looked, so none of them has to pass over the tour again.
import { effectScope, shallowReactive, shallowRef, toRaw, watch, type ShallowRef } from 'vue';
import type { Scene } from '../../project/types';
import { useProjectStore } from '../../stores/project';

export type SceneLookup = (id: string) => Scene | undefined;

/** What changed since a reader last asked: the ids of replaced scenes, or the whole list. */
export interface SceneChangeReader {
  /** The changes gathered since the last call; `whole` when the order or membership changed. */
  take(): { ids: ReadonlySet<string>; whole: boolean };
  stop(): void;
}

export interface SceneChanges {
  /** A lookup by id whose reads track that one scene only. */
  lookup: SceneLookup;
  /** The scene ids in list order: a new array only when the order or membership changes. */
  order: Readonly<ShallowRef<readonly string[]>>;
  /** Raised by every sweep that found a replaced scene or a new order. */
  tick: Readonly<ShallowRef<number>>;
  /** A reader of its own, so each consumer visits only what changed since its last visit. */
  reader(): SceneChangeReader;
}

const shared = new WeakMap<object, SceneChanges>();

function createChanges(project: ReturnType<typeof useProjectStore>): SceneChanges {
  const refs = new Map<string, ShallowRef<Scene | undefined>>();
  const order = shallowRef<readonly string[]>([]);
  const tick = shallowRef(0);
  const readers = new Set<{ ids: Set<string>; whole: boolean }>();
  // Lives as long as the store: the lists that read it come and go.
  effectScope(true).run(() =>
    watch(
      [() => project.revision, () => project.scenes],
      () => {
        const list = toRaw(project.scenes);
        const ids = order.value;
        let reordered = list.length !== ids.length;
        const changed: string[] = [];
        for (let i = 0; i < list.length; i++) {
          const s = list[i];
          if (!reordered && ids[i] !== s.id) reordered = true;
          const r = refs.get(s.id);
          if (!r) refs.set(s.id, shallowRef(s));
          else if (r.value !== s) r.value = s;
          else continue;
          changed.push(s.id);
        }
        if (reordered) order.value = list.map((s) => s.id);
        // Every listed id has its entry now: more entries mean some scenes are gone.
        if (refs.size !== list.length) {
          const present = new Set(list.map((s) => s.id));
          for (const [id, r] of refs) {
            if (present.has(id)) continue;
            r.value = undefined;
            refs.delete(id);
          }
        }
        if (!reordered && changed.length === 0) return;
        for (const rd of readers) {
          if (reordered) rd.whole = true;
          for (const id of changed) rd.ids.add(id);
        }
        tick.value++;
      },
      { flush: 'sync', immediate: true },
    ),
  );
  return {
    lookup: (id) => refs.get(id)?.value,
    order,
    tick,
    reader() {
      let pending = { ids: new Set<string>(), whole: false };
      readers.add(pending);
      return {
        take() {
          const out = pending;
          readers.delete(out);
          pending = { ids: new Set(), whole: false };
          readers.add(pending);
          return out;
        },
        stop: () => readers.delete(pending),
      };
    },
  };
}

/** The store's one sweep per change, shared by every list and the canvas. */
export function useSceneChanges(): SceneChanges {
  const project = useProjectStore();
  const key = toRaw(project);
  let changes = shared.get(key);
  if (!changes) {
    changes = createChanges(project);
    shared.set(key, changes);
  }
  return changes;
}

/**
 * Whether a row's id is the one `current` names (the selected scene), read per id: a row that asks
 * repaints only when its own id gains or loses the mark, so a new selection repaints two rows and
 * not the list. Made in a component's set-up, it stops with the component.
 */
export function keyedFlag(current: () => string | null): (id: string) => boolean {
  const on = shallowReactive(new Set<string>());
  watch(
    current,
    (id, old) => {
      if (old != null) on.delete(old);
      if (id != null) on.add(id);
    },
    { immediate: true, flush: 'sync' },
  );
  return (id) => on.has(id);
}
