import { Euler, PerspectiveCamera, Vector3 } from 'three';
import type { Hotspot, HotspotEvents, HotspotVisual, SphericalPosition } from '../types';
import { directionOf } from './angles';
import { cssValueOr } from './cssValue';
import { guardLinks, isOwnActiveFile } from './ownFiles';
import { authorClassNames } from './authorClassNames';

/**
 * What the renderer and the tour manager need of the layer that shows hotspots over the
 * panorama. The full layer (elements, shapes, clustering, cards, popups) registers itself with
 * `setHotspotLayerFactory`; until then a plain layer of the same shape is used.
 */
export interface HotspotLayer {
  setSkinDefaults(visual: HotspotVisual | null | undefined): void;
  setClusterDistance(pixels: number): void;
  setOnClusterClick(callback: ((centre: Vector3, ids: string[], clientX: number, clientY: number) => void) | null): void;
  setOrientation(roll: number, pitch: number): void;
  setVisible(visible: boolean): void;
  add(hotspot: Hotspot): void;
  addAll(hotspots: Hotspot[]): void;
  remove(id: string): void;
  clear(): void;
  getAll(): Hotspot[];
  get(id: string): Hotspot | undefined;
  getElement(id: string): HTMLElement | undefined;
  setEvents(events: Partial<HotspotEvents>): void;
  updatePosition(id: string, position: SphericalPosition): void;
  update(): void;
  closePopup(): void;
  dispose(): void;
}

export type HotspotLayerFactory = (container: HTMLElement, camera: PerspectiveCamera, events: HotspotEvents) => HotspotLayer;

let factory: HotspotLayerFactory = (container, camera, events) => new BasicHotspotLayer(container, camera, events);

/** Lets the full hotspot layer take the place of the plain one for renderers built afterwards. */
export function setHotspotLayerFactory(next: HotspotLayerFactory): void {
  factory = next;
}

export function createHotspotLayer(container: HTMLElement, camera: PerspectiveCamera, events: HotspotEvents): HotspotLayer {
  return factory(container, camera, events);
}

const LAYER_RADIUS = 480;
const DEG = Math.PI / 180;
const GLYPHS: Record<string, string> = { nav: '➜', info: 'i', url: '↗', media: '▶' };

interface Node {
  hotspot: Hotspot;
  element: HTMLElement;
  world: Vector3;
}

/** A plain hotspot layer: one round button per hotspot, placed every frame, click dispatch. */
export class BasicHotspotLayer implements HotspotLayer {
  private readonly layer: HTMLDivElement;
  private readonly nodes = new Map<string, Node>();
  private readonly orientation = new Euler(0, 0, 0, 'YXZ');
  private events: HotspotEvents;
  private skinDefaults: HotspotVisual | undefined;
  private readonly scratch = new Vector3();

  constructor(
    private readonly container: HTMLElement,
    private readonly camera: PerspectiveCamera,
    events: HotspotEvents = {},
  ) {
    this.events = { ...events };
    this.layer = document.createElement('div');
    this.layer.className = 'skyweavejs-hotspots';
    Object.assign(this.layer.style, {
      position: 'absolute',
      top: '0',
      left: '0',
      width: '100%',
      height: '100%',
      pointerEvents: 'none',
      overflow: 'visible',
      zIndex: '10',
    });
    container.appendChild(this.layer);
  }

  setSkinDefaults(visual: HotspotVisual | null | undefined): void {
    this.skinDefaults = visual ?? undefined;
  }

  setClusterDistance(): void {
    /* the plain layer does not cluster */
  }

  setOnClusterClick(): void {
    /* the plain layer does not cluster */
  }

  setOrientation(roll: number, pitch: number): void {
    this.orientation.set(pitch * DEG, 0, roll * DEG, 'YXZ');
    for (const node of this.nodes.values()) this.place(node);
  }

  setVisible(visible: boolean): void {
    this.layer.style.display = visible ? '' : 'none';
  }

