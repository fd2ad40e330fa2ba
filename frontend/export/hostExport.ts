// Every host call of an export in one place: the export commands, their progress event, the
// native choosers and the temporary-folder file work.
import { dialog, fs, invoke, listen, path, type UnlistenFn } from '../host';
import type { ProgressPayload } from '../stores/progress';
import type { ExtraFile } from './serverAuth';
import type { AssetSource } from './types';

export const EXPORT_CANCELLED_BY_USER = 'export cancelled by user';

export interface ExportTourArgs {
  outputPath: string;
  mode: string;
  tourJson: string;
  password?: string;
  skinCss: string;
  htmlTemplate: string;
  runtimeJs: string;
  threeJs: string;
  assets: never[];
  assetSources: AssetSource[];
  maxImageSize: number;
  jpegQuality: number;
  imageFormat: string;
  zipOutput: boolean;
  includeEmbedSnippet: boolean;
  exportThreads: number;
  generateMobileImages: boolean;
  mobileImageMaxSize: number;
  mobileImageQuality: number;
  panoramaAssetIds: string[];
  thumbnailNeededAssetIds: string[];
  extraFiles: ExtraFile[];
  viewerPackage: boolean;
}

/** The written path. */
export function exportTourOnHost(args: ExportTourArgs): Promise<string> {
  return invoke<string>('export_tour', { args });
}

/** What a served preview hands the host: the host's defaults stand for the archive, mobile and thread options. */
export type PreviewExportArgs = Pick<
  ExportTourArgs,
  'outputPath' | 'mode' | 'tourJson' | 'skinCss' | 'htmlTemplate' | 'runtimeJs' | 'threeJs' | 'assets' | 'assetSources' | 'maxImageSize' | 'jpegQuality' | 'imageFormat'
>;

export async function exportPreviewOnHost(args: PreviewExportArgs): Promise<void> {
  await invoke('export_tour', { args });
}

export interface PreviewServerInfo {
  url: string;
  port: number;
}

/** Serves `dir`; from then on the host owns the folder and deletes it when its server stops. */
export function startPreviewServer(dir: string): Promise<PreviewServerInfo> {
  return invoke<PreviewServerInfo>('start_preview_server', { args: { sourceDir: dir, tempDir: dir } });
}

/** Failures are ignored: a cancel that cannot be sent leaves nothing to undo. */
export async function cancelExport(): Promise<void> {
  await invoke('cancel_export').catch(() => {});
}

export async function cancelExportReset(): Promise<void> {
  await invoke('cancel_export_reset').catch(() => {});
}

export async function writeExtraFiles(outputPath: string, extraFiles: ExtraFile[]): Promise<void> {
  await invoke('write_extra_files', { args: { outputPath, extraFiles } });
}

export function listenExportProgress(handler: (p: ProgressPayload) => void): UnlistenFn {
  return listen<ProgressPayload>('export_progress', (e) => handler(e.payload));
}

export interface SaveTarget {
  defaultPath: string;
  filterName: string;
  extension: string;
}

export const TARGET_DIALOG_TITLE = 'エクスポート先を選択';
export const FOLDER_DIALOG_TITLE = '出力先フォルダを選択';

/** A file target, or a folder when `target` is null; null when dismissed. */
export async function chooseTarget(target: SaveTarget | null): Promise<string | null> {
  if (target) {
    return dialog.save({
      title: TARGET_DIALOG_TITLE,
      defaultPath: target.defaultPath,
      filters: [{ name: target.filterName, extensions: [target.extension] }],
    });
  }
  return dialog.open({ title: FOLDER_DIALOG_TITLE, directory: true, multiple: false });
}

export const joinPath = (...parts: string[]) => path.join(...parts);
export const makeFolder = (dir: string) => fs.mkdir(dir, { recursive: true });
export const writeBytes = (file: string, data: Blob) => fs.writeFile(file, data);
export const removeFolder = (dir: string) => fs.remove(dir, { recursive: true });
