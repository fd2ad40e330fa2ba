// The user library of custom hotspot shapes and skin presets: loading, merging what an opened
// document carries, and the changes of the shape dialog and the skin panel. Every change saves
// the whole library; saves run one after another in the order of the changes.
import { defineStore } from 'pinia';
import { ref, shallowRef } from 'vue';
import { isDesktop } from '../host/bridge';
import { translate } from '../i18n';
import { uid } from '../project/ids';
import { fs, path, writeTextFileAtomic } from '../project/platform';
import { sanitizeShapeSvg } from '../project/sanitize';
import type { CustomShape, SkinPreset, SkinTheme } from '../project/types';
import { useToast } from './toast';

export { sanitizeShapeSvg };

export const LIBRARY_FILE_NAME = 'user-library.json';
export const LIBRARY_STORE_KEY = 'trelluna360.library';

interface UserLibrary {
  customShapes?: CustomShape[];
  skinPresets?: SkinPreset[];
}

async function libraryFile(): Promise<string> {
  const dir = await path.appDataDir();
  await fs.mkdir(dir);
  return path.join(dir, LIBRARY_FILE_NAME);
}

async function readLibrary(): Promise<UserLibrary> {
  if (!isDesktop) {
    const raw = localStorage.getItem(LIBRARY_STORE_KEY);
    if (raw === null) return {};
    try {
      return JSON.parse(raw) as UserLibrary;
    } catch {
      return {};
    }
  }
  const file = await libraryFile();
  if (!(await fs.exists(file))) return {};
  // A file that is there but cannot be read or parsed rejects: the store then refuses to write,
  // so the user's library is never replaced by an empty one.
  return JSON.parse(await fs.readTextFile(file)) as UserLibrary;
}

