// The page element of one hotspot: shape, glyph, label, animation attributes and the nav preview card.
import type { HotspotVisual, RuntimeHotspot } from '../types';
import { cssValueOr, isCssValueOf } from '../../core/cssValue';
import { parseSvgNodes, sanitizeHtml, sanitizeSvgMarkup } from '../sanitize';
import { guardLinks } from '../../core/ownFiles';
import { authorClassNames } from '../../core/authorClassNames';

export { resolveHotspotI18n } from '../../core/hotspot-i18n';

const SVG_NS = 'http://www.w3.org/2000/svg';
const RING = '<circle cx="20" cy="20" r="14" fill="none" stroke="currentColor" stroke-width="2.5"/>';

export const SHAPE_PATHS: Record<string, string> = {
  circle: '<circle cx="20" cy="20" r="10" fill="currentColor"/>',
  pin:
    '<path class="skyweavejs-pin-outline" d="M20 4a9 9 0 0 1 9 9c0 7-9 23-9 23s-9-16-9-23a9 9 0 0 1 9-9z" fill="currentColor"/>' +
    '<circle cx="20" cy="13" r="3.5" fill="var(--pano-hs-bg,rgba(0,0,0,0.6))"/>',
  arrow:
    '<path d="M8 20H26M21 13L28 20L21 27" fill="none" stroke="currentColor" stroke-width="3.5" stroke-linecap="round" stroke-linejoin="round"/>',
  badge:
    '<rect class="skyweavejs-badge-square" x="6" y="6" width="28" height="28" rx="6" fill="none" stroke="currentColor" stroke-width="3"/>',
  info:
    RING +
    '<text x="20" y="26" text-anchor="middle" font-family="Georgia, serif" font-style="italic" font-size="16" fill="currentColor">i</text>',
  play: RING + '<polygon points="16,13 30,20 16,27" fill="currentColor"/>',
  link:
    RING +
    '<path d="M15 25L25 15M17 15H25V23" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>',
  panorama:
    '<circle cx="20" cy="20" r="13" fill="none" stroke="currentColor" stroke-width="2"/>' +
    '<ellipse cx="20" cy="20" rx="13" ry="5" fill="none" stroke="currentColor" stroke-width="1.5"/>' +
    '<path d="M20 7C14 14 14 26 20 33C26 26 26 14 20 7Z" fill="none" stroke="currentColor" stroke-width="1.5"/>',
  document:
    '<path d="M13 9H23L29 15V32H13Z" fill="none" stroke="currentColor" stroke-width="2" stroke-linejoin="round"/>' +
    '<path d="M23 9V15H29" fill="none" stroke="currentColor" stroke-width="2" stroke-linejoin="round"/>' +
    '<path d="M16 20H26M16 24H26M16 28H22" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/>',
};

export const DEFAULT_SHAPE_FOR_TYPE: Record<string, string> = {
  nav: 'arrow',
  info: 'info',
  url: 'link',
  media: 'play',
  custom: 'circle',
};

const FLOOR_TRIANGLE: Record<string, string> = {
  sm: '16,14 24,14 20,21',
  md: '13,11 27,11 20,24',
  lg: '10,8 30,8 20,25',
};

export function isFloorPulseShape(name: string | undefined | null): boolean {
  return typeof name === 'string' && name.startsWith('floor-pulse-');
}

export function buildFloorPulseInner(size: string): string {
  const tri = FLOOR_TRIANGLE[size] ?? FLOOR_TRIANGLE.md;
  const ring = (rx0: number, rx1: number, ry0: number, ry1: number, op: number, sw: number, begin: string) =>
    `<ellipse cx="20" cy="29" rx="${rx0}" ry="${ry0}" fill="none" stroke="currentColor" stroke-width="${sw}" opacity="${op}">` +
    `<animate attributeName="rx" values="${rx0};${rx1}" dur="1.6s" begin="${begin}" repeatCount="indefinite"/>` +
    `<animate attributeName="ry" values="${ry0};${ry1}" dur="1.6s" begin="${begin}" repeatCount="indefinite"/>` +
    `<animate attributeName="opacity" values="${op};0" dur="1.6s" begin="${begin}" repeatCount="indefinite"/>` +
    '</ellipse>';
  return (
    ring(14, 19.5, 5, 7, 0.55, 1.4, '0s') +
    ring(10, 16.5, 3.6, 6, 0.7, 1.6, '0.8s') +
    '<ellipse cx="20" cy="29" rx="10" ry="3.6" fill="currentColor" fill-opacity="0.22" stroke="currentColor" stroke-width="1.4"/>' +
    `<polygon points="${tri}" fill="currentColor" fill-opacity="0.85" stroke="currentColor" stroke-width="1.4" stroke-linejoin="round"/>` +
    '<circle cx="20" cy="29" r="1.4" fill="currentColor"/>'
  );
}

export function iconForType(type: string): string {
  switch (type) {
    case 'nav':
      return '➜';
    case 'info':
      return 'i';
    case 'url':
      return '↗';
    case 'media':
      return '▶';
    default:
      return '●';
  }
}

