import { describe, expect, it } from 'vitest';
import type { RuntimeHotspot } from '../types';
import { buildSvgElement, createHotspotElement, mergeVisual, setCustomShapes } from './elements';

const hs = (over: Partial<RuntimeHotspot> = {}): RuntimeHotspot => ({
  id: 'h1',
  type: 'nav',
  position: { hlookat: 0, vlookat: 0 },
  ...over,
});

describe('createHotspotElement by type and shape', () => {
  it.each([
    // type, visual, expected inner: glyph text or the drawn child tags
    ['nav', undefined, { glyph: '➜' }],
    ['info', undefined, { glyph: 'i' }],
    ['url', undefined, { glyph: '↗' }],
    ['media', undefined, { glyph: '▶' }],
    ['custom', undefined, { glyph: '●' }],
    ['info', { shape: 'default', size: 60 }, { glyph: 'i' }],
    ['url', {}, { tags: ['circle', 'circle', 'path'] }],
    ['url', { shape: '' }, { tags: ['circle', 'circle', 'path'] }],
    ['nav', { shape: 'circle' }, { tags: ['circle', 'circle'] }],
    ['nav', { shape: 'pin' }, { tags: ['path', 'circle'] }],
    ['nav', { shape: 'badge' }, { tags: ['circle', 'rect'] }],
    ['media', { shape: 'play' }, { tags: ['circle', 'circle', 'polygon'] }],
    ['info', { shape: 'document' }, { tags: ['circle', 'path', 'path', 'path'] }],
    ['nav', { shape: 'panorama' }, { tags: ['circle', 'circle', 'ellipse', 'path'] }],
    ['nav', { shape: 'no-such-shape' }, { tags: ['circle'] }],
    ['nav', { shape: 'custom_unregistered' }, { tags: ['circle'] }],
    ['nav', { shape: 'floor-pulse-lg' }, { tags: ['g'] }],
  ] as const)('%s with %j', (type, visual, expected) => {
    const el = createHotspotElement(hs({ type, visual: visual as RuntimeHotspot['visual'] }));
    expect(el.getAttribute('data-hotspot-type')).toBe(type);
    expect(el.classList.contains(`skyweavejs-hotspot-${type}`)).toBe(true);
    expect(el.getAttribute('role')).toBe('button');
    const inner = el.querySelector('.skyweavejs-hotspot-inner')!;
    if ('glyph' in expected) {
      expect(inner.querySelector('svg')).toBeNull();
      expect(inner.querySelector('.skyweavejs-hotspot-icon')!.textContent).toBe(expected.glyph);
    } else {
      const svg = inner.querySelector('svg')!;
      expect([...svg.children].map((c) => c.tagName.toLowerCase())).toEqual(expected.tags);
    }
    expect(!!el.querySelector('.skyweavejs-hotspot-nav-preview')).toBe(type === 'nav');
  });

  it('applies size, colours and borders to SVG shapes', () => {
    const circle = buildSvgElement({ type: 'nav' }, { shape: 'circle', borderWidth: 4, borderColor: 'red', size: 52 });
    const disc = circle.querySelector('circle')!;
    expect(disc.getAttribute('r')).toBe('16');
    expect(disc.getAttribute('stroke-width')).toBe('4');
    expect(circle.getAttribute('width')).toBe('52');
    const badge = buildSvgElement({ type: 'nav' }, { shape: 'badge', borderWidth: 4 });
    expect(badge.querySelector('rect')!.getAttribute('stroke-width')).toBe('7');
    const pin = buildSvgElement({ type: 'nav' }, { shape: 'pin', borderWidth: 2, borderColor: 'blue' });
    expect(pin.querySelector('path')!.getAttribute('paint-order')).toBe('stroke');
  });

  // The skin's default style and the hotspot's own come the same way: a colour that is not one (an
  // address) draws as the default, as the editor's panel shows it.
  it.each([
    ['url(http://127.0.0.1:9/a.png)', 'rgba(0,0,0,0.6)'],
    ['\\75 rl(http://127.0.0.1:9/a.png)', 'rgba(0,0,0,0.6)'],
    ['image-set("http://127.0.0.1:9/a.png" 1x)', 'rgba(0,0,0,0.6)'],
    ['red//**', 'rgba(0,0,0,0.6)'],
    ['rgb(10, 20, 30)', 'rgb(10, 20, 30)'],
  ])('draws a colour %j as %j', (colour, drawn) => {
    const visual = { shape: 'circle', bgColor: colour, iconColor: colour, borderColor: colour, borderWidth: 2 };
    const fromSkin = createHotspotElement(hs(), visual);
    for (const svg of [buildSvgElement({ type: 'nav' }, visual), fromSkin.querySelector('svg')!]) {
      const disc = svg.querySelector('circle')!;
      expect(disc.getAttribute('fill')).toBe(drawn);
      expect(svg.style.getPropertyValue('--pano-hs-bg')).toBe(drawn);
      expect(disc.getAttribute('stroke')).toBe(drawn === colour ? colour : 'transparent');
      expect(svg.outerHTML).not.toContain('127.0.0.1');
    }
    const el = createHotspotElement(hs({ title: 'T', titleBackground: colour }));
    expect(el.querySelector<HTMLElement>('.skyweavejs-hotspot-label')!.style.background).toBe(drawn === colour ? colour : '');
  });

  it('gives every marker of a shape its own drawing: a border on one leaves the next plain', () => {
    const bordered = buildSvgElement({ type: 'nav' }, { shape: 'pin', borderWidth: 2, borderColor: 'blue' });
    const plain = buildSvgElement({ type: 'nav' }, { shape: 'pin' });
    const outline = (svg: SVGSVGElement) => svg.querySelector('.skyweavejs-pin-outline')!;
    expect(outline(plain)).not.toBe(outline(bordered));
    expect(outline(bordered).getAttribute('stroke')).toBe('blue');
    expect(outline(plain).hasAttribute('stroke')).toBe(false);
    expect(plain.innerHTML).toBe(buildSvgElement({ type: 'nav' }, { shape: 'pin' }).innerHTML);
  });

  it('lays floor-pulse drawings flat only for the tilt names and falls back to the medium size', () => {
    const tilt = buildSvgElement({ type: 'nav' }, { shape: 'floor-pulse-tilt-lg' });
    expect(tilt.querySelector('g')!.getAttribute('transform')).toBe('matrix(1,0,0,0.5,0,10)');
    expect(tilt.querySelector('polygon')!.getAttribute('points')).toBe('10,8 30,8 20,25');
    const odd = buildSvgElement({ type: 'nav' }, { shape: 'floor-pulse-huge' });
    expect(odd.querySelector('g')!.hasAttribute('transform')).toBe(false);
    expect(odd.querySelector('polygon')!.getAttribute('points')).toBe('13,11 27,11 20,24');
  });

  it('draws a registered custom shape without a background disc; registering again replaces it', () => {
    setCustomShapes([{ id: 'custom_star', svg: '<rect x="1" y="1" width="5" height="5"/>' }]);
    // happy-dom cannot run the sanitiser faithfully, so only the registry's wiring is checked here.
    const svg = buildSvgElement({ type: 'nav' }, { shape: 'custom_star', iconColor: 'rgb(1, 2, 3)' });
    expect(svg.querySelector('circle')).toBeNull();
    expect(svg.style.color).toBe('rgb(1, 2, 3)');
    setCustomShapes([]);
    expect(buildSvgElement({ type: 'nav' }, { shape: 'custom_star' }).querySelector('circle')).not.toBeNull();
  });

  it('sets animation attributes from the merged visual', () => {
    const el = createHotspotElement(hs({ visual: { animation: 'pulse', animationSpeed: 'fast' } }));
    expect(el.getAttribute('data-pano-anim')).toBe('pulse');
    expect(el.getAttribute('data-pano-anim-speed')).toBe('fast');
    const calm = createHotspotElement(hs({ visual: { animation: 'none', animationSpeed: 'fast' } }));
    expect(calm.hasAttribute('data-pano-anim')).toBe(false);
    expect(calm.hasAttribute('data-pano-anim-speed')).toBe(false);
  });

  it("carries the author's class names, none of ours", () => {
    const el = createHotspotElement(hs({ type: 'url', className: 'promo skyweavejs-lightbox menu-catcher my-hotspot' }));
    expect([...el.classList]).toEqual(['skyweavejs-hotspot', 'skyweavejs-hotspot-url', 'promo', 'my-hotspot']);
  });

  it('hands custom hotspots with a creation hook their own element', () => {
    const box = document.createElement('section');
    const el = createHotspotElement(hs({ type: 'custom', createElement: () => box }));
    expect(el).toBe(box);
    expect(el.getAttribute('data-hotspot-id')).toBe('h1');
    expect(el.className).toBe('');
  });
});

