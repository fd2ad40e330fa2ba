// "Open in browser": a web-server export of the project written into a temporary folder of the
// cache folder, served by the host on 127.0.0.1 and opened in the user's browser.
import { errorMessage, isDesktop } from '../host/bridge';
import * as hostShell from '../host/shell';
import { translate } from '../i18n';
import { ASSET_PREFIX } from '../project/assetUsage';
import { getPanoEdit, jsonCopy } from '../project/document';
import { sanitizeFileName } from '../project/fileName';
import { fs, writeBlobInChunks } from '../project/platform';
import * as hostPath from '../host/path';
import type { CubeFaces, Hotspot, Scene, SkinLayout, TourSettings } from '../project/types';
import { mosaicBake, mosaicBakeToFile } from '../common/mosaicBake';
import type { Region as MosaicRegion } from '../runtime/components/mosaic/geometry';
import { resolveAssetCacheDir, useAssetStore, type AssetRecord } from '../stores/assets';
import { useProgressStore } from '../stores/progress';
import { useProjectStore } from '../stores/project';
import { collectReferencedAssetIds, exportedPath, isDrawing, libraryShapes, partsToExport, publishedContent } from './build';
import { tourCustomShapes } from './dialogOptions';
import { DEFAULT_EXPORT_OPTIONS } from './dialogOptions';
import { exportPreviewOnHost, startPreviewServer, type PreviewServerInfo } from './hostExport';
import { buildHtmlTemplate } from './htmlTemplate';
import { loadRuntimeBundleJs } from './runtimeBundle';
import { resolveHotspotAssets, resolveSourceUrl } from './runtimeScene';
import { buildSkinCss } from './skinCss';
import type { AssetSource } from './types';

export { stopPreviewServer } from './previewServer';
export type { PreviewServerInfo } from './hostExport';

type Mapper = (text: string) => string;

/** Asset references of known assets become their exported paths; anything else stays. */
export function exportedPathMapper(known: (id: string) => { fileName: string } | undefined): Mapper {
  return (text) => {
    if (typeof text !== 'string' || !text.startsWith(ASSET_PREFIX)) return text;
    const id = text.slice(ASSET_PREFIX.length);
    const record = known(id);
    return record ? exportedPath(id, record.fileName) : text;
  };
}

function withUrl<T extends { url?: string }>(rec: T | undefined, map: Mapper): T | undefined {
  if (!rec) return undefined;
  return rec.url === undefined ? { ...rec } : { ...rec, url: map(rec.url) };
}

/** A scene as the preview serves it: only the mapped panorama address, no generated files, mosaics dropped. */
export function previewScene(scene: Scene, map: Mapper): Scene {
  const out: Scene = { ...scene };
  out.source = { url: resolveSourceUrl(scene.source?.url as string | CubeFaces | undefined, map) };
  if (scene.thumbnail) out.thumbnail = map(scene.thumbnail);
  else delete out.thumbnail;
  out.hotspots = scene.hotspots.map((h: Hotspot) => resolveHotspotAssets(h, map));
  for (const key of ['bgm', 'nadirPatch', 'zenithPatch'] as const) {
    const rec = withUrl(scene[key], map);
    if (rec) out[key] = rec;
    else delete out[key];
  }
  if (scene.models) out.models = scene.models.map((m) => withUrl(m, map)!);
  if (scene.dateVariants) {
    out.dateVariants = scene.dateVariants.map((v) => {
      const copy = { ...v, source: v.source && { ...v.source, url: resolveSourceUrl(v.source.url, map) } };
      if (v.thumbnail) copy.thumbnail = map(v.thumbnail);
      else delete copy.thumbnail;
      return copy;
    });
  }
  if (scene.data) {
    const { roll, pitch } = getPanoEdit(scene.data);
    const data = { ...scene.data };
    delete data.panoEdit;
    if (roll !== 0 || pitch !== 0) data.panoEdit = { roll, pitch };
    out.data = data;
  }
  return out;
}

export function previewSettings(settings: TourSettings, map: Mapper): TourSettings {
  const out: TourSettings = { ...settings };
  if (settings.floorPlan) out.floorPlan = map(settings.floorPlan);
  if (settings.floorPlans) out.floorPlans = settings.floorPlans.map((p) => (p.image ? { ...p, image: map(p.image) } : { ...p }));
  if (settings.guidedTours) {
    out.guidedTours = settings.guidedTours.map((tour) => ({
      ...tour,
      steps: tour.steps?.map((step) => {
        const copy = { ...step };
        if (step.narrationUrl) copy.narrationUrl = map(step.narrationUrl);
        else delete copy.narrationUrl;
        return copy;
      }),
    }));
  }
  return out;
}

export function previewSkinLayout(layout: SkinLayout, map: Mapper): SkinLayout | undefined {
  if (Object.keys(layout).length === 0) return undefined;
  const out: SkinLayout = { ...layout };
  if (layout.widgets) {
    out.widgets = layout.widgets.map((w) => (w.type === 'image' && w.imageAsset ? { ...w, imageAsset: map(w.imageAsset) } : { ...w }));
  }
  return out;
}

async function removeQuietly(dir: string): Promise<void> {
  try {
    await fs.remove(dir, true);
  } catch (err) {
    console.warn('[previewServer] temp cleanup failed:', err);
  }
}

