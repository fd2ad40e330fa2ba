// Hotspots over the panorama: projection every frame, zoom scaling, clustering and click dispatch.
import { Euler, MathUtils, Vector3, type PerspectiveCamera } from 'three';
import type { HotspotPositionLike, HotspotVisual, RuntimeHotspot } from '../types';
import { TAG } from '../types';
import { openUrlSafely } from '../sanitize';
import { createHotspotElement } from './elements';
import { InfoCard } from '../infocard/InfoCard';
import { PopupSystem } from '../popup/PopupSystem';

export interface HotspotEvents {
  onClick?: (hotspot: RuntimeHotspot, event: Event) => void;
  onNavigate?: (sceneId: string) => void;
  onUrlOpen?: (url: string, target: string) => boolean | void;
  onHover?: (hotspot: RuntimeHotspot, event: Event) => void;
}

export type ClusterClickHandler = (centre: Vector3, ids: string[], clientX: number, clientY: number) => void;

export const SPHERE_RADIUS = 480;

interface HotspotNode {
  hotspot: RuntimeHotspot;
  element: HTMLElement;
  world: Vector3;
  /** What was last written, so that a still view writes nothing. */
  shown: string;
}

interface VisibleHotspot {
  node: HotspotNode;
  x: number;
  y: number;
}

export interface ScreenPoint {
  x: number;
  y: number;
}

/** Greedy one-pass clustering: each untaken point seeds a cluster of the later points within `distance` of it. */
export function computeClusters<T extends ScreenPoint>(points: T[], distance: number): T[][] {
  const d2 = distance * distance;
  const taken = new Uint8Array(points.length);
  const clusters: T[][] = [];
  for (let i = 0; i < points.length; i++) {
    if (taken[i]) continue;
    taken[i] = 1;
    const seed = points[i];
    const cluster = [seed];
    for (let j = i + 1; j < points.length; j++) {
      if (taken[j]) continue;
      const dx = points[j].x - seed.x;
      const dy = points[j].y - seed.y;
      if (dx * dx + dy * dy <= d2) {
        taken[j] = 1;
        cluster.push(points[j]);
      }
    }
    clusters.push(cluster);
  }
  return clusters;
}

export function sphericalToCartesian(pos: HotspotPositionLike, out = new Vector3()): Vector3 {
  const theta = MathUtils.degToRad(90 - pos.vlookat);
  const phi = MathUtils.degToRad(pos.hlookat);
  return out.set(
    SPHERE_RADIUS * Math.sin(theta) * Math.cos(phi),
    SPHERE_RADIUS * Math.cos(theta),
    SPHERE_RADIUS * Math.sin(theta) * Math.sin(phi),
  );
}

function createClusterElement(): HTMLElement {
  const el = document.createElement('div');
  el.className = 'skyweavejs-hotspot-cluster';
  el.style.cssText =
    'position:absolute;left:0;top:0;pointer-events:auto;cursor:pointer;width:44px;height:44px;border-radius:50%;' +
    'background:var(--pano-color-primary);color:#fff;font-size:15px;font-weight:700;display:flex;align-items:center;' +
    'justify-content:center;border:3px solid rgba(255,255,255,0.9);box-shadow:0 2px 8px rgba(0,0,0,0.5);' +
    'user-select:none;box-sizing:border-box;';
  return el;
}

export class HotspotRenderer {
  readonly layer: HTMLDivElement;
  private nodes = new Map<string, HotspotNode>();
  private orientation = new Euler(0, 0, 0, 'YXZ');
  private clusterDistance = 0;
  private clusterPool: { el: HTMLElement; centre: Vector3; ids: string[] }[] = [];
  private onClusterClick: ClusterClickHandler | null = null;
  private readonly ndc = new Vector3();
  private readonly camPos = new Vector3();
  private readonly camDir = new Vector3();
  private readonly toPoint = new Vector3();
  private readonly visible: VisibleHotspot[] = [];
  /** The view the last pass placed every node for (camera matrices, fov, size). */
  private readonly placedView = new Float64Array(35);
  private readonly view = new Float64Array(35);
  /** Every node must be placed again (first pass, orientation, clustering, removal while clustering). */
  private allDirty = true;
  /** Nodes added or moved since the last pass, placed alone while the view holds still. */
  private readonly dirty = new Set<HotspotNode>();

