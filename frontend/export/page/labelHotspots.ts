// Label hotspots: custom hotspots that the page draws itself as a styled text box.
import type { Scene, Hotspot } from '../../runtime';
import type { SkyweaveGlobal } from './context';

/** The runtime's rules for CSS values and for rich text, taken from the page's runtime global. */
type LabelRules = Pick<SkyweaveGlobal, 'cssValueOr' | 'sanitizeHtml'>;

const num = (v: unknown, fallback: number, zeroFalls: boolean): number => {
  const n = typeof v === 'number' && Number.isFinite(v) ? v : fallback;
  return zeroFalls && n === 0 ? fallback : n;
};
const text = (v: unknown, fallback: string): string => (typeof v === 'string' && v ? v : fallback);

const LABEL_BG = 'rgba(0,0,0,0.72)';
const LABEL_FG = '#ffffff';

const FIXED_STYLE: Array<[string, string]> = [
  ['padding', '5px 10px'],
  ['border', '1px solid rgba(255,255,255,0.15)'],
  ['text-align', 'center'],
  ['line-height', '1.4'],
  ['white-space', 'normal'],
  ['word-break', 'break-word'],
  ['text-shadow', '0 1px 2px rgba(0,0,0,0.5)'],
  ['cursor', 'default'],
  ['user-select', 'none'],
  ['-webkit-user-select', 'none'],
  ['font-family', 'system-ui,-apple-system,sans-serif'],
  ['min-width', '40px'],
  ['display', 'inline-block'],
  ['pointer-events', 'none'],
];

export function isLabelHotspot(h: Hotspot): boolean {
  return h.type === 'custom' && (h.data as Record<string, unknown> | undefined)?.__tl360_kind === 'label';
}

/** True when `html` shows any text; judged on an inert document, which loads and runs nothing. */
function hasVisibleText(html: string): boolean {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  return (doc.body.textContent ?? '').trim() !== '';
}

export function tl360CreateLabelEl(h: Hotspot, rules: LabelRules): HTMLElement {
  const d = (h.data ?? {}) as Record<string, unknown>;
  const el = document.createElement('div');
  el.className = 'tl360-label-hotspot';
  if (h.titleHtml && hasVisibleText(h.titleHtml)) el.innerHTML = rules.sanitizeHtml(h.titleHtml);
  else el.textContent = h.title ?? '';
  // One property at a time, so a stored colour cannot smuggle further declarations in; a colour that
  // is not one (an address) is the default, as on the editor's canvas.
  const style: Array<[string, string]> = [
    ['background', rules.cssValueOr('color', text(d.bgColor, LABEL_BG), LABEL_BG)],
    ['color', rules.cssValueOr('color', text(d.textColor, LABEL_FG), LABEL_FG)],
    ['font-size', `${num(d.fontSize, 13, true)}px`],
    ['font-weight', d.bold ? 'bold' : 'normal'],
    ['border-radius', `${num(d.borderRadius, 4, false)}px`],
    ['max-width', `${num(d.maxWidth, 200, true)}px`],
    ['opacity', String(num(d.opacity, 1, false))],
    ...FIXED_STYLE,
  ];
  for (const [prop, value] of style) el.style.setProperty(prop, value);
  return el;
}

export function tl360InjectLabelHotspots(scenes: Scene[] | undefined, rules: LabelRules): void {
  for (const scene of scenes ?? []) {
    for (const h of scene.hotspots ?? []) {
      if (isLabelHotspot(h)) h.createElement = () => tl360CreateLabelEl(h, rules);
    }
  }
}
