// Undo and redo over the whole project: a document is taken 400 ms after the project stops
// changing, and an undo or redo puts an earlier or later one back.
import { defineStore } from 'pinia';
import { computed, nextTick, ref, shallowRef } from 'vue';
import { jsonCopy } from '../project/document';
import type { ProjectFile } from '../project/types';
import { referencedAssetIds, useAssetStore } from './assets';
import { useProjectStore } from './project';

export const MAX_HISTORY = 50;
export const DEBOUNCE_MS = 400;

/** The comparison key: a change of the modification time alone is no change. */
function keyOf(doc: ProjectFile): string {
  return JSON.stringify({ ...doc, meta: { ...doc.meta, updatedAt: '' } });
}

export const useHistoryStore = defineStore('history', () => {
  const undoStack = shallowRef<ProjectFile[]>([]);
  const redoStack = shallowRef<ProjectFile[]>([]);
  const appliedTick = ref(0);
  const canUndo = computed(() => undoStack.value.length > 0);
  const canRedo = computed(() => redoStack.value.length > 0);

  let current: ProjectFile | null = null;
  let currentKey = '';
  let timer: ReturnType<typeof setTimeout> | null = null;
  let applying = false;
  let initialised = false;

  function takeCurrent(): void {
    const doc = useProjectStore().toFile();
    const key = keyOf(doc);
    current = jsonCopy(doc);
    currentKey = key;
  }

  function init(): void {
    if (initialised) return;
    initialised = true;
    takeCurrent();
    // Files of removed assets stay while any step that can come back still refers to them.
    useAssetStore().setReferenceSource(() => {
      const ids = new Set(useProjectStore().collectAssetUsage().keys());
      // `current` is the last step taken: the next commit puts it on the undo stack.
      const docs = current ? [current, ...undoStack.value, ...redoStack.value] : [...undoStack.value, ...redoStack.value];
      for (const doc of docs) for (const id of referencedAssetIds(doc)) ids.add(id);
      return ids;
    });
    useProjectStore().$subscribe(
      () => {
        // Notifications caused by applying a step start no timer. An edit in the same tick as
        // an undo would be caught by the next edit's step; the key comparison in commit() is
        // what guarantees that applying a step never becomes a step itself.
        if (applying) return;
        if (timer !== null) clearTimeout(timer);
        timer = setTimeout(() => {
          timer = null;
          commit();
        }, DEBOUNCE_MS);
      },
      { detached: true },
    );
  }

  function commit(): void {
    if (!initialised || current === null) return;
    const doc = useProjectStore().toFile();
    const key = keyOf(doc);
    if (key === currentKey) return;
    const next = [...undoStack.value, current];
    if (next.length > MAX_HISTORY) next.splice(0, next.length - MAX_HISTORY);
    undoStack.value = next;
    redoStack.value = [];
    current = jsonCopy(doc);
    currentKey = key;
  }

  function flush(): void {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    commit();
  }

  /** Loads a document into the project. On failure the project and both stacks stay as they were. */
  function apply(doc: ProjectFile): void {
    const project = useProjectStore();
    applying = true;
    try {
      project.loadFile(jsonCopy(doc));
      project.markDirty();
      useAssetStore().reviveReferenced(referencedAssetIds(doc));
    } finally {
      // The store's change notifications are delivered in Vue's flush, which was queued by the
      // first change above and so runs before this callback: they find `applying` still set.
      void nextTick(() => {
        applying = false;
        appliedTick.value++;
      });
    }
  }

  function undo(): void {
    flush();
    if (!initialised || current === null || undoStack.value.length === 0) return;
    const target = undoStack.value[undoStack.value.length - 1];
    apply(target);
    redoStack.value = [...redoStack.value, current];
    undoStack.value = undoStack.value.slice(0, -1);
    takeCurrent();
  }

  function redo(): void {
    flush();
    if (!initialised || current === null || redoStack.value.length === 0) return;
    const target = redoStack.value[redoStack.value.length - 1];
    apply(target);
    undoStack.value = [...undoStack.value, current];
    redoStack.value = redoStack.value.slice(0, -1);
    takeCurrent();
  }

  function reset(): void {
    flush();
    undoStack.value = [];
    redoStack.value = [];
    if (initialised) takeCurrent();
  }

  return { undoStack, redoStack, canUndo, canRedo, appliedTick, init, commit, flush, undo, redo, reset };
});
