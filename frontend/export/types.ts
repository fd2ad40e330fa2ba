// Records of an export: the dialog's options, what an export returns, and what the build hands to
// the desktop and browser paths.
import type { ServerAuthCredentials } from './serverAuth';

export type ExportMode = 'webserver' | 'singlefile' | 'pwa';

export interface ExportOptions {
  mode: ExportMode;
  zipOutput?: boolean;
  includeEmbedSnippet?: boolean;
  viewerPackage?: boolean;
  /** Long side in pixels; 0 keeps the size. */
  maxImageSize?: number;
  imageFormat?: 'jpeg' | 'webp';
  jpegQuality?: number;
  generateMobileImages?: boolean;
  mobileImageMaxSize?: number;
  mobileImageQuality?: number;
  exportThreads?: number;
  language?: string;
  password?: string;
  serverAuth?: ServerAuthCredentials;
}

/** Why an export leaves a scene out: a key of the `export` texts. */
export type LeftOutReason = 'leftOutNotOnMap';

export interface LeftOutScene {
  id: string;
  title: string;
  reason: LeftOutReason;
}

export interface ExportResult {
  /** False when the user cancelled (a dismissed chooser, the cancel action, a host cancellation). */
  ok: boolean;
  path?: string;
  /** Referenced files that could not be exported (not in the store, or with no content). */
  missing?: string[];
  /** Scenes the tour went out without, and the links to them with them. */
  leftOut?: LeftOutScene[];
}

/** An asset of a browser export, by content. */
export interface ProjectAsset {
  id: string;
  fileName: string;
  dataBase64: string;
}

/** An asset of a desktop export, by path; the host reads it. */
export interface AssetSource {
  id: string;
  fileName: string;
  sourcePath: string;
}

export interface ExportBuildResult {
  tourJson: string;
  plainTourJson: string;
  skinCss: string;
  htmlTemplate: string;
  assets: ProjectAsset[];
  assetSources: AssetSource[];
  tempDir: string | null;
  pwaExtras?: { manifestJson: string; serviceWorkerJs: string };
  panoramaAssetIds: string[];
  thumbnailNeededAssetIds: string[];
  /** Referenced files the build could not export: a file name, or the reference itself when unknown. */
  missingAssets: string[];
  /** Scenes of the project the tour leaves out; no link of the tour leads to them. */
  leftOutScenes: LeftOutScene[];
}
