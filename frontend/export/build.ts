// Everything an exported tour needs except the image processing and the writing of the output:
// the tour document, the style sheet, the unfilled page, the web-app files and the asset list.
import { loadRuntimeBundleJs } from './runtimeBundle';
import { mosaicBake, mosaicBakeToFile } from '../common/mosaicBake';

type Region = Parameters<typeof mosaicBake>[1][number];
import { translate } from '../i18n';
import { ASSET_PREFIX, EMBEDDED_ASSET_REF, WHOLE_ASSET_REF } from '../project/assetUsage';
import { blobToBase64 } from '../project/base64';
import { getPanoEdit } from '../project/document';
import { sanitizeFileName } from '../project/fileName';
import type { MobileSkinLayout, Scene, SkinLayout, TourSettings } from '../project/types';
import { toRaw } from 'vue';
import { cleanSvgFile, publishedFileName } from '../runtime';
import { resolveAssetCacheDir, useAssetStore, type AssetRecord } from '../stores/assets';
import { useLibraryStore } from '../stores/library';
import { useProjectStore } from '../stores/project';
import { useProgressStore } from '../stores/progress';
import { joinPath, makeFolder, removeFolder, writeBytes } from './hostExport';
import { scenesForExport, scenesLeftOut, tourCustomShapes } from './dialogOptions';
import { buildHtmlTemplate } from './htmlTemplate';
import { loadEncryption, loadPwaFiles } from './loaders';
import { hotspotsWithoutLinksTo, layoutWithoutLinksTo, mobileLayoutWithoutLinksTo, settingsWithoutLinksTo } from './sceneLinks';
import { buildSkinCss } from './skinCss';
import type { AssetSource, ExportBuildResult, LeftOutScene, ProjectAsset } from './types';

export class ExportCancelledError extends Error {
  constructor() {
    super('export cancelled');
    this.name = 'ExportCancelledError';
  }
}

/**
 * Where an asset's file lands in an exported tour; `variant` is "mobile_" or "thumb_". A file the
 * browser could run as a page goes under a text name (`publishedFileName`).
 */
export function exportedPath(id: string, fileName: string, variant = ''): string {
  return `images/${id}_${publishedFileName(variant + sanitizeFileName(fileName))}`;
}

/** Whether an asset is a drawing, which a tour's site gets only cleaned (`cleanSvgFile`). */
export function isDrawing(fileName: string): boolean {
  return /\.svg$/i.test(sanitizeFileName(fileName));
}

/** An asset's content as a tour's site gets it: a drawing cleaned of script, anything else as it is. */
export async function publishedContent(fileName: string, blob: Blob): Promise<Blob> {
  return isDrawing(fileName) ? new Blob([cleanSvgFile(await blob.text())], { type: 'image/svg+xml' }) : blob;
}

/** The host re-encodes (and may rename) only these images; everything else is copied as it is. */
export function isReencodableImage(name: string): boolean {
  return /\.(jpe?g|png|webp)$/i.test(name);
}

/** The name the host gives a re-encoded file: the last extension replaced by the output format's. */
export function encodedFileName(name: string, imageFormat: string): string {
  const dot = name.lastIndexOf('.');
  return `${dot < 0 ? name : name.slice(0, dot)}.${imageFormat === 'webp' ? 'webp' : 'jpg'}`;
}

export interface HostImageSettings {
  maxImageSize: number;
  jpegQuality: number;
  imageFormat: string;
}

/** The exported path of an asset's main file after the host's processing. */
export function hostMainPath(id: string, fileName: string, s: HostImageSettings): string {
  const name = sanitizeFileName(fileName);
  const reencoded = isReencodableImage(name) && (s.maxImageSize !== 0 || s.jpegQuality < 100 || s.imageFormat === 'webp');
  return `images/${id}_${reencoded ? encodedFileName(name, s.imageFormat) : publishedFileName(name)}`;
}

/**
 * The ids of the assets an exported tour refers to: the fixed places of scenes, settings and the
 * skin layout, references inside rich text, and the mobile layout's widgets. Every value is read
 * by the rule the build maps references with, in one plain walk: the export dialog's estimate
 * runs it again on every change of the project.
 */
