// STAND-IN until the page template lands: the signature of buildHtmlTemplate that the preview
// calls. Delete this file and its line in index.ts when the real template is merged.
export interface HtmlTemplateOptions {
  title: string;
  autoStart: boolean;
  language: 'ja' | 'en';
  passwordProtected?: boolean;
  pwa?: { themeColor: string };
  shapeStyle?: string;
  preloadImageHref?: string;
}

export function buildHtmlTemplate(options: HtmlTemplateOptions): string {
  const title = options.title.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
  return `<!doctype html><html lang="${options.language}"><head><meta charset="utf-8"><title>${title}</title><style>{{SKIN_CSS}}</style></head><body><div id="pano" style="position:fixed;inset:0"></div><script id="tour-data" type="application/json">{{TOUR_JSON}}</script>{{RUNTIME_TAG}}</body></html>\n`;
}
