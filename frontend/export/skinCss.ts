// The skin style sheet of an exported page: the runtime's custom properties and the surface, button
// and shape rules, so the page is styled from its first paint (the skin manager's sheet follows it).
import { skinValueOf, type SkinTheme } from '../runtime';

type SkinRecord = Partial<Record<keyof SkinTheme | string, unknown>>;

const DEFAULT_FONT = 'system-ui, -apple-system, "Segoe UI", "Hiragino Sans", "Yu Gothic", sans-serif';

/** Custom property, skin field, default; in the order the sheet writes them. */
const PROPERTIES: ReadonlyArray<readonly [string, string | null, string]> = [
  ['--pano-color-primary', 'primary', '#2a7a55'],
  ['--pano-color-primary-hover', 'primaryHover', '#3b9b6e'],
  ['--pano-color-accent', 'accent', '#ff5252'],
  ['--pano-color-surface', 'surface', 'rgba(0,0,0,0.7)'],
  ['--pano-color-on-surface', 'onSurface', '#ffffff'],
  ['--pano-radius', 'radius', '10px'],
  ['--pano-font-family', 'fontFamily', DEFAULT_FONT],
  ['--pano-backdrop-blur', 'backdropBlur', 'blur(8px)'],
  ['--pano-border', 'border', 'none'],
  ['--pano-shadow', 'shadow', '0 2px 8px rgba(0,0,0,.3)'],
  ['--pano-btn-radius', null, ''],
  ['--pano-color-floorplan-tab', 'floorPlanTabColor', '#ffffff'],
  ['--pano-color-thumbnail-label-bg', 'thumbnailLabelBg', 'rgba(0, 0, 0, 0.6)'],
  ['--pano-color-overlay-light', 'overlayLight', 'rgba(255,255,255,0.15)'],
  ['--pano-color-overlay-dark', 'overlayDark', 'rgba(0,0,0,0.3)'],
];

const FIXED_BTN_RADIUS = new Map([
  ['capsule', '999px'],
  ['angular', '2px'],
  ['trapezoid', '2px'],
  ['doubleline', '4px'],
]);

const BAR = '.skyweavejs-controlbar';
const THUMBS = '.skyweavejs-thumbnails';
const MAP = '.skyweavejs-floorplan';
const shaped = (shape: string, ...selectors: string[]) =>
  selectors.map((s) => `[data-pano-shape="${shape}"] ${s}`).join(',\n');

const OCTAGON =
  'polygon(12px 0%,calc(100% - 12px) 0%,100% 12px,100% calc(100% - 12px),calc(100% - 12px) 100%,12px 100%,0% calc(100% - 12px),0% 12px)';
const FLAT = 'border-radius: 0 !important;\n  box-shadow: none !important;';
const NO_SURFACE = `background: transparent !important;
  backdrop-filter: none !important;
  -webkit-backdrop-filter: none !important;
  border: none !important;
  box-shadow: none !important;`;

const RULES = `
.skyweavejs-ui {
  font-family: var(--pano-font-family);
  color: var(--pano-color-on-surface);
}
.skyweavejs-surface {
  background: var(--pano-color-surface);
  backdrop-filter: var(--pano-backdrop-blur);
  -webkit-backdrop-filter: var(--pano-backdrop-blur);
  border-radius: var(--pano-radius);
  border: var(--pano-border);
  box-shadow: var(--pano-shadow);
}
.skyweavejs-btn {
  background: var(--pano-color-primary);
  color: #fff;
  border: none;
  border-radius: var(--pano-btn-radius);
  padding: 6px 12px;
  font-size: 12px;
  font-family: inherit;
  cursor: pointer;
  transition: background 150ms ease;
}
.skyweavejs-btn:hover {
  background: var(--pano-color-primary-hover);
}
.skyweavejs-btn-icon {
  width: 36px;
  height: 36px;
  display: inline-flex;
  align-items: center;
  justify-content: center;
  padding: 0;
  font-size: 18px;
  background: transparent;
  color: var(--pano-color-on-surface);
  border-radius: var(--pano-btn-radius);
}
.skyweavejs-btn-icon:hover {
  background: rgba(255,255,255,0.15);
}
.skyweavejs-btn-icon.active {
  color: var(--pano-color-accent);
}
[data-pano-shape] .skyweavejs-scene-menu-panel,
[data-pano-shape] .skyweavejs-scene-menu-handle {
  border-radius: 8px !important;
  box-shadow: none !important;
}
.skyweavejs-floorplan-viewport {
  border-radius: 4px;
}
${shaped('capsule', BAR, THUMBS)} {
  border-radius: 999px;
  padding-left: 14px;
  padding-right: 14px;
}
${shaped('capsule', MAP)} {
  ${NO_SURFACE}
  border-radius: 0 !important;
}
${shaped('capsule', '.skyweavejs-floorplan-viewport')} {
  border-radius: 50%;
  overflow: hidden;
  background: var(--pano-color-surface);
  backdrop-filter: var(--pano-backdrop-blur);
  -webkit-backdrop-filter: var(--pano-backdrop-blur);
  box-shadow: var(--pano-shadow);
}
${shaped('angular', BAR, THUMBS, MAP)} {
  clip-path: ${OCTAGON};
  ${FLAT}
  filter: drop-shadow(0 2px 8px rgba(0,0,0,.5));
}
${shaped('trapezoid', BAR)} {
  clip-path: polygon(5% 0%,95% 0%,100% 100%,0% 100%);
  ${FLAT}
  filter: drop-shadow(0 3px 10px rgba(0,0,0,.5));
  padding-left: 18px;
  padding-right: 18px;
}
${shaped('trapezoid', THUMBS)} {
  clip-path: polygon(4% 0%,96% 0%,100% 100%,0% 100%);
  ${FLAT}
  filter: drop-shadow(0 3px 10px rgba(0,0,0,.5));
}
${shaped('dashed', BAR, THUMBS, MAP)} {
  outline: 2px dashed rgba(255,255,255,.65);
  outline-offset: 3px;
  border-radius: var(--pano-radius);
}
${shaped('doubleline', BAR, THUMBS, MAP)} {
  box-shadow: 0 0 0 1px rgba(255,255,255,.5), 0 0 0 4px rgba(255,255,255,.0), 0 0 0 5px rgba(255,255,255,.3);
}
.skyweavejs-thumbnails.skyweavejs-dock-mode {
  ${NO_SURFACE}
  padding: 4px !important;
}
.skyweavejs-thumbnails.skyweavejs-dock-mode .skyweavejs-thumbnail-item {
  box-shadow: 0 2px 8px rgba(0,0,0,.5);
  border-radius: var(--pano-radius) !important;
}
`;

/**
 * A skin field's value by the runtime's own rule, else the default: the sheet holds only what the
 * skin manager would write after it.
 */
function field(skin: SkinRecord, key: string, fallback: string): string {
  return skinValueOf(key, skin[key]) ?? fallback;
}

/** The page's skin style sheet for `skin`. */
export function buildSkinCss(skin: SkinRecord | null | undefined): string {
  const s: SkinRecord = skin ?? {};
  const shape = typeof s.shapeStyle === 'string' ? s.shapeStyle : 'rounded';
  const btnRadius = FIXED_BTN_RADIUS.get(shape) ?? field(s, 'radius', '10px');
  const decls = PROPERTIES.map(([prop, key, fallback]) => `  ${prop}: ${key === null ? btnRadius : field(s, key, fallback)};`);
  return `:root {\n${decls.join('\n')}\n}\n${RULES}`.trim();
}
