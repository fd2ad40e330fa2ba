// What of author CSS inside rich text may reach the page: the declarations of a `style` attribute,
// and the references an attribute of a drawing makes. Nothing that passes loads anything.
import { isCssValueOf, type CssValueKind } from '../core/cssValue';

// The properties the rich-text editor writes (text style, colour, size and line height; a table's
// widths and a cell's alignment) and the plain typography of older text. Keyword values go as
// 'length': that kind calls no function but arithmetic. No property places a box (position, inset,
// margin, transform, z-index), so text cannot lay itself over what is outside it.
const RICH_TEXT_PROPERTIES: ReadonlyMap<string, CssValueKind> = new Map([
  ['color', 'color'],
  ['background-color', 'color'],
  ['font-family', 'font'],
  ['font-size', 'length'],
  ['font-style', 'length'],
  ['font-weight', 'length'],
  ['line-height', 'length'],
  ['text-align', 'length'],
  ['text-decoration', 'border'],
  ['width', 'length'],
  ['min-width', 'length'],
]);

/**
 * The declarations of a `style` attribute that name a known property with a value the CSS value
 * rule accepts for it, in their order; the empty text when none does. Custom properties, `var()`,
 * `url()`, `image-set()` and `!important` all fall out.
 */
export function richTextStyle(style: string): string {
  const text = String(style ?? '').trim();
  // A ";" inside quotes or brackets splits a value too; the halves then fail the value rule.
  const declarations = text.split(';').filter((d) => d.trim() !== '');
  const kept: string[] = [];
  for (const declaration of declarations) {
    const colon = declaration.indexOf(':');
    const property = declaration.slice(0, colon).trim().toLowerCase();
    const kind = colon < 0 ? undefined : RICH_TEXT_PROPERTIES.get(property);
    const value = declaration.slice(colon + 1).trim();
    if (kind && value !== '' && isCssValueOf(kind, value)) kept.push(`${property}: ${value}`);
  }
  // A style that loses nothing stays as written.
  return kept.length === declarations.length ? text : kept.join('; ');
}

/** A `url(…)` that points anywhere but inside the drawing (`url(#id)`). */
const EXTERNAL_URL_RE = /url\s*\(\s*(?!['"]?\s*#)/i;
/** CSS functions that load an image or a document by themselves (their prefixed forms too). */
const LOADING_FUNCTION_RE = /(?:image-set|image|cross-fade|element|src|paint|expression)\s*\(/i;

/**
 * True when an attribute value of a drawing may load from elsewhere: a `url()` but to `#id`, a
 * loading function, or any backslash (a CSS escape spells `url(` without its letters, `\75 rl(`;
 * no drawing needs one, so what is left is read as written).
 */
export function referencesElsewhere(value: string): boolean {
  return value.includes('\\') || EXTERNAL_URL_RE.test(value) || LOADING_FUNCTION_RE.test(value);
}
