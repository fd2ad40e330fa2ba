import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { buildSkinCss } from './skinCss';

const FIXTURE = JSON.parse(
  readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures/hostile-css.json'), 'utf8'),
) as { hostile: string[]; semicolonTails: string[]; skin: Record<string, string>; properties: Record<string, string> };

/** The custom properties of the root block, in order. */
function rootProps(css: string): [string, string][] {
  const root = /^:root \{\n([\s\S]*?)\n\}/.exec(css)![1];
  return root.split('\n').map((line) => {
    const m = /^\s*(--[\w-]+): (.*);$/.exec(line)!;
    return [m[1], m[2]];
  });
}
const prop = (css: string, name: string) => rootProps(css).find(([p]) => p === name)?.[1];

const PROPERTY_OF = FIXTURE.properties;

describe('buildSkinCss', () => {
  it('writes the fifteen properties with their defaults for an empty skin', () => {
    const css = buildSkinCss({});
    expect(rootProps(css)).toEqual([
      ['--pano-color-primary', '#2a7a55'],
      ['--pano-color-primary-hover', '#3b9b6e'],
      ['--pano-color-accent', '#ff5252'],
      ['--pano-color-surface', 'rgba(0,0,0,0.7)'],
      ['--pano-color-on-surface', '#ffffff'],
      ['--pano-radius', '10px'],
      ['--pano-font-family', 'system-ui, -apple-system, "Segoe UI", "Hiragino Sans", "Yu Gothic", sans-serif'],
      ['--pano-backdrop-blur', 'blur(8px)'],
      ['--pano-border', 'none'],
      ['--pano-shadow', '0 2px 8px rgba(0,0,0,.3)'],
      ['--pano-btn-radius', '10px'],
      ['--pano-color-floorplan-tab', '#ffffff'],
      ['--pano-color-thumbnail-label-bg', 'rgba(0, 0, 0, 0.6)'],
      ['--pano-color-overlay-light', 'rgba(255,255,255,0.15)'],
      ['--pano-color-overlay-dark', 'rgba(0,0,0,0.3)'],
    ]);
    expect(buildSkinCss(undefined)).toBe(css);
    expect(css.startsWith(':root {')).toBe(true);
    expect(css.endsWith('}')).toBe(true);
  });

  it.each([
    [{ shapeStyle: 'capsule', radius: '3px' }, '999px'],
    [{ shapeStyle: 'angular' }, '2px'],
    [{ shapeStyle: 'trapezoid', radius: '3px' }, '2px'],
    [{ shapeStyle: 'doubleline' }, '4px'],
    [{ shapeStyle: 'rounded', radius: '6px' }, '6px'],
    [{ shapeStyle: 'dashed', radius: '6px' }, '6px'],
    [{ shapeStyle: 'dashed' }, '10px'],
    [{ shapeStyle: 'wobbly', radius: '7px' }, '7px'],
    [{ shapeStyle: 'constructor' }, '10px'],
    [{ radius: '5px; } * { color: red' }, '5px'],
    [{ radius: 'url(http://127.0.0.1:9/r)' }, '10px'],
  ])('button radius of %j is %s', (skin, radius) => {
    expect(prop(buildSkinCss(skin), '--pano-btn-radius')).toBe(radius);
  });

  it('keeps legit values and an empty one empty', () => {
    const css = buildSkinCss({ ...FIXTURE.skin, border: '', surface: null as unknown as string });
    const props = new Map(rootProps(css));
    for (const [key, value] of Object.entries(FIXTURE.skin)) {
      if (key !== 'border' && key !== 'surface') expect(props.get(PROPERTY_OF[key]), key).toBe(value);
    }
    expect(props.get('--pano-border')).toBe('');
    expect(props.get('--pano-color-surface')).toBe('rgba(0,0,0,0.7)');
    expect(props.get('--pano-btn-radius')).toBe('6px');
  });

  it.each(Object.keys(PROPERTY_OF))('writes the default for a hostile %s; the rest of the sheet stands', (field) => {
    const defaults = new Map(rootProps(buildSkinCss({})));
    const style = document.createElement('style');
    document.head.appendChild(style);
    for (const bad of FIXTURE.hostile.flatMap((h) => [h, ...FIXTURE.semicolonTails.map((tail) => h + tail)])) {
      const css = buildSkinCss({ ...FIXTURE.skin, [field]: bad });
      const what = `${field} = ${JSON.stringify(bad)}`;
      const props = rootProps(css);
      expect(props.map(([p]) => p), what).toEqual([...defaults.keys()]);
      for (const [p, value] of props) {
        const key = Object.keys(PROPERTY_OF).find((k) => PROPERTY_OF[k] === p);
        if (key === undefined) continue;
        expect(value, `${what}: ${p}`).toBe(key === field ? defaults.get(p) : FIXTURE.skin[key]);
      }
      style.textContent = css;
      expect(style.sheet!.cssRules.length, what).toBe(20);
    }
    style.remove();
  });

  it.each([
    ['primary', '#123456; --pano-color-accent: blue', '#123456'],
    ['primary', 'rgb(1, 2, 3);} body { display:none }', 'rgb(1, 2, 3)'],
    ['primary', 'red;', 'red'],
    ['fontFamily', '"Noto Sans JP", serif; color: red', '"Noto Sans JP", serif'],
    ['border', ';1px solid red', ''],
    ['primary', 'url(http://127.0.0.1:9/p.png); color: red', '#2a7a55'],
  ])('%s %j yields %j, what stands before the first semicolon', (field, value, want) => {
    const defaults = new Map(rootProps(buildSkinCss({})));
    const css = buildSkinCss({ [field]: value });
    const props = new Map(rootProps(css));
    for (const [p, v] of defaults) expect(props.get(p), p).toBe(p === PROPERTY_OF[field] ? want : v);
    const style = document.createElement('style');
    style.textContent = css;
    document.head.appendChild(style);
    expect(style.sheet!.cssRules.length).toBe(20);
    style.remove();
  });

  it('adds the fixed rules after the root block, shape rules keyed by the root attribute', () => {
    const css = buildSkinCss({});
    const order = [
      '.skyweavejs-ui {',
      '.skyweavejs-surface {',
      '.skyweavejs-btn {',
      '.skyweavejs-btn:hover {',
      '.skyweavejs-btn-icon {',
      '.skyweavejs-btn-icon:hover {',
      '.skyweavejs-btn-icon.active {',
      '.skyweavejs-scene-menu-panel',
      '.skyweavejs-floorplan-viewport {',
      '[data-pano-shape="capsule"] .skyweavejs-controlbar',
      '[data-pano-shape="capsule"] .skyweavejs-floorplan {',
      '[data-pano-shape="capsule"] .skyweavejs-floorplan-viewport {',
      '[data-pano-shape="angular"] .skyweavejs-controlbar',
      '[data-pano-shape="trapezoid"] .skyweavejs-controlbar {',
      '[data-pano-shape="trapezoid"] .skyweavejs-thumbnails {',
      '[data-pano-shape="dashed"] .skyweavejs-controlbar',
      '[data-pano-shape="doubleline"] .skyweavejs-controlbar',
      '.skyweavejs-thumbnails.skyweavejs-dock-mode {',
      '.skyweavejs-dock-mode .skyweavejs-thumbnail-item {',
    ].map((s) => css.indexOf(s));
    expect(order.every((i) => i > 0)).toBe(true);
    expect([...order].sort((a, b) => a - b)).toEqual(order);
    expect(css).not.toContain('"rounded"');
  });

  it('produces a sheet a browser parses into every rule', () => {
    const style = document.createElement('style');
    style.textContent = buildSkinCss({ shapeStyle: 'angular' });
    document.head.appendChild(style);
    const rules = [...style.sheet!.cssRules].map((r) => (r as CSSStyleRule).selectorText);
    expect(rules).toHaveLength(20);
    expect(rules[0]).toBe(':root');
    style.remove();
  });
});
