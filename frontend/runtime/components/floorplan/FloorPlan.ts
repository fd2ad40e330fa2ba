// The floor-map widget: floor image or grid, one marker per placed scene, a view sector, zoom and pan.
import type { CameraControllerLike, FloorPlanRecord, SceneLike, TourLike } from '../types';
import { cssUrl } from '../sanitize';
import { containRect, markerAnchor, markerScaleFor, markerTransform, sectorPath, sectorTransform, zoomAbout } from './geometry';

export interface FloorPlanOptions {
  plans?: FloorPlanRecord[];
  image?: string;
  activePlanId?: string;
  position?: string;
  collapsible?: boolean;
  defaultOpen?: boolean;
  width?: number;
  height?: number;
  resizable?: boolean;
  zoomable?: boolean;
  bottomOffset?: number;
  labels?: Partial<FloorPlanLabels>;
  /** Where the view direction comes from; the renderer's camera controller. */
  camera?: Pick<CameraControllerLike, 'getView'> | null;
}

export interface FloorPlanLabels {
  toggle: string;
  resize: string;
  zoomIn: string;
  zoomOut: string;
  zoomReset: string;
}

const DEFAULT_LABELS: FloorPlanLabels = {
  toggle: 'Map',
  resize: 'Drag to resize',
  zoomIn: 'Zoom in',
  zoomOut: 'Zoom out',
  zoomReset: 'Reset zoom',
};

const SVG_NS = 'http://www.w3.org/2000/svg';

export function resolveFloorList(opts: Pick<FloorPlanOptions, 'plans' | 'image'>): FloorPlanRecord[] {
  if (opts.plans && opts.plans.length) return opts.plans;
  if (opts.image) return [{ id: '_default', name: 'Map', image: opts.image }];
  return [];
}

export class FloorPlan {
  readonly root: HTMLDivElement;
  headerRow: HTMLDivElement | null = null;
  tabBar: HTMLDivElement | null = null;
  readonly viewport: HTMLDivElement;
  readonly mapEl: HTMLDivElement;
  readonly bgEl: HTMLDivElement;
  readonly markerContainer: HTMLDivElement;
  zoomControls: HTMLDivElement | null = null;
  resizeHandle: HTMLDivElement | null = null;
  currentPlanId: string | null = null;
  currentImageUrl: string | undefined;
  imgAspect: number | null = null;
  markers = new Map<string, HTMLButtonElement>();
  arrows = new Map<string, SVGSVGElement>();
  isOpen: boolean;
  zoom = 1;
  panX = 0;
  panY = 0;
  markerScale = 1;
  hoveredMarkerId: string | null = null;
  hoverHighlightId: string | null = null;
  private readonly opts: Required<Omit<FloorPlanOptions, 'plans' | 'image' | 'activePlanId' | 'labels' | 'camera'>> & {
    labels: FloorPlanLabels;
  };
  private readonly plans: FloorPlanRecord[];
  private rafId: number | null = null;
  private lastSceneId: string | null = null;
  private unsubscribeFloorChange: (() => void) | null = null;
  private fillMode = false;
  private resizeObserver: ResizeObserver | null = null;
  private dragMode: 'pan' | 'resize' | null = null;
  private drag = { x: 0, y: 0, w: 0, h: 0, panX: 0, panY: 0 };
  private touch = { panActive: false, confirmed: false, x: 0, y: 0, panX: 0, panY: 0, pinchDist: 0, pinchZoom: 1, ax: 0, ay: 0 };
  private loadingAspectFor: string | null = null;

