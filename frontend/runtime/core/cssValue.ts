// What a colour, length, blur, border, shadow or font value of author data may hold before it
// reaches a style: the skin sheet, a hotspot's drawing, a label. One rule for the runtime, the
// editor and the exported sheet, so the page shows what the author saw.

/** What a field means, and so which functions its value may call. */
export type CssValueKind = 'color' | 'background' | 'length' | 'filter' | 'border' | 'shadow' | 'font';

const MATH = ['calc', 'min', 'max', 'clamp'];
const COLOR = ['rgb', 'rgba', 'hsl', 'hsla', 'hwb', 'lab', 'lch', 'oklab', 'oklch', 'color', 'color-mix', ...MATH];
const GRADIENT = ['linear', 'radial', 'conic'].flatMap((g) => [`${g}-gradient`, `repeating-${g}-gradient`]);
const FILTER = ['blur', 'brightness', 'contrast', 'drop-shadow', 'grayscale', 'hue-rotate', 'invert', 'opacity', 'saturate', 'sepia'];

// None of these functions takes an address, so a value that passes loads nothing.
const FUNCTIONS: Record<CssValueKind, ReadonlySet<string>> = {
  color: new Set(COLOR),
  background: new Set([...COLOR, ...GRADIENT]),
  length: new Set(MATH),
  filter: new Set([...FILTER, ...COLOR]),
  border: new Set(COLOR),
  shadow: new Set(COLOR),
  font: new Set(),
};

const MAX_LENGTH = 1000;
// Characters a value may hold: no ; { } < > @ ! \ [ ] : or control character, so it can neither
// end its declaration or block, open a rule, escape a character nor start a block of its own.
const ASCII_VALUE = /^[A-Za-z0-9 #%.,()/+*_-]*$/;
// A font family list may also quote names and name them in any script.
const FONT_VALUE = /^[A-Za-z0-9 #%.,()/+*_"'\u00a0-\ufffd-]*$/u;
const IDENT_CHAR = /[A-Za-z0-9_\u0080-\uffff-]/;

/** Every "(" opens a function the kind allows, and every one is closed. */
function functionsFit(value: string, allowed: ReadonlySet<string>): boolean {
  let depth = 0;
  for (let i = 0; i < value.length; i += 1) {
    const c = value[i];
    if (c === ')') {
      depth -= 1;
      if (depth < 0) return false;
    } else if (c === '(') {
      let start = i;
      while (start > 0 && IDENT_CHAR.test(value[start - 1])) start -= 1;
      if (!allowed.has(value.slice(start, i).toLowerCase())) return false;
      depth += 1;
    }
  }
  return depth === 0;
}

/** Quoted names open and close on the value's one line, so no quote runs on into the sheet. */
function quotesClosed(value: string): boolean {
  let open: string | null = null;
  for (const c of value) {
    if (open === null && (c === '"' || c === "'")) open = c;
    else if (c === open) open = null;
  }
  return open === null;
}

/**
 * True when `value` is text that can only be a value of the kind: no address (`url(`, `image-set(`,
 * `src(`, `element(`, `expression(`: only the kind's own functions), no at-rule, comment, escape,
 * semicolon, brace or unclosed bracket or quote. The empty text fits (it leaves the value empty).
 */
export function isCssValueOf(kind: CssValueKind, value: unknown): value is string {
  if (typeof value !== 'string' || value.length > MAX_LENGTH) return false;
  if (!(kind === 'font' ? FONT_VALUE : ASCII_VALUE).test(value)) return false;
  if (value.includes('/*') || value.includes('*/')) return false;
  if (kind === 'font' && !quotesClosed(value)) return false;
  return functionsFit(value, FUNCTIONS[kind]);
}

/** `value` when it fits the kind, else `fallback`. */
export function cssValueOr(kind: CssValueKind, value: unknown, fallback: string): string {
  return isCssValueOf(kind, value) ? value : fallback;
}

/** The kind of each text field of a skin theme that the style sheets write. */
export const SKIN_VALUE_KINDS: Readonly<Record<string, CssValueKind>> = Object.freeze({
  primary: 'color',
  primaryHover: 'color',
  accent: 'color',
  surface: 'color',
  onSurface: 'color',
  radius: 'length',
  fontFamily: 'font',
  backdropBlur: 'filter',
  border: 'border',
  shadow: 'shadow',
  floorPlanTabColor: 'color',
  thumbnailLabelBg: 'color',
  overlayLight: 'color',
  overlayDark: 'color',
});

/**
 * A skin field's value as the style sheets write it: the text before its first ";" (a colour
 * followed by more rules gives the colour alone) when that is what the field means, else null.
 */
export function skinValueOf(key: string, value: unknown): string | null {
  const kind = SKIN_VALUE_KINDS[key];
  if (kind === undefined || typeof value !== 'string') return null;
  const head = value.split(';', 1)[0];
  return isCssValueOf(kind, head) ? head : null;
}
