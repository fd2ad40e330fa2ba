// The single entry of an export: progress and cancel action, the build, then the desktop path
// (the host writes the output) or the browser path (the page assembles it and downloads it).
import JSZip from 'jszip';
import { errorMessage, isDesktop } from '../host/bridge';
import { translate } from '../i18n';
import { base64ToUint8Array } from '../project/base64';
import { useProjectStore } from '../stores/project';
import { useProgressStore, type ProgressPayload } from '../stores/progress';
import { build, exportedPath, ExportCancelledError, getRuntimeJs, removeTempDir } from './build';
import {
  cancelExport,
  cancelExportReset,
  chooseTarget,
  EXPORT_CANCELLED_BY_USER,
  exportTourOnHost,
  listenExportProgress,
  writeExtraFiles,
  type SaveTarget,
} from './hostExport';
import { buildApacheAuthBlock, buildServerAuthExtraFiles, type ExtraFile } from './serverAuth';
import { buildHtaccess, buildReadme } from './readme';
import { buildSinglefileHtml, fillTemplate, safeJsonForHtml, triggerDownload } from './singleFile';
import type { ExportBuildResult, ExportOptions, ExportResult } from './types';

export const EMBED_SNIPPET =
  '<iframe src="./index.html" width="100%" height="600" allowfullscreen allow="xr-spatial-tracking; gyroscope" style="border:none"></iframe>\n';

const STAGE_LABELS: Record<string, string> = {
  processing: 'progress.exportStageProcessing',
  writing: 'progress.exportStageWriting',
  done: 'progress.exportStageDone',
};

/** The label of a host progress stage. */
export function stageLabel(stage: string): string {
  return translate(STAGE_LABELS[stage] ?? 'progress.exporting');
}

/** Whether a failure is the user's cancellation rather than an error to show. */
export function isCancellation(err: unknown, cancelledFlag: boolean): boolean {
  return cancelledFlag || err instanceof ExportCancelledError || errorMessage(err) === EXPORT_CANCELLED_BY_USER;
}

/** Runs one export; `onProgress` also hears the host's progress events of a desktop export. */
export async function exportTour(options: ExportOptions, onProgress?: (p: ProgressPayload) => void): Promise<ExportResult> {
  const progress = useProgressStore();
  let cancelled = false;
  const onCancel = () => {
    cancelled = true;
    if (isDesktop) return cancelExport();
  };
  const isCancelled = () => cancelled;
  const startProgress = (label: string, total: number) => {
    progress.start(translate(label), total, { blocking: true });
    progress.setCancelHandler(onCancel);
  };
  try {
    const runtimeJs = await getRuntimeJs();
    startProgress('progress.preparingExport', 0);
    const language = options.language || 'ja';
    const mode = options.mode;
    let result: ExportResult;
    if (isDesktop) {
      const mobile = mode !== 'singlefile' && options.generateMobileImages !== false;
      const built = await build(true, language, isCancelled, options.password, mode === 'pwa', mode === 'singlefile', mobile, {
        onCancel,
        hostImages: {
          maxImageSize: options.maxImageSize ?? 0,
          jpegQuality: options.jpegQuality ?? 85,
          imageFormat: options.imageFormat ?? 'jpeg',
        },
      });
      try {
        result = await exportDesktop(built, runtimeJs, '', options, isCancelled, onCancel, onProgress);
      } finally {
        if (built.tempDir) await removeTempDir(built.tempDir);
      }
      if (result.ok && built.missingAssets.length > 0) result.missing = built.missingAssets;
      if (result.ok && built.leftOutScenes.length > 0) result.leftOut = built.leftOutScenes;
    } else {
      const built = await build(false, language, isCancelled, options.password, mode === 'pwa', mode === 'singlefile', false, { onCancel });
      result = await exportWeb(built, runtimeJs, '', options, isCancelled);
      if (result.ok && built.missingAssets.length > 0) result.missing = built.missingAssets;
      if (result.ok && built.leftOutScenes.length > 0) result.leftOut = built.leftOutScenes;
    }
    return result;
  } catch (err) {
    if (isCancellation(err, cancelled)) return { ok: false };
    throw err;
  } finally {
    progress.finish();
  }
}

