import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SKIN_VALUE_KINDS } from '../../core/cssValue';
import { DEFAULT_THEME, SkinManager, STYLE_ELEMENT_ID, type SkinTheme } from './SkinManager';

const FIXTURE = JSON.parse(
  readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../../../tests/fixtures/hostile-css.json'), 'utf8'),
) as { hostile: string[]; semicolonTails: string[]; skin: Record<string, string>; properties: Record<string, string> };
const PROPERTY_OF = FIXTURE.properties;

const sheet = () => document.getElementById(STYLE_ELEMENT_ID)?.textContent ?? null;
const prop = (name: string) => new RegExp(`${name}: ([^;]+);`).exec(sheet() ?? '')?.[1];
let live: SkinManager[] = [];
const make = (t = {}) => {
  const m = new SkinManager(t);
  live.push(m);
  return m;
};
afterEach(() => {
  for (const m of live) m.dispose();
  live = [];
  vi.restoreAllMocks();
});

describe('SkinManager', () => {
  it('writes the defaults and marks the root with the shape style', () => {
    make();
    expect(prop('--pano-color-primary')).toBe('#2a7a55');
    expect(prop('--pano-btn-radius')).toBe('var(--pano-radius)');
    expect(prop('--pano-infocard-radius')).toBe('12px');
    expect(document.documentElement.getAttribute('data-pano-shape')).toBe('rounded');
  });

  it('lays partial themes over the current one', () => {
    const m = make({ primary: '#111111' });
    m.setTheme({ accent: '#222222' });
    expect(prop('--pano-color-primary')).toBe('#111111');
    expect(prop('--pano-color-accent')).toBe('#222222');
    const copy = m.getTheme();
    copy.primary = '#999999';
    expect(m.getTheme().primary).toBe('#111111');
  });

  it.each([
    ['capsule', '999px'],
    ['angular', '2px'],
    ['doubleline', '4px'],
    ['wobbly', 'var(--pano-radius)'],
  ])('button radius for %s', (shapeStyle, radius) => {
    make({ shapeStyle });
    expect(prop('--pano-btn-radius')).toBe(radius);
  });

  it('writes what stands before a semicolon, and rejects values that could leave their declaration', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    make({ primary: 'red; } body { display:none } :root {', surface: 'red</style><script>x()</script>' });
    expect(sheet()).not.toContain('display:none');
    expect(sheet()).not.toContain('<script>');
    expect(prop('--pano-color-primary')).toBe('red');
    expect(prop('--pano-color-surface')).toBe(DEFAULT_THEME.surface);
  });

  it.each(Object.keys(SKIN_VALUE_KINDS))('skin field %s keeps what stands before its first semicolon; a hostile value there stays refused', (field) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    for (const tail of FIXTURE.semicolonTails) {
      const cases = [[FIXTURE.skin[field], FIXTURE.skin[field]], ...FIXTURE.hostile.map((bad) => [bad, DEFAULT_THEME[field as keyof SkinTheme]])];
      for (const [given, want] of cases) {
        const m = make({ ...FIXTURE.skin, [field]: `${given}${tail}` });
        for (const [key, property] of Object.entries(PROPERTY_OF)) {
          expect(prop(property), `${field} = ${JSON.stringify(given + tail)}: ${property}`).toBe(key === field ? want : FIXTURE.skin[key]);
        }
        m.dispose();
      }
    }
  });

  it.each(Object.keys(SKIN_VALUE_KINDS))('writes the default for a hostile %s and keeps the other values', (field) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    for (const bad of FIXTURE.hostile) {
      const m = make({ ...FIXTURE.skin, [field]: bad });
      for (const [key, property] of Object.entries(PROPERTY_OF)) {
        const want = key === field ? DEFAULT_THEME[key as keyof SkinTheme] : FIXTURE.skin[key];
        expect(prop(property), `${field} = ${JSON.stringify(bad)}: ${property}`).toBe(want);
      }
      m.dispose();
    }
  });

  it('counts instances: disposing one twice keeps the sheet of the other', () => {
    const a = make();
    const b = make({ primary: '#333333' });
    a.dispose();
    a.dispose();
    expect(sheet()).not.toBeNull();
    b.dispose();
    expect(sheet()).toBeNull();
    make();
    expect(sheet()).not.toBeNull();
  });
});

describe('default theme', () => {
  // Loading both whole builds takes a while on a busy machine, hence the longer time limit.
  it('is named by the module build and the one-file build alike', async () => {
    const [module, bundle] = await Promise.all([import('../../index'), import('../../bundle')]);
    expect(module.DEFAULT_THEME).toMatchObject({ primary: '#2a7a55', primaryHover: '#3b9b6e', surface: 'rgba(0, 0, 0, 0.7)', radius: '10px' });
    expect(bundle.DEFAULT_THEME).toBe(module.DEFAULT_THEME);
  }, 30000);
});