  add(hotspot: Hotspot): void {
    this.remove(hotspot.id);
    const element =
      hotspot.type === 'custom' && typeof hotspot.createElement === 'function' ? hotspot.createElement(hotspot) : this.build(hotspot);
    element.dataset.hotspotId = hotspot.id;
    if (hotspot.type === 'custom') guardLinks(element);
    Object.assign(element.style, { position: 'absolute', pointerEvents: 'auto', transform: 'translate(-50%, -50%)', left: '0', top: '0' });
    element.addEventListener('click', (e) => this.activate(hotspot.id, e));
    element.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        this.activate(hotspot.id, e);
      }
    });
    element.addEventListener('pointerenter', (e) => this.events.onHover?.(hotspot, e));
    // Presses on a hotspot must not start a camera drag underneath it.
    element.addEventListener('pointerdown', (e) => e.stopPropagation());
    const node: Node = { hotspot, element, world: new Vector3() };
    this.place(node);
    this.nodes.set(hotspot.id, node);
    this.layer.appendChild(element);
  }

  addAll(hotspots: Hotspot[]): void {
    for (const h of hotspots) this.add(h);
  }

  remove(id: string): void {
    const node = this.nodes.get(id);
    if (!node) return;
    node.element.remove();
    this.nodes.delete(id);
  }

  clear(): void {
    for (const node of this.nodes.values()) node.element.remove();
    this.nodes.clear();
  }

  getAll(): Hotspot[] {
    return [...this.nodes.values()].map((n) => n.hotspot);
  }

  get(id: string): Hotspot | undefined {
    return this.nodes.get(id)?.hotspot;
  }

  getElement(id: string): HTMLElement | undefined {
    return this.nodes.get(id)?.element;
  }

  setEvents(events: Partial<HotspotEvents>): void {
    this.events = { ...this.events, ...events };
  }

  updatePosition(id: string, position: SphericalPosition): void {
    const node = this.nodes.get(id);
    if (!node) return;
    node.hotspot.position = position;
    this.place(node);
  }

  update(): void {
    const width = this.container.clientWidth;
    const height = this.container.clientHeight;
    this.camera.updateMatrixWorld();
    const forward = this.camera.getWorldDirection(new Vector3());
    for (const node of this.nodes.values()) {
      const p = this.scratch.copy(node.world);
      const visible = p.clone().normalize().dot(forward) > 0;
      p.project(this.camera);
      if (!visible || Math.abs(p.x) > 1.5 || Math.abs(p.y) > 1.5) {
        node.element.style.visibility = 'hidden';
        continue;
      }
      const x = (p.x * 0.5 + 0.5) * width;
      const y = (-p.y * 0.5 + 0.5) * height;
      node.element.style.visibility = '';
      node.element.style.transform = `translate(${x.toFixed(1)}px, ${y.toFixed(1)}px) translate(-50%, -50%)`;
    }
  }

  closePopup(): void {
    /* the plain layer opens no windows */
  }

  dispose(): void {
    this.clear();
    this.layer.remove();
  }

  private place(node: Node): void {
    const [x, y, z] = directionOf(node.hotspot.position?.hlookat ?? 0, node.hotspot.position?.vlookat ?? 0);
    node.world.set(x, y, z).multiplyScalar(LAYER_RADIUS).applyEuler(this.orientation);
  }

  private build(hotspot: Hotspot): HTMLElement {
    const el = document.createElement('div');
    el.className = `skyweavejs-hotspot skyweavejs-hotspot-${hotspot.type}`;
    el.classList.add(...authorClassNames(hotspot.className));
    el.dataset.hotspotType = String(hotspot.type);
    el.tabIndex = 0;
    el.setAttribute('role', 'button');
    if (hotspot.title) el.setAttribute('aria-label', hotspot.title);
    const visual = { ...this.skinDefaults, ...hotspot.visual };
    const size = 40 * (hotspot.scale ?? 1);
    Object.assign(el.style, {
      width: `${size}px`,
      height: `${size}px`,
      borderRadius: '50%',
      background: cssValueOr('color', visual.bgColor, 'rgba(0,0,0,0.6)'),
      color: cssValueOr('color', visual.iconColor, '#fff'),
      display: 'flex',
      alignItems: 'center',
      justifyContent: 'center',
      cursor: 'pointer',
      font: `bold ${Math.round(size / 2)}px system-ui, sans-serif`,
      border: `${visual.borderWidth ?? 2}px solid ${cssValueOr('color', visual.borderColor, '#fff')}`,
      boxSizing: 'border-box',
    });
    const icon = document.createElement('span');
    icon.className = 'skyweavejs-hotspot-icon';
    icon.textContent = GLYPHS[hotspot.type] ?? '●';
    el.appendChild(icon);
    if (hotspot.title && hotspot.titlePosition !== 'hidden') {
      const label = document.createElement('span');
      label.className = 'skyweavejs-hotspot-label';
      label.textContent = hotspot.title;
      Object.assign(label.style, {
        position: 'absolute',
        top: '100%',
        marginTop: '4px',
        whiteSpace: 'nowrap',
        font: '12px system-ui, sans-serif',
        background: 'rgba(0,0,0,0.6)',
        padding: '2px 6px',
        borderRadius: '4px',
      });
      el.appendChild(label);
    }
    return el;
  }

  private activate(id: string, event: Event): void {
    const hotspot = this.nodes.get(id)?.hotspot;
    if (!hotspot) return;
    this.events.onClick?.(hotspot, event);
    if (hotspot.type === 'nav' && typeof hotspot.targetSceneId === 'string') {
      this.events.onNavigate?.(hotspot.targetSceneId);
    } else if (hotspot.type === 'url' && typeof hotspot.url === 'string' && /^https?:/i.test(hotspot.url) && !isOwnActiveFile(hotspot.url)) {
      const target = hotspot.target ?? '_blank';
      if (this.events.onUrlOpen?.(hotspot.url, target) !== true) window.open(hotspot.url, target, 'noopener,noreferrer');
    }
  }
}
