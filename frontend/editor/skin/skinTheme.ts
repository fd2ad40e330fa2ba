// The skin panel's model: the built-in presets, the values shown for absent keys, and the patches
// its colour and opacity controls write.
import type { SkinTheme } from '../../project/types';
import { buildSurface, parseSurface, type Surface } from './surface';

export interface BuiltInPreset {
  name: string;
  skin: Required<Pick<SkinTheme, 'primary' | 'primaryHover' | 'accent'>> & {
    surface: string;
    onSurface: string;
    radius: string;
    backdropBlur: string;
  };
}

const preset = (name: string, primary: string, primaryHover: string, accent: string, surface: string, onSurface: string, radius: string, backdropBlur: string): BuiltInPreset => ({
  name,
  skin: { primary, primaryHover, accent, surface, onSurface, radius, backdropBlur },
});

/** The built-in colour presets; a name is only a label and never enters the skin. */
export const SKIN_PRESETS: readonly BuiltInPreset[] = [
  preset('Forest', '#3a8a5c', '#4ba370', '#ff5252', 'rgba(0,0,0,0.7)', '#ffffff', '8px', 'blur(8px)'),
  preset('Ocean', '#1976d2', '#1e88e5', '#ffc107', 'rgba(10,20,40,0.8)', '#ffffff', '8px', 'blur(8px)'),
  preset('Sunset', '#ff5722', '#ff7043', '#7c4dff', 'rgba(30,10,5,0.75)', '#ffffff', '10px', 'blur(6px)'),
  preset('Royal', '#7c4dff', '#9c6fff', '#ffc107', 'rgba(15,5,30,0.8)', '#ffffff', '12px', 'blur(10px)'),
  preset('Mono', '#444444', '#555555', '#888888', 'rgba(0,0,0,0.8)', '#eeeeee', '4px', 'blur(4px)'),
  preset('High Contrast', '#ffd600', '#ffea00', '#00e5ff', 'rgba(0,0,0,0.95)', '#ffffff', '2px', 'none'),
];

export type PlainColourKey = 'primary' | 'primaryHover' | 'accent' | 'onSurface' | 'floorPlanTabColor';
export type SurfaceKey = 'surface' | 'overlayLight' | 'overlayDark' | 'thumbnailLabelBg';

/** What the panel shows while a key is absent. */
export const PANEL_DEFAULTS: Readonly<Record<PlainColourKey | SurfaceKey, string>> = {
  primary: '#3a8a5c',
  primaryHover: '#4ba370',
  accent: '#ff5252',
  onSurface: '#ffffff',
  floorPlanTabColor: '#ffffff',
  surface: 'rgba(0,0,0,0.7)',
  thumbnailLabelBg: 'rgba(0, 0, 0, 0.6)',
  overlayLight: 'rgba(255,255,255,0.15)',
  overlayDark: 'rgba(0,0,0,0.3)',
};

const textOf = (skin: SkinTheme, key: string): string | undefined => (typeof skin[key] === 'string' ? (skin[key] as string) : undefined);

export const plainColour = (skin: SkinTheme, key: PlainColourKey): string => textOf(skin, key) ?? PANEL_DEFAULTS[key];

export const surfaceOf = (skin: SkinTheme, key: SurfaceKey): Surface => parseSurface(textOf(skin, key) ?? PANEL_DEFAULTS[key]);

/** A picked colour with the current opacity; "Unset" (undefined) keeps the current colour. */
export function pickSurfaceColour(skin: SkinTheme, key: SurfaceKey, colour: string | undefined): SkinTheme {
  const current = surfaceOf(skin, key);
  return { [key]: buildSurface(colour ?? current.hex, current.alpha) };
}

export function setSurfaceOpacity(skin: SkinTheme, key: SurfaceKey, alpha: number): SkinTheme {
  return { [key]: buildSurface(surfaceOf(skin, key).hex, alpha) };
}

/** A plain colour as picked; "Unset" removes the key. */
export const pickPlainColour = (key: PlainColourKey, colour: string | undefined): SkinTheme => ({ [key]: colour });

export const percent = (alpha: number): string => `${Math.round(alpha * 100)}%`;

