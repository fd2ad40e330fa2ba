// Cleaning of markup that comes from outside the editor (an opened project, an imported file)
// before it is stored or shown.
import DOMPurify from 'dompurify';

const EXTERNAL_REF = /url\(\s*['"]?\s*(?!#)/i;

let svgPurifier: ReturnType<typeof DOMPurify> | null = null;

/**
 * SVG markup from outside (an opened project, an imported file), cleaned with the SVG profile:
 * no script, no event handlers, no foreignObject, no references other than to the same document.
 * Gives null when nothing usable is left.
 */
export function sanitizeShapeSvg(svg: string): string | null {
  if (typeof svg !== 'string') return null;
  if (!svgPurifier) {
    svgPurifier = DOMPurify(window);
    svgPurifier.addHook('uponSanitizeAttribute', (_node, data) => {
      const name = data.attrName.toLowerCase();
      const value = data.attrValue.trim();
      if ((name === 'href' || name === 'xlink:href') && !value.startsWith('#')) data.keepAttr = false;
      if (EXTERNAL_REF.test(value)) data.keepAttr = false;
    });
    svgPurifier.addHook('uponSanitizeElement', (node, data) => {
      // A style sheet can fetch external resources too.
      if (data.tagName === 'style' && EXTERNAL_REF.test(node.textContent ?? '')) node.textContent = '';
    });
  }
  const clean = svgPurifier.sanitize(svg, {
    USE_PROFILES: { svg: true, svgFilters: true },
    FORBID_TAGS: ['foreignObject', 'script', 'a'],
  });
  return /<svg[\s>]/i.test(clean) ? clean : null;
}

