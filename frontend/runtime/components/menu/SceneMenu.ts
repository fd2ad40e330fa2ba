// A panel that slides in from one edge behind a handle and lists the tour's scenes.
import type { Edge, FloorPlanRecord, SceneLike, TourLike } from '../types';
import { cssUrl } from '../sanitize';

export const GRID_THRESHOLD = 280;
export const MIN_WIDTH = 160;
export const MAX_WIDTH = 600;
export const DEFAULT_LABELS = { toggle: 'Scenes', title: 'Scenes', unassigned: 'Unassigned' };

export interface SceneMenuOptions {
  tour: TourLike;
  floorPlans?: FloorPlanRecord[];
  visible?: boolean;
  defaultOpen?: boolean;
  width?: number;
  showThumbnails?: boolean;
  groupByFloor?: boolean;
  position?: Edge;
  edge?: Edge;
  labels?: Partial<typeof DEFAULT_LABELS>;
  resolveUrl?: (url: string) => string;
  onSceneHover?: (id: string | null) => void;
}

const ARROWS: Record<Edge, [string, string]> = {
  left: ['◀', '▶'],
  right: ['▶', '◀'],
  top: ['▲', '▼'],
  bottom: ['▼', '▲'],
};

const horizontal = (e: Edge) => e === 'left' || e === 'right';

export interface SceneGroup {
  heading: string | null;
  scenes: SceneLike[];
}

/** The menu's entries: scenes of the active floor, grouped under floor headings when asked. */
export function groupScenes(
  scenes: SceneLike[],
  floorPlans: FloorPlanRecord[],
  activeFloorId: string | null | undefined,
  groupByFloor: boolean,
  unassignedLabel: string,
): SceneGroup[] {
  const firstFloor = floorPlans[0]?.id;
  const kept = activeFloorId ? scenes.filter((s) => (s.floorPlanId ?? firstFloor) === activeFloorId) : scenes;
  if (!groupByFloor || !floorPlans.length) return [{ heading: null, scenes: kept }];
  const groups: SceneGroup[] = [];
  for (const plan of floorPlans) {
    const on = kept.filter((s) => s.floorPlanId === plan.id);
    if (on.length) groups.push({ heading: plan.name, scenes: on });
  }
  const unassigned = kept.filter((s) => !s.floorPlanId);
  if (unassigned.length) groups.push({ heading: unassignedLabel, scenes: unassigned });
  return groups;
}

export class SceneMenu {
  readonly root: HTMLDivElement;
  readonly panel: HTMLDivElement;
  readonly list: HTMLDivElement;
  readonly handle: HTMLButtonElement;
  readonly grip: HTMLDivElement;
  readonly floorSelect: HTMLSelectElement;
  private readonly titleEl: HTMLSpanElement;
  private readonly labels: typeof DEFAULT_LABELS;
  private edge: Edge;
  private width: number;
  private visible: boolean;
  private showThumbnails: boolean;
  private groupByFloor: boolean;
  private floorPlans: FloorPlanRecord[];
  private open: boolean;
  private currentId: string | null = null;
  /** The list's item of each scene id, as the last render made them. */
  private readonly items = new Map<string, HTMLButtonElement>();
  private drag: { start: number; width: number; pointerId: number } | null = null;
  /** The entries wait to be drawn until the menu is shown. */
  private stale = false;
  private unsubscribers: (() => void)[] = [];
  private readonly tour: TourLike;

