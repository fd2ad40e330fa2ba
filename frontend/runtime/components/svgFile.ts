// A drawing of the project as an export publishes it: everything it shows and nothing that runs or
// loads, so that the file opened at its own address on the tour's site runs nothing of the project.
import DOMPurify from 'dompurify';
import { referencesElsewhere } from './richTextStyle';

const SVG_NS = 'http://www.w3.org/2000/svg';
const XML_HEAD = '<?xml version="1.0" encoding="UTF-8"?>\n';
/** What a drawing that cannot be read becomes: a browser would show nothing of it either. */
const EMPTY_DRAWING = `${XML_HEAD}<svg xmlns="${SVG_NS}"/>`;

// Pictures a drawing may carry inside itself; they load nothing.
const EMBEDDED_PICTURE = /^data:image\/(?:png|jpe?g|gif|webp);/i;
const REFERENCE_ATTRS = new Set(['href', 'xlink:href', 'src']);
// A sheet that pulls in another sheet or file.
const LOADING_SHEET = /@import/i;

const SVG_FILE_CLEANING = {
  USE_PROFILES: { svg: true, svgFilters: true },
  // `use` draws a part of the drawing again; its reference is held to the drawing below.
  ADD_TAGS: ['use'],
  RETURN_DOM: true as const,
};

let purifier: ReturnType<typeof DOMPurify> | null = null;

function getPurifier(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier;
  const p = DOMPurify(window);
  p.addHook('uponSanitizeElement', (node, data) => {
    if (data.tagName === 'style' && (LOADING_SHEET.test(node.textContent ?? '') || referencesElsewhere(node.textContent ?? '')))
      node.parentNode?.removeChild(node);
  });
  p.addHook('uponSanitizeAttribute', (node, data) => {
    const element = node as Element;
    const value = String(data.attrValue ?? '').trim();
    if (REFERENCE_ATTRS.has(data.attrName) && element.localName !== 'a') {
      // Its own parts, or a picture it carries; nothing from elsewhere.
      const local = value.startsWith('#') || EMBEDDED_PICTURE.test(value);
      data.keepAttr = local;
      if (local) data.forceKeepAttr = true;
      return;
    }
    if (referencesElsewhere(value) || (data.attrName === 'style' && LOADING_SHEET.test(value))) data.keepAttr = false;
  });
  purifier = p;
  return p;
}

/**
 * The text of an SVG file as an export publishes it: its elements, styles and embedded pictures,
 * without script, handlers, animation of attributes, foreign content or any reference outside the
 * drawing. A file that is not a readable drawing becomes an empty one.
 */
export function cleanSvgFile(text: string): string {
  const parsed = new DOMParser().parseFromString(String(text ?? ''), 'image/svg+xml');
  const root = parsed.documentElement;
  if (!root || root.namespaceURI !== SVG_NS || root.localName !== 'svg' || parsed.getElementsByTagName('parsererror').length > 0)
    return EMPTY_DRAWING;
  // Read once as XML (entities expanded, the file's own syntax), cleaned as markup of a page.
  const body = getPurifier().sanitize(new XMLSerializer().serializeToString(root), SVG_FILE_CLEANING) as unknown as HTMLElement;
  const drawing = body.firstElementChild;
  if (!drawing || drawing.namespaceURI !== SVG_NS || drawing.localName !== 'svg') return EMPTY_DRAWING;
  return XML_HEAD + new XMLSerializer().serializeToString(drawing);
}
