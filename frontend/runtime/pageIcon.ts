// The tour page's icon when the page names none: the editor's own, carried inside the runtime
// script, so that every kind of export (folder, archive, viewer package, one HTML file) has it
// and no browser asks the server for a missing favicon.ico.

// A data: address, put in by the one-file build (vite.runtime.config.ts).
declare const __SKYWEAVE_PAGE_ICON__: string;

export function ensurePageIcon(doc: Document): void {
  if (typeof __SKYWEAVE_PAGE_ICON__ !== 'string' || doc.querySelector('link[rel~="icon"]')) return;
  const link = doc.createElement('link');
  link.rel = 'icon';
  link.type = 'image/png';
  link.href = __SKYWEAVE_PAGE_ICON__;
  doc.head.appendChild(link);
}
