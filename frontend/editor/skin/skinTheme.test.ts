import { describe, expect, it } from 'vitest';
import { percent, pickPlainColour, pickSurfaceColour, plainColour, setSurfaceOpacity, SKIN_PRESETS, surfaceOf } from './skinTheme';

const NEW_SKIN = { primary: '#3a8a5c', primaryHover: '#4ba370', accent: '#ff5252' };

describe('skin panel writes', () => {
  it('shows the panel values of absent keys', () => {
    expect(surfaceOf(NEW_SKIN, 'surface')).toEqual({ hex: '#000000', alpha: 0.7 });
    expect(surfaceOf(NEW_SKIN, 'overlayLight')).toEqual({ hex: '#ffffff', alpha: 0.15 });
    expect(plainColour({}, 'onSurface')).toBe('#ffffff');
    expect(plainColour({ onSurface: '#eeeeee' }, 'onSurface')).toBe('#eeeeee');
  });

  it.each([
    ['opacity 0.5 on a new project', () => setSurfaceOpacity(NEW_SKIN, 'surface', 0.5), { surface: 'rgba(0,0,0,0.50)' }],
    ['"Unset" keeps the colour in rgba form', () => pickSurfaceColour(NEW_SKIN, 'surface', undefined), { surface: 'rgba(0,0,0,0.70)' }],
    ['a colour keeps the opacity', () => pickSurfaceColour({ overlayDark: 'rgba(0,0,0,0.3)' }, 'overlayDark', '#1976d2'), { overlayDark: 'rgba(25,118,210,0.30)' }],
    ['a short in-use colour', () => pickSurfaceColour({}, 'thumbnailLabelBg', '#fff'), { thumbnailLabelBg: 'rgba(255,255,255,0.60)' }],
    ['an unreadable value becomes black at 70 %', () => setSurfaceOpacity({ surface: 'hsl(1,2%,3%)' }, 'surface', 0.7), { surface: 'rgba(0,0,0,0.70)' }],
    ['"Unset" of a plain colour removes it', () => pickPlainColour('primary', undefined), { primary: undefined }],
  ])('%s', (_n, patch, expected) => {
    expect(patch()).toEqual(expected);
  });

  it('prints the opacity as a whole percentage', () => {
    expect([0, 0.5, 0.155, 1].map(percent)).toEqual(['0%', '50%', '16%', '100%']);
  });
});

describe('built-in presets', () => {
  it('carry the seven preset keys only, Forest matching the new-project colours', () => {
    for (const p of SKIN_PRESETS) {
      expect(Object.keys(p.skin).sort()).toEqual(['accent', 'backdropBlur', 'onSurface', 'primary', 'primaryHover', 'radius', 'surface']);
    }
    expect(SKIN_PRESETS.map((p) => p.name)).toEqual(['Forest', 'Ocean', 'Sunset', 'Royal', 'Mono', 'High Contrast']);
    expect(SKIN_PRESETS[0].skin).toMatchObject(NEW_SKIN);
    expect(SKIN_PRESETS[5].skin.backdropBlur).toBe('none');
  });
});
