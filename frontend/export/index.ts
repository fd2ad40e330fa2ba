// The face of export and publishing for the editors and previews.
export { resolveSourceUrl, resolveHotspotAssets, toRuntimeScene } from './runtimeScene';
export type { RuntimeSceneOptions, UrlResolver } from './runtimeScene';
export {
  buildServerAuthExtraFiles,
  buildHtpasswd,
  buildServerAuthDenyHtaccess,
  buildApacheAuthBlock,
  buildNginxSnippet,
  containsControlChar,
} from './serverAuth';
export type { ExtraFile, ServerAuthCredentials } from './serverAuth';
export { buildCloudflareWorker, buildVercelMiddleware, buildCloudfrontFunction } from './serverAuthEdge';
export { buildServerAuthReadme } from './serverAuthReadme';
export { buildReadme, buildHtaccess, README_PWA, README_WEBSERVER } from './readme';
export type { ReadmeKind } from './readme';
export { buildSkinCss } from './skinCss';
export { loadPwaFiles, loadEncryption } from './loaders';
export type { PwaManifestOptions } from './pwa';
export type { EncryptedTour } from './encryption';
export { buildHtmlTemplate, escapeHtml } from './htmlTemplate';
export type { HtmlTemplateOptions } from './htmlTemplate';
export { PASSWORD_PROMPT_LABELS, TOUR_LABELS, FLOOR_PLAN_LABELS, FILE_REQUEST_LABELS, PRECACHE_LABELS } from './pageLabels';
export { purifyJs } from './purify';
export { buildRuntimeScript } from './runtimeScript';
export type { RuntimeScriptOptions, RuntimeScriptInputs } from './runtimeScript';
export * from './mobileRules';
export { saveSnapshotViaDesktopDialog } from './snapshot';
export { usePreviewViewer, type PreviewTour } from './usePreviewViewer';
export { previewInBrowser, stopPreviewServer } from './preview';
export type { PreviewServerInfo } from './preview';
export { DEFAULT_EXPORT_OPTIONS } from './dialogOptions';
export { loadRuntimeBundleJs } from './runtimeBundle';
