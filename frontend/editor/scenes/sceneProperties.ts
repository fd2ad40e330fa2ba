// What the scene properties compute and write: the saved view, the optional patch and music
// records, source options, file names, date variants, and the file flows through the asset store.
import { errorMessage } from '../../host/bridge';
import { newModelId } from '../../project/ids';
import type { DateVariant, Scene } from '../../project/types';
import { assetRef, parseAssetRef, useAssetStore } from '../../stores/assets';
import { isSupportedImageFile } from '../../stores/media';
import { useProjectStore } from '../../stores/project';
import { useToast } from '../../stores/toast';

export type PatchKey = 'nadirPatch' | 'zenithPatch';
export type StereoLayout = 'none' | 'top-bottom' | 'side-by-side';
export type VideoOption = 'muted' | 'loop' | 'autoplay';
type Source = NonNullable<Scene['source']>;
type Model = NonNullable<Scene['models']>[number];
type Translate = (key: string) => string;

/** The live view rounded as the initial view keeps it: angles to 0.1, fov whole; hlookat is not wrapped. */
export function savedInitialView(live: { hlookat: number; vlookat: number; fov: number }): Scene['initialView'] {
  return { hlookat: Math.round(live.hlookat * 10) / 10, vlookat: Math.round(live.vlookat * 10) / 10, fov: Math.round(live.fov) };
}

/**
 * A patch or music record with changes laid over it (over {url: ""} when there is none); a
 * record left without a URL is not stored, so the field goes.
 */
export function mergedRecord<T extends { url?: string }>(current: T | undefined, changes: Partial<T>): T | undefined {
  const next = { ...(current ?? { url: '' }), ...changes } as T;
  return next.url ? next : undefined;
}

/** The source with its stereo layout set; monoscopic is an absent field. */
export function sourceWithStereo(source: Source | undefined, layout: StereoLayout): Source {
  const next: Source = { ...(source ?? {}) };
  if (layout === 'none') delete next.stereoLayout;
  else next.stereoLayout = layout;
  return next;
}

/** The source with one video option set; the others as they are (absent counts as on). */
export function sourceWithVideoOption(source: Source | undefined, key: VideoOption, value: boolean): Source {
  const current = (source?.videoOptions ?? {}) as Record<string, boolean>;
  return { ...(source ?? {}), videoOptions: { ...current, [key]: value } };
}

export const videoOptionOn = (source: Source | undefined, key: VideoOption): boolean =>
  ((source?.videoOptions ?? {}) as Record<string, boolean | undefined>)[key] !== false;

/** What a file row shows: the asset's file name, the URL for other texts, null when nothing can be named. */
export function fileDisplayName(url: string | undefined): string | null {
  if (!url) return null;
  const id = parseAssetRef(url);
  if (id === null) return url;
  return useAssetStore().get(id)?.fileName ?? null;
}

/** Today in UTC as an ISO 8601 calendar date. */
export const todayIso = (now: Date = new Date()): string => now.toISOString().slice(0, 10);

/** Variants ordered by their date text for the panel; the stored order is left alone. */
export function sortedVariants(list: readonly DateVariant[] | undefined): DateVariant[] {
  return [...(list ?? [])].sort((a, b) => String(a.date ?? '').localeCompare(String(b.date ?? '')));
}

function removeAssetOf(url: string | undefined): void {
  const id = url ? parseAssetRef(url) : null;
  if (id !== null) useAssetStore().remove(id);
}

/** Stores the new file first; only then lets go of the previous asset. Rejects with nothing changed. */
async function storeReplacing(file: File, kind: string, previousUrl: string | undefined): Promise<string> {
  const record = await useAssetStore().addFromFile(file, kind);
  removeAssetOf(previousUrl);
  return assetRef(record.id);
}

function scene(id: string): Scene | undefined {
  return useProjectStore().getScene(id);
}

// ---- patches and music ----

export function writePatch(sceneId: string, key: PatchKey, changes: Partial<NonNullable<Scene[PatchKey]>>): void {
  const s = scene(sceneId);
  if (s) useProjectStore().updateScene(sceneId, { [key]: mergedRecord(s[key], changes) });
}

