// Saving and opening `.trelluna` archives. On the desktop the host writes and reads the archive
// (save_project / load_project); in a browser the same layout is written and read with JSZip.
// Either side opens what the other saved.
import JSZip from 'jszip';
import { invoke, isDesktop, listen, type UnlistenFn } from '../../host/bridge';
import { translate } from '../../i18n';
import { blobToBase64 } from '../../project/base64';
import { sanitizeFileName } from '../../project/fileName';
import { guessMime } from '../../project/mime';
import { dialog, fs, path, writeBlobInChunks } from '../../project/platform';
import { readProjectDocument, type Dropped } from '../../project/documentReader';
import type { CustomShape, ProjectFile, SkinPreset } from '../../project/types';
import { assetInfoOf, parseAssetRef, readAssetInfo, referencedAssetIds, resolveAssetCacheDir, useAssetStore } from '../../stores/assets';
import { useHistoryStore } from '../../stores/history';
import { useLibraryStore } from '../../stores/library';
import { generateThumbnail } from '../../stores/media';
import { useProjectStore, type PreparedDocument } from '../../stores/project';
import { touchRecentProject } from '../../stores/recent';
import { useToast } from '../../stores/toast';
import { ArchiveBombError, checkInflation, readBlobBounded, readTextBounded } from './archiveInflation';
import { bombReason, droppedText, entryReason, fileNameOf, hostReason, missingAssetsText, ProjectOpenError, refusalReason } from './openReport';
import { followHostProgress, progress } from './progress';
import { ArchiveEntryError, checkEntryNames } from './zipDirectory';

export { ProjectOpenError };

export interface SaveResult {
  ok: boolean;
  path?: string;
}

export interface AssetSource {
  id: string;
  fileName: string;
  sourcePath: string;
}

export interface LoadedAsset {
  id: string;
  fileName: string;
  mime: string;
  sourcePath: string;
  fileSize?: number;
}

const FILTERS = [{ name: 'Trelluna 360 Project', extensions: ['trelluna'] }];

let currentFilePath: string | null = null;
let thumbnailCache: { ref: string; base64: string } | null = null;
let runningSave: Promise<SaveResult> | null = null;

export const getCurrentFilePath = (): string | null => currentFilePath;
export function clearCurrentFilePath(): void {
  currentFilePath = null;
}