/** Custom shapes, shared by every viewer of the page. Markup is cleaned when it is registered. */
const customShapeRegistry = new Map<string, string>();

export function registerCustomShape(id: string, svg: string): void {
  customShapeRegistry.set(String(id), sanitizeSvgMarkup(svg));
}

export function unregisterCustomShape(id: string): void {
  customShapeRegistry.delete(String(id));
}

export function setCustomShapes(shapes: { id: string; svg: string }[]): void {
  customShapeRegistry.clear();
  for (const s of shapes ?? []) registerCustomShape(s.id, s.svg);
}

export function getCustomShape(id: string): string | undefined {
  return customShapeRegistry.get(id);
}

export function mergeVisual(visual?: HotspotVisual, skinDefaults?: HotspotVisual): HotspotVisual | undefined {
  if (!skinDefaults) return visual;
  if (!visual) return { ...skinDefaults };
  const merged: Record<string, unknown> = { ...skinDefaults };
  for (const [k, v] of Object.entries(visual)) if (v !== undefined) merged[k] = v;
  return merged as HotspotVisual;
}

function svgEl(tag: string, attrs: Record<string, string | number>): SVGElement {
  const el = document.createElementNS(SVG_NS, tag) as SVGElement;
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}

// Parsed shape markup by its text: a scene's markers share a few shapes, and parsing is the
// dearest part of building one. Each marker gets a copy. The few built-in shapes and a library's
// custom ones fit; a long edit session of custom shapes starts the table over.
const parsedMarkup = new Map<string, Node[]>();
const PARSED_MARKUP_MAX = 64;

function appendMarkup(parent: Element, markup: string): void {
  let nodes = parsedMarkup.get(markup);
  if (!nodes) {
    if (parsedMarkup.size >= PARSED_MARKUP_MAX) parsedMarkup.clear();
    nodes = parseSvgNodes(markup);
    parsedMarkup.set(markup, nodes);
  }
  for (const node of nodes) parent.appendChild(node.cloneNode(true));
}

export function buildSvgElement(hotspot: Pick<RuntimeHotspot, 'type'>, visual: HotspotVisual = {}): SVGSVGElement {
  const name =
    visual.shape && visual.shape !== 'default' ? visual.shape : DEFAULT_SHAPE_FOR_TYPE[hotspot.type] ?? 'circle';
  const size = visual.size ?? 40;
  // A colour that is not one (an address among them) draws as the default, as the skin sheet does.
  const iconColor = cssValueOr('color', visual.iconColor, '#ffffff');
  const bgColor = cssValueOr('color', visual.bgColor, 'rgba(0,0,0,0.6)');
  const bgOpacity = visual.bgOpacity ?? 1;
  const borderColor = cssValueOr('color', visual.borderColor, 'transparent');
  const borderWidth = visual.borderWidth ?? 0;
  const svg = svgEl('svg', {
    viewBox: '0 0 40 40',
    width: size,
    height: size,
    'aria-hidden': 'true',
    class: 'skyweavejs-hotspot-svg',
  }) as SVGSVGElement;
  svg.style.color = iconColor;

  const custom = name.startsWith('custom_') ? customShapeRegistry.get(name) : undefined;
  if (custom !== undefined) {
    appendMarkup(svg, custom);
    return svg;
  }
  svg.style.setProperty('--pano-hs-bg', bgColor);

  if (isFloorPulseShape(name)) {
    const m = /^floor-pulse-(?:tilt-)?(sm|md|lg)$/.exec(name);
    const g = svgEl('g', {});
    if (name.startsWith('floor-pulse-tilt-')) g.setAttribute('transform', 'matrix(1,0,0,0.5,0,10)');
    appendMarkup(g, buildFloorPulseInner(m ? m[1] : 'md'));
    svg.appendChild(g);
    return svg;
  }
  if (name === 'pin') {
    appendMarkup(svg, SHAPE_PATHS.pin);
    if (borderWidth > 0) {
      const outline = svg.querySelector('.skyweavejs-pin-outline');
      outline?.setAttribute('stroke', borderColor);
      outline?.setAttribute('stroke-width', String(borderWidth));
      outline?.setAttribute('stroke-linejoin', 'round');
      outline?.setAttribute('paint-order', 'stroke');
    }
    return svg;
  }
  const disc = svgEl('circle', { cx: 20, cy: 20, r: 18, fill: bgColor, 'fill-opacity': bgOpacity });
  if (name === 'badge') {
    svg.appendChild(disc);
    appendMarkup(svg, SHAPE_PATHS.badge);
    if (borderWidth > 0) {
      const sq = svg.querySelector('.skyweavejs-badge-square');
      sq?.setAttribute('stroke', borderColor);
      sq?.setAttribute('stroke-width', String(3 + borderWidth));
    }
    return svg;
  }
  if (borderWidth > 0) {
    disc.setAttribute('r', String(18 - borderWidth / 2));
    disc.setAttribute('stroke', borderColor);
    disc.setAttribute('stroke-width', String(borderWidth));
  }
  svg.appendChild(disc);
  const markup = SHAPE_PATHS[name];
  if (markup) appendMarkup(svg, markup);
  return svg;
}

