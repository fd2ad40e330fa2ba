// Arranges the overlay interface from a skin layout: eight position containers, components, widgets.
import type { Edge, PositionName, SceneLike, TourLike } from '../types';
import { sanitizeHtml } from '../sanitize';
import { guardLinks } from '../../core/ownFiles';

export const POSITION_NAMES: PositionName[] = [
  'top',
  'bottom',
  'left',
  'right',
  'top-left',
  'top-right',
  'bottom-left',
  'bottom-right',
];
export const EDGE_OFFSET = 16;

export function isPositionName(name: unknown): name is PositionName {
  return typeof name === 'string' && (POSITION_NAMES as string[]).includes(name);
}

export function safeAreaOffset(px: number, side: Edge): string {
  return `calc(${px}px + env(safe-area-inset-${side}, 0px))`;
}

export function positionStyle(pos: PositionName): Partial<CSSStyleDeclaration> {
  const base: Partial<CSSStyleDeclaration> = {};
  const off = (side: Edge) => safeAreaOffset(EDGE_OFFSET, side);
  switch (pos) {
    case 'top':
    case 'bottom':
      return {
        ...base,
        [pos]: off(pos),
        left: '50%',
        transform: 'translateX(-50%)',
        flexDirection: 'row',
        flexWrap: 'wrap',
        justifyContent: 'center',
        alignItems: pos === 'top' ? 'flex-start' : 'flex-end',
      } as Partial<CSSStyleDeclaration>;
    case 'left':
    case 'right':
      return {
        [pos]: off(pos),
        top: '50%',
        transform: 'translateY(-50%)',
        flexDirection: 'column',
        alignItems: pos === 'left' ? 'flex-start' : 'flex-end',
      } as Partial<CSSStyleDeclaration>;
    default: {
      const [v, h] = pos.split('-') as [Edge, Edge];
      return {
        [v]: off(v),
        [h]: off(h),
        flexDirection: v === 'top' ? 'column' : 'column-reverse',
        alignItems: h === 'left' ? 'flex-start' : 'flex-end',
      } as Partial<CSSStyleDeclaration>;
    }
  }
}

export function edgeAlignToPosition(align: string | undefined): PositionName {
  if (align === 'left') return 'bottom-left';
  if (align === 'center') return 'bottom';
  return 'bottom-right';
}

interface Placeable {
  getElement(): HTMLElement;
  setVisible(visible: boolean): void;
}
export interface ControlBarLike extends Placeable {
  setVisibleButtons(map: Record<string, boolean>): void;
  setUiToggleActive(active: boolean): void;
}
export interface FloorPlanLike extends Placeable {
  setSize(width: number, height: number): void;
}
export interface ThumbnailPanelLike {
  setVisible(visible: boolean): void;
  isVisible?(): boolean;
  setEdge(edge: 'top' | 'bottom'): void;
  setFilterByActiveFloor(on: boolean): void;
  setDockMode(on: boolean): void;
  getPosition(): string;
  getExpectedHeight(): number;
}
export interface SceneMenuLike {
  setVisible(visible: boolean): void;
  isVisible?(): boolean;
  setEdge(edge: Edge): void;
  setWidth(px: number): void;
  setShowThumbnails(on: boolean): void;
  setGroupByFloor(on: boolean): void;
}

export interface LayoutComponents {
  controlBar?: ControlBarLike;
  compass?: Placeable;
  floorPlan?: FloorPlanLike;
  thumbnailPanel?: ThumbnailPanelLike;
  sceneMenu?: SceneMenuLike;
  tour?: TourLike;
}

export interface WidgetStyle {
  fontSize?: number;
  fontWeight?: string | number;
  color?: string;
  backgroundColor?: string;
  paddingX?: number;
  paddingY?: number;
  borderRadius?: number;
  opacity?: number;
  maxWidth?: number;
}

export interface LayoutWidget {
  id: string;
  type: 'text' | 'button' | 'image' | 'scene-title' | string;
  anchor?: string;
  offsetX?: number;
  offsetY?: number;
  content?: string;
  prefix?: string;
  suffix?: string;
  imageAsset?: string;
  imageFit?: string;
  imageWidth?: number;
  imageHeight?: number;
  imageOpacity?: number;
  style?: WidgetStyle;
  onClick?: { action: 'none' | 'openUrl' | 'navigate' | 'openPopup' | string; url?: string; targetSceneId?: string; content?: string };
}

interface Block {
  visible?: boolean;
  position?: string;
  corner?: string;
  edge?: string;
  align?: string;
  visibleButtons?: Record<string, boolean>;
  width?: number;
  height?: number;
  filterByActiveFloor?: boolean;
  dockMode?: boolean;
  showThumbnails?: boolean;
  groupByFloor?: boolean;
}

