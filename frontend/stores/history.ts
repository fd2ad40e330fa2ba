// Undo and redo over the whole project: a document is taken 400 ms after the project stops
// changing, and an undo or redo puts an earlier or later one back.
//
// Steps share what did not change. Each part of a step (a scene, a layout, a snapshot) is a frozen
// deep copy of one object of the project store, made the first time a step meets that object and
// reused for as long as the store holds it: the store replaces an object when it changes it, so
// after an edit of one scene a step costs one scene's copy. Two steps are compared part by part,
// and only parts that are not the same copy are serialised.
import { defineStore } from 'pinia';
import { computed, effectScope, nextTick, ref, shallowRef, watch } from 'vue';
import { jsonCopy } from '../project/document';
import type { ProjectFile, TourSettings } from '../project/types';
import { referencedAssetIds, useAssetStore } from './assets';
import { useProjectStore } from './project';

export const MAX_HISTORY = 50;
export const DEBOUNCE_MS = 400;

function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const v of Object.values(value)) deepFreeze(v);
  }
  return value;
}

const frozenCopy = <T>(value: T): T => deepFreeze(jsonCopy(value));

/** Equal as JSON text, which is how the history tells documents apart. */
function sameJson(a: unknown, b: unknown): boolean {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

function sameList(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((x, i) => sameJson(x, b[i]));
}

/** Whether two steps have the same JSON text once the modification time is left out. */
function sameDocument(a: ProjectFile, b: ProjectFile): boolean {
  return (
    a.version === b.version &&
    sameJson({ ...a.meta, updatedAt: '' }, { ...b.meta, updatedAt: '' }) &&
    sameJson(a.editor, b.editor) &&
    sameJson(a.skin, b.skin) &&
    sameJson(a.tour.settings, b.tour.settings) &&
    sameJson(a.skinLayout, b.skinLayout) &&
    sameJson(a.mobileSkinLayout, b.mobileSkinLayout) &&
    sameList(a.tour.scenes, b.tour.scenes) &&
    sameList(a.snapshots ?? [], b.snapshots ?? [])
  );
}

/** Whether an object has the same JSON text as another, judged by its own values' identity. */
function shallowSame(a: object, b: object): boolean {
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k, i) => {
    if (k !== kb[i]) return false;
    const x = (a as Record<string, unknown>)[k];
    const y = (b as Record<string, unknown>)[k];
    if (x === y) return true;
    return Array.isArray(x) && Array.isArray(y) && x.length === y.length && x.every((v, j) => v === y[j]);
  });
}

// The asset ids each part of a step refers to: parts are frozen, so an answer holds for good.
type UsageDocument = Parameters<typeof referencedAssetIds>[0];
const partAssetIds = new WeakMap<object, Set<string>>();
const noSettings = {} as TourSettings;
const EMPTY: UsageDocument = { tour: { scenes: [], settings: noSettings }, skinLayout: {}, mobileSkinLayout: null, snapshots: [] };

function idsOfPart(part: object | null | undefined, alone: () => Partial<UsageDocument>): Iterable<string> {
  if (!part) return [];
  let ids = partAssetIds.get(part);
  if (!ids) partAssetIds.set(part, (ids = referencedAssetIds({ ...EMPTY, ...alone() })));
  return ids;
}

/** The asset ids a step refers to: the same set as a scan of the whole document, from per-part answers. */
function stepAssetIds(doc: ProjectFile, into = new Set<string>()): Set<string> {
  const add = (ids: Iterable<string>) => {
    for (const id of ids) into.add(id);
  };
  const { scenes, settings } = doc.tour;
  for (const scene of scenes) add(idsOfPart(scene, () => ({ tour: { scenes: [scene], settings: noSettings } })));
  add(idsOfPart(settings, () => ({ tour: { scenes: [], settings } })));
  add(idsOfPart(doc.skinLayout, () => ({ skinLayout: doc.skinLayout })));
  add(idsOfPart(doc.mobileSkinLayout, () => ({ mobileSkinLayout: doc.mobileSkinLayout })));
  for (const snap of doc.snapshots ?? []) add(idsOfPart(snap, () => ({ snapshots: [snap] })));
  return into;
}