export function collectReferencedAssetIds(
  scenes: Scene[],
  settings: TourSettings,
  skinLayout: SkinLayout,
  mobileSkinLayout: MobileSkinLayout | null = null,
): Set<string> {
  const ids = new Set<string>();
  const walk = (value: unknown): void => {
    if (typeof value === 'string') {
      if (!value.includes(ASSET_PREFIX)) return;
      if (WHOLE_ASSET_REF.test(value)) ids.add(value.slice(ASSET_PREFIX.length));
      else for (const m of value.matchAll(EMBEDDED_ASSET_REF)) ids.add(m[1]);
    } else if (Array.isArray(value)) {
      for (const v of value) walk(v);
    } else if (value && typeof value === 'object') {
      for (const v of Object.values(value)) walk(v);
    }
  };
  for (const part of [scenes, settings, skinLayout, mobileSkinLayout]) walk(part);
  return ids;
}

/** The runtime's one-file build as text, loaded on first use. */
export function getRuntimeJs(): Promise<string> {
  return loadRuntimeBundleJs();
}

export interface BuildExtras {
  /** The export's cancel action, installed on every progress display the build starts. */
  onCancel?: () => unknown;
  /** On the desktop: the host's image settings, so the preload address names the file it writes. */
  hostImages?: HostImageSettings;
}


/** Scenes of the export: with floor plans only the placed ones, and at least one of those. */
export function scenesToExport(scenes: Scene[], settings: TourSettings): Scene[] {
  const taken = scenesForExport(scenes, settings);
  if (scenes.length > 0 && taken.length === 0) throw new Error(translate('export.errorNoScenesOnMap'));
  return taken;
}

/** The parts of a project a tour is written from. */
export interface TourParts {
  scenes: Scene[];
  settings: TourSettings;
  skinLayout: SkinLayout;
  mobileSkinLayout?: MobileSkinLayout | null;
}

/**
 * The parts an export and the browser preview write: the scenes of the export (`scenesToExport`),
 * and nothing left in them, the settings or the layouts that leads to a scene left out.
 */
export function partsToExport(parts: TourParts): TourParts & { leftOut: LeftOutScene[] } {
  const leftOut = scenesLeftOut(parts.scenes, parts.settings);
  const gone = new Set(leftOut.map((s) => s.id));
  const scenes = scenesToExport(parts.scenes, parts.settings);
  return {
    scenes: gone.size > 0 ? scenes.map((s) => ({ ...s, hotspots: hotspotsWithoutLinksTo(s.hotspots, gone) })) : scenes,
    settings: settingsWithoutLinksTo(parts.settings, gone),
    skinLayout: parts.skinLayout && layoutWithoutLinksTo(parts.skinLayout, gone),
    mobileSkinLayout: parts.mobileSkinLayout && mobileLayoutWithoutLinksTo(parts.mobileSkinLayout, gone),
    leftOut,
  };
}

interface Bakes {
  files: Map<string, string>;
  blobs: Map<string, Blob>;
}

