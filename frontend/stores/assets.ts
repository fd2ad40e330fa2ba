// The files of the open project. On the desktop every asset is a file in the cache folder's
// `assets` sub-folder, shown through the asset protocol; in a browser it is a Blob in memory
// shown through a blob: address.
import { defineStore } from 'pinia';
import { reactive } from 'vue';
import { invoke, isDesktop } from '../host/bridge';
import { ASSET_PREFIX, collectAssetUsage } from '../project/assetUsage';
import { cachedAssetFileName } from '../project/fileName';
import { newAssetId } from '../project/ids';
import { convertFileSrc, fs, path, writeBlobInChunks } from '../project/platform';
import type { AssetInfo, ProjectFile } from '../project/types';
import { useProjectStore } from './project';

export interface AssetRecord {
  id: string;
  type: string;
  fileName: string;
  mime: string;
  size: number;
  blobUrl: string;
  filePath?: string;
  width?: number;
  height?: number;
}

export interface CacheDirSettings {
  customDir: string | null;
  effectiveDir: string;
  defaultDir: string;
}
export interface CacheSizeInfo {
  fileCount: number;
  totalBytes: number;
}
export interface CleanupResult {
  deletedCount: number;
  bytesFreed: number;
  remainingCount: number;
  remainingBytes: number;
  skippedRecent: number;
}

// ---- cache folder ----

let memoCacheDir: string | null = null;

export function getCacheDirSettings(): Promise<CacheDirSettings> {
  return invoke<CacheDirSettings>('get_cache_dir_settings');
}

export async function setCacheDir(dir: string | null): Promise<CacheDirSettings> {
  const answer = await invoke<CacheDirSettings>('set_cache_dir', { args: { dir } });
  memoCacheDir = null;
  return answer;
}

export async function validateCacheDir(dir: string): Promise<void> {
  await invoke('validate_cache_dir', { dir });
}

export async function resolveAssetCacheDir(): Promise<string> {
  if (!isDesktop) return '';
  if (memoCacheDir !== null) return memoCacheDir;
  const settings = await getCacheDirSettings();
  const dir = settings.effectiveDir !== '' ? settings.effectiveDir : await path.appCacheDir();
  memoCacheDir = dir;
  return dir;
}

export const assetRef = (id: string): string => `${ASSET_PREFIX}${id}`;

export function parseAssetRef(text: string): string | null {
  return typeof text === 'string' && text.startsWith(ASSET_PREFIX) ? text.slice(ASSET_PREFIX.length) : null;
}

export function readImageSize(url: string): Promise<{ width: number; height: number }> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve({ width: img.naturalWidth, height: img.naturalHeight });
    img.onerror = () => reject(new Error(`image could not be loaded: ${url}`));
    img.src = url;
  });
}

async function decodedSize(blob: Blob): Promise<{ width?: number; height?: number }> {
  try {
    const bitmap = await createImageBitmap(blob);
    const size = { width: bitmap.width, height: bitmap.height };
    bitmap.close();
    return size;
  } catch {
    return {};
  }
}

/** Whether a path lies inside a folder, compared lexically by whole components. */
export function isInsideFolder(filePath: string, folder: string): boolean {
  const norm = (p: string) => p.replace(/\\/g, '/').replace(/\/+$/, '');
  const f = norm(folder);
  return f !== '' && norm(filePath).startsWith(`${f}/`);
}

function lastComponent(p: string): string {
  const parts = p.split(/[\\/]/);
  return parts[parts.length - 1] ?? '';
}

/** The asset ids a project document refers to. */
export function referencedAssetIds(doc: Pick<ProjectFile, 'tour' | 'skinLayout' | 'mobileSkinLayout' | 'snapshots'>): Set<string> {
  const usage = collectAssetUsage({
    scenes: doc.tour.scenes,
    settings: doc.tour.settings,
    skinLayout: doc.skinLayout ?? {},
    mobileSkinLayout: doc.mobileSkinLayout ?? null,
    snapshots: doc.snapshots ?? [],
  });
  return new Set(usage.keys());
}

/** The roles an asset is added under; a reopened project takes its roles back from this list only. */
export const ASSET_ROLES = ['panorama', 'thumbnail', 'media', 'floorplan'];

/** What a saved project keeps of each record beside its file. */
export function assetInfoOf(records: Iterable<AssetRecord>): AssetInfo[] {
  return [...records].map((r) => {
    const info: AssetInfo = { id: r.id, fileName: r.fileName, type: r.type };
    if (r.width && r.height) Object.assign(info, { width: r.width, height: r.height });
    return info;
  });
}

const isPixelCount = (n: unknown): n is number => typeof n === 'number' && Number.isInteger(n) && n > 0;