  constructor(
    private readonly container: HTMLElement,
    private readonly camera: PerspectiveCamera,
  ) {
    this.layer = document.createElement('div');
    this.layer.className = 'skyweavejs-hotspots';
    this.layer.style.cssText =
      'position:absolute;top:0;left:0;width:100%;height:100%;pointer-events:none;overflow:visible;z-index:10;';
    container.appendChild(this.layer);
  }

  add(hotspot: RuntimeHotspot, element: HTMLElement): void {
    element.style.position = 'absolute';
    element.style.left = '0';
    element.style.top = '0';
    element.style.pointerEvents = 'auto';
    element.style.transform = 'translate(-50%, -50%)';
    element.style.willChange = 'transform, opacity';
    this.layer.appendChild(element);
    const node: HotspotNode = { hotspot, element, world: this.worldOf(hotspot.position), shown: '' };
    this.nodes.set(hotspot.id, node);
    this.dirty.add(node);
  }

  remove(id: string): void {
    const node = this.nodes.get(id);
    if (!node) return;
    node.element.remove();
    this.nodes.delete(id);
    this.dirty.delete(node);
    // Clusters are made of all the visible nodes: one fewer regroups them.
    if (this.clusterDistance > 0) this.allDirty = true;
  }

  clear(): void {
    for (const node of this.nodes.values()) node.element.remove();
    this.nodes.clear();
    this.dirty.clear();
    this.allDirty = true;
  }

  getElement(id: string): HTMLElement | undefined {
    return this.nodes.get(id)?.element;
  }

  setVisible(visible: boolean): void {
    this.layer.style.display = visible ? '' : 'none';
  }

  setOrientation(roll: number, pitch: number): void {
    this.orientation.set(MathUtils.degToRad(pitch || 0), 0, MathUtils.degToRad(roll || 0), 'YXZ');
    for (const node of this.nodes.values()) node.world = this.worldOf(node.hotspot.position);
    this.allDirty = true;
  }

  updatePosition(id: string, position: HotspotPositionLike): void {
    const node = this.nodes.get(id);
    if (!node) return;
    node.hotspot.position = position;
    node.world = this.worldOf(position);
    this.dirty.add(node);
  }

  setClusterDistance(px: number): void {
    this.clusterDistance = Math.max(0, Number(px) || 0);
    this.allDirty = true;
    if (this.clusterDistance === 0) this.removeClusters();
  }

  setOnClusterClick(cb: ClusterClickHandler | null): void {
    this.onClusterClick = cb;
  }

  update(): void {
    const W = this.container.clientWidth;
    const H = this.container.clientHeight;
    const cam = this.camera;
    cam.updateMatrixWorld();
    cam.getWorldPosition(this.camPos);
    cam.getWorldDirection(this.camDir);
    const s = 75 / cam.fov;
    // A still view places only the nodes that were added or moved since the last pass; clusters
    // are made of every visible node, so with clustering any change places them all.
    const view = this.view;
    view.set(cam.matrixWorld.elements, 0);
    view.set(cam.projectionMatrix.elements, 16);
    view[32] = cam.fov;
    view[33] = W;
    view[34] = H;
    let still = true;
    for (let i = 0; i < view.length; i++) {
      if (view[i] !== this.placedView[i]) {
        still = false;
        break;
      }
    }
    if (still && !this.allDirty && (this.dirty.size === 0 || this.clusterDistance === 0)) {
      for (const node of this.dirty) {
        const v = this.project(node, W, H);
        if (v) this.place(v, s);
        else this.hide(node);
      }
      this.dirty.clear();
      return;
    }
    this.placedView.set(view);
    this.allDirty = false;
    this.dirty.clear();
    const visible = this.visible;
    visible.length = 0;
    for (const node of this.nodes.values()) {
      const v = this.project(node, W, H);
      if (v) visible.push(v);
      else this.hide(node);
    }
    if (this.clusterDistance > 0 && visible.length >= 2) {
      const clusters = computeClusters(visible, this.clusterDistance);
      let used = 0;
      for (const cluster of clusters) {
        if (cluster.length < 2) {
          this.place(cluster[0], s);
          continue;
        }
        this.renderCluster(used++, cluster, s);
        for (const member of cluster) this.hide(member.node);
      }
      for (let i = used; i < this.clusterPool.length; i++) this.clusterPool[i].el.style.display = 'none';
    } else {
      this.removeClusters();
      for (const v of visible) this.place(v, s);
    }
  }