export const kindForMime = (mime: string): string => (/^(video|audio)\//.test(mime) ? 'media' : 'panorama');

type OpenedDoc = ProjectFile & LibraryData;

/**
 * Name, role and pixel size of an opened asset as the project remembers them; a project saved
 * without them gets the archive's file name and the role its MIME type suggests.
 */
function openedAssetDescriber(doc: OpenedDoc) {
  const remembered = readAssetInfo(doc);
  return (id: string, fileName: string, mime: string) => {
    const info = remembered.get(id);
    return { fileName: info?.fileName ?? fileName, type: info?.type ?? kindForMime(mime), known: info };
  };
}

export { blobToBase64 };

/** What the editor held when a save took its copy of the document. */
interface SaveStart {
  revision: number;
  generation: number;
  name: string;
}

/**
 * Marks the project saved only if it has not changed since the save took its copy: changes made
 * while the file was written are not in it.
 */
function settleSaved(started: SaveStart): void {
  const project = useProjectStore();
  if (project.revision === started.revision) project.markSaved();
}

/**
 * Saves the project. A save started while another runs joins it instead of starting a second
 * write of the same archive.
 */
export function saveProject(saveAs = false): Promise<SaveResult> {
  if (runningSave) return runningSave;
  const run = (async () => {
    const project = useProjectStore();
    const started: SaveStart = { revision: project.revision, generation: project.generation, name: project.meta.name };
    const json = project.toFileJson(assetInfoOf(useAssetStore().assets.values()));
    return isDesktop ? saveDesktop(json, saveAs, started) : saveWeb(json, started);
  })();
  runningSave = run;
  const release = () => {
    if (runningSave === run) runningSave = null;
  };
  run.then(release, release);
  return run;
}

async function startSceneThumbnail(): Promise<string | undefined> {
  const project = useProjectStore();
  const start = project.scenes.find((s) => s.id === project.settings.startScene) ?? project.scenes[0];
  const ref = start?.thumbnail;
  if (typeof ref !== 'string' || parseAssetRef(ref) === null) return undefined;
  if (thumbnailCache?.ref === ref) return thumbnailCache.base64;
  try {
    const url = useAssetStore().resolveUrl(ref);
    // An unresolvable reference comes back unchanged (the desktop's asset:// addresses share the
    // "asset:" prefix, so the prefix alone tells nothing).
    if (url === ref) throw new Error(`asset not found: ${ref}`);
    const blob = await (await fetch(url)).blob();
    const thumb = await generateThumbnail(blob, 320, 0.7);
    URL.revokeObjectURL(thumb.url);
    const base64 = await blobToBase64(thumb.blob);
    thumbnailCache = { ref, base64 };
    return base64;
  } catch (err) {
    console.warn('[save] thumbnail generation failed:', err);
    return undefined;
  }
}

async function saveDesktop(projectJson: string, saveAs: boolean, started: SaveStart): Promise<SaveResult> {
  let target = !saveAs ? currentFilePath : null;
  if (!target) {
    target = await dialog.save({
      title: translate('projectSelector.saveDialogTitle'),
      filters: FILTERS,
      defaultPath: currentFilePath ?? 'tour.trelluna',
    });
    if (!target) return { ok: false };
  }
  const assets = useAssetStore();
  const records = [...assets.assets.values()];
  progress.start(translate('progress.savingProject'), records.length, { blocking: true });
  let tmpDir: string | null = null;
  let unlisten: UnlistenFn | null = null;
  let thumbnail: string | undefined;
  try {
    const sources: AssetSource[] = [];
    const inMemory: typeof records = [];
    records.forEach((r, i) => {
      progress.update(i, r.fileName);
      if (r.filePath) sources.push({ id: r.id, fileName: r.fileName, sourcePath: r.filePath });
      else inMemory.push(r);
    });
    if (inMemory.length > 0) {
      tmpDir = await path.join(await resolveAssetCacheDir(), `save-tmp-${Date.now()}`);
      await fs.mkdir(tmpDir);
      for (const r of inMemory) {
        const blob = assets.getBlob(r.id);
        if (!blob) continue;
        const file = await path.join(tmpDir, `${r.id}_${sanitizeFileName(r.fileName)}`);
        await writeBlobInChunks(file, blob);
        sources.push({ id: r.id, fileName: r.fileName, sourcePath: file });
      }
    }
    thumbnail = await startSceneThumbnail();
    unlisten = listen<{ stage: string; current: number; total: number; message: string | null }>(
      'save-progress',
      ((follow) => (e) => follow(e.payload))(followHostProgress(() => translate('progress.savingProject'))),
    );
    progress.update(records.length);
    progress.setLabel(translate('progress.zipWriting'));
    const args: Record<string, unknown> = { path: target, projectJson, assets: [], assetSources: sources };
    if (thumbnail !== undefined) args.thumbnailBase64 = thumbnail;
    await invoke('save_project', { args });
  } finally {
    unlisten?.();
    if (tmpDir) await fs.remove(tmpDir, true).catch((err) => console.warn('[save] temp cleanup failed:', err));
    progress.finish();
  }
  // A project opened or begun meanwhile has nothing to do with this file.
  if (useProjectStore().generation === started.generation) {
    currentFilePath = target;
    settleSaved(started);
  }
  touchRecentProject({
    path: target,
    name: started.name,
    ...(thumbnail !== undefined ? { thumbnailDataUrl: `data:image/jpeg;base64,${thumbnail}` } : {}),
  }).catch(() => {});
  return { ok: true, path: target };
}

/** The browser's archive: project.json and the in-memory assets, every entry stored. */
export async function buildWebArchive(projectJson: string, onEntry?: (i: number, name: string) => void): Promise<JSZip> {
  const assets = useAssetStore();
  const zip = new JSZip();
  const date = new Date();
  zip.file('project.json', projectJson, { date });
  const folder = zip.folder('assets')!;
  [...assets.assets.values()].forEach((r, i) => {
    onEntry?.(i, r.fileName);
    const blob = assets.getBlob(r.id);
    if (!blob) return;
    // An id that names no folder (an archive written elsewhere may give ".") goes in the flat form,
    // which reads back as the same id: "assets/./x" would be refused.
    if (r.id === '.' || r.id === '..') folder.file(`${r.id}_${sanitizeFileName(r.fileName)}`, blob, { date });
    else folder.folder(r.id)!.file(sanitizeFileName(r.fileName), blob, { date });
  });
  return zip;
}

async function saveWeb(projectJson: string, started: SaveStart): Promise<SaveResult> {
  const assets = useAssetStore();
  const count = assets.assets.size;
  progress.start(translate('progress.savingProject'), count, { blocking: true });
  let blob: Blob;
  try {
    const zip = await buildWebArchive(projectJson, (i, name) => progress.update(i, name));
    progress.update(count);
    progress.setLabel(translate('progress.zipCompressing'));
    blob = await zip.generateAsync({ type: 'blob', compression: 'STORE', mimeType: 'application/zip' }, (meta) => {
      progress.setLabel(`${translate('progress.zipCompressing')} (${Math.round(meta.percent)}%)`);
    });
  } finally {
    progress.finish();
  }
  const name = `${started.name || 'tour'}.trelluna`;
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  // Some browsers read the address after the click returns.
  setTimeout(() => URL.revokeObjectURL(url), 0);
  settleSaved(started);
  return { ok: true, path: name };
}

// ---- opening ----

interface LibraryData {
  customShapes?: CustomShape[];
  skinPresets?: SkinPreset[];
}

function mergeLibrary(doc: LibraryData): void {
  const shapes = Array.isArray(doc.customShapes) ? doc.customShapes : [];
  const presets = Array.isArray(doc.skinPresets) ? doc.skinPresets : [];
  if (shapes.length === 0 && presets.length === 0) return;
  useLibraryStore()
    .mergeFromProjectData(shapes, presets)
    .catch((err) => console.warn('[library] merge failed:', err));
}

async function waitForFirstScene(doc: { tour?: { scenes?: unknown[] } }): Promise<void> {
  if (!Array.isArray(doc.tour?.scenes) || doc.tour!.scenes!.length === 0) return;
  progress.setLabel(translate('progress.loadingPanorama'));
  await progress.awaitSceneReady();
}

/**
 * Parses, checks and builds an opened document before anything of the open project is touched; a
 * file that is no project is refused with a sentence naming it.
 */
function readOpened(shownName: string, projectJson: string): { doc: OpenedDoc; dropped: Dropped; prepared: PreparedDocument } {
  let parsed: unknown;
  try {
    parsed = JSON.parse(projectJson);
  } catch {
    throw new ProjectOpenError(shownName, translate('projectFile.refusedNotProject'));
  }
  const read = readProjectDocument(parsed);
  if (!read.ok) throw new ProjectOpenError(shownName, refusalReason(read.refusal));
  return { doc: read.doc as OpenedDoc, dropped: read.dropped, prepared: useProjectStore().prepareDocument(read.doc) };
}

/** Tells the user once what an opened project lost: entries of the wrong shape and missing files. */
function reportOpened(shownName: string, doc: OpenedDoc, dropped: Dropped, loadedIds: string[]): void {
  const held = new Set(loadedIds);
  const remembered = readAssetInfo(doc);
  const missing = [...referencedAssetIds(useProjectStore().documentParts())].filter((id) => !held.has(id)).map((id) => remembered.get(id)?.fileName ?? id);
  const toast = useToast();
  for (const text of [droppedText(shownName, dropped), missingAssetsText(shownName, missing)]) {
    if (text !== null) toast.warning(text, 0);
  }
}

export function openProject(): Promise<boolean> {
  return isDesktop ? openProjectDesktop() : openProjectWeb();
}

export async function openProjectDesktop(): Promise<boolean> {
  const picked = await dialog.open({ title: translate('projectSelector.dialogTitle'), multiple: false, filters: FILTERS });
  const paths = picked === null ? [] : Array.isArray(picked) ? picked : [picked];
  if (paths.length !== 1) return false;
  return openProjectFromPath(paths[0]);
}

export const openProjectByPathDesktop = (p: string): Promise<boolean> => openProjectFromPath(p);

export async function openProjectFromPath(filePath: string): Promise<boolean> {
  const shownName = fileNameOf(filePath);
  progress.start(translate('progress.loadingProject'), 0, { blocking: true });
  progress.setLabel(translate('progress.extracting'));
  const unlisten = listen<{ stage: string; current: number; total: number; message: string | null }>(
    'load-progress',
    ((follow) => (e) => follow(e.payload))(followHostProgress(() => translate('progress.loadingProject'))),
  );
  try {
    let result: { projectJson: string; assets: LoadedAsset[] };
    try {
      result = await invoke<{ projectJson: string; assets: LoadedAsset[] }>('load_project', { path: filePath });
    } catch (err) {
      throw new ProjectOpenError(shownName, hostReason(err));
    }
    const { doc, dropped, prepared } = readOpened(shownName, result.projectJson);
    const describeOpened = openedAssetDescriber(doc);
    const assets = useAssetStore();
    const project = useProjectStore();
    assets.clear();
    project.reset();
    // The old project's undo steps refer to assets that are gone now.
    useHistoryStore().reset();
    currentFilePath = null;
    thumbnailCache = null;
    const loaded = Array.isArray(result.assets) ? result.assets : [];
    progress.start(translate('progress.loadingProject'), loaded.length, { blocking: true });
    for (let i = 0; i < loaded.length; i++) {
      const a = loaded[i];
      progress.update(i, a.fileName);
      const { fileName, type, known } = describeOpened(a.id, a.fileName, a.mime);
      await assets.addFromPath(a.id, fileName, a.mime, type, a.sourcePath, a.fileSize ?? 0, known);
    }
    progress.setLabel(translate('progress.buildingScene'));
    progress.update(loaded.length);
    project.applyPrepared(prepared);
    currentFilePath = filePath;
    useHistoryStore().reset();
    touchRecentProject({ path: filePath, name: project.meta.name }).catch(() => {});
    mergeLibrary(doc);
    void assets.cleanupOrphans();
    reportOpened(shownName, doc, dropped, loaded.map((a) => a.id));
    await waitForFirstScene(doc);
    return true;
  } finally {
    unlisten();
    progress.finish();
  }
}

/** Lets the user pick one file; resolves null when the pick is cancelled. */
function pickFile(accept: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.style.display = 'none';
    let settled = false;
    const finish = (file: File | null) => {
      if (settled) return;
      settled = true;
      input.remove();
      resolve(file);
    };
    input.addEventListener('change', () => finish(input.files?.[0] ?? null));
    input.addEventListener('cancel', () => finish(null));
    document.body.appendChild(input);
    input.click();
  });
}

