// Every piece of author markup the runtime puts into the page passes through here.
import DOMPurify from 'dompurify';
import { sanitizeRichText } from './richText';
import { referencesElsewhere } from './richTextStyle';
import { TAG } from './types';
import { isOwnActiveFile } from '../core/ownFiles';

/** Author rich text, cleaned by the one rule every piece of it passes (see richText.ts). */
export function sanitizeHtml(html: string): string {
  return sanitizeRichText(html);
}

const SVG_NS = 'http://www.w3.org/2000/svg';
const XLINK_NS = 'http://www.w3.org/1999/xlink';
const ANIMATION_TAGS = ['animate', 'animateMotion', 'animateTransform', 'animateColor', 'set'];
const LINK_ATTRS = new Set(['href', 'xlink:href']);

let svgPurifier: ReturnType<typeof DOMPurify> | null = null;

function getSvgPurifier(): ReturnType<typeof DOMPurify> {
  if (svgPurifier) return svgPurifier;
  const purifier = DOMPurify(window);
  purifier.addHook('uponSanitizeAttribute', (_node, data) => {
    const name = data.attrName.toLowerCase();
    const value = String(data.attrValue ?? '').trim();
    // Only references inside the drawing survive: nothing is fetched from elsewhere.
    if (LINK_ATTRS.has(name) && !value.startsWith('#')) data.keepAttr = false;
    if (referencesElsewhere(value)) data.keepAttr = false;
    if (name.startsWith('on')) data.keepAttr = false;
  });
  svgPurifier = purifier;
  return purifier;
}

const SVG_CLEANING = {
  USE_PROFILES: { svg: true, svgFilters: true },
  FORBID_TAGS: ['foreignObject', 'script', 'style', 'image', 'use', 'a', ...ANIMATION_TAGS],
  FORBID_ATTR: ['style'],
};

function isParseError(doc: Document): boolean {
  return doc.getElementsByTagName('parsererror').length > 0;
}

/**
 * Inner SVG markup of a custom hotspot shape, cleaned with the SVG profile: no foreignObject, script,
 * style, animation (an animation can rewrite an href), event handler or external reference.
 */
export function sanitizeSvgMarkup(markup: string): string {
  const wrapped = `<svg xmlns="${SVG_NS}" xmlns:xlink="${XLINK_NS}" viewBox="0 0 40 40">${String(markup ?? '')}</svg>`;
  // Markup that is XML is cleaned as the tree XML makes of it. Given as text, DOMPurify reads it as
  // HTML, where an empty element written "<iframe/>" stays open and takes every later sibling with it.
  const xml = new DOMParser().parseFromString(wrapped, 'image/svg+xml');
  let root: Element | null;
  if (!isParseError(xml)) {
    root = getSvgPurifier().sanitize(xml.documentElement, { ...SVG_CLEANING, RETURN_DOM_FRAGMENT: true })?.firstElementChild ?? null;
  } else {
    // Hand-written markup that is not XML is read the way the HTML parser reads it.
    const doc = new DOMParser().parseFromString(String(getSvgPurifier().sanitize(wrapped, SVG_CLEANING)), 'image/svg+xml');
    root = isParseError(doc) ? null : doc.documentElement;
  }
  if (!root || root.nodeName.toLowerCase() !== 'svg') return '';
  // An imported file is a whole <svg>; keep what it draws.
  const inner = root.children.length === 1 && root.firstElementChild?.nodeName.toLowerCase() === 'svg'
    ? root.firstElementChild
    : root;
  return Array.from(inner.childNodes)
    .map((n) => new XMLSerializer().serializeToString(n))
    .join('')
    .replace(/ xmlns="http:\/\/www\.w3\.org\/2000\/svg"/g, '');
}

/** Parses inner SVG markup into nodes of the SVG namespace. */
export function parseSvgNodes(markup: string): Node[] {
  const doc = new DOMParser().parseFromString(`<svg xmlns="${SVG_NS}">${markup}</svg>`, 'image/svg+xml');
  if (doc.getElementsByTagName('parsererror').length) return [];
  return Array.from(doc.documentElement.childNodes).map((n) => document.importNode(n, true));
}

const OPENABLE = new Set(['http:', 'https:', 'mailto:', 'tel:']);

/**
 * The absolute form of an address that may be handed to `window.open`, or null: a page, drawing or
 * XML file of the tour's own site would run with the tour's rights.
 */
export function openableUrl(url: string): string | null {
  try {
    const parsed = new URL(String(url ?? '').trim(), window.location.href);
    return OPENABLE.has(parsed.protocol) && !isOwnActiveFile(parsed.href) ? parsed.href : null;
  } catch {
    return null;
  }
}

/** Opens an http, https, mailto or tel address off the tour's own pages; anything else is refused with a console line. */
export function openUrlSafely(url: string, target = '_blank'): boolean {
  const safe = openableUrl(url);
  if (!safe) {
    const why = isOwnActiveFile(String(url ?? '')) ? "is a page of the tour's own site" : 'is not http, https, mailto or tel';
    console.warn(`${TAG} refused to open an address that ${why}:`, String(url));
    return false;
  }
  window.open(safe, target || '_blank', 'noopener,noreferrer');
  return true;
}

/** A CSS `url("…")` whose address cannot leave its quotes. */
export function cssUrl(address: string): string {
  const escaped = String(address ?? '').replace(/[\\"\n\r\f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `);
  return `url("${escaped}")`;
}