export interface SkinLayout {
  controlBar?: Block;
  compass?: Block;
  floorPlan?: Block;
  thumbnailPanel?: Block;
  sceneMenu?: Block;
  widgets?: LayoutWidget[];
  [key: string]: unknown;
}

const tagFor = (type: string) => (type === 'button' ? 'BUTTON' : type === 'image' ? 'IMG' : 'DIV');

export class LayoutManager {
  private containers = new Map<PositionName, HTMLDivElement>();
  private components: LayoutComponents = {};
  private widgets = new Map<string, { el: HTMLElement; widget: LayoutWidget; onClick: (() => void) | null }>();
  private sceneTitles = new Map<string, LayoutWidget>();
  private unsubscribers: (() => void)[] = [];
  private controlBarPosition: PositionName | null = null;
  private uiHidden = false;
  private lastLayout: SkinLayout | null = null;
  private subscribedTour: TourLike | null = null;
  private visibleBeforeHide = new Map<'thumbnailPanel' | 'sceneMenu', boolean>();

  constructor(private readonly container: HTMLElement) {
    for (const pos of POSITION_NAMES) {
      const el = document.createElement('div');
      el.className = `skyweavejs-pos-container skyweavejs-pos-${pos}`;
      el.style.cssText = 'position:absolute;display:flex;gap:8px;z-index:62;pointer-events:none;';
      Object.assign(el.style, positionStyle(pos));
      container.appendChild(el);
      this.containers.set(pos, el);
    }
  }

  registerComponents(partial: LayoutComponents): void {
    this.components = { ...this.components, ...partial };
    const tour = partial.tour;
    if (tour && tour !== this.subscribedTour) {
      this.subscribedTour = tour;
      this.unsubscribers.push(tour.on('onSceneChange', (scene: SceneLike) => this.refreshSceneTitleWidgets(scene)));
    }
  }

  getPositionContainer(name: string): HTMLDivElement | undefined {
    return isPositionName(name) ? this.containers.get(name) : undefined;
  }

  getCornerContainer(name: string): HTMLDivElement | undefined {
    return this.getPositionContainer(name);
  }

  isUiHidden(): boolean {
    return this.uiHidden;
  }

  applyLayout(layout: SkinLayout | null | undefined): void {
    const L: SkinLayout = layout ?? {};
    this.lastLayout = L;
    this.controlBarPosition = null;
    for (const c of this.containers.values()) c.replaceChildren();
    const { controlBar, compass, floorPlan, thumbnailPanel, sceneMenu } = this.components;

    if (controlBar) {
      const b = L.controlBar ?? {};
      const visible = b.visible !== false;
      controlBar.setVisible(visible);
      if (visible) {
        const pos = this.resolvePosition(b.position, edgeAlignToPosition(b.align));
        controlBar.setVisibleButtons(b.visibleButtons ?? {});
        this.place(controlBar.getElement(), pos);
        this.controlBarPosition = pos;
      }
    }
    if (compass) {
      const b = L.compass ?? {};
      const visible = b.visible !== false;
      compass.setVisible(visible && !this.uiHidden);
      if (visible) this.place(compass.getElement(), this.resolvePosition(b.position ?? b.corner, 'top-right'));
    }
    if (floorPlan) {
      const b = L.floorPlan ?? {};
      const visible = b.visible !== false;
      floorPlan.setVisible(visible && !this.uiHidden);
      if (visible) {
        this.place(floorPlan.getElement(), this.resolvePosition(b.position ?? b.corner, 'bottom-right'));
        if (b.width && b.height) floorPlan.setSize(b.width, b.height);
      }
    }
    if (thumbnailPanel && L.thumbnailPanel) {
      const b = L.thumbnailPanel;
      const visible = b.visible !== false;
      this.setHideable('thumbnailPanel', visible);
      if (b.position === 'top' || b.position === 'bottom') thumbnailPanel.setEdge(b.position);
      if (typeof b.filterByActiveFloor === 'boolean') thumbnailPanel.setFilterByActiveFloor(b.filterByActiveFloor);
      if (typeof b.dockMode === 'boolean') thumbnailPanel.setDockMode(b.dockMode);
    }
    if (sceneMenu && L.sceneMenu) {
      const b = L.sceneMenu;
      this.setHideable('sceneMenu', b.visible !== false);
      const edge = (b.position ?? b.edge ?? 'left') as Edge;
      if (['left', 'right', 'top', 'bottom'].includes(edge)) sceneMenu.setEdge(edge);
      if (b.width) sceneMenu.setWidth(b.width);
      if (typeof b.showThumbnails === 'boolean') sceneMenu.setShowThumbnails(b.showThumbnails);
      if (typeof b.groupByFloor === 'boolean') sceneMenu.setGroupByFloor(b.groupByFloor);
    }
    if (L.widgets) this.updateWidgets(L.widgets);
    this.shiftContainers();
  }

