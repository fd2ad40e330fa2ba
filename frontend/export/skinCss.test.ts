import { describe, expect, it } from 'vitest';
import { buildSkinCss, sanitizeCssValue } from './skinCss';

/** The custom properties of the root block, in order. */
function rootProps(css: string): [string, string][] {
  const root = /^:root \{\n([\s\S]*?)\n\}/.exec(css)![1];
  return root.split('\n').map((line) => {
    const m = /^\s*(--[\w-]+): (.*);$/.exec(line)!;
    return [m[1], m[2]];
  });
}
const prop = (css: string, name: string) => rootProps(css).find(([p]) => p === name)?.[1];

describe('sanitizeCssValue', () => {
  it.each([
    ['#123456', '#123456'],
    ['red; } body { display:none', 'red'],
    ['a;b;c', 'a'],
    ['</style><script>x</script>', '/stylescriptx/script'],
    ['@import url(x)', 'import url(x)'],
    ['1px /* note */ solid', '1px  note */ solid'],
    ['*/ stays', '*/ stays'],
    ['{x}', 'x'],
    ['', ''],
    ['/*/*', ''],
  ])('%j → %j', (input, out) => {
    expect(sanitizeCssValue(input)).toBe(out);
  });
});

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
  ])('button radius of %j is %s', (skin, radius) => {
    expect(prop(buildSkinCss(skin), '--pano-btn-radius')).toBe(radius);
  });

  it('sanitises every skin value and keeps an empty one empty', () => {
    const css = buildSkinCss({
      primary: '#abc; } body { background: url(x)',
      accent: '</style><script>alert(1)</script>',
      fontFamily: '@font-face x',
      shadow: '0 0 1px red /* a */',
      border: '',
      surface: null as unknown as string,
    });
    expect(prop(css, '--pano-color-primary')).toBe('#abc');
    expect(prop(css, '--pano-color-accent')).toBe('/stylescriptalert(1)/script');
    expect(prop(css, '--pano-font-family')).toBe('font-face x');
    expect(prop(css, '--pano-shadow')).toBe('0 0 1px red  a */');
    expect(prop(css, '--pano-border')).toBe('');
    expect(prop(css, '--pano-color-surface')).toBe('rgba(0,0,0,0.7)');
    expect(css).not.toContain('<');
    expect(css).not.toContain('@');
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
