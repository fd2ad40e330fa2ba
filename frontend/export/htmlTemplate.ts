// The page of an exported tour: complete HTML except for three placeholders ("{{TOUR_JSON}}",
// "{{SKIN_CSS}}", "{{RUNTIME_TAG}}") that the writer of the output fills.
import {
  FILE_REQUEST_LABELS,
  FLOOR_PLAN_LABELS,
  PASSWORD_PROMPT_LABELS,
  PRECACHE_LABELS,
  TOUR_LABELS,
  pageLanguage,
} from './pageLabels';
import { purifyJs } from './purify';
import { buildRuntimeScript } from './runtimeScript';

export interface HtmlTemplateOptions {
  title: string;
  language: string;
  passwordProtected: boolean;
  pwa?: { themeColor: string } | null;
  shapeStyle?: string | null;
  preloadImageHref?: string | null;
  autoStart: boolean;
}

const HTML_ESCAPES: Record<string, string> = { '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&#39;' };

/** Text for an element or a quoted attribute: the five markup characters escaped in one pass. */
export function escapeHtml(text: string): string {
  return String(text).replace(/[<>&"']/g, (c) => HTML_ESCAPES[c]);
}

/** The template's slots, filled wherever the template put them. */
export const PAGE_SLOTS = ['{{TOUR_JSON}}', '{{SKIN_CSS}}', '{{RUNTIME_TAG}}'] as const;
export type PageSlot = (typeof PAGE_SLOTS)[number];

/** A project's text in the template: `escapeHtml`, and "{" as "&#123;" so that it can never spell a slot. */
export function escapePageValue(text: string): string {
  return escapeHtml(text).replace(/\{/g, '&#123;');
}

const BASE_CSS = `*, *::before, *::after { box-sizing: border-box; }
html, body { width: 100%; height: 100%; margin: 0; padding: 0; overflow: hidden; background: #000; }
#pano { width: 100vw; height: 100vh; height: 100dvh; }
.skyweavejs-hotspot { cursor: pointer; user-select: none; -webkit-user-select: none; -moz-user-select: none; -webkit-touch-callout: none; transition: filter 0.2s; filter: drop-shadow(0 2px 6px rgba(0,0,0,0.7)); }
.skyweavejs-hotspot:focus { outline: none; }
.skyweavejs-hotspot:hover { filter: drop-shadow(0 0 14px var(--pano-color-primary, #ffd54f)); }
.skyweavejs-hotspot-icon { display: flex; align-items: center; justify-content: center; width: 44px; height: 44px; border-radius: 50%; background: rgba(255,255,255,0.97); color: #222; font-size: 22px; font-weight: bold; border: 3px solid var(--pano-color-primary, #2a7); box-sizing: border-box; }
.skyweavejs-hotspot-nav .skyweavejs-hotspot-icon { border-color: #2196f3; color: #2196f3; }
.skyweavejs-hotspot-info .skyweavejs-hotspot-icon { border-color: #ff9800; color: #ff9800; font-style: italic; }
.skyweavejs-hotspot-url .skyweavejs-hotspot-icon { border-color: #9c27b0; color: #9c27b0; }
.skyweavejs-hotspot-media .skyweavejs-hotspot-icon { border-color: #f44336; color: #f44336; }
.skyweavejs-hotspot-label { display: block; margin-top: 5px; font-size: 12px; font-weight: 500; color: #fff; text-align: center; letter-spacing: 0.02em; text-shadow: 0 1px 2px #000, 0 0 4px rgba(0,0,0,0.8); white-space: nowrap; padding: 3px 8px; background: rgba(0,0,0,0.75); border-radius: 4px; border: 1px solid rgba(255,255,255,0.15); font-family: var(--pano-font-family, system-ui, sans-serif); }
.skyweavejs-hotspot:focus-visible { outline: 3px solid #ffd54f; outline-offset: 2px; border-radius: 6px; }
@media (prefers-reduced-motion: reduce) { .skyweavejs-hotspot, .skyweavejs-hotspot * { animation: none !important; transition: none !important; } }
.tl360-sr-only { position: absolute; width: 1px; height: 1px; padding: 0; overflow: hidden; clip: rect(0,0,0,0); white-space: nowrap; border: 0; }
.tl360-label-hotspot { display: inline-block; padding: 5px 10px; border: 1px solid rgba(255,255,255,0.15); text-align: center; line-height: 1.4; white-space: pre-wrap; word-break: break-word; text-shadow: 0 1px 2px rgba(0,0,0,0.5); font-family: system-ui,-apple-system,sans-serif; cursor: default; user-select: none; -webkit-user-select: none; min-width: 40px; pointer-events: none; }
.tl360-label-hotspot * { margin: 0; padding: 0; }
.skyweavejs-controlbar { scrollbar-width: none; -ms-overflow-style: none; }
.skyweavejs-controlbar::-webkit-scrollbar { display: none; }`;

const BREAKPOINT_CSS = `@media (max-width: 767px) {
  .skyweavejs-btn-icon { width: 40px !important; height: 40px !important; }
  .skyweavejs-thumbnail-item { width: 64px !important; height: 48px !important; }
}
@media (min-width: 768px) and (max-width: 1023px) {
  .skyweavejs-btn-icon { width: 38px !important; height: 38px !important; }
  .skyweavejs-thumbnail-item { width: 72px !important; height: 52px !important; }
}`;

const SW_REGISTRATION = `<script>
if ('serviceWorker' in navigator) {
  window.addEventListener('load', function () {
    navigator.serviceWorker.register('./sw.js').catch(function (err) {
      console.warn('[Trelluna360] SW registration failed:', err);
    });
  });
}
</script>`;

export function buildHtmlTemplate(options: HtmlTemplateOptions): string {
  const lang = pageLanguage(options.language);
  const shape = options.shapeStyle ? ` data-pano-shape="${escapePageValue(options.shapeStyle)}"` : '';
  const head: string[] = [
    '<meta charset="UTF-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1.0, user-scalable=no, viewport-fit=cover">',
    `<title>${escapePageValue(options.title)}</title>`,
  ];
  if (options.pwa) {
    head.push(
      '<link rel="manifest" href="./manifest.json">',
      `<meta name="theme-color" content="${escapePageValue(options.pwa.themeColor)}">`,
      '<meta name="mobile-web-app-capable" content="yes">',
      '<meta name="apple-mobile-web-app-capable" content="yes">',
      '<meta name="apple-mobile-web-app-status-bar-style" content="black">',
    );
  }
  // The runtime loads panoramas as anonymous CORS requests; a preload in another mode is not reused.
  if (options.preloadImageHref) {
    head.push(`<link rel="preload" as="image" href="${escapePageValue(options.preloadImageHref)}" crossorigin="anonymous">`);
  }
  head.push(`<style>\n${BASE_CSS}\n{{SKIN_CSS}}\n${BREAKPOINT_CSS}\n</style>`, `<script>${purifyJs}</script>`, '{{RUNTIME_TAG}}');

  const script = buildRuntimeScript(
    { pwa: options.pwa, autoStart: options.autoStart },
    {
      pwLabelsJson: JSON.stringify(PASSWORD_PROMPT_LABELS[lang]),
      labelsJson: JSON.stringify(TOUR_LABELS[lang]),
      floorPlanLabelsJson: JSON.stringify(FLOOR_PLAN_LABELS[lang]),
      fileRequestLabelsJson: JSON.stringify(FILE_REQUEST_LABELS[lang]),
      precacheLabelsJson: JSON.stringify(PRECACHE_LABELS[lang]),
      passwordProtected: options.passwordProtected,
      lang,
    },
  );
  const body = ['<div id="pano"></div>', `<script>\n${script}\n</script>`];
  if (options.pwa) body.push(SW_REGISTRATION);

  return [
    '<!DOCTYPE html>',
    '<!-- Generated by Trelluna 360 -->',
    `<html lang="${lang}"${shape}>`,
    '<head>',
    ...head,
    '</head>',
    '<body>',
    ...body,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}