  updateWidgets(list: LayoutWidget[]): void {
    const ids = new Set(list.map((w) => w.id));
    for (const [id, entry] of this.widgets) {
      if (!ids.has(id)) {
        entry.el.remove();
        this.widgets.delete(id);
      }
    }
    this.sceneTitles.clear();
    for (const w of list) {
      if (w.type === 'scene-title') this.sceneTitles.set(w.id, w);
      let entry = this.widgets.get(w.id);
      if (entry && entry.el.tagName !== tagFor(w.type)) {
        entry.el.remove();
        entry = undefined;
      }
      if (!entry) {
        const el = document.createElement(tagFor(w.type).toLowerCase());
        el.setAttribute('data-widget-id', w.id);
        entry = { el, widget: w, onClick: null };
        this.widgets.set(w.id, entry);
      }
      entry.widget = w;
      entry.el.className = `skyweavejs-widget skyweavejs-widget-${w.type}`;
      this.fillWidget(entry, w);
      this.placeWidget(entry.el, w);
      if (this.uiHidden) entry.el.style.display = 'none';
    }
    const scene = this.components.tour?.getCurrentScene();
    if (scene) this.refreshSceneTitleWidgets(scene);
  }

  refreshSceneTitleWidgets(scene: SceneLike | null | undefined): void {
    if (!scene) return;
    for (const [id, w] of this.sceneTitles) {
      const entry = this.widgets.get(id);
      if (entry) entry.el.textContent = `${w.prefix ?? ''}${scene.title || scene.id}${w.suffix ?? ''}`;
    }
  }

  setUiHidden(hidden: boolean): void {
    const { controlBar, compass, floorPlan, thumbnailPanel, sceneMenu, tour } = this.components;
    const L = this.lastLayout;
    if (hidden && !this.uiHidden) {
      if (thumbnailPanel) this.visibleBeforeHide.set('thumbnailPanel', thumbnailPanel.isVisible?.() ?? true);
      if (sceneMenu) this.visibleBeforeHide.set('sceneMenu', sceneMenu.isVisible?.() ?? true);
    }
    this.uiHidden = hidden;
    const hotspots = tour?.hotspots ?? tour?.renderer?.hotspots;
    if (hidden) {
      compass?.setVisible(false);
      floorPlan?.setVisible(false);
      thumbnailPanel?.setVisible(false);
      sceneMenu?.setVisible(false);
      hotspots?.setVisible(false);
      for (const e of this.widgets.values()) e.el.style.display = 'none';
    } else {
      compass?.setVisible(L?.compass?.visible !== false);
      floorPlan?.setVisible(L?.floorPlan?.visible !== false);
      for (const key of ['thumbnailPanel', 'sceneMenu'] as const) {
        const comp = this.components[key];
        if (!comp) continue;
        const block = L?.[key];
        comp.setVisible(block ? block.visible !== false : this.visibleBeforeHide.get(key) ?? true);
      }
      hotspots?.setVisible(true);
      for (const e of this.widgets.values()) e.el.style.display = '';
    }
    controlBar?.setUiToggleActive(hidden);
  }

  dispose(): void {
    for (const u of this.unsubscribers) u();
    this.unsubscribers = [];
    this.widgets.clear();
    this.sceneTitles.clear();
    for (const c of this.containers.values()) c.remove();
    this.containers.clear();
  }

  /** An unknown name falls back to the component's default place instead of dropping the component. */
  private resolvePosition(name: string | undefined, fallback: PositionName): PositionName {
    return isPositionName(name) ? name : fallback;
  }

  private setHideable(key: 'thumbnailPanel' | 'sceneMenu', visible: boolean): void {
    const comp = this.components[key];
    if (!comp) return;
    if (this.uiHidden) {
      this.visibleBeforeHide.set(key, visible);
      comp.setVisible(false);
    } else comp.setVisible(visible);
  }

  private place(el: HTMLElement, pos: PositionName): void {
    const st = el.style;
    st.position = 'relative';
    st.top = st.bottom = st.left = st.right = st.transform = '';
    st.pointerEvents = 'auto';
    this.containers.get(pos)?.appendChild(el);
  }