  constructor(
    private readonly container: HTMLElement,
    private readonly opts: SceneMenuOptions,
  ) {
    this.tour = opts.tour;
    this.labels = { ...DEFAULT_LABELS, ...(opts.labels ?? {}) };
    this.edge = opts.position ?? opts.edge ?? 'left';
    this.width = opts.width ?? 240;
    this.visible = opts.visible !== false;
    this.showThumbnails = opts.showThumbnails !== false;
    this.groupByFloor = opts.groupByFloor !== false;
    this.floorPlans = opts.floorPlans ?? [];
    this.open = !!opts.defaultOpen;

    this.root = document.createElement('div');
    this.root.className = 'skyweavejs-scene-menu skyweavejs-ui';
    this.panel = document.createElement('div');
    this.panel.className = 'skyweavejs-scene-menu-panel skyweavejs-surface';
    const header = document.createElement('div');
    header.style.cssText =
      'display:flex;align-items:center;justify-content:space-between;gap:8px;margin-bottom:10px;flex-shrink:0;';
    this.titleEl = document.createElement('span');
    this.titleEl.textContent = this.labels.title;
    this.titleEl.style.cssText =
      'font-size:13px;font-weight:600;letter-spacing:0.05em;flex:1;min-width:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap;';
    this.floorSelect = document.createElement('select');
    this.floorSelect.className = 'skyweavejs-scene-menu-floor-select';
    this.floorSelect.style.cssText =
      'flex-shrink:0;max-width:45%;font-size:11px;font-family:inherit;color:inherit;background:var(--pano-color-overlay-light);' +
      'border:1px solid var(--pano-color-overlay-light);border-radius:4px;padding:2px 4px;cursor:pointer;';
    this.floorSelect.addEventListener('change', () => this.tour.setActiveFloor?.(this.floorSelect.value));
    header.append(this.titleEl, this.floorSelect);
    this.list = document.createElement('div');
    this.list.className = 'skyweavejs-scene-menu-list';
    this.grip = document.createElement('div');
    this.grip.className = 'skyweavejs-scene-menu-resize';
    this.grip.addEventListener('pointerdown', this.onGripDown);
    this.panel.append(header, this.list, this.grip);
    this.handle = document.createElement('button');
    this.handle.type = 'button';
    this.handle.className = 'skyweavejs-scene-menu-handle skyweavejs-surface';
    this.handle.title = this.labels.toggle;
    this.handle.setAttribute('aria-label', this.labels.toggle);
    this.handle.addEventListener('click', () => this.toggle());
    this.root.append(this.panel, this.handle);
    container.appendChild(this.root);
    window.addEventListener('pointermove', this.onWindowMove);
    window.addEventListener('pointerup', this.onWindowUp);

    this.unsubscribers.push(
      this.tour.on('onSceneChange', (scene: SceneLike | null) => {
        const previous = this.currentId;
        this.currentId = scene?.id ?? null;
        // Only the item that was current and the one that is now change: a tour of thousands of
        // scenes restyles two buttons, not its list.
        for (const id of new Set([previous, this.currentId])) {
          const b = id === null ? undefined : this.items.get(id);
          if (b) this.markItem(b);
        }
      }),
      this.tour.on('onFloorChange', (floorId?: string) => {
        if (floorId) this.floorSelect.value = floorId;
        this.render();
      }),
    );
    this.currentId = this.tour.getCurrentScene()?.id ?? null;
    this.layoutEdge();
    this.setVisible(this.visible);
    this.rebuildFloorSelect();
    this.render();
  }

  isOpen(): boolean {
    return this.open;
  }

  isVisible(): boolean {
    return this.visible;
  }

  getWidth(): number {
    return this.width;
  }

  isGridMode(): boolean {
    return this.width >= GRID_THRESHOLD;
  }

  toggle(): void {
    this.open = !this.open;
    this.applyOpenState();
  }

  close(): void {
    if (this.open) this.toggle();
  }

  setVisible(visible: boolean): void {
    this.visible = visible;
    this.root.style.display = visible ? 'flex' : 'none';
    if (visible && this.stale) this.render();
  }

  setEdge(edge: Edge): void {
    if (edge === this.edge) return;
    this.edge = edge;
    this.layoutEdge();
  }

  setWidth(px: number): void {
    this.width = px;
    this.layoutEdge();
    this.render();
  }

  setShowThumbnails(on: boolean): void {
    if (on === this.showThumbnails) return;
    this.showThumbnails = on;
    this.render();
  }

  setGroupByFloor(on: boolean): void {
    if (on === this.groupByFloor) return;
    this.groupByFloor = on;
    this.render();
  }

  setFloorPlans(plans: FloorPlanRecord[]): void {
    this.floorPlans = plans ?? [];
    if (this.groupByFloor) this.render();
    this.rebuildFloorSelect();
  }

  refresh(): void {
    this.render();
  }

  getElement(): HTMLDivElement {
    return this.root;
  }

  dispose(): void {
    for (const u of this.unsubscribers) u();
    this.unsubscribers = [];
    window.removeEventListener('pointermove', this.onWindowMove);
    window.removeEventListener('pointerup', this.onWindowUp);
    if (this.root.parentNode === this.container) this.root.remove();
  }