describe('labels', () => {
  const label = (el: HTMLElement) => el.querySelector<HTMLElement>('.skyweavejs-hotspot-label');
  it('uses the plain title when the rich title holds no text', () => {
    const el = createHotspotElement(hs({ title: 'Lobby', titleHtml: '<p> </p>' }));
    expect(label(el)!.textContent).toBe('Lobby');
    expect(el.getAttribute('aria-label')).toBe('Lobby');
    expect(label(el)!.classList.contains('skyweavejs-hotspot-label--bottom')).toBe(true);
  });
  it('names a hotspot with only a rich title by its text', () => {
    const el = createHotspotElement(hs({ titleHtml: '<b>Hall</b> A' }));
    expect(el.getAttribute('aria-label')).toBe('Hall A');
    expect(label(el)).not.toBeNull();
  });
  it('draws no label when hidden but keeps the accessible name', () => {
    const el = createHotspotElement(hs({ title: 'Lobby', titlePosition: 'hidden' }));
    expect(label(el)).toBeNull();
    expect(el.getAttribute('aria-label')).toBe('Lobby');
  });
  it.each([
    ['left', 10, 0, 'translate(0%, -50%) translate(10px, 0px)'],
    ['top', 0, -5, 'translate(-50%, 0%) translate(0px, -5px)'],
    ['bottom', 0, 0, ''],
  ] as const)('offset on a %s label', (pos, x, y, transform) => {
    const el = createHotspotElement(hs({ title: 'T', titlePosition: pos, titleOffsetX: x, titleOffsetY: y }));
    expect(label(el)!.style.transform).toBe(transform);
  });
  it('removes the border of a transparent label background', () => {
    const el = createHotspotElement(hs({ title: 'T', titleBackground: 'transparent' }));
    expect(label(el)!.style.background).toContain('transparent');
    expect(label(el)!.style.borderStyle || label(el)!.style.border).toMatch(/none/);
  });
});

describe('mergeVisual', () => {
  it.each([
    [undefined, undefined, undefined],
    [{ size: 10 }, undefined, { size: 10 }],
    [undefined, { size: 48 }, { size: 48 }],
    [{ iconColor: 'blue', size: undefined }, { size: 48, iconColor: 'red' }, { size: 48, iconColor: 'blue' }],
  ])('%j over %j', (visual, skin, expected) => {
    expect(mergeVisual(visual, skin)).toEqual(expected);
  });
});