export const useLibraryStore = defineStore('library', () => {
  const customShapes = shallowRef<CustomShape[]>([]);
  const skinPresets = shallowRef<SkinPreset[]>([]);
  const loading = ref(false);
  const loaded = ref(false);
  let pending: Promise<void> | null = null;

  function refresh(): Promise<void> {
    if (pending) return pending;
    loading.value = true;
    pending = (async () => {
      try {
        const lib = await readLibrary();
        customShapes.value = Array.isArray(lib.customShapes) ? lib.customShapes : [];
        skinPresets.value = Array.isArray(lib.skinPresets) ? lib.skinPresets : [];
        loaded.value = true;
      } catch (err) {
        console.warn('[library] refresh failed:', err);
      } finally {
        loading.value = false;
        pending = null;
      }
    })();
    return pending;
  }

  // Each save writes the library as it was when its change was made, after the saves before it.
  let saveQueue: Promise<unknown> = Promise.resolve();

  /** Queues a write of the library as it is now; rejects when that write fails. */
  function persist(): Promise<void> {
    const text = JSON.stringify({ customShapes: customShapes.value, skinPresets: skinPresets.value }, null, isDesktop ? 2 : undefined);
    const run = saveQueue.then(async () => {
      if (!isDesktop) localStorage.setItem(LIBRARY_STORE_KEY, text);
      else await writeTextFileAtomic(await libraryFile(), text);
    });
    saveQueue = run.catch(() => {});
    return run;
  }

  function save(): Promise<void> {
    return persist().catch((err: unknown) => {
      // The change stays in memory; the stored library keeps what it had.
      useToast().error(translate('shapePicker.librarySaveFailed', { err: errorText(err) }));
      throw err;
    });
  }

  /** Waits for the first load; refuses while a library that exists could not be read. */
  async function ensureLoaded(): Promise<void> {
    if (!loaded.value) await refresh();
    if (loaded.value) return;
    const err = new Error('the user library could not be read; it is left as it is');
    useToast().error(translate('shapePicker.librarySaveFailed', { err: err.message }));
    throw err;
  }

  /** Adds the shapes and presets of an opened project that the library does not hold yet. */
  async function mergeFromProjectData(shapes: CustomShape[] = [], presets: SkinPreset[] = []): Promise<void> {
    await ensureLoaded();
    const shapeIds = new Set(customShapes.value.map((s) => s.id));
    const presetIds = new Set(skinPresets.value.map((p) => p.id));
    const newShapes: CustomShape[] = [];
    for (const s of Array.isArray(shapes) ? shapes : []) {
      if (!s || typeof s.id !== 'string' || shapeIds.has(s.id)) continue;
      const svg = sanitizeShapeSvg(s.svg);
      if (svg === null) continue;
      newShapes.push({ id: s.id, name: String(s.name ?? ''), svg });
      shapeIds.add(s.id);
    }
    const newPresets: SkinPreset[] = [];
    for (const p of Array.isArray(presets) ? presets : []) {
      if (!p || typeof p.id !== 'string' || presetIds.has(p.id)) continue;
      newPresets.push(sanitizePreset(p));
      presetIds.add(p.id);
    }
    if (newShapes.length === 0 && newPresets.length === 0) return;
    customShapes.value = [...customShapes.value, ...newShapes];
    skinPresets.value = [...skinPresets.value, ...newPresets];
    await save();
  }

  // ---- custom shapes ----

  /** Appends a shape; markup the cleaning refuses is not stored and gives null. */
  async function addCustomShape(name: string, markup: string): Promise<CustomShape | null> {
    await ensureLoaded();
    const svg = sanitizeShapeSvg(markup);
    if (svg === null) return null;
    const shape: CustomShape = { id: `custom_${uid()}`, name: name.trim() || `Shape ${customShapes.value.length + 1}`, svg };
    customShapes.value = [...customShapes.value, shape];
    await save();
    return shape;
  }

  async function removeCustomShape(id: string): Promise<void> {
    await ensureLoaded();
    customShapes.value = customShapes.value.filter((s) => s.id !== id);
    await save();
  }

  async function renameCustomShape(id: string, name: string): Promise<void> {
    await ensureLoaded();
    const next = name.trim();
    customShapes.value = customShapes.value.map((s) => (s.id === id && next ? { ...s, name: next } : s));
    await save();
  }

  // ---- skin presets ----
  // The list changes before the write; a failed write rejects and the change stays for this
  // session. A library that could not be read is never written over.

  async function changePresets(next: (list: SkinPreset[]) => SkinPreset[]): Promise<void> {
    if (!loaded.value) await refresh();
    skinPresets.value = next(skinPresets.value);
    if (!loaded.value) throw new Error('the user library could not be read; it was not written');
    // The skin panel reports a failure in its own words.
    await persist();
  }

  async function addSkinPreset(name: string, skin: SkinTheme): Promise<SkinPreset> {
    let preset: SkinPreset | undefined;
    await changePresets((list) => {
      const trimmed = (name ?? '').trim();
      preset = {
        id: `preset_${uid()}`,
        name: trimmed !== '' ? trimmed : `Preset ${list.length + 1}`,
        skin: { ...skin },
        createdAt: Date.now(),
      };
      return [...list, preset];
    });
    return preset!;
  }

  function renameSkinPreset(id: string, name: string): Promise<void> {
    const trimmed = (name ?? '').trim();
    return changePresets((list) => (trimmed === '' ? list : list.map((p) => (p.id === id ? { ...p, name: trimmed } : p))));
  }

  function removeSkinPreset(id: string): Promise<void> {
    return changePresets((list) => list.filter((p) => p.id !== id));
  }

  return {
    customShapes,
    skinPresets,
    loading,
    loaded,
    refresh,
    mergeFromProjectData,
    addCustomShape,
    removeCustomShape,
    renameCustomShape,
    addSkinPreset,
    renameSkinPreset,
    removeSkinPreset,
  };
});

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String((err as { message?: unknown })?.message ?? err);
}

/** Skin values are colours and short texts; any SVG markup among them gets the same cleaning. */
function sanitizePreset(p: SkinPreset): SkinPreset {
  const skin: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(p.skin ?? {})) {
    if (typeof v === 'string' && /<svg[\s>]/i.test(v)) {
      const clean = sanitizeShapeSvg(v);
      if (clean !== null) skin[k] = clean;
    } else if (typeof v === 'string' && /<|javascript:/i.test(v)) {
      continue;
    } else {
      skin[k] = v;
    }
  }
  return { ...p, name: String(p.name ?? ''), skin };
}
