import type { HotspotVisual } from '../types';
import { TAG } from '../types';
import { skinValueOf } from '../../core/cssValue';
import { FIXED_RULES } from './styleSheet';

export interface SkinTheme {
  primary: string;
  primaryHover: string;
  accent: string;
  surface: string;
  onSurface: string;
  radius: string;
  fontFamily: string;
  backdropBlur: string;
  shapeStyle: string;
  border: string;
  shadow: string;
  defaultHotspotStyle?: HotspotVisual;
  floorPlanTabColor: string;
  thumbnailLabelBg: string;
  overlayLight: string;
  overlayDark: string;
}

export const DEFAULT_THEME: SkinTheme = {
  primary: '#2a7a55',
  primaryHover: '#3b9b6e',
  accent: '#ff5252',
  surface: 'rgba(0, 0, 0, 0.7)',
  onSurface: '#ffffff',
  radius: '10px',
  fontFamily: 'system-ui, -apple-system, "Segoe UI", "Hiragino Sans", "Yu Gothic", sans-serif',
  backdropBlur: 'blur(8px)',
  shapeStyle: 'rounded',
  border: 'none',
  shadow: '0 2px 8px rgba(0,0,0,.3)',
  defaultHotspotStyle: undefined,
  floorPlanTabColor: '#ffffff',
  thumbnailLabelBg: 'rgba(0, 0, 0, 0.6)',
  overlayLight: 'rgba(255,255,255,0.15)',
  overlayDark: 'rgba(0,0,0,0.3)',
};

export interface ShapePreset {
  radius: string;
  border: string;
  shadow: string;
  blur: string;
}

export const SHAPE_PRESETS: Record<string, ShapePreset> = {
  rounded: { radius: '10px', border: 'none', shadow: '0 2px 8px rgba(0,0,0,.3)', blur: '8px' },
  capsule: { radius: '999px', border: 'none', shadow: '0 1px 4px rgba(0,0,0,.2)', blur: '8px' },
  angular: { radius: '0px', border: 'none', shadow: 'none', blur: '6px' },
  trapezoid: { radius: '0px', border: 'none', shadow: 'none', blur: '6px' },
  dashed: { radius: '8px', border: 'none', shadow: 'none', blur: '6px' },
  doubleline: { radius: '8px', border: '1px solid rgba(255,255,255,.6)', shadow: 'none', blur: '6px' },
};

const BUTTON_RADIUS: Record<string, string> = {
  rounded: 'var(--pano-radius)',
  capsule: '999px',
  angular: '2px',
  trapezoid: '2px',
  dashed: 'var(--pano-radius)',
  doubleline: '4px',
};

const THEME_PROPERTIES: [keyof SkinTheme, string][] = [
  ['primary', '--pano-color-primary'],
  ['primaryHover', '--pano-color-primary-hover'],
  ['accent', '--pano-color-accent'],
  ['surface', '--pano-color-surface'],
  ['onSurface', '--pano-color-on-surface'],
  ['radius', '--pano-radius'],
  ['fontFamily', '--pano-font-family'],
  ['backdropBlur', '--pano-backdrop-blur'],
  ['border', '--pano-border'],
  ['shadow', '--pano-shadow'],
  ['floorPlanTabColor', '--pano-color-floorplan-tab'],
  ['thumbnailLabelBg', '--pano-color-thumbnail-label-bg'],
  ['overlayLight', '--pano-color-overlay-light'],
  ['overlayDark', '--pano-color-overlay-dark'],
];

const FIXED_PROPERTIES: [string, string][] = [
  ['--pano-infocard-bg', 'rgba(18, 20, 24, 0.92)'],
  ['--pano-infocard-fg', '#f0f0f2'],
  ['--pano-infocard-fg-muted', 'rgba(240, 240, 242, 0.65)'],
  ['--pano-infocard-divider', 'rgba(255, 255, 255, 0.12)'],
  ['--pano-infocard-radius', '12px'],
];

export const STYLE_ELEMENT_ID = 'skyweavejs-skin-style';

/**
 * The sheet's custom-property block for a theme; a value that is not what its field means (an
 * address, a comment, a way out of the block) is replaced by the default.
 */
export function buildVariableBlock(theme: SkinTheme): string {
  const lines: string[] = [];
  for (const [key, prop] of THEME_PROPERTIES) {
    const given = theme[key] as unknown;
    let value = skinValueOf(key, given);
    if (value === null) {
      if (given !== undefined) console.warn(`${TAG} skin value rejected for ${String(key)}:`, given);
      value = String(DEFAULT_THEME[key]);
    }
    lines.push(`  ${prop}: ${value};`);
  }
  lines.push(`  --pano-btn-radius: ${BUTTON_RADIUS[theme.shapeStyle] ?? 'var(--pano-radius)'};`);
  for (const [prop, value] of FIXED_PROPERTIES) lines.push(`  ${prop}: ${value};`);
  return `:root {\n${lines.join('\n')}\n}`;
}

/** Owns the shared style element; live instances are counted so that the last one removes it. */
export class SkinManager {
  private static live = new Set<SkinManager>();
  private theme: SkinTheme;
  private styleEl: HTMLStyleElement;
  private disposed = false;

  constructor(theme: Partial<SkinTheme> = {}) {
    SkinManager.live.add(this);
    this.theme = { ...DEFAULT_THEME, ...(theme ?? {}) };
    let el = document.getElementById(STYLE_ELEMENT_ID) as HTMLStyleElement | null;
    if (!el) {
      el = document.createElement('style');
      el.id = STYLE_ELEMENT_ID;
      document.head.appendChild(el);
    }
    this.styleEl = el;
    this.apply();
  }

  setTheme(patch: Partial<SkinTheme>): void {
    this.theme = { ...this.theme, ...(patch ?? {}) };
    this.apply();
  }

  getTheme(): SkinTheme {
    return { ...this.theme };
  }

  getDefaultHotspotStyle(): HotspotVisual | undefined {
    return this.theme.defaultHotspotStyle;
  }

  /** Disposing one instance twice does not take the sheet away from the others. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    SkinManager.live.delete(this);
    if (SkinManager.live.size === 0) this.styleEl.remove();
  }

  private apply(): void {
    if (typeof document !== 'undefined') {
      document.documentElement.setAttribute('data-pano-shape', String(this.theme.shapeStyle));
    }
    if (!this.styleEl.isConnected) document.head.appendChild(this.styleEl);
    this.styleEl.textContent = `${buildVariableBlock(this.theme)}\n${FIXED_RULES}`.trim();
  }
}
