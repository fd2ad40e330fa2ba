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
export { saveSnapshotViaDesktopDialog } from './snapshot';