const stripTags = (html: string) => html.replace(/<[^>]*>/g, '');

function buildNavPreview(): HTMLElement {
  const box = document.createElement('div');
  box.className = 'skyweavejs-hotspot-nav-preview';
  box.style.cssText =
    'position:absolute;bottom:100%;left:50%;transform:translateX(-50%);margin-bottom:6px;pointer-events:none;' +
    'opacity:0;transition:opacity 0.2s ease;cursor:pointer;z-index:1;';
  const inner = document.createElement('div');
  inner.className = 'skyweavejs-hotspot-nav-preview-inner';
  inner.style.cssText =
    'width:160px;border-radius:8px;overflow:hidden;background:rgba(0,0,0,0.82);box-shadow:0 4px 16px rgba(0,0,0,0.55);';
  const img = document.createElement('img');
  img.className = 'skyweavejs-hotspot-nav-preview-img';
  img.alt = '';
  img.draggable = false;
  img.style.cssText = 'width:100%;height:90px;object-fit:cover;display:none;';
  const title = document.createElement('span');
  title.className = 'skyweavejs-hotspot-nav-preview-title';
  title.style.cssText =
    'display:none;color:#fff;font-size:12px;line-height:1.3;padding:5px 8px;text-align:center;' +
    'white-space:nowrap;overflow:hidden;text-overflow:ellipsis;';
  inner.append(img, title);
  box.appendChild(inner);
  return box;
}

export function createHotspotElement(hotspot: RuntimeHotspot, skinDefaults?: HotspotVisual): HTMLElement {
  if (hotspot.type === 'custom' && typeof hotspot.createElement === 'function') {
    const custom = hotspot.createElement(hotspot);
    custom.setAttribute('data-hotspot-id', hotspot.id);
    // The page builds this element from the hotspot's own markup (a label's rich text).
    guardLinks(custom);
    return custom;
  }
  const visual = mergeVisual(hotspot.visual, skinDefaults);
  const el = document.createElement('div');
  el.setAttribute('data-hotspot-id', hotspot.id);
  el.setAttribute('data-hotspot-type', hotspot.type);
  el.classList.add('skyweavejs-hotspot', `skyweavejs-hotspot-${hotspot.type}`);
  el.classList.add(...authorClassNames(hotspot.className));
  el.setAttribute('role', 'button');
  el.setAttribute('tabindex', '0');
  const plainTitle = hotspot.title ?? '';
  const richText = hotspot.titleHtml ? stripTags(hotspot.titleHtml) : '';
  const accessible = plainTitle !== '' ? plainTitle : richText;
  if (accessible) el.setAttribute('aria-label', accessible);

  if (visual?.animation && visual.animation !== 'none') {
    el.setAttribute('data-pano-anim', visual.animation);
    if (visual.animationSpeed && visual.animationSpeed !== 'normal') {
      el.setAttribute('data-pano-anim-speed', visual.animationSpeed);
    }
  }

  const inner = document.createElement('div');
  inner.className = 'skyweavejs-hotspot-inner';
  if (visual && visual.shape !== 'default') {
    inner.appendChild(buildSvgElement(hotspot, visual));
  } else {
    const icon = document.createElement('span');
    icon.className = 'skyweavejs-hotspot-icon';
    icon.textContent = iconForType(hotspot.type);
    inner.appendChild(icon);
  }
  el.appendChild(inner);
  if (hotspot.type === 'nav') el.appendChild(buildNavPreview());

  const richCounts = !!hotspot.titleHtml && richText.trim() !== '';
  const position = hotspot.titlePosition || 'bottom';
  if ((richCounts || plainTitle !== '') && position !== 'hidden') {
    const label = document.createElement('span');
    label.classList.add('skyweavejs-hotspot-label', `skyweavejs-hotspot-label--${position}`);
    if (richCounts) {
      label.innerHTML = sanitizeHtml(hotspot.titleHtml as string);
      guardLinks(label);
    }
    else label.textContent = plainTitle;
    if (isCssValueOf('background', hotspot.titleBackground)) {
      label.style.background = hotspot.titleBackground;
      if (hotspot.titleBackground === 'transparent') label.style.border = 'none';
    }
    const ox = hotspot.titleOffsetX ?? 0;
    const oy = hotspot.titleOffsetY ?? 0;
    if (ox !== 0 || oy !== 0) {
      const vertical = position === 'left' || position === 'right';
      const [a, b] = vertical ? ['0%', '-50%'] : ['-50%', '0%'];
      label.style.transform = `translate(${a}, ${b}) translate(${ox}px, ${oy}px)`;
    }
    el.appendChild(label);
  }
  return el;
}

/** Rebuilds a hotspot's element in place, keeping the old element's inline placement. */
export function updateHotspotElement(old: HTMLElement, hotspot: RuntimeHotspot, skinDefaults?: HotspotVisual): HTMLElement {
  const el = createHotspotElement(hotspot, skinDefaults);
  el.style.cssText = old.style.cssText;
  old.parentNode?.replaceChild(el, old);
  return el;
}