export const useHistoryStore = defineStore('history', () => {
  const undoStack = shallowRef<ProjectFile[]>([]);
  const redoStack = shallowRef<ProjectFile[]>([]);
  const appliedTick = ref(0);
  const canUndo = computed(() => undoStack.value.length > 0);
  const canRedo = computed(() => redoStack.value.length > 0);

  let current: ProjectFile | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let applying = false;
  let initialised = false;
  // The store's objects and their copies in the steps. A store object is never changed in place
  // (see the project store), so its copy stays right while the store holds it.
  const copies = new WeakMap<object, object>();

  function shared<T extends object>(live: T): T {
    let copy = copies.get(live) as T | undefined;
    if (!copy) copies.set(live, (copy = frozenCopy(live)));
    return copy;
  }

  /** The project as a step: small parts copied afresh, large ones shared with earlier steps. */
  function takeDocument(): ProjectFile {
    const live = useProjectStore().documentParts();
    return {
      version: live.version,
      meta: frozenCopy(live.meta),
      tour: { scenes: live.tour.scenes.map(shared), settings: frozenCopy(live.tour.settings) },
      skin: frozenCopy(live.skin),
      skinLayout: shared(live.skinLayout),
      mobileSkinLayout: live.mobileSkinLayout ? shared(live.mobileSkinLayout) : undefined,
      snapshots: (live.snapshots ?? []).map(shared),
      editor: frozenCopy(live.editor),
    };
  }

  function takeCurrent(): void {
    current = takeDocument();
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
      for (const doc of docs) stepAssetIds(doc, ids);
      return ids;
    });
    const project = useProjectStore();
    // Every action raises the revision; the top-level values catch a part replaced from outside.
    // Nothing here walks the document.
    effectScope(true).run(() =>
      watch(
        () => [
          project.revision,
          project.meta,
          project.scenes,
          project.settings,
          project.skin,
          project.skinLayout,
          project.mobileSkinLayout,
          project.snapshots,
          project.editorPrefs,
        ],
        () => {
          // Notifications caused by applying a step start no timer. An edit in the same tick as
          // an undo would be caught by the next edit's step; the comparison in commit() is
          // what guarantees that applying a step never becomes a step itself.
          if (applying) return;
          if (timer !== null) clearTimeout(timer);
          timer = setTimeout(() => {
            timer = null;
            commit();
          }, DEBOUNCE_MS);
        },
      ),
    );
  }

  function commit(): void {
    if (!initialised || current === null) return;
    const doc = takeDocument();
    if (sameDocument(doc, current)) return;
    const next = [...undoStack.value, current];
    if (next.length > MAX_HISTORY) next.splice(0, next.length - MAX_HISTORY);
    undoStack.value = next;
    redoStack.value = [];
    current = doc;
  }

  function flush(): void {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    commit();
  }

  /**
   * Tells the copies that the store's new objects after loading a step are that step's parts again,
   * so the next step shares them instead of copying the whole project.
   */
  function adoptLoaded(doc: ProjectFile, loaded: ProjectFile): void {
    const live = useProjectStore().documentParts();
    const adopt = (liveObj: object | null | undefined, loadedObj: object | null | undefined, part: object | null | undefined) => {
      if (liveObj && loadedObj && part && (liveObj === loadedObj || shallowSame(liveObj, loadedObj))) copies.set(liveObj, part);
    };
    if (live.tour.scenes.length === loaded.tour.scenes.length) {
      live.tour.scenes.forEach((s, i) => adopt(s, loaded.tour.scenes[i], doc.tour.scenes[i]));
    }
    adopt(live.skinLayout, loaded.skinLayout, doc.skinLayout);
    adopt(live.mobileSkinLayout, loaded.mobileSkinLayout, doc.mobileSkinLayout);
    if (live.snapshots && loaded.snapshots && live.snapshots.length === loaded.snapshots.length) {
      live.snapshots.forEach((s, i) => adopt(s, loaded.snapshots![i], doc.snapshots![i]));
    }
  }

  /** Loads a document into the project. On failure the project and both stacks stay as they were. */
  function apply(doc: ProjectFile): void {
    const project = useProjectStore();
    applying = true;
    try {
      const loaded = jsonCopy(doc);
      project.loadFile(loaded);
      project.markDirty();
      adoptLoaded(doc, loaded);
      useAssetStore().reviveReferenced(stepAssetIds(doc));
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