  private layoutEdge(): void {
    const e = this.edge;
    const w = this.width;
    const r = this.root.style;
    r.cssText = `position:absolute;z-index:60;pointer-events:none;display:${this.visible ? 'flex' : 'none'};`;
    if (horizontal(e)) Object.assign(r, { top: '0', bottom: '0', [e]: '0', width: '0' });
    else Object.assign(r, { left: '0', right: '0', [e]: '0', height: '0' });
    const p = this.panel.style;
    p.cssText =
      'position:absolute;box-sizing:border-box;pointer-events:auto;display:flex;flex-direction:column;overflow:hidden;' +
      'padding:12px;transition:transform 220ms ease;';
    if (horizontal(e)) Object.assign(p, { top: '0', bottom: '0', [e]: '0', width: `${w}px`, maxWidth: '80vw', height: '100%' });
    else Object.assign(p, { left: '0', right: '0', [e]: '0', height: `${w}px`, maxHeight: '60vh', width: '100%' });
    const g = this.grip.style;
    g.cssText = 'position:absolute;background:transparent;z-index:1;touch-action:none;';
    const inner = { left: 'right', right: 'left', top: 'bottom', bottom: 'top' }[e];
    if (horizontal(e)) Object.assign(g, { top: '0', bottom: '0', [inner]: '0', width: '6px', cursor: 'ew-resize' });
    else Object.assign(g, { left: '0', right: '0', [inner]: '0', height: '6px', cursor: 'ns-resize' });
    const h = this.handle.style;
    h.cssText =
      'position:absolute;border:none;cursor:pointer;pointer-events:auto;font:inherit;color:inherit;padding:0;' +
      `transition:${e} 220ms ease;`;
    const away = { left: 'right', right: 'left', top: 'bottom', bottom: 'top' }[e];
    if (horizontal(e)) {
      Object.assign(h, { width: '24px', height: '60px', top: '50%', marginTop: '-30px' });
      h.setProperty(`border-top-${away}-radius`, '6px');
      h.setProperty(`border-bottom-${away}-radius`, '6px');
    } else {
      Object.assign(h, { width: '60px', height: '24px', left: '50%', marginLeft: '-30px' });
      h.setProperty(`border-${away}-left-radius`, '6px');
      h.setProperty(`border-${away}-right-radius`, '6px');
    }
    this.applyOpenState();
  }

  private applyOpenState(): void {
    const e = this.edge;
    const out = { left: 'translateX(-100%)', right: 'translateX(100%)', top: 'translateY(-100%)', bottom: 'translateY(100%)' }[e];
    this.panel.style.transform = this.open ? 'none' : out;
    this.handle.style.setProperty(e, this.open ? `${this.width}px` : '0');
    this.handle.textContent = ARROWS[e][this.open ? 0 : 1];
    this.root.style.zIndex = this.open ? '160' : '60';
    this.panel.style.zIndex = this.open ? '150' : '';
  }

  private rebuildFloorSelect(): void {
    this.floorSelect.replaceChildren();
    for (const plan of this.floorPlans) {
      const o = document.createElement('option');
      o.value = plan.id;
      o.textContent = plan.name;
      this.floorSelect.appendChild(o);
    }
    const active = this.tour.getActiveFloorId?.();
    if (active) this.floorSelect.value = active;
    this.floorSelect.style.display = this.floorPlans.length > 1 ? '' : 'none';
  }

  private render(): void {
    // A hidden menu is drawn when it is shown: a tour of hundreds of scenes pays nothing for it
    // before its first scene appears.
    if (!this.visible) {
      this.stale = true;
      return;
    }
    this.stale = false;
    const grid = this.isGridMode();
    this.list.replaceChildren();
    this.items.clear();
    this.list.style.cssText = grid
      ? 'flex:1;min-height:0;overflow-y:auto;display:grid;grid-template-columns:repeat(auto-fill, minmax(100px, 1fr));grid-auto-rows:min-content;gap:8px;'
      : 'flex:1;min-height:0;overflow-y:auto;display:block;';
    const groups = groupScenes(
      this.tour.getAllScenes(),
      this.floorPlans,
      this.tour.getActiveFloorId?.(),
      this.groupByFloor,
      this.labels.unassigned,
    );
    for (const g of groups) {
      if (g.heading !== null) {
        const h = document.createElement('div');
        h.className = 'skyweavejs-scene-menu-group';
        h.textContent = g.heading;
        h.style.cssText = 'font-size:10px;text-transform:uppercase;margin:10px 0 4px;letter-spacing:0.06em;';
        if (grid) h.style.gridColumn = '1 / -1';
        this.list.appendChild(h);
      }
      for (const s of g.scenes) this.list.appendChild(this.entry(s, grid));
    }
    this.markCurrent();
  }