export async function pickPatchImage(sceneId: string, key: PatchKey, file: File, t: Translate): Promise<void> {
  const toast = useToast();
  if (!isSupportedImageFile(file)) {
    toast.error(t('imageImport.unsupportedFormat'));
    return;
  }
  const s = scene(sceneId);
  if (!s) return;
  try {
    const url = await storeReplacing(file, 'media', s[key]?.url);
    writePatch(sceneId, key, { url });
  } catch (err) {
    console.error('[ScenePropertiesPanel] patch image could not be stored:', err);
    toast.error(t('imageImport.addFailed'));
  }
}

export function deletePatch(sceneId: string, key: PatchKey): void {
  const s = scene(sceneId);
  if (!s) return;
  removeAssetOf(s[key]?.url);
  useProjectStore().updateScene(sceneId, { [key]: undefined });
}

export function writeMusic(sceneId: string, changes: Partial<NonNullable<Scene['bgm']>>): void {
  const s = scene(sceneId);
  if (s) useProjectStore().updateScene(sceneId, { bgm: mergedRecord(s.bgm, changes) });
}

export async function pickMusic(sceneId: string, file: File): Promise<void> {
  const s = scene(sceneId);
  if (!s) return;
  try {
    writeMusic(sceneId, { url: await storeReplacing(file, 'media', s.bgm?.url) });
  } catch (err) {
    // The music stays as it was; a failed pick needs no message of its own.
    console.warn('[ScenePropertiesPanel] music file could not be stored:', errorMessage(err));
  }
}

export function deleteMusic(sceneId: string): void {
  const s = scene(sceneId);
  if (!s) return;
  removeAssetOf(s.bgm?.url);
  useProjectStore().updateScene(sceneId, { bgm: undefined });
}

// ---- models ----

export async function addModel(sceneId: string, file: File): Promise<void> {
  try {
    const record = await useAssetStore().addFromFile(file, 'media');
    const s = scene(sceneId);
    if (!s) return;
    const model: Model = { id: newModelId(), url: assetRef(record.id), label: file.name, position: { hlookat: 0, vlookat: 0 }, radius: 100, scale: 1 };
    useProjectStore().updateScene(sceneId, { models: [...(s.models ?? []), model] });
  } catch (err) {
    console.warn('[ScenePropertiesPanel] model file could not be stored:', errorMessage(err));
  }
}

export function updateModel(sceneId: string, modelId: string, changes: Partial<Model>): void {
  const s = scene(sceneId);
  if (!s) return;
  // The panel names a model by its id as text; an opened file may hold it as a number.
  useProjectStore().updateScene(sceneId, { models: (s.models ?? []).map((m) => (String(m.id) === modelId ? { ...m, ...changes } : m)) });
}

export function deleteModel(sceneId: string, modelId: string): void {
  const s = scene(sceneId);
  if (!s) return;
  removeAssetOf(s.models?.find((m) => String(m.id) === modelId)?.url);
  useProjectStore().updateScene(sceneId, { models: (s.models ?? []).filter((m) => String(m.id) !== modelId) });
}

// ---- date variants ----

export async function addVariant(sceneId: string, file: File, t: Translate): Promise<void> {
  const toast = useToast();
  if (!isSupportedImageFile(file)) {
    toast.error(t('imageImport.unsupportedFormat'));
    return;
  }
  try {
    const record = await useAssetStore().addFromFile(file, 'panorama');
    useProjectStore().addDateVariant(sceneId, { date: todayIso(), source: { url: assetRef(record.id) } });
  } catch (err) {
    console.error('[SceneDateVariantsPanel] バリアント画像の追加に失敗しました:', file.name, err);
    toast.error(t('imageImport.addFailed'));
  }
}

export async function replaceVariantImage(sceneId: string, variant: DateVariant, file: File, t: Translate): Promise<void> {
  const toast = useToast();
  if (!isSupportedImageFile(file)) {
    toast.error(t('imageImport.unsupportedFormat'));
    return;
  }
  try {
    const previous = typeof variant.source?.url === 'string' ? variant.source.url : undefined;
    const url = await storeReplacing(file, 'panorama', previous);
    useProjectStore().updateDateVariant(sceneId, variant.id, { source: { url } });
  } catch (err) {
    console.error('[SceneDateVariantsPanel] バリアント画像の差し替えに失敗しました:', file.name, err);
    toast.error(t('imageImport.addFailed'));
  }
}

/** The files of a file input, then the input cleared so that the same file can be chosen again. */
export function takeFiles(e: Event): File[] {
  const input = e.target as HTMLInputElement;
  const files = Array.from(input.files ?? []);
  input.value = '';
  return files;
}