export async function build(
  desktop: boolean,
  language: string,
  isCancelled: () => boolean,
  password?: string,
  pwa = false,
  singleFile = false,
  mobileImages = false,
  extras: BuildExtras = {},
): Promise<ExportBuildResult> {
  const project = useProjectStore();
  const store = useAssetStore();
  const progress = useProgressStore();
  const check = () => {
    if (isCancelled()) throw new ExportCancelledError();
  };
  const startProgress = (label: string, total: number) => {
    progress.start(translate(label), total, { blocking: true });
    if (extras.onCancel) progress.setCancelHandler(extras.onCancel);
  };

  const settings = project.settings;
  const parts = partsToExport({
    scenes: toRaw(project.scenes),
    settings: toRaw(settings),
    skinLayout: toRaw(project.skinLayout),
    mobileSkinLayout: toRaw(project.mobileSkinLayout),
  });
  const scenes = parts.scenes;
  let tempDir: string | null = null;
  const ensureTemp = async () => {
    if (tempDir === null) {
      const dir = await joinPath(await resolveAssetCacheDir(), `export-tmp-${Date.now()}`);
      await makeFolder(dir);
      tempDir = dir;
    }
    return tempDir;
  };

  try {
    const known = (id: string) => store.get(id);
    const refId = (text: unknown) =>
      typeof text === 'string' && text.startsWith(ASSET_PREFIX) ? text.slice(ASSET_PREFIX.length) : null;
    // Every id the exported document refers to, gathered while mapping (the places
    // collectReferencedAssetIds walks: the document holds nothing else).
    const referenced = new Set<string>();
    const mapText = (text: string): string => {
      if (!text.includes(ASSET_PREFIX)) return text;
      if (WHOLE_ASSET_REF.test(text)) {
        const id = text.slice(ASSET_PREFIX.length);
        referenced.add(id);
        const record = known(id);
        return record ? exportedPath(id, record.fileName) : text;
      }
      return text.replace(EMBEDDED_ASSET_REF, (whole, embedded: string) => {
        referenced.add(embedded);
        const record = known(embedded);
        return record ? exportedPath(embedded, record.fileName) : whole;
      });
    };
    // A copy with every reference to a known asset mapped, whole values and those inside rich text.
    const mapDeep = <T>(input: T): T => {
      const value = toRaw(input);
      if (typeof value === 'string') return mapText(value) as T;
      if (!value || typeof value !== 'object') return value;
      if (Array.isArray(value)) return value.map(mapDeep) as T;
      const out: Record<string, unknown> = {};
      for (const [k, v] of Object.entries(value)) out[k] = mapDeep(v);
      return out as T;
    };

    const bakes = await bakeMosaics(scenes, desktop, check, startProgress, ensureTemp);
    check();

    const panoId = (s: Scene) => {
      const id = refId(s.source?.url);
      return id !== null && known(id) ? id : null;
    };
    const panoramaAssetIds: string[] = [];
    if (mobileImages) {
      for (const s of scenes) {
        const id = refId(s.source?.url);
        if (id !== null && !panoramaAssetIds.includes(id)) panoramaAssetIds.push(id);
      }
    }

    const thumbnailNeeded: string[] = [];
    const runtimeScenes = scenes.map((scene) => {
      const out = mapDeep(scene);
      const id = panoId(scene);
      const record = id !== null ? known(id)! : undefined;
      // The host writes mobile copies and thumbnails only of the images it re-encodes.
      const reencodable = record ? isReencodableImage(record.fileName) : false;
      if (typeof scene.thumbnail !== 'string') {
        delete out.thumbnail;
        if (desktop && !singleFile && record && reencodable) {
          out.thumbnail = exportedPath(id!, record.fileName, 'thumb_');
          if (!thumbnailNeeded.includes(id!)) thumbnailNeeded.push(id!);
        }
      }
      if (out.source) {
        if (typeof out.thumbnail === 'string') out.source.previewUrl = out.thumbnail;
        else delete out.source.previewUrl;
        if (mobileImages && record && reencodable) out.source.mobileUrl = exportedPath(id!, record.fileName, 'mobile_');
      }
      if (scene.data) {
        const pe = getPanoEdit(scene.data);
        const data = { ...out.data };
        delete data.panoEdit;
        if (pe.roll !== 0 || pe.pitch !== 0) data.panoEdit = { roll: pe.roll, pitch: pe.pitch };
        out.data = data;
      }
      return out;
    });

    const skinLayout = parts.skinLayout && Object.keys(parts.skinLayout).length > 0 ? mapDeep(parts.skinLayout) : undefined;
    const { shapes } = tourCustomShapes(runtimeScenes, project.skin, await libraryShapes());
    const tour = {
      scenes: runtimeScenes,
      settings: mapDeep(parts.settings),
      skin: project.skin,
      skinLayout,
      mobileSkinLayout: parts.mobileSkinLayout ? mapDeep(parts.mobileSkinLayout) : undefined,
      customShapes: shapes.length > 0 ? shapes : undefined,
    };
    const plainTourJson = JSON.stringify(tour);
    const protectedTour = !!password;
    let tourJson = plainTourJson;
    if (protectedTour) {
      const { encryptTourJson } = await loadEncryption();
      tourJson = JSON.stringify(await encryptTourJson(plainTourJson, password!));
    }
    const skinCss = buildSkinCss(project.skin);

    let preloadImageHref: string | undefined;
    if (!singleFile && !protectedTour) {
      const startId = settings.startScene;
      const start = scenes.find((s) => s.id === startId) ?? scenes[0];
      const index = start ? scenes.indexOf(start) : -1;
      const runtime = runtimeScenes[index] ?? runtimeScenes[0];
      const url = runtime?.source?.url;
      const source = index >= 0 ? scenes[index] : scenes[0];
      const id = source ? panoId(source) : null;
      const record = id !== null ? known(id) : undefined;
      const video = source?.source?.mediaType === 'video' || (record?.mime ?? '').startsWith('video/');
      if (typeof url === 'string' && !url.startsWith('data:') && !url.startsWith(ASSET_PREFIX) && !video) {
        preloadImageHref = record && extras.hostImages ? hostMainPath(id!, record.fileName, extras.hostImages) : url;
      }
    }
    const skin = project.skin as { primary?: string; shapeStyle?: string };
    const htmlTemplate = buildHtmlTemplate({
      title: project.meta.name,
      autoStart: true,
      language,
      passwordProtected: protectedTour,
      pwa: pwa ? { themeColor: skin.primary || '#3a8a5c' } : undefined,
      shapeStyle: skin.shapeStyle || 'rounded',
      preloadImageHref,
    });

    const missingAssets = [...referenced].filter((id) => !known(id)).map((id) => ASSET_PREFIX + id);
    const records = [...store.assets.values()].filter((r) => referenced.has(r.id));
    const assets: ProjectAsset[] = [];
    const assetSources: AssetSource[] = [];
    // One pass over the assets whose content the build must read: each under a cancellation check
    // and a progress step; one with no content is listed as missing.
    // A single page carries its files as data addresses, which run in no origin: they go as they are.
    const cleaned = (r: AssetRecord) => !singleFile && isDrawing(r.fileName);
    const eachContent = async (list: AssetRecord[], take: (r: AssetRecord, blob: Blob) => Promise<void>) => {
      startProgress('progress.preparingAssets', list.length);
      for (const [i, r] of list.entries()) {
        check();
        progress.update(i, r.fileName);
        const blob = bakes.blobs.get(r.id) ?? store.getBlob(r.id) ?? (r.filePath ? await fileContent(r) : undefined);
        if (blob) await take(r, cleaned(r) ? await publishedContent(r.fileName, blob) : blob);
        else missingAssets.push(r.fileName);
      }
      progress.update(list.length);
    };
    if (desktop) {
      const aside: AssetRecord[] = [];
      for (const r of records) {
        const baked = bakes.files.get(r.id);
        if (baked) assetSources.push({ id: r.id, fileName: r.fileName, sourcePath: baked });
        else if (bakes.blobs.has(r.id) || !r.filePath || cleaned(r)) aside.push(r);
        else assetSources.push({ id: r.id, fileName: r.fileName, sourcePath: r.filePath });
      }
      if (aside.length > 0) {
        await eachContent(aside, async (r, blob) => {
          const file = await joinPath(await ensureTemp(), `${r.id}_${sanitizeFileName(r.fileName)}`);
          await writeBytes(file, blob);
          assetSources.push({ id: r.id, fileName: r.fileName, sourcePath: file });
        });
      }
    } else {
      await eachContent(records, async (r, blob) => {
        assets.push({ id: r.id, fileName: r.fileName, dataBase64: await blobToBase64(blob) });
      });
    }

    let pwaExtras: ExportBuildResult['pwaExtras'];
    if (pwa) {
      const { buildManifestFromSkin, buildServiceWorker } = await loadPwaFiles();
      pwaExtras = {
        manifestJson: buildManifestFromSkin(project.meta.name, project.skin),
        serviceWorkerJs: buildServiceWorker(`v${Date.now().toString(36)}`),
      };
    }

    return {
      tourJson,
      plainTourJson,
      skinCss,
      htmlTemplate,
      assets,
      assetSources,
      tempDir,
      pwaExtras,
      panoramaAssetIds,
      thumbnailNeededAssetIds: thumbnailNeeded,
      missingAssets,
      leftOutScenes: parts.leftOut,
    };
  } catch (err) {
    if (tempDir !== null) await removeTempDir(tempDir);
    throw err;
  }
}