/** Splits an entry name under "assets/" into asset id and file name. */
export function splitAssetEntry(rest: string): { id: string; fileName: string } {
  const slash = rest.indexOf('/');
  if (slash >= 0) return { id: rest.slice(0, slash), fileName: rest.slice(slash + 1) };
  const underscore = rest.indexOf('_', 1);
  if (underscore > 0) return { id: rest.slice(0, underscore), fileName: rest.slice(underscore + 1) };
  return { id: rest, fileName: rest };
}

export interface ReadArchive {
  projectJson: string;
  files: { id: string; fileName: string; mime: string; blob: Blob }[];
}

/** Reads a project archive in the page; null when it holds no project.json. */
export async function readWebArchive(data: Blob | ArrayBuffer, onEntry?: (done: number, total: number, name: string) => void): Promise<ReadArchive | null> {
  const bytes = new Uint8Array(data instanceof Blob ? await data.arrayBuffer() : data);
  // The host's rules first: the archive library would read some of these archives as others.
  checkEntryNames(bytes);
  const zip = await JSZip.loadAsync(bytes);
  const doc = zip.file('project.json');
  if (!doc) return null;
  const names = Object.keys(zip.files).filter((n) => n.startsWith('assets/'));
  checkInflation(zip, names);
  const projectJson = await readTextBounded(doc);
  let done = 0;
  const read = await Promise.all(
    names.map(async (n) => {
      const entry = zip.files[n];
      if (entry.dir) return null;
      const { id, fileName } = splitAssetEntry(n.slice('assets/'.length));
      if (id === '' || fileName === '') return null;
      const mime = guessMime(fileName);
      const blob = await readBlobBounded(entry, mime);
      done++;
      onEntry?.(done, names.length, fileName);
      return { id, fileName, mime, blob };
    }),
  );
  return { projectJson, files: read.filter((x): x is NonNullable<typeof x> => x !== null) };
}

