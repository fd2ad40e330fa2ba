// STAND-IN until the export pipeline lands: the options record the dialog hands to exportTour.
// The pipeline's own types.ts replaces this file on merge.
export type ExportMode = 'webserver' | 'singlefile' | 'pwa';
export type ImageFormat = 'jpeg' | 'webp';
export type ExportLanguage = 'ja' | 'en';

export interface ServerAuthOptions {
  username: string;
  password: string;
}

export interface ExportOptions {
  mode: ExportMode;
  zipOutput?: boolean;
  includeEmbedSnippet?: boolean;
  viewerPackage?: boolean;
  maxImageSize: number;
  imageFormat: ImageFormat;
  jpegQuality: number;
  generateMobileImages?: boolean;
  mobileImageMaxSize?: number;
  mobileImageQuality?: number;
  exportThreads?: number;
  language: ExportLanguage;
  password?: string;
  serverAuth?: ServerAuthOptions;
}

export interface ExportResult {
  ok: boolean;
  path?: string;
}
