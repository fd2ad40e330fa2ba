// The one cleaning rule for author rich text (labels, hotspot titles, info cards, popups, widgets),
// wherever it is shown: the editor, its canvas and the exported page.
import DOMPurify from 'dompurify';
import { referencesElsewhere, richTextStyle } from './richTextStyle';

const SVG_NS = 'http://www.w3.org/2000/svg';
const MATHML_NS = 'http://www.w3.org/1998/Math/MathML';

// The addresses under which the editor shows its own stored files: a rich-text image there is kept
// (DOMPurify's default list knows neither scheme); links and other attributes get no such leave.
const EDITOR_IMAGE_SRC = /^(?:blob:|asset:\/\/localhost\/)/;
// The only class the editor writes (its code blocks). Any other would borrow a rule of the page's
// own sheet, and with it a fixed box over the whole page.
const RICH_TEXT_CLASSES = new Set(['tt-code']);
const REFERENCE_ATTRS = new Set(['href', 'xlink:href']);

const RICH_TEXT_CLEANING = {
  // Elements that restyle the page, redirect or re-base it, load a document, or submit.
  FORBID_TAGS: ['style', 'link', 'meta', 'base', 'object', 'embed', 'iframe', 'frame', 'frameset', 'form'],
  // Attributes by which DOMPurify's defaults let a picture, a poster, a table's background or a
  // form's target load, and those that open or command an element of the page.
  FORBID_ATTR: ['srcset', 'imagesrcset', 'poster', 'background', 'action', 'formaction', 'popover', 'popovertarget', 'popovertargetaction', 'command', 'commandfor'],
  // The editor writes a resized column's width on its table cells; kept, its text shows as written.
  ADD_ATTR: ['colwidth'],
};

let purifier: ReturnType<typeof DOMPurify> | null = null;

function keepsAttribute(element: Element, name: string, value: string): boolean | string {
  if (name === 'class') return value.split(/\s+/).filter((c) => RICH_TEXT_CLASSES.has(c)).join(' ') || false;
  if (name === 'style') return richTextStyle(value) || false;
  // An id would take the page's rules for that id; inside a drawing it names a local reference.
  if (name === 'id') return element.parentElement?.namespaceURI === SVG_NS;
  if (element.namespaceURI === SVG_NS || element.namespaceURI === MATHML_NS) {
    // A drawing (its image, use and feImage) refers only to its own parts; its links stay links.
    if (REFERENCE_ATTRS.has(name) && element.localName !== 'a') return value.startsWith('#');
    return !referencesElsewhere(value);
  }
  return true;
}

function getPurifier(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier;
  const p = DOMPurify(window);
  p.addHook('uponSanitizeElement', (node, data) => {
    // A check box is what a task list is made of; any other input can load (type=image) or submit.
    if (data.tagName === 'input' && (node as Element).getAttribute('type')?.trim().toLowerCase() !== 'checkbox') node.parentNode?.removeChild(node);
  });
  p.addHook('uponSanitizeAttribute', (node, data) => {
    const element = node as Element;
    const value = String(data.attrValue ?? '').trim();
    if (element.nodeName === 'IMG' && data.attrName === 'src' && EDITOR_IMAGE_SRC.test(value)) {
      data.forceKeepAttr = true;
      return;
    }
    const kept = keepsAttribute(element, data.attrName, value);
    if (typeof kept === 'string') data.attrValue = kept;
    else if (!kept) data.keepAttr = false;
  });
  purifier = p;
  return p;
}

/**
 * Author rich text as the page may show it: DOMPurify's rule (no script, handler or script address)
 * and nothing that styles outside the text or loads but the pictures and media it names by `src`.
 */
export function sanitizeRichText(html: string): string {
  return String(getPurifier().sanitize(String(html ?? ''), RICH_TEXT_CLEANING));
}