export async function openProjectWeb(file?: File): Promise<boolean> {
  const picked = file ?? (await pickFile('.trelluna,application/zip'));
  if (!picked) return false;
  const shownName = picked.name;
  progress.start(translate('progress.loadingProject'), 0, { blocking: true });
  progress.setLabel(translate('progress.extracting'));
  try {
    let archive: ReadArchive | null;
    try {
      archive = await readWebArchive(picked, (done, total, name) => {
        if (progress.total !== total) progress.start(translate('progress.loadingProject'), total, { blocking: true });
        progress.update(done, name);
      });
    } catch (err) {
      if (err instanceof ArchiveEntryError) throw new ProjectOpenError(shownName, entryReason(err.reason, err.entryName));
      if (err instanceof ArchiveBombError) throw new ProjectOpenError(shownName, bombReason());
      // Not a ZIP archive at all: what the archive reader says about it means nothing to the user.
      throw new ProjectOpenError(shownName, translate('projectFile.refusedNotProject'));
    }
    if (!archive) throw new ProjectOpenError(shownName, translate('projectFile.missingProjectJson'));
    progress.setLabel(translate('progress.buildingScene'));
    const { doc, dropped, prepared } = readOpened(shownName, archive.projectJson);
    const describeOpened = openedAssetDescriber(doc);
    const assets = useAssetStore();
    const project = useProjectStore();
    assets.clear();
    project.reset();
    useHistoryStore().reset();
    thumbnailCache = null;
    progress.start(translate('progress.buildingScene'), archive.files.length, { blocking: true });
    archive.files.forEach((f, i) => {
      progress.update(i + 1, f.fileName);
      const { fileName, type, known } = describeOpened(f.id, f.fileName, f.mime);
      assets.addFromBlob(f.id, fileName, f.mime, type, f.blob, known);
    });
    project.applyPrepared(prepared);
    useHistoryStore().reset();
    mergeLibrary(doc);
    reportOpened(shownName, doc, dropped, archive.files.map((f) => f.id));
    await waitForFirstScene(doc);
    return true;
  } finally {
    progress.finish();
  }
}
