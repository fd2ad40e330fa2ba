// The face of export and publishing for the editors and previews.
export { resolveSourceUrl, resolveHotspotAssets, toRuntimeScene } from './runtimeScene';
export type { RuntimeSceneOptions, UrlResolver } from './runtimeScene';
export { buildHtmlTemplate, escapeHtml } from './htmlTemplate';
export type { HtmlTemplateOptions } from './htmlTemplate';
export { PASSWORD_PROMPT_LABELS, TOUR_LABELS, FLOOR_PLAN_LABELS, FILE_REQUEST_LABELS, PRECACHE_LABELS } from './pageLabels';
export { purifyJs } from './purify';
export { buildRuntimeScript } from './runtimeScript';
export type { RuntimeScriptOptions, RuntimeScriptInputs } from './runtimeScript';
export * from './mobileRules';