  private picture(scene: SceneLike): string | null {
    const url = scene.thumbnail || (typeof scene.source?.url === 'string' ? scene.source.url : '');
    if (!url) return null;
    return this.opts.resolveUrl ? this.opts.resolveUrl(url) : url;
  }

  private entry(scene: SceneLike, grid: boolean): HTMLButtonElement {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'skyweavejs-scene-menu-item';
    b.setAttribute('data-scene-id', scene.id);
    this.items.set(scene.id, b);
    const pic = this.picture(scene);
    const label = document.createElement('span');
    label.textContent = scene.title || scene.id;
    const box = document.createElement('span');
    if (pic) {
      box.style.backgroundImage = cssUrl(pic);
      box.style.backgroundSize = 'cover';
      box.style.backgroundPosition = 'center';
      box.style.backgroundRepeat = 'no-repeat';
    } else box.style.background = 'var(--pano-color-overlay-light)';
    if (grid) {
      b.style.cssText =
        'display:flex;flex-direction:column;align-items:stretch;padding:0;border:1px solid var(--pano-color-overlay-light);' +
        'border-radius:6px;cursor:pointer;font:inherit;color:inherit;overflow:hidden;text-align:center;';
      box.style.width = '100%';
      box.style.aspectRatio = '16 / 9';
      box.style.display = 'block';
      label.style.cssText = 'font-size:11px;padding:4px 6px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;';
      b.append(box, label);
    } else {
      b.style.cssText =
        'display:flex;align-items:center;gap:8px;width:100%;padding:6px 8px;margin-bottom:3px;background:transparent;' +
        'border:1px solid transparent;border-radius:4px;cursor:pointer;font:inherit;color:inherit;font-size:12px;text-align:left;';
      if (this.showThumbnails) {
        Object.assign(box.style, { width: '44px', height: '28px', borderRadius: '3px', flexShrink: '0', display: 'block' });
        b.appendChild(box);
      }
      label.style.cssText += 'flex:1;min-width:0;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;';
      b.appendChild(label);
    }
    b.dataset.grid = grid ? '1' : '';
    b.addEventListener('pointerenter', () => {
      b.style.backgroundColor = 'var(--pano-color-overlay-light)';
      this.opts.onSceneHover?.(scene.id);
    });
    b.addEventListener('pointerleave', () => {
      this.restBackground(b);
      this.opts.onSceneHover?.(null);
    });
    b.addEventListener('click', () => void this.tour.goTo(scene.id));
    return b;
  }

  private restBackground(b: HTMLElement): void {
    b.style.backgroundColor = b.classList.contains('active')
      ? 'var(--pano-color-primary, rgba(255,255,255,0.15))'
      : b.dataset.grid
        ? 'var(--pano-color-overlay-light)'
        : 'transparent';
  }

  private markCurrent(): void {
    for (const b of this.items.values()) this.markItem(b);
  }

  private markItem(b: HTMLElement): void {
    b.classList.toggle('active', b.getAttribute('data-scene-id') === this.currentId);
    this.restBackground(b);
  }

  private onGripDown = (e: PointerEvent) => {
    e.preventDefault();
    e.stopPropagation();
    this.drag = { start: horizontal(this.edge) ? e.clientX : e.clientY, width: this.width, pointerId: e.pointerId };
    try {
      this.grip.setPointerCapture(e.pointerId);
    } catch {
      /* ignore */
    }
  };

  private onWindowMove = (e: PointerEvent) => {
    if (!this.drag) return;
    const pos = horizontal(this.edge) ? e.clientX : e.clientY;
    const change = this.edge === 'left' || this.edge === 'top' ? pos - this.drag.start : this.drag.start - pos;
    this.setWidth(Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, this.drag.width + change)));
  };

  private onWindowUp = () => {
    if (!this.drag) return;
    try {
      this.grip.releasePointerCapture(this.drag.pointerId);
    } catch {
      /* ignore */
    }
    this.drag = null;
  };
}
