// The face of export and publishing for the editors and previews.
export { resolveSourceUrl, resolveHotspotAssets, toRuntimeScene } from './runtimeScene';
export type { RuntimeSceneOptions, UrlResolver } from './runtimeScene';