/** Where the host should write, as the save dialog asks for it; null asks for a folder. */
export function exportTarget(options: ExportOptions): SaveTarget | null {
  if (options.mode === 'singlefile') return { defaultPath: 'tour.html', filterName: 'HTML', extension: 'html' };
  if (options.zipOutput && options.viewerPackage) {
    return { defaultPath: 'tour.tltour', filterName: 'Trelluna 360 Viewer Package', extension: 'tltour' };
  }
  if (options.zipOutput) return { defaultPath: 'tour.zip', filterName: 'ZIP', extension: 'zip' };
  return null;
}

function combinedHtaccess(language: string): string {
  return `${buildHtaccess().replace(/[\r\n]+$/, '')}\n\n${buildApacheAuthBlock(language)}`;
}

/**
 * The extra text files of a non-single-file export: `first` travels with the output (inside an
 * archive, or written into the folder afterwards); `second` is the access-control kit of a folder.
 */
export async function extraFilesFor(
  built: ExportBuildResult,
  options: ExportOptions,
): Promise<{ first: ExtraFile[]; second: ExtraFile[] }> {
  const language = options.language || 'ja';
  const pwa = options.mode === 'pwa';
  const readme: ExtraFile = { path: 'README.txt', content: buildReadme(pwa ? 'pwa' : 'webserver', language) };
  const pwaFiles: ExtraFile[] =
    pwa && built.pwaExtras
      ? [
          { path: 'manifest.json', content: built.pwaExtras.manifestJson },
          { path: 'sw.js', content: built.pwaExtras.serviceWorkerJs },
        ]
      : [];
  const plainHtaccess: ExtraFile[] = !options.serverAuth && !pwa ? [{ path: '.htaccess', content: buildHtaccess() }] : [];
  const kit = options.serverAuth
    ? [
        ...(await buildServerAuthExtraFiles(options.serverAuth, language)),
        { path: '.htaccess', content: combinedHtaccess(language) },
      ]
    : [];
  if (options.zipOutput) return { first: [readme, ...kit, ...plainHtaccess, ...pwaFiles], second: [] };
  return { first: [readme, ...plainHtaccess, ...pwaFiles], second: kit };
}

export async function exportDesktop(
  built: ExportBuildResult,
  runtimeJs: string,
  threeJs: string,
  options: ExportOptions,
  isCancelled: () => boolean,
  onCancel?: () => unknown,
  onProgress?: (p: ProgressPayload) => void,
): Promise<ExportResult> {
  const outputPath = await chooseTarget(exportTarget(options));
  if (!outputPath) return { ok: false };
  if (isCancelled()) throw new ExportCancelledError();
  await cancelExportReset();
  useProgressStore().start(translate('progress.processingExport'), 0, { blocking: true });
  if (onCancel) useProgressStore().setCancelHandler(onCancel);

  const progress = useProgressStore();
  const unlisten = listenExportProgress((p) => {
    const label = stageLabel(p.stage);
    progress.setLabel(label);
    progress.applyHostProgress(p, label, () => {
      if (onCancel) progress.setCancelHandler(onCancel);
    });
    onProgress?.(p);
  });
  try {
    const singleFile = options.mode === 'singlefile';
    const extras = singleFile ? { first: [], second: [] } : await extraFilesFor(built, options);
    const written = await exportTourOnHost({
      outputPath,
      mode: options.mode,
      tourJson: built.plainTourJson,
      ...(options.password ? { password: options.password } : {}),
      skinCss: built.skinCss,
      htmlTemplate: built.htmlTemplate,
      runtimeJs,
      threeJs,
      assets: [],
      assetSources: built.assetSources,
      maxImageSize: options.maxImageSize ?? 0,
      jpegQuality: options.jpegQuality ?? 85,
      imageFormat: options.imageFormat ?? 'jpeg',
      zipOutput: options.zipOutput ?? false,
      includeEmbedSnippet: options.includeEmbedSnippet ?? false,
      exportThreads: options.exportThreads ?? 0,
      generateMobileImages: !singleFile && options.generateMobileImages !== false,
      mobileImageMaxSize: options.mobileImageMaxSize ?? 2048,
      mobileImageQuality: options.mobileImageQuality ?? 70,
      panoramaAssetIds: built.panoramaAssetIds,
      thumbnailNeededAssetIds: built.thumbnailNeededAssetIds,
      extraFiles: options.zipOutput && !singleFile ? extras.first : [],
      viewerPackage: options.viewerPackage ?? false,
    });
    if (!singleFile && !options.zipOutput) {
      try {
        await writeExtraFiles(written, extras.first);
      } catch (err) {
        console.warn('[export] README/.htaccess/PWA extras の書き込みに失敗しました:', err);
      }
      if (extras.second.length > 0) {
        try {
          await writeExtraFiles(written, extras.second);
        } catch (err) {
          throw new Error(`${translate('export.serverAuthWriteFailed')} (${errorMessage(err)})`);
        }
      }
    }
    return { ok: true, path: written };
  } finally {
    unlisten();
  }
}