  dispose(): void {
    this.clear();
    this.removeClusters();
    this.layer.remove();
  }

  /** Where a node falls on screen, or null behind the camera or past its far plane. */
  private project(node: HotspotNode, W: number, H: number): VisibleHotspot | null {
    this.toPoint.copy(node.world).sub(this.camPos).normalize();
    this.ndc.copy(node.world).project(this.camera);
    if (this.toPoint.dot(this.camDir) < 0 || this.ndc.z > 1) return null;
    return { node, x: this.ndc.x * (W / 2) + W / 2, y: -this.ndc.y * (H / 2) + H / 2 };
  }

  private place(v: VisibleHotspot, s: number): void {
    const k = (v.node.hotspot.scale ?? 1) * s;
    const transform = `translate(-50%, -50%) translate(${v.x.toFixed(1)}px, ${v.y.toFixed(1)}px) scale(${k.toFixed(3)})`;
    const node = v.node;
    const st = node.element.style;
    // Other code (editor, cards) may have changed the element: compare with what is there.
    if (node.shown === transform && st.display === 'block' && st.transform === transform) return;
    st.display = 'block';
    st.transform = transform;
    node.shown = transform;
  }

  private hide(node: HotspotNode): void {
    if (node.shown === 'none' && node.element.style.display === 'none') return;
    node.element.style.display = 'none';
    node.shown = 'none';
  }

  private renderCluster(index: number, cluster: VisibleHotspot[], s: number): void {
    let entry = this.clusterPool[index];
    if (!entry) {
      const el = createClusterElement();
      entry = { el, centre: new Vector3(), ids: [] };
      const e = entry;
      el.addEventListener('click', (ev) => {
        ev.stopPropagation();
        this.onClusterClick?.(e.centre.clone(), e.ids.slice(), ev.clientX, ev.clientY);
      });
      this.layer.appendChild(el);
      this.clusterPool.push(entry);
    }
    let x = 0;
    let y = 0;
    entry.centre.set(0, 0, 0);
    entry.ids.length = 0;
    for (const m of cluster) {
      x += m.x;
      y += m.y;
      entry.centre.add(m.node.world);
      entry.ids.push(m.node.hotspot.id);
    }
    x /= cluster.length;
    y /= cluster.length;
    entry.centre.divideScalar(cluster.length);
    const st = entry.el.style;
    st.display = 'flex';
    entry.el.dataset.count = String(cluster.length);
    entry.el.textContent = String(cluster.length);
    st.transform = `translate(-50%, -50%) translate(${x.toFixed(1)}px, ${y.toFixed(1)}px) scale(${s.toFixed(3)})`;
  }

  private removeClusters(): void {
    if (this.clusterPool.length === 0) return;
    for (const c of this.clusterPool) c.el.remove();
    this.clusterPool = [];
  }

  private worldOf(position: HotspotPositionLike): Vector3 {
    const v = sphericalToCartesian(position ?? { hlookat: 0, vlookat: 0 });
    if (this.orientation.x !== 0 || this.orientation.z !== 0) v.applyEuler(this.orientation);
    return v;
  }
}