  constructor(
    private readonly container: HTMLElement,
    private readonly tour: TourLike,
    options: FloorPlanOptions = {},
  ) {
    this.plans = resolveFloorList(options);
    this.opts = {
      position: options.position ?? 'bottom-right',
      collapsible: options.collapsible !== false,
      defaultOpen: options.defaultOpen !== false,
      width: options.width ?? 240,
      height: options.height ?? 200,
      resizable: options.resizable !== false,
      zoomable: options.zoomable !== false,
      bottomOffset: options.bottomOffset ?? 76,
      labels: { ...DEFAULT_LABELS, ...(options.labels ?? {}) },
    };
    this.camera = options.camera ?? null;
    this.isOpen = this.opts.defaultOpen;
    const active = this.plans.find((p) => p.id === options.activePlanId) ?? this.plans[0];
    this.currentPlanId = active?.id ?? null;
    this.currentImageUrl = active?.image;

    this.root = document.createElement('div');
    this.root.className = 'skyweavejs-floorplan skyweavejs-surface';
    this.root.style.cssText =
      'position:absolute;padding:8px;z-index:60;transition:opacity 250ms ease;box-sizing:content-box;user-select:none;';
    this.viewport = document.createElement('div');
    this.viewport.className = 'skyweavejs-floorplan-viewport';
    this.mapEl = document.createElement('div');
    this.mapEl.className = 'skyweavejs-floorplan-map';
    this.bgEl = document.createElement('div');
    this.bgEl.className = 'skyweavejs-floorplan-bg';
    this.markerContainer = document.createElement('div');
    this.markerContainer.className = 'skyweavejs-floorplan-markers';
    this.build();
    this.applyBgStyle(this.currentImageUrl);
    this.rebuildMarkers();
    this.highlightCurrent();
    this.applyMapTransform();
    this.unsubscribeFloorChange = tour.on('onFloorChange', (id?: string) => {
      if (id && id !== this.currentPlanId && this.plans.some((p) => p.id === id)) this.setActivePlan(id);
    });
    this.startTick();
  }

  private camera: Pick<CameraControllerLike, 'getView'> | null;

  /** The view the sector follows; the renderer's camera controller, set after construction if needed. */
  setCamera(camera: Pick<CameraControllerLike, 'getView'> | null): void {
    this.camera = camera;
  }

  build(): void {
    this.setCorner(this.opts.position);
    const header = document.createElement('div');
    header.className = 'skyweavejs-floorplan-header';
    header.style.cssText = 'display:flex;gap:6px;margin-bottom:6px;flex-wrap:wrap;';
    if (this.opts.collapsible) {
      const t = document.createElement('button');
      t.type = 'button';
      t.className = 'skyweavejs-floorplan-toggle';
      t.textContent = this.opts.labels.toggle;
      t.style.cssText =
        'background:var(--pano-color-primary);color:var(--pano-color-floorplan-tab);border:none;border-radius:4px;' +
        'padding:4px 10px;font-size:12px;cursor:pointer;font-family:inherit;';
      t.addEventListener('click', () => this.toggle());
      header.appendChild(t);
    }
    if (this.plans.length >= 2) {
      const bar = document.createElement('div');
      bar.className = 'skyweavejs-floorplan-tabs';
      bar.style.cssText = 'display:flex;gap:2px;padding:2px;background:var(--pano-color-overlay-light);border-radius:4px;';
      for (const plan of this.plans) {
        const b = document.createElement('button');
        b.type = 'button';
        b.setAttribute('data-plan-id', plan.id);
        b.textContent = plan.name;
        b.title = plan.name;
        b.style.cssText =
          'border:none;border-radius:3px;padding:3px 8px;font-size:11px;white-space:nowrap;max-width:110px;overflow:hidden;' +
          'text-overflow:ellipsis;cursor:pointer;font-family:inherit;color:var(--pano-color-floorplan-tab);';
        b.addEventListener('click', (e) => {
          e.stopPropagation();
          this.tour.setActiveFloor?.(plan.id);
        });
        b.addEventListener('pointerenter', () => {
          if (plan.id !== this.currentPlanId) b.style.background = 'var(--pano-color-overlay-light)';
        });
        b.addEventListener('pointerleave', () => this.styleTabs());
        bar.appendChild(b);
      }
      this.tabBar = bar;
      header.appendChild(bar);
    }
    if (header.childElementCount) {
      this.headerRow = header;
      this.root.appendChild(header);
    }
    this.styleTabs();
    const vp = this.viewport.style;
    vp.cssText =
      `position:relative;width:${this.opts.width}px;height:${this.opts.height}px;max-width:min(800px, 90vw);` +
      'max-height:min(700px, 70vh);overflow:hidden;transition:opacity 250ms ease, width 250ms ease;background:transparent;' +
      `touch-action:${this.opts.zoomable ? 'none' : 'auto'};`;
    this.mapEl.style.cssText = 'position:absolute;left:0;top:0;will-change:transform;';
    this.bgEl.style.cssText =
      'position:absolute;inset:0;background-size:contain;background-position:center;background-repeat:no-repeat;';
    this.markerContainer.style.cssText = 'position:absolute;left:0;top:0;width:100%;height:100%;';
    this.mapEl.append(this.bgEl, this.markerContainer);
    this.viewport.appendChild(this.mapEl);
    this.root.appendChild(this.viewport);
    this.viewport.addEventListener('pointerdown', this.onViewportPointerDown);
    if (this.opts.zoomable) {
      this.viewport.addEventListener('wheel', this.onWheel, { passive: false });
      this.viewport.addEventListener('touchstart', this.onTouchStart, { passive: false });
      this.viewport.addEventListener('touchmove', this.onTouchMove, { passive: false });
      this.viewport.addEventListener('touchend', this.onTouchEnd);
      this.viewport.addEventListener('touchcancel', this.onTouchEnd);
      this.zoomControls = this.buildZoomControls();
      this.root.appendChild(this.zoomControls);
    }
    if (this.opts.resizable) {
      this.resizeHandle = this.buildResizeHandle();
      this.root.appendChild(this.resizeHandle);
    }
    this.container.appendChild(this.root);
    if (!this.isOpen) this.applyClosedStyle();
  }