export async function exportWeb(
  built: ExportBuildResult,
  runtimeJs: string,
  _threeJs: string,
  options: ExportOptions,
  isCancelled: () => boolean,
): Promise<ExportResult> {
  if (isCancelled()) throw new ExportCancelledError();
  const base = useProjectStore().meta.name || 'tour';
  // The page is assembled here, which takes a while for a large tour: say so, as the host's stages do.
  const progress = useProgressStore();
  if (options.mode === 'singlefile') {
    progress.start(translate('progress.exportStageWriting'), 0, { blocking: true });
    const page = await buildSinglefileHtml(built, options.password, runtimeJs);
    triggerDownload(new Blob([page], { type: 'text/html' }), `${base}.html`);
    return { ok: true, path: `${base}.html` };
  }
  const language = options.language || 'ja';
  const pwa = options.mode === 'pwa';
  // Only the entries of the table: no folder entries of their own.
  const zip = new JSZip();
  for (const asset of built.assets) {
    if (isCancelled()) throw new ExportCancelledError();
    zip.file(exportedPath(asset.id, asset.fileName), base64ToUint8Array(asset.dataBase64), { compression: 'STORE', createFolders: false });
  }
  zip.file('tour.json', built.tourJson);
  zip.file('skyweavejs.bundle.umd.js', runtimeJs);
  zip.file(
    'index.html',
    fillTemplate(built.htmlTemplate, {
      tourJson: safeJsonForHtml(built.tourJson),
      skinCss: built.skinCss,
      runtimeTag: '<script src="skyweavejs.bundle.umd.js"></script>',
    }),
  );
  if (pwa && built.pwaExtras) {
    zip.file('manifest.json', built.pwaExtras.manifestJson);
    zip.file('sw.js', built.pwaExtras.serviceWorkerJs);
  }
  zip.file('README.txt', buildReadme(pwa ? 'pwa' : 'webserver', language));
  if (options.serverAuth) {
    zip.file('.htaccess', combinedHtaccess(language));
    for (const f of await buildServerAuthExtraFiles(options.serverAuth, language)) zip.file(f.path, f.content, { createFolders: false });
  } else if (!pwa) zip.file('.htaccess', buildHtaccess());
  if (options.includeEmbedSnippet) zip.file('embed.html', EMBED_SNIPPET);
  progress.start(translate('progress.exportStageWriting'), 100, { blocking: true });
  const blob = await zip.generateAsync({ type: 'blob', compression: 'DEFLATE', compressionOptions: { level: 9 } }, (meta) =>
    progress.update(Math.floor(meta.percent), meta.currentFile ?? undefined),
  );
  triggerDownload(blob, `${base}.zip`);
  return { ok: true, path: `${base}.zip` };
}