export class HotspotManager {
  readonly renderer: HotspotRenderer;
  readonly infoCard: InfoCard;
  readonly popups: PopupSystem;
  private registry = new Map<string, RuntimeHotspot>();
  private events: HotspotEvents;
  private skinDefaults: HotspotVisual | undefined;

  constructor(container: HTMLElement, camera: PerspectiveCamera, callbacks: HotspotEvents = {}) {
    this.renderer = new HotspotRenderer(container, camera);
    this.infoCard = new InfoCard(container);
    this.popups = new PopupSystem(container, this.infoCard);
    this.infoCard.setPreviewHandler((att) => this.popups.showAttachmentPreview(att));
    this.events = { ...callbacks };
  }

  setSkinDefaults(visual: HotspotVisual | null | undefined): void {
    this.skinDefaults = visual ?? undefined;
  }

  setClusterDistance(px: number): void {
    this.renderer.setClusterDistance(px);
  }

  setOnClusterClick(cb: ClusterClickHandler | null): void {
    this.renderer.setOnClusterClick(cb);
  }

  setOrientation(roll: number, pitch: number): void {
    this.renderer.setOrientation(roll, pitch);
  }

  setVisible(visible: boolean): void {
    this.renderer.setVisible(visible);
  }

  add(hotspot: RuntimeHotspot): void {
    if (this.registry.has(hotspot.id)) {
      console.warn(`${TAG} hotspot id duplicated: ${hotspot.id}`);
      this.remove(hotspot.id);
    }
    const el = createHotspotElement(hotspot, this.skinDefaults);
    el.addEventListener('click', (ev) => {
      ev.stopPropagation();
      this.handleClick(hotspot, ev, el);
    });
    el.addEventListener('pointerenter', (ev) => this.events.onHover?.(hotspot, ev));
    el.addEventListener('keydown', (ev) => {
      if (ev.key === 'Enter' || ev.key === ' ') {
        ev.preventDefault();
        this.handleClick(hotspot, ev, el);
      }
    });
    this.registry.set(hotspot.id, hotspot);
    this.renderer.add(hotspot, el);
  }

  addAll(list: RuntimeHotspot[]): void {
    for (const h of list ?? []) this.add(h);
  }

  remove(id: string): void {
    if (!this.registry.has(id)) return;
    this.registry.delete(id);
    this.renderer.remove(id);
  }

  clear(): void {
    this.registry.clear();
    this.renderer.clear();
    this.infoCard.close();
  }

  getAll(): RuntimeHotspot[] {
    return [...this.registry.values()];
  }

  get(id: string): RuntimeHotspot | undefined {
    return this.registry.get(id);
  }

  getElement(id: string): HTMLElement | undefined {
    return this.renderer.getElement(id);
  }

  setEvents(partial: HotspotEvents): void {
    this.events = { ...this.events, ...partial };
  }

  updatePosition(id: string, position: HotspotPositionLike): void {
    const h = this.registry.get(id);
    if (!h) return;
    h.position = position;
    this.renderer.updatePosition(id, position);
  }

  update(): void {
    this.renderer.update();
  }

  closePopup(): void {
    this.popups.close();
    this.infoCard.close();
  }

  dispose(): void {
    this.clear();
    this.renderer.dispose();
    this.popups.dispose();
    this.infoCard.dispose();
  }

  handleClick(hotspot: RuntimeHotspot, event: Event, element: HTMLElement): void {
    this.events.onClick?.(hotspot, event);
    switch (hotspot.type) {
      case 'nav':
        if (hotspot.targetSceneId) this.events.onNavigate?.(hotspot.targetSceneId);
        break;
      case 'info':
        this.infoCard.show(hotspot, element);
        break;
      case 'url': {
        const target = hotspot.target || '_blank';
        const url = String(hotspot.url ?? '');
        if (this.events.onUrlOpen?.(url, target) !== true) openUrlSafely(url, target);
        break;
      }
      case 'media':
        this.popups.showMedia(hotspot);
        break;
      default:
        break;
    }
  }
}