/** The asset descriptions of an opened document by id; an entry that does not hold up is left out. */
export function readAssetInfo(doc: unknown): Map<string, AssetInfo> {
  const out = new Map<string, AssetInfo>();
  const list = (doc as { assets?: unknown } | null)?.assets;
  if (!Array.isArray(list)) return out;
  for (const e of list as Partial<AssetInfo>[]) {
    if (!e || typeof e.id !== 'string' || typeof e.fileName !== 'string' || e.fileName === '' || e.fileName.length > 255) continue;
    if (typeof e.type !== 'string' || !ASSET_ROLES.includes(e.type)) continue;
    const info: AssetInfo = { id: e.id, fileName: e.fileName, type: e.type };
    if (isPixelCount(e.width) && isPixelCount(e.height)) Object.assign(info, { width: e.width, height: e.height });
    out.set(e.id, info);
  }
  return out;
}

/** The pixel size an opener already knows of an image. */
export type KnownPixels = Pick<AssetInfo, 'width' | 'height'>;

interface Retired {
  record: AssetRecord;
  blob?: Blob;
}

export const useAssetStore = defineStore('assets', () => {
  const assets = reactive(new Map<string, AssetRecord>());
  const blobs = new Map<string, Blob>();
  // Records removed while the project or its undo history may still bring their reference back.
  // Their files (and blob: addresses) stay until nothing can refer to them any more.
  const retired = new Map<string, Retired>();
  let referencedIds: () => Set<string> = () => new Set(useProjectStore().collectAssetUsage().keys());
  let purgeScheduled = false;

  /** Tells the store how to learn every id the project and its history still refer to. */
  function setReferenceSource(source: () => Set<string>): void {
    referencedIds = source;
  }

  async function addFromFile(file: File, type = 'panorama', id?: string): Promise<AssetRecord> {
    if (id !== undefined) {
      const existing = assets.get(id);
      if (existing) return existing;
    }
    const assetId = id ?? newAssetId();
    let record: AssetRecord;
    if (isDesktop) {
      const folder = await path.join(await resolveAssetCacheDir(), 'assets');
      await fs.mkdir(folder);
      const filePath = await path.join(folder, cachedAssetFileName(assetId, file.name));
      await writeBlobInChunks(filePath, file);
      record = { id: assetId, type, fileName: file.name, mime: file.type, size: file.size, blobUrl: convertFileSrc(filePath), filePath };
      if (file.type.startsWith('image/')) Object.assign(record, await decodedSize(file));
    } else {
      const blob = new Blob([file], { type: file.type });
      const blobUrl = URL.createObjectURL(blob);
      record = { id: assetId, type, fileName: file.name, mime: file.type, size: file.size, blobUrl };
      if (file.type.startsWith('image/')) {
        try {
          Object.assign(record, await readImageSize(blobUrl));
        } catch (err) {
          URL.revokeObjectURL(blobUrl);
          throw err;
        }
      }
      blobs.set(assetId, blob);
    }
    retired.delete(assetId);
    assets.set(assetId, record);
    return record;
  }

  /** Reads an adopted image's pixel size in the background, unless the opener knew it. */
  function settlePixels(record: AssetRecord, known?: KnownPixels): void {
    if (known?.width && known.height) {
      Object.assign(record, { width: known.width, height: known.height });
      return;
    }
    if (!record.mime.startsWith('image/')) return;
    readImageSize(record.blobUrl).then(
      ({ width, height }) => {
        const current = assets.get(record.id);
        if (current && (current.width !== width || current.height !== height)) assets.set(record.id, { ...current, width, height });
      },
      () => {},
    );
  }

  async function addFromPath(
    id: string,
    fileName: string,
    mime: string,
    type: string,
    filePath: string,
    size = 0,
    known?: KnownPixels,
  ): Promise<AssetRecord> {
    const existing = assets.get(id);
    if (existing) return existing;
    const record: AssetRecord = { id, type, fileName, mime, size, blobUrl: convertFileSrc(filePath), filePath };
    retired.delete(id);
    settlePixels(record, known);
    assets.set(id, record);
    return assets.get(id)!;
  }

  /** Browser: adds content that is already in memory (an opened archive's entry). */
  function addFromBlob(id: string, fileName: string, mime: string, type: string, blob: Blob, known?: KnownPixels): AssetRecord {
    const typed = blob.type === mime ? blob : new Blob([blob], { type: mime });
    const record: AssetRecord = { id, type, fileName, mime, size: typed.size, blobUrl: URL.createObjectURL(typed) };
    blobs.set(id, typed);
    retired.delete(id);
    settlePixels(record, known);
    assets.set(id, record);
    return assets.get(id)!;
  }

  const get = (id: string): AssetRecord | undefined => assets.get(id);
  const getBlob = (id: string): Blob | undefined => blobs.get(id);

  function resolveUrl(text: string): string {
    if (typeof text !== 'string' || !text.startsWith(ASSET_PREFIX)) return text;
    const record = assets.get(text.slice(ASSET_PREFIX.length));
    return record?.blobUrl ? record.blobUrl : text;
  }

  function release(entry: Retired): void {
    if (entry.record.blobUrl.startsWith('blob:')) URL.revokeObjectURL(entry.record.blobUrl);
    if (isDesktop && entry.record.filePath) {
      invoke('delete_asset_file', { args: { filePath: entry.record.filePath } }).catch((err) =>
        console.warn('[assets] delete_asset_file failed:', err),
      );
    }
  }

  /** Lets go of removed records that nothing can refer to any more. */
  function purgeRetired(): void {
    if (retired.size === 0) return;
    let keep: Set<string>;
    try {
      keep = referencedIds();
    } catch {
      return;
    }
    for (const [id, entry] of [...retired]) {
      if (keep.has(id)) continue;
      retired.delete(id);
      release(entry);
    }
  }

  function schedulePurge(): void {
    if (purgeScheduled) return;
    purgeScheduled = true;
    queueMicrotask(() => {
      purgeScheduled = false;
      purgeRetired();
    });
  }

  function remove(id: string): void {
    const record = assets.get(id);
    assets.delete(id);
    const blob = blobs.get(id);
    blobs.delete(id);
    if (!record) return;
    retired.set(id, { record, blob });
    schedulePurge();
  }

  /** Brings back removed records that the project refers to again (after an undo or redo). */
  function reviveReferenced(ids: Set<string>): number {
    let revived = 0;
    for (const id of ids) {
      const entry = retired.get(id);
      if (!entry || assets.has(id)) continue;
      retired.delete(id);
      assets.set(id, entry.record);
      if (entry.blob) blobs.set(id, entry.blob);
      revived++;
    }
    return revived;
  }

  function clear(): void {
    for (const record of assets.values()) if (record.blobUrl.startsWith('blob:')) URL.revokeObjectURL(record.blobUrl);
    for (const entry of retired.values()) if (entry.record.blobUrl.startsWith('blob:')) URL.revokeObjectURL(entry.record.blobUrl);
    assets.clear();
    blobs.clear();
    retired.clear();
  }

  async function cleanupOrphans(): Promise<CleanupResult | null> {
    purgeRetired();
    if (!isDesktop) return null;
    try {
      const activeIds = [...assets.keys(), ...retired.keys()];
      return await invoke<CleanupResult>('cleanup_asset_cache', { args: { activeIds } });
    } catch (err) {
      console.warn('[assets] cleanupOrphans failed:', err);
      return null;
    }
  }

  async function getCacheSize(): Promise<CacheSizeInfo | null> {
    if (!isDesktop) return null;
    try {
      return await invoke<CacheSizeInfo>('get_asset_cache_size');
    } catch {
      return null;
    }
  }

  /** Number of records (live or kept for undo) whose file lies in the given folder. */
  function countFilesIn(folder: string): number {
    let n = 0;
    for (const r of assets.values()) if (r.filePath && isInsideFolder(r.filePath, folder)) n++;
    for (const e of retired.values()) if (e.record.filePath && isInsideFolder(e.record.filePath, folder)) n++;
    return n;
  }

  /**
   * Re-points records at the new cache folder after a migration. With `from`, only records whose
   * file lay in that folder and whose name the migration copied move.
   */
  async function remapCacheDir(newDir: string, from?: { oldDir: string; copiedNames: string[] }): Promise<number> {
    if (!isDesktop) return 0;
    const folder = await path.join(newDir, 'assets');
    const copied = from ? new Set(from.copiedNames) : null;
    const moves: [string, string][] = [];
    const plan = async (r: AssetRecord) => {
      if (!r.filePath) return null;
      const name = lastComponent(r.filePath);
      if (name === '') return null;
      if (from && (!isInsideFolder(r.filePath, from.oldDir) || !copied!.has(name))) return null;
      return path.join(folder, name);
    };
    for (const r of assets.values()) {
      const p = await plan(r);
      if (p !== null) moves.push([r.id, p]);
    }
    for (const [id, p] of moves) {
      const r = assets.get(id);
      if (r) assets.set(id, { ...r, filePath: p, blobUrl: convertFileSrc(p) });
    }
    for (const entry of retired.values()) {
      const p = await plan(entry.record);
      if (p !== null) entry.record = { ...entry.record, filePath: p, blobUrl: convertFileSrc(p) };
    }
    return moves.length;
  }

  return {
    assets,
    addFromFile,
    addFromPath,
    addFromBlob,
    get,
    getBlob,
    resolveUrl,
    remove,
    reviveReferenced,
    purgeRetired,
    setReferenceSource,
    clear,
    cleanupOrphans,
    getCacheSize,
    countFilesIn,
    remapCacheDir,
  };
});
