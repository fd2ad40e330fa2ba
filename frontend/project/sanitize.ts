// Cleaning of SVG markup that comes from outside the editor (an opened project, an imported file,
// pasted code) before it is stored or shown. Every way a shape enters the library and every preview
// goes through `sanitizeShapeSvg`, which applies the runtime's own rule, so the editor never shows
// what a tour would refuse to draw.
import { parseSvgNodes, sanitizeSvgMarkup } from '../runtime/components/sanitize';

const SVG_NS = 'http://www.w3.org/2000/svg';

/** Removes script elements (of any namespace) and `on…` handlers from a parsed SVG document, in place. */
export function sanitizeSvgDoc(root: Element): void {
  for (const el of Array.from(root.getElementsByTagName('*'))) {
    if (el.localName.toLowerCase() === 'script') el.remove();
  }
  for (const el of [root, ...Array.from(root.getElementsByTagName('*'))]) {
    for (const attr of Array.from(el.attributes)) {
      if (attr.name.toLowerCase().startsWith('on')) el.removeAttributeNode(attr);
    }
  }
}

/** The root svg of SVG markup, or null when it does not parse or its root is something else. */
export function parseSvgRoot(markup: string): Element | null {
  if (typeof markup !== 'string') return null;
  const doc = new DOMParser().parseFromString(markup, 'image/svg+xml');
  if (doc.getElementsByTagName('parsererror').length) return null;
  const root = doc.documentElement;
  return root && root.localName.toLowerCase() === 'svg' ? root : null;
}

/**
 * The root's attributes as the runtime's rule lets them stand: the rule is applied to an empty
 * group carrying them, since the runtime's cleaning returns only what lies inside the root.
 */
function cleanRootAttributes(root: Element): Attr[] {
  const probe = document.createElementNS(SVG_NS, 'g');
  for (const attr of Array.from(root.attributes)) {
    if (attr.name === 'xmlns' || attr.name.startsWith('xmlns:')) continue;
    try {
      probe.setAttribute(attr.name, attr.value);
    } catch {
      // A name the DOM refuses cannot be written back either.
    }
  }
  const [g] = parseSvgNodes(sanitizeSvgMarkup(new XMLSerializer().serializeToString(probe)));
  return g instanceof Element ? Array.from(g.attributes).filter((a) => a.name !== 'xmlns') : [];
}

/**
 * One whole svg element from outside, cleaned: the file rule of `sanitizeSvgDoc` first, then the
 * runtime's (no foreignObject, script, style, use, image, a, animation, handler or outside
 * reference). Null when the markup does not parse or its root is not svg.
 */
export function sanitizeShapeSvg(svg: string): string | null {
  const root = parseSvgRoot(svg);
  if (!root) return null;
  sanitizeSvgDoc(root);
  const inner = Array.from(root.childNodes).map((n) => new XMLSerializer().serializeToString(n)).join('');
  const out = document.createElementNS(SVG_NS, 'svg');
  for (const attr of cleanRootAttributes(root)) out.setAttribute(attr.name, attr.value);
  for (const node of parseSvgNodes(sanitizeSvgMarkup(inner))) out.appendChild(node);
  return new XMLSerializer().serializeToString(out);
}