  private fillWidget(entry: { el: HTMLElement; onClick: (() => void) | null }, w: LayoutWidget): void {
    const el = entry.el;
    if (w.type === 'image') {
      const img = el as HTMLImageElement;
      img.src = w.imageAsset ?? '';
      img.alt = '';
      img.style.objectFit = w.imageFit || 'contain';
      img.style.width = w.imageWidth != null ? `${w.imageWidth}px` : '';
      img.style.height = w.imageHeight != null ? `${w.imageHeight}px` : 'auto';
    } else if (w.type === 'scene-title') {
      el.textContent = w.content ?? '';
    } else {
      el.innerHTML = sanitizeHtml(w.content ?? '');
      guardLinks(el);
    }
    const s = w.style ?? {};
    const st = el.style;
    st.fontSize = s.fontSize != null ? `${s.fontSize}px` : '';
    st.fontWeight = s.fontWeight != null ? String(s.fontWeight) : '';
    st.color = s.color ?? '';
    st.backgroundColor = s.backgroundColor ?? '';
    if (s.paddingX != null || s.paddingY != null) st.padding = `${s.paddingY ?? 0}px ${s.paddingX ?? 0}px`;
    else st.padding = '';
    st.borderRadius = s.borderRadius != null ? `${s.borderRadius}px` : '';
    const opacity = w.type === 'image' && w.imageOpacity != null ? w.imageOpacity : s.opacity;
    st.opacity = opacity != null ? String(opacity) : '';
    st.maxWidth = s.maxWidth != null ? `${s.maxWidth}px` : '';
    if (entry.onClick) el.removeEventListener('click', entry.onClick);
    entry.onClick = null;
    const action = w.onClick;
    if (action) {
      const handler = () => {
        const c = this.container;
        if (action.action === 'openUrl') c.dispatchEvent(new CustomEvent('pano:openUrl', { detail: { url: action.url }, bubbles: true }));
        else if (action.action === 'navigate') c.dispatchEvent(new CustomEvent('pano:navigate', { detail: { sceneId: action.targetSceneId } }));
        else if (action.action === 'openPopup') c.dispatchEvent(new CustomEvent('pano:popup', { detail: { content: action.content } }));
      };
      el.addEventListener('click', handler);
      entry.onClick = handler;
      st.cursor = action.action === 'none' ? 'default' : 'pointer';
    } else {
      st.cursor = '';
    }
  }

  private placeWidget(el: HTMLElement, w: LayoutWidget): void {
    const st = el.style;
    st.position = 'relative';
    st.top = st.bottom = st.left = st.right = '';
    const ox = w.offsetX ?? 0;
    const oy = w.offsetY ?? 0;
    st.transform = ox || oy ? `translate(${ox}px, ${oy}px)` : 'none';
    st.pointerEvents = w.onClick && w.onClick.action !== 'none' ? 'auto' : 'none';
    const c = this.getPositionContainer(w.anchor ?? '');
    if (c) c.appendChild(el);
  }

  private shiftContainers(): void {
    const L = this.lastLayout ?? {};
    const base: Record<Edge, number> = { top: EDGE_OFFSET, bottom: EDGE_OFFSET, left: EDGE_OFFSET, right: EDGE_OFFSET };
    const extra: Record<'top' | 'bottom', number> = { top: 0, bottom: 0 };
    const strip = this.components.thumbnailPanel;
    if (strip && L.thumbnailPanel?.visible !== false) {
      const edge = strip.getPosition() === 'top' ? 'top' : 'bottom';
      base[edge] = strip.getExpectedHeight() + 8;
    }
    const bar = this.components.controlBar;
    if (bar && (this.controlBarPosition === 'top' || this.controlBarPosition === 'bottom')) {
      const h = bar.getElement().offsetHeight || 48;
      extra[this.controlBarPosition] = h + 8;
    }
    const set = (pos: PositionName, side: Edge, px: number) => {
      const c = this.containers.get(pos);
      if (c) c.style[side] = safeAreaOffset(px, side);
    };
    for (const side of ['top', 'bottom', 'left', 'right'] as Edge[]) set(side, side, base[side]);
    for (const v of ['top', 'bottom'] as const) {
      set(`${v}-left`, v, base[v] + extra[v]);
      set(`${v}-right`, v, base[v] + extra[v]);
    }
    const menu = this.components.sceneMenu;
    if (menu && L.sceneMenu?.visible !== false) {
      const edge = L.sceneMenu?.position ?? L.sceneMenu?.edge ?? 'left';
      if (edge === 'left' || edge === 'right') set(edge, edge, base[edge] + 28);
    }
  }
}
