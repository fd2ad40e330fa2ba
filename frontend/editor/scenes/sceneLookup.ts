// Per-scene access for the long lists (scene cards, floor-plan rows and markers): a list renders
// ids only, each row reads its own scene through here, so an edit of one scene repaints one row.
// The store replaces a changed scene by a new object, so one identity sweep per change finds what
// changed; one sweep serves every list of the same store.
import { effectScope, shallowRef, toRaw, watch, type ShallowRef } from 'vue';
import type { Scene } from '../../project/types';
import { useProjectStore } from '../../stores/project';

export type SceneLookup = (id: string) => Scene | undefined;

const lookups = new WeakMap<object, SceneLookup>();

function createLookup(project: ReturnType<typeof useProjectStore>): SceneLookup {
  const refs = new Map<string, ShallowRef<Scene | undefined>>();
  // Lives as long as the store: the lists that read it come and go.
  effectScope(true).run(() =>
    watch(
      [() => project.revision, () => project.scenes],
      () => {
        const list = toRaw(project.scenes);
        for (const s of list) {
          const r = refs.get(s.id);
          if (!r) refs.set(s.id, shallowRef(s));
          else if (r.value !== s) r.value = s;
        }
        // Every listed id has its entry now: more entries mean some scenes are gone.
        if (refs.size === list.length) return;
        const present = new Set(list.map((s) => s.id));
        for (const [id, r] of refs) {
          if (present.has(id)) continue;
          r.value = undefined;
          refs.delete(id);
        }
      },
      { flush: 'sync', immediate: true },
    ),
  );
  return (id) => refs.get(id)?.value;
}

/** A lookup by id whose reads track that one scene only; it follows the store from then on. */
export function useSceneLookup(): SceneLookup {
  const project = useProjectStore();
  const key = toRaw(project);
  let lookup = lookups.get(key);
  if (!lookup) {
    lookup = createLookup(project);
    lookups.set(key, lookup);
  }
  return lookup;
}