/** A cached asset's file as the editor shows it; undefined when it cannot be read. */
async function fileContent(r: AssetRecord): Promise<Blob | undefined> {
  try {
    const response = await fetch(useAssetStore().resolveUrl(ASSET_PREFIX + r.id));
    return response.ok ? await response.blob() : undefined;
  } catch {
    return undefined;
  }
}

/** The user library's custom shapes, read first when the editor has not loaded the library yet. */
export async function libraryShapes() {
  const library = useLibraryStore();
  if (!library.loaded) await library.refresh();
  return library.customShapes;
}

/** Removes a temporary export folder; a failure is only logged. */
export async function removeTempDir(dir: string): Promise<void> {
  try {
    await removeFolder(dir);
  } catch (err) {
    console.warn('[export] temp cleanup failed:', err);
  }
}

/**
 * Bakes the mosaics of the exported scenes into their panoramas, one bake per asset with the
 * regions of every scene that shows it, in scene order. A region that cannot be baked stops the
 * export: a published tour must never show what a mosaic was meant to hide.
 */
async function bakeMosaics(
  scenes: Scene[],
  desktop: boolean,
  check: () => void,
  startProgress: (label: string, total: number) => void,
  ensureTemp: () => Promise<string>,
): Promise<Bakes> {
  const store = useAssetStore();
  const progress = useProgressStore();
  const groups = new Map<string, { record: AssetRecord; titles: string[]; regions: Region[] }>();
  for (const scene of scenes) {
    const regions = (getPanoEdit(scene.data).mosaics ?? []) as unknown as Region[];
    if (regions.length === 0) continue;
    const url = scene.source?.url;
    const record = typeof url === 'string' && url.startsWith(ASSET_PREFIX) ? store.get(url.slice(ASSET_PREFIX.length)) : undefined;
    if (!record) throw new Error(translate('export.mosaicNotBakeable', { scene: scene.title ?? '' }));
    const group = groups.get(record.id);
    if (group) {
      group.titles.push(scene.title ?? '');
      group.regions.push(...regions);
    } else groups.set(record.id, { record, titles: [scene.title ?? ''], regions: [...regions] });
  }
  const bakes: Bakes = { files: new Map(), blobs: new Map() };
  if (groups.size === 0) return bakes;

  startProgress('progress.bakingMosaics', groups.size);
  let index = 0;
  for (const { record, titles, regions } of groups.values()) {
    check();
    progress.update(index++, titles[0]);
    if (desktop && record.filePath) {
      const dst = await joinPath(await ensureTemp(), `${record.id}_${sanitizeFileName(record.fileName)}`);
      if (await mosaicBakeToFile(record.filePath, regions, record.mime || 'image/jpeg', dst)) {
        bakes.files.set(record.id, dst);
        continue;
      }
    }
    try {
      const res = await fetch(store.resolveUrl(ASSET_PREFIX + record.id));
      if (!res.ok) throw new Error(`HTTP ${res.status}`);
      bakes.blobs.set(record.id, await mosaicBake(await res.blob(), regions, record.filePath));
    } catch (err) {
      console.warn('[mosaicBake] source fetch failed', err);
      const error = err instanceof Error ? err.message : String(err);
      throw new Error(translate('export.mosaicBakeFailed', { scene: titles.join(', '), error }));
    }
  }
  progress.update(groups.size);
  return bakes;
}
