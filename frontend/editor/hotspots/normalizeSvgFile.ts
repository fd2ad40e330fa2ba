// The text of an SVG file as the markup of a custom shape: one svg element of 40 × 40 that scales
// the drawing into its box and paints what has no fill of its own in the icon colour.
import { escapeHtml } from '../../project/document';
import { sanitizeShapeSvg, sanitizeSvgDoc } from '../../project/sanitize';

export type NormalizedSvg = { svg: string } | { error: string };

export const SVG_PARSE_ERROR = 'SVG のパースに失敗しました';
export const SVG_ROOT_ERROR = 'SVG 要素が見つかりませんでした';

const LEADING_NUMBER = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)/i;

function leadingNumber(text: string | null): number {
  const m = LEADING_NUMBER.exec(text ?? '');
  return m ? Number(m[1]) : Number.NaN;
}

/** The root's view box, else one from its width and height, else the shape box. */
export function viewBoxOf(root: Element): string {
  const given = (root.getAttribute('viewBox') ?? '').trim();
  if (given) return given;
  const w = leadingNumber(root.getAttribute('width'));
  const h = leadingNumber(root.getAttribute('height'));
  return Number.isFinite(w) && Number.isFinite(h) ? `0 0 ${w} ${h}` : '0 0 40 40';
}

export function normalizeSvgFile(text: string): NormalizedSvg {
  const doc = new DOMParser().parseFromString(String(text ?? ''), 'image/svg+xml');
  if (doc.getElementsByTagName('parsererror').length) return { error: SVG_PARSE_ERROR };
  const root = doc.documentElement;
  if (!root || root.localName.toLowerCase() !== 'svg') return { error: SVG_ROOT_ERROR };
  const viewBox = viewBoxOf(root);
  sanitizeSvgDoc(root);
  const inner = Array.from(root.childNodes).map((n) => new XMLSerializer().serializeToString(n)).join('');
  const markup =
    `<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="${escapeHtml(viewBox)}" ` +
    `preserveAspectRatio="xMidYMid meet" fill="currentColor">${inner}</svg>`;
  const svg = sanitizeShapeSvg(markup);
  return svg === null ? { error: SVG_PARSE_ERROR } : { svg };
}
