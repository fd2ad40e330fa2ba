// Per-scene access for the long lists (scene cards, floor-plan markers): the list renders ids only,
// each row reads its own scene through here, so an edit of one scene repaints one row. The store
// replaces a changed scene by a new object, so one identity sweep per change finds what changed.
import { shallowRef, toRaw, watch, type ShallowRef } from 'vue';
import type { Scene } from '../../project/types';
import { useProjectStore } from '../../stores/project';

export type SceneLookup = (id: string) => Scene | undefined;

/** A lookup by id whose reads track that one scene only; it follows the store from the call on. */
export function useSceneLookup(): SceneLookup {
  const project = useProjectStore();
  const refs = new Map<string, ShallowRef<Scene | undefined>>();
  watch(
    [() => project.revision, () => project.scenes],
    () => {
      const list = toRaw(project.scenes);
      const present = new Set<string>();
      for (const s of list) {
        present.add(s.id);
        const r = refs.get(s.id);
        if (!r) refs.set(s.id, shallowRef(s));
        else if (r.value !== s) r.value = s;
      }
      if (refs.size === present.size) return;
      for (const [id, r] of refs) {
        if (present.has(id)) continue;
        r.value = undefined;
        refs.delete(id);
      }
    },
    { flush: 'sync', immediate: true },
  );
  return (id) => refs.get(id)?.value;
}
