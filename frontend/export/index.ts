// The face of export and publishing for the editors and previews.
export { resolveSourceUrl, resolveHotspotAssets, toRuntimeScene } from './runtimeScene';
export type { RuntimeSceneOptions, UrlResolver } from './runtimeScene';
export { buildSkinCss, sanitizeCssValue } from './skinCss';
// Loaded on demand: the web-app files only for a "pwa" export, the encryption only with a password.
export const loadPwaFiles = () => import('./pwa');
export const loadEncryption = () => import('./encryption');
export type { PwaManifestOptions } from './pwa';
export type { EncryptedTour } from './encryption';