export async function previewInBrowser(language: 'ja' | 'en'): Promise<PreviewServerInfo> {
  if (!isDesktop) throw new Error('the preview server exists only in the desktop application');
  const project = useProjectStore();
  const assets = useAssetStore();
  const progress = useProgressStore();
  const t = translate;
  if (project.scenes.length === 0) throw new Error('no scenes to preview');
  const allScenes = jsonCopy(project.scenes);
  const settings = jsonCopy(project.settings);
  const skin = jsonCopy(project.skin);
  const skinLayout = jsonCopy(project.skinLayout);

  progress.start(t('topbar.previewProgressPrep'), 0, { blocking: true });
  let dir: string | null = null;
  let served = false;
  try {
    // Refuses what the export refuses: floor plans exist, scenes exist, and none is placed.
    // Scenes a floor plan leaves out are left out here as the export leaves them: with no link to them.
    const { scenes, settings: shownSettings, skinLayout: shownLayout } = partsToExport({ scenes: allScenes, settings, skinLayout });
    dir = await hostPath.join(await resolveAssetCacheDir(), `preview-tmp-${Date.now()}`);
    await fs.mkdir(dir);
    const srcDir = await hostPath.join(dir, '_assets-src');
    let srcDirMade = false;
    const ensureSrcDir = async () => {
      if (!srcDirMade) await fs.mkdir(srcDir);
      srcDirMade = true;
    };

    const bakedFile = new Map<string, string>();
    const bakedBlob = new Map<string, Blob>();
    for (const scene of scenes) {
      const mosaics = getPanoEdit(scene.data).mosaics as unknown as MosaicRegion[];
      const url = scene.source?.url;
      if (mosaics.length === 0 || typeof url !== 'string' || !url.startsWith(ASSET_PREFIX)) continue;
      const id = url.slice(ASSET_PREFIX.length);
      const record = assets.get(id);
      if (!record) continue;
      try {
        if (record.filePath) {
          await ensureSrcDir();
          const target = await hostPath.join(srcDir, `${id}_${sanitizeFileName(record.fileName)}`);
          if (await mosaicBakeToFile(record.filePath, mosaics, record.mime || 'image/jpeg', target)) {
            bakedFile.set(id, target);
            bakedBlob.delete(id);
            continue;
          }
        }
        const source = await (await fetch(assets.resolveUrl(url))).blob();
        bakedBlob.set(id, await mosaicBake(source, mosaics, record.filePath));
        bakedFile.delete(id);
      } catch (err) {
        console.warn('[previewServer] mosaicBake failed', err);
      }
    }

    const map = exportedPathMapper((id) => assets.get(id));
    const runtimeScenes = scenes.map((s) => previewScene(s, map));
    const mappedLayout = previewSkinLayout(shownLayout, map);
    const { shapes } = tourCustomShapes(runtimeScenes, skin, await libraryShapes());
    const tourJson = JSON.stringify({
      scenes: runtimeScenes,
      settings: previewSettings(shownSettings, map),
      skin,
      skinLayout: mappedLayout,
      customShapes: shapes.length > 0 ? shapes : undefined,
    });

    // The served document carries no mobile layout, so its pictures are not served either.
    const referenced = collectReferencedAssetIds(scenes, shownSettings, shownLayout);
    const sources: AssetSource[] = [];
    const aside: AssetRecord[] = [];
    for (const record of assets.assets.values()) {
      if (!referenced.has(record.id)) continue;
      const file = bakedFile.get(record.id);
      if (file) sources.push({ id: record.id, fileName: record.fileName, sourcePath: file });
      else if (bakedBlob.has(record.id) || !record.filePath || isDrawing(record.fileName)) aside.push(record);
      else sources.push({ id: record.id, fileName: record.fileName, sourcePath: record.filePath });
    }
    if (aside.length > 0) {
      progress.start(t('topbar.previewProgressAssets'), aside.length, { blocking: true });
      for (const [i, record] of aside.entries()) {
        progress.update(i, record.fileName);
        let blob = bakedBlob.get(record.id);
        if (!blob) {
          try {
            blob = await (await fetch(assets.resolveUrl(`${ASSET_PREFIX}${record.id}`))).blob();
          } catch (err) {
            console.warn('[previewServer] asset fetch failed', err);
            continue;
          }
        }
        await ensureSrcDir();
        const target = await hostPath.join(srcDir, `${record.id}_${sanitizeFileName(record.fileName)}`);
        await writeBlobInChunks(target, await publishedContent(record.fileName, blob));
        sources.push({ id: record.id, fileName: record.fileName, sourcePath: target });
      }
      progress.update(aside.length);
    }

    progress.start(t('topbar.previewProgressWrite'), 0, { blocking: true });
    await exportPreviewOnHost({
      outputPath: dir,
      mode: 'webserver',
      tourJson,
      skinCss: buildSkinCss(skin),
      htmlTemplate: buildHtmlTemplate({ title: project.meta.name, autoStart: true, language, passwordProtected: false }),
      runtimeJs: await loadRuntimeBundleJs(),
      threeJs: '',
      assets: [],
      assetSources: sources,
      maxImageSize: DEFAULT_EXPORT_OPTIONS.maxImageSize,
      jpegQuality: DEFAULT_EXPORT_OPTIONS.jpegQuality,
      imageFormat: DEFAULT_EXPORT_OPTIONS.imageFormat,
    });

    // The sources were copied into the tour; served beside it they would stand at their own names.
    if (srcDirMade) await removeQuietly(srcDir);
    progress.start(t('topbar.previewProgressServer'), 0, { blocking: true });
    const info = await startPreviewServer(dir);
    served = true;
    progress.start(t('topbar.previewProgressOpen'), 0, { blocking: true });
    await hostShell.open(info.url);
    return info;
  } catch (err) {
    if (dir !== null && !served) await removeQuietly(dir);
    throw err instanceof Error ? err : new Error(errorMessage(err));
  } finally {
    progress.finish();
  }
}
