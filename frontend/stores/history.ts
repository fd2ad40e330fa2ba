// Undo and redo over the whole project: a document is taken 400 ms after the project stops
// changing, and an undo or redo puts an earlier or later one back.
//
// Steps share what did not change. Each part of a step (a scene, a layout, a snapshot) is a frozen
// deep copy of one object of the project store, made the first time a step meets that object and
// reused for as long as the store holds it: the store replaces an object when it changes it, so
// after an edit of one scene a step costs one scene's copy. Two steps are compared part by part,
// and only parts that are not the same copy are serialised. Undo and redo write back only the
// parts the store does not show already, so the lists and the canvas repaint what the step changes.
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
   * A step as the store should hold it again: a part whose copy the store shows is that shown
   * object; a scene, layout or snapshot it does not show becomes a fresh, unfrozen copy that the
   * next step shares; the small parts stay the store's own while their JSON text is the same.
   */
  function liveDocument(doc: ProjectFile): ProjectFile {
    const live = useProjectStore().documentParts();
    const shownAs = new Map<object, object>();
    const note = (obj: object | null | undefined) => {
      const copy = obj ? copies.get(obj) : undefined;
      if (copy) shownAs.set(copy, obj!);
    };
    live.tour.scenes.forEach(note);
    (live.snapshots ?? []).forEach(note);
    note(live.skinLayout);
    note(live.mobileSkinLayout);
    const back = <T extends object>(part: T): T => {
      const shown = shownAs.get(part) as T | undefined;
      if (shown) return shown;
      const fresh = jsonCopy(part);
      copies.set(fresh, part);
      return fresh;
    };
    const same = <T>(part: T, shown: T): T => (sameJson(part, shown) ? shown : jsonCopy(part));
    const list = <T extends object>(parts: readonly T[], shown: T[]): T[] => {
      const next = parts.map(back);
      return next.length === shown.length && next.every((x, i) => x === shown[i]) ? shown : next;
    };
    const { scenes, settings } = doc.tour;
    return {
      version: doc.version,
      meta: sameJson({ ...doc.meta, updatedAt: '' }, { ...live.meta, updatedAt: '' }) ? live.meta : jsonCopy(doc.meta),
      tour: { scenes: scenes.map(back), settings: same(settings, live.tour.settings) },
      skin: same(doc.skin, live.skin),
      skinLayout: back(doc.skinLayout),
      mobileSkinLayout: doc.mobileSkinLayout ? back(doc.mobileSkinLayout) : undefined,
      snapshots: list(doc.snapshots ?? [], live.snapshots ?? []),
      editor: same(doc.editor, live.editor),
    };
  }

  /** Writes a step back into the project. On failure the project and both stacks stay as they were. */
  function apply(doc: ProjectFile): void {
    const project = useProjectStore();
    applying = true;
    try {
      project.restoreDocument(liveDocument(doc));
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