  buildZoomControls(): HTMLDivElement {
    const box = document.createElement('div');
    box.className = 'skyweavejs-floorplan-zoom';
    box.style.cssText =
      'position:absolute;bottom:12px;right:12px;display:flex;gap:2px;padding:2px;background:var(--pano-color-surface);' +
      'border-radius:4px;z-index:2;';
    const mk = (text: string, title: string, fn: () => void) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = text;
      b.title = title;
      b.style.cssText =
        'width:22px;height:22px;border:none;background:transparent;color:var(--pano-color-on-surface);font-size:13px;' +
        'cursor:pointer;padding:0;border-radius:3px;';
      b.addEventListener('pointerenter', () => (b.style.background = 'var(--pano-color-overlay-light)'));
      b.addEventListener('pointerleave', () => (b.style.background = 'transparent'));
      b.addEventListener('click', (e) => {
        e.stopPropagation();
        fn();
      });
      return b;
    };
    box.append(
      mk('+', this.opts.labels.zoomIn, () => this.setZoom(this.zoom * 1.25, null, null)),
      mk('−', this.opts.labels.zoomOut, () => this.setZoom(this.zoom / 1.25, null, null)),
      mk('⌂', this.opts.labels.zoomReset, () => {
        this.zoom = 1;
        this.panX = 0;
        this.panY = 0;
        this.applyMapTransform();
      }),
    );
    return box;
  }

  buildResizeHandle(): HTMLDivElement {
    const h = document.createElement('div');
    h.className = 'skyweavejs-floorplan-resize';
    h.title = this.opts.labels.resize;
    h.dataset.side = this.opts.position;
    h.style.cssText =
      'position:absolute;width:14px;height:14px;z-index:3;border-radius:3px;background:linear-gradient(135deg, transparent 0 50%, ' +
      'rgba(255,255,255,0.55) 50% 60%, transparent 60% 70%, rgba(255,255,255,0.55) 70% 80%, transparent 80%);';
    const p = this.opts.position;
    const place =
      p === 'bottom-right'
        ? { top: '0', left: '0', cursor: 'nwse-resize' }
        : p === 'bottom-left'
          ? { top: '0', right: '0', cursor: 'nesw-resize' }
          : p === 'top-right'
            ? { bottom: '0', left: '0', cursor: 'nesw-resize' }
            : { bottom: '0', right: '0', cursor: 'nwse-resize' };
    Object.assign(h.style, place);
    h.addEventListener('pointerdown', this.onResizePointerDown);
    return h;
  }

  resolveSceneFloorId(scene: SceneLike): string | null {
    return scene.floorPlanId ?? this.plans[0]?.id ?? null;
  }

  setActivePlan(id: string): void {
    const plan = this.plans.find((p) => p.id === id);
    if (!plan) return;
    this.currentPlanId = plan.id;
    this.currentImageUrl = plan.image;
    this.applyBgStyle(plan.image);
    this.styleTabs();
    this.rebuildMarkers();
    this.highlightCurrent();
    this.applyMapTransform();
  }

  rebuildMarkers(): void {
    this.hoverHighlightId = null;
    for (const m of this.markers.values()) m.remove();
    this.markers.clear();
    this.arrows.clear();
    for (const scene of this.tour.getAllScenes()) {
      if (!scene.mapPosition) continue;
      if (this.currentPlanId === null || this.resolveSceneFloorId(scene) === this.currentPlanId) this.addMarker(scene);
    }
  }

  addMarker(scene: SceneLike): void {
    if (!scene.mapPosition) return;
    const m = document.createElement('button');
    m.type = 'button';
    m.className = 'skyweavejs-floorplan-marker';
    m.setAttribute('data-scene-id', scene.id);
    m.title = scene.title || scene.id;
    const at = markerAnchor(scene.mapPosition);
    m.style.cssText =
      `position:absolute;left:${at.left};top:${at.top};width:16px;height:16px;` +
      'border-radius:50%;background:var(--pano-color-primary);border:2px solid #fff;padding:0;z-index:5;' +
      `transition:background 150ms;cursor:pointer;transform:${markerTransform(this.markerScale)};`;
    if (typeof scene.mapHeading === 'number') {
      const svg = document.createElementNS(SVG_NS, 'svg') as SVGSVGElement;
      svg.setAttribute('class', 'skyweavejs-floorplan-arrow');
      svg.setAttribute('width', '90');
      svg.setAttribute('height', '90');
      svg.setAttribute('viewBox', '-45 -45 90 90');
      svg.style.cssText =
        'position:absolute;left:50%;top:50%;transform-origin:50% 50%;pointer-events:none;opacity:0;' +
        'transition:opacity 200ms;filter:drop-shadow(0 1px 2px rgba(0,0,0,0.5));overflow:visible;transform:translate(-50%, -50%);';
      const path = document.createElementNS(SVG_NS, 'path');
      path.setAttribute('d', sectorPath(75, 38));
      path.setAttribute('fill', 'var(--pano-color-accent)');
      path.setAttribute('fill-opacity', '0.4');
      path.setAttribute('stroke', 'var(--pano-color-accent)');
      path.setAttribute('stroke-opacity', '0.9');
      path.setAttribute('stroke-width', '1.5');
      svg.appendChild(path);
      m.appendChild(svg);
      this.arrows.set(scene.id, svg);
    }
    m.addEventListener('pointerdown', (e) => e.stopPropagation());
    m.addEventListener('click', (e) => {
      e.stopPropagation();
      void this.tour.goTo(scene.id);
    });
    m.addEventListener('pointerenter', () => {
      this.hoveredMarkerId = scene.id;
      m.style.transform = markerTransform(this.markerScale * 1.4);
    });
    m.addEventListener('pointerleave', () => {
      if (this.hoveredMarkerId === scene.id) this.hoveredMarkerId = null;
      m.style.transform = markerTransform(this.markerScale);
    });
    this.markers.set(scene.id, m);
    this.markerContainer.appendChild(m);
  }

  highlightCurrent(): void {
    const id = this.tour.getCurrentScene()?.id;
    for (const [sid, m] of this.markers) {
      const on = sid === id;
      m.style.background = on ? 'var(--pano-color-accent)' : 'var(--pano-color-primary)';
      m.style.boxShadow = on ? '0 0 0 3px var(--pano-color-accent)' : 'none';
    }
  }

  highlightHover(id: string | null): void {
    const prev = this.hoverHighlightId ? this.markers.get(this.hoverHighlightId) : undefined;
    if (prev) {
      prev.style.outline = '';
      prev.style.outlineOffset = '';
    }
    this.hoverHighlightId = id;
    const m = id ? this.markers.get(id) : undefined;
    if (m) {
      m.style.outline = '3px solid var(--pano-color-accent)';
      m.style.outlineOffset = '2px';
    }
  }

  toggle(): void {
    this.isOpen = !this.isOpen;
    if (this.isOpen) {
      const vp = this.viewport.style;
      vp.width = `${this.opts.width}px`;
      vp.maxHeight = `${this.opts.height}px`;
      vp.height = `${this.opts.height}px`;
      vp.opacity = '1';
      vp.pointerEvents = 'auto';
      if (this.tabBar) this.tabBar.style.display = 'flex';
      if (this.zoomControls) this.zoomControls.style.display = 'flex';
      if (this.resizeHandle) this.resizeHandle.style.display = '';
      this.applyMapTransform();
    } else this.applyClosedStyle();
  }

  applyClosedStyle(): void {
    if (this.headerRow) this.headerRow.style.width = 'auto';
    const vp = this.viewport.style;
    vp.width = '0';
    vp.maxHeight = '0';
    vp.opacity = '0';
    vp.pointerEvents = 'none';
    if (this.tabBar) this.tabBar.style.display = 'none';
    if (this.zoomControls) this.zoomControls.style.display = 'none';
    if (this.resizeHandle) this.resizeHandle.style.display = 'none';
  }

  private baseSize(): { w: number; h: number } {
    if (this.fillMode) {
      return { w: this.viewport.clientWidth || this.opts.width, h: this.viewport.clientHeight || this.opts.height };
    }
    return { w: this.opts.width, h: this.opts.height };
  }

  applyMapTransform(): void {
    if (this.headerRow && this.isOpen) this.headerRow.style.width = `${this.viewport.clientWidth || this.opts.width}px`;
    const { w, h } = this.baseSize();
    const st = this.mapEl.style;
    st.width = `${w * this.zoom}px`;
    st.height = `${h * this.zoom}px`;
    st.transform = `translate(${this.panX}px, ${this.panY}px)`;
    st.cursor = this.zoom > 1 ? 'grab' : 'default';
    this.markerScale = markerScaleFor(this.zoom);
    for (const [id, m] of this.markers) {
      m.style.transform = markerTransform(this.markerScale * (id === this.hoveredMarkerId ? 1.4 : 1));
    }
    this.updateMarkerContainer(this.currentImageUrl);
  }

  setZoom(z: number, ax: number | null, ay: number | null): void {
    const r = zoomAbout(this.zoom, this.panX, this.panY, z, ax, ay);
    if (r.zoom === this.zoom) return;
    this.zoom = r.zoom;
    this.panX = r.panX;
    this.panY = r.panY;
    this.applyMapTransform();
  }

  touchDistance(e: TouchEvent): number {
    const a = e.touches[0];
    const b = e.touches[1];
    return a && b ? Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY) : 0;
  }

  setVisible(visible: boolean): void {
    this.root.style.display = visible ? '' : 'none';
  }

  setCorner(corner: string): void {
    const st = this.root.style;
    st.top = st.bottom = st.left = st.right = '';
    const [v, h] = String(corner).split('-');
    if (v === 'bottom') st.bottom = `${this.opts.bottomOffset}px`;
    else st.top = '16px';
    if (h === 'left') st.left = '16px';
    else st.right = '16px';
  }

  setSize(width: number, height: number): void {
    this.opts.width = width;
    this.opts.height = height;
    this.viewport.style.width = `${width}px`;
    this.viewport.style.height = `${height}px`;
    if (this.isOpen) this.viewport.style.maxHeight = `${height}px`;
    this.applyMapTransform();
  }

  getSize(): { width: number; height: number } {
    return { width: this.opts.width, height: this.opts.height };
  }

  getElement(): HTMLDivElement {
    return this.root;
  }

  setFillContainer(): void {
    this.fillMode = true;
    this.root.style.cssText +=
      ';position:absolute;inset:0;width:100%;height:100%;border-radius:0;padding:0;margin:0;box-sizing:border-box;display:flex;flex-direction:column;';
    if (this.headerRow) this.headerRow.style.marginBottom = '0';
    const vp = this.viewport.style;
    vp.position = 'relative';
    vp.flex = '1 1 auto';
    vp.width = '100%';
    vp.height = 'auto';
    vp.minHeight = '0';
    vp.maxHeight = 'none';
    vp.borderRadius = '0';
    if (typeof ResizeObserver !== 'undefined') {
      this.resizeObserver = new ResizeObserver(() => this.applyMapTransform());
      this.resizeObserver.observe(this.viewport);
    }
    this.applyMapTransform();
  }

  applyBgStyle(url: string | undefined): void {
    this.imgAspect = null;
    const st = this.bgEl.style;
    if (url) {
      st.backgroundImage = cssUrl(url);
      st.backgroundColor = '';
      st.backgroundSize = 'contain';
    } else {
      st.backgroundImage =
        'repeating-linear-gradient(0deg, transparent 0 39px, rgba(0,0,0,0.07) 40px), repeating-linear-gradient(90deg, transparent 0 39px, rgba(0,0,0,0.07) 40px)';
      st.backgroundSize = '40px 40px';
      st.backgroundColor = 'var(--pano-color-surface, #f8f8f8)';
    }
  }

  updateMarkerContainer(url: string | undefined): void {
    const { w, h } = this.baseSize();
    const W = w * this.zoom;
    const H = h * this.zoom;
    if (!W || !H) return;
    const st = this.markerContainer.style;
    if (!url) {
      Object.assign(st, { left: '0px', top: '0px', width: `${W}px`, height: `${H}px` });
      return;
    }
    if (this.imgAspect) {
      this.applyMarkerContainerFromAspect(this.imgAspect, W, H);
      return;
    }
    if (this.loadingAspectFor === url) return;
    this.loadingAspectFor = url;
    const img = new Image();
    img.onload = () => {
      this.loadingAspectFor = null;
      if (url !== this.currentImageUrl || !img.naturalWidth || !img.naturalHeight) return;
      this.imgAspect = img.naturalWidth / img.naturalHeight;
      const s = this.baseSize();
      this.applyMarkerContainerFromAspect(this.imgAspect, s.w * this.zoom, s.h * this.zoom);
    };
    img.onerror = () => {
      this.loadingAspectFor = null;
    };
    img.src = url;
  }

  applyMarkerContainerFromAspect(a: number, W: number, H: number): void {
    const r = containRect(a, W, H);
    Object.assign(this.markerContainer.style, {
      left: `${r.left}px`,
      top: `${r.top}px`,
      width: `${r.width}px`,
      height: `${r.height}px`,
    });
  }

  startTick(): void {
    const tick = () => {
      this.frame();
      this.rafId = requestAnimationFrame(tick);
    };
    this.rafId = requestAnimationFrame(tick);
  }

  /** One frame: follow the current scene's floor and turn its sector with the view. */
  frame(): void {
    const scene = this.tour.getCurrentScene();
    const view = (this.camera ?? this.tour.renderer?.cameraController)?.getView();
    if (scene && scene.id !== this.lastSceneId) {
      this.lastSceneId = scene.id;
      const floor = this.resolveSceneFloorId(scene);
      if (floor && floor !== this.currentPlanId && this.plans.some((p) => p.id === floor)) this.setActivePlan(floor);
      else this.highlightCurrent();
    }
    if (!this.arrows.size) return;
    const scenes = this.tour.getAllScenes();
    for (const [id, svg] of this.arrows) {
      const s = scenes.find((x) => x.id === id);
      if (!scene || id !== scene.id || !s || typeof s.mapHeading !== 'number' || !view) {
        if (svg.style.opacity !== '0') svg.style.opacity = '0';
        continue;
      }
      svg.style.transform = sectorTransform(s.mapHeading, view.hlookat, this.markerScale);
      svg.style.opacity = '1';
      svg.firstElementChild?.setAttribute('d', sectorPath(view.fov, 38));
    }
  }

  dispose(): void {
    this.unsubscribeFloorChange?.();
    this.unsubscribeFloorChange = null;
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
    if (this.rafId !== null) cancelAnimationFrame(this.rafId);
    this.rafId = null;
    window.removeEventListener('pointermove', this.onWindowPointerMove);
    window.removeEventListener('pointerup', this.onWindowPointerUp);
    if (this.opts.zoomable) {
      this.viewport.removeEventListener('touchstart', this.onTouchStart);
      this.viewport.removeEventListener('touchmove', this.onTouchMove);
      this.viewport.removeEventListener('touchend', this.onTouchEnd);
      this.viewport.removeEventListener('touchcancel', this.onTouchEnd);
    }
    this.root.remove();
    this.markers.clear();
    this.arrows.clear();
  }

  private styleTabs(): void {
    this.tabBar?.querySelectorAll<HTMLElement>('[data-plan-id]').forEach((b) => {
      b.style.background = b.getAttribute('data-plan-id') === this.currentPlanId ? 'var(--pano-color-primary)' : 'transparent';
      b.style.color = 'var(--pano-color-floorplan-tab)';
    });
  }

  private anchorOf(clientX: number, clientY: number): [number, number] {
    const r = this.viewport.getBoundingClientRect();
    return [clientX - r.left, clientY - r.top];
  }

  private onWheel = (e: WheelEvent) => {
    e.preventDefault();
    const [ax, ay] = this.anchorOf(e.clientX, e.clientY);
    this.setZoom(this.zoom * (e.deltaY < 0 ? 1.15 : 1 / 1.15), ax, ay);
  };

  private onViewportPointerDown = (e: PointerEvent) => {
    if (this.zoom <= 1 || e.button !== 0) return;
    this.dragMode = 'pan';
    this.drag = { ...this.drag, x: e.clientX, y: e.clientY, panX: this.panX, panY: this.panY };
    this.mapEl.style.cursor = 'grabbing';
    try {
      this.viewport.setPointerCapture(e.pointerId);
    } catch {
      /* ignore */
    }
    window.addEventListener('pointermove', this.onWindowPointerMove);
    window.addEventListener('pointerup', this.onWindowPointerUp);
    e.preventDefault();
  };

  private onTouchStart = (e: TouchEvent) => {
    if (e.touches.length === 2) {
      e.preventDefault();
      this.touch.panActive = false;
      this.touch.pinchDist = this.touchDistance(e);
      this.touch.pinchZoom = this.zoom;
      const mx = (e.touches[0].clientX + e.touches[1].clientX) / 2;
      const my = (e.touches[0].clientY + e.touches[1].clientY) / 2;
      [this.touch.ax, this.touch.ay] = this.anchorOf(mx, my);
    } else if (e.touches.length === 1 && this.zoom > 1) {
      this.armTouchPan(e.touches[0]);
    }
  };

  private armTouchPan(t: Touch): void {
    Object.assign(this.touch, { panActive: true, confirmed: false, x: t.clientX, y: t.clientY, panX: this.panX, panY: this.panY });
  }

  private onTouchMove = (e: TouchEvent) => {
    if (e.touches.length === 2 && this.touch.pinchDist > 0) {
      e.preventDefault();
      this.setZoom((this.touch.pinchZoom * this.touchDistance(e)) / this.touch.pinchDist, this.touch.ax, this.touch.ay);
      return;
    }
    if (e.touches.length === 1 && this.touch.panActive) {
      const t = e.touches[0];
      const dx = t.clientX - this.touch.x;
      const dy = t.clientY - this.touch.y;
      if (!this.touch.confirmed && Math.hypot(dx, dy) < 10) return;
      this.touch.confirmed = true;
      e.preventDefault();
      this.panX = this.touch.panX + dx;
      this.panY = this.touch.panY + dy;
      this.applyMapTransform();
    }
  };

  private onTouchEnd = (e: TouchEvent) => {
    this.touch.pinchDist = 0;
    if (e.touches.length === 1 && this.zoom > 1) this.armTouchPan(e.touches[0]);
    else if (e.touches.length === 0) this.touch.panActive = false;
  };

  private onResizePointerDown = (e: PointerEvent) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    this.dragMode = 'resize';
    this.drag = {
      ...this.drag,
      x: e.clientX,
      y: e.clientY,
      w: this.viewport.clientWidth || this.opts.width,
      h: (this.isOpen && this.viewport.clientHeight) || this.opts.height,
    };
    try {
      (e.target as Element).setPointerCapture?.(e.pointerId);
    } catch {
      /* ignore */
    }
    this.viewport.style.transition = 'opacity 250ms ease';
    window.addEventListener('pointermove', this.onWindowPointerMove);
    window.addEventListener('pointerup', this.onWindowPointerUp);
  };

  private onWindowPointerMove = (e: PointerEvent) => {
    if (this.dragMode === 'pan') {
      this.panX = this.drag.panX + (e.clientX - this.drag.x);
      this.panY = this.drag.panY + (e.clientY - this.drag.y);
      this.applyMapTransform();
    } else if (this.dragMode === 'resize') {
      const p = this.opts.position;
      const sx = p.endsWith('right') ? -1 : 1;
      const sy = p.startsWith('bottom') ? -1 : 1;
      const maxW = Math.min(800, window.innerWidth * 0.9);
      const maxH = Math.min(700, window.innerHeight * 0.7);
      const w = Math.max(140, Math.min(maxW, this.drag.w + sx * (e.clientX - this.drag.x)));
      const h = Math.max(120, Math.min(maxH, this.drag.h + sy * (e.clientY - this.drag.y)));
      this.setSize(w, h);
    }
  };

  private onWindowPointerUp = () => {
    this.dragMode = null;
    this.viewport.style.transition = 'opacity 250ms ease, width 250ms ease';
    this.mapEl.style.cursor = this.zoom > 1 ? 'grab' : 'default';
    window.removeEventListener('pointermove', this.onWindowPointerMove);
    window.removeEventListener('pointerup', this.onWindowPointerUp);
  };
}
