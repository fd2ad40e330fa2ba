// A centred strip of scene pictures along the top or bottom edge.
import type { SceneLike, TourLike } from '../types';
import { LazyPictures } from './lazyPictures';

export interface ThumbnailPanelOptions {
  position?: 'top' | 'bottom';
  thumbnailSize?: number;
  filterByActiveFloor?: boolean;
  dockMode?: boolean;
}

export function thumbnailPicture(scene: SceneLike): string | null {
  if (scene.thumbnail) return scene.thumbnail;
  const src = scene.source ?? {};
  if (src.mobileUrl) return src.mobileUrl;
  if (src.previewUrl) return src.previewUrl;
  return typeof src.url === 'string' && src.url ? src.url : null;
}

export class ThumbnailPanel {
  readonly root: HTMLDivElement;
  private items = new Map<string, HTMLButtonElement>();
  private edge: 'top' | 'bottom';
  private readonly size: number;
  private filter: boolean;
  private dock: boolean;
  private visible = true;
  private unsubscribers: (() => void)[] = [];
  private readonly pictures: LazyPictures;
  private framed: HTMLButtonElement | null = null;

  constructor(
    private readonly container: HTMLElement,
    private readonly tour: TourLike,
    opts: ThumbnailPanelOptions = {},
  ) {
    this.edge = opts.position === 'top' ? 'top' : 'bottom';
    this.size = opts.thumbnailSize ?? 80;
    this.filter = !!opts.filterByActiveFloor;
    this.dock = !!opts.dockMode;
    const root = document.createElement('div');
    root.className = 'skyweavejs-thumbnails skyweavejs-surface';
    root.style.cssText =
      'position:absolute;left:50%;transform:translateX(-50%);display:flex;gap:8px;z-index:60;max-width:90%;' +
      'overflow-x:auto;overflow-y:hidden;box-sizing:border-box;';
    this.root = root;
    this.pictures = new LazyPictures(root);
    this.applyDock();
    this.setEdge(this.edge);
    // One set of listeners on the strip serves every item, however many scenes the tour has.
    const itemOf = (e: Event): HTMLButtonElement | null =>
      (e.target as Element | null)?.closest?.<HTMLButtonElement>('.skyweavejs-thumbnail-item') ?? null;
    root.addEventListener('pointerover', (e) => {
      const b = itemOf(e);
      if (b && !b.contains(e.relatedTarget as Node | null)) b.style.transform = 'scale(1.05)';
    });
    root.addEventListener('pointerout', (e) => {
      const b = itemOf(e);
      if (b && !b.contains(e.relatedTarget as Node | null)) b.style.transform = 'scale(1)';
    });
    root.addEventListener('click', (e) => {
      const id = itemOf(e)?.getAttribute('data-scene-id');
      if (id) void this.tour.goTo(id);
    });
    for (const scene of tour.getAllScenes()) this.addItem(scene);
    container.appendChild(root);
    this.applyFilter();
    this.frameCurrent();
    this.unsubscribers.push(
      tour.on('onSceneChange', () => this.frameCurrent()),
      tour.on('onFloorChange', () => {
        if (this.filter) this.applyFilter();
      }),
    );
  }

  setVisible(visible: boolean): void {
    this.visible = visible;
    this.root.style.display = visible ? 'flex' : 'none';
  }

  isVisible(): boolean {
    return this.visible;
  }

  setEdge(edge: 'top' | 'bottom'): void {
    this.edge = edge === 'top' ? 'top' : 'bottom';
    this.root.style[this.edge === 'top' ? 'bottom' : 'top'] = '';
    this.root.style[this.edge] = '16px';
  }

  setDockMode(on: boolean): void {
    if (on === this.dock) return;
    this.dock = on;
    this.applyDock();
  }

  setFilterByActiveFloor(on: boolean): void {
    if (on === this.filter) return;
    this.filter = on;
    this.applyFilter();
  }

  getPosition(): 'top' | 'bottom' {
    return this.edge;
  }

  getExpectedHeight(): number {
    return this.size + 24;
  }

  getElement(): HTMLDivElement {
    return this.root;
  }

  dispose(): void {
    for (const u of this.unsubscribers) u();
    this.unsubscribers = [];
    if (this.root.parentNode === this.container) this.root.remove();
    this.pictures.dispose();
    this.items.clear();
    this.framed = null;
  }

  private applyDock(): void {
    this.root.classList.toggle('skyweavejs-dock-mode', this.dock);
    this.root.style.padding = this.dock ? '4px' : '8px 12px';
  }

  private addItem(scene: SceneLike): void {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'skyweavejs-thumbnail-item';
    b.title = scene.title || scene.id;
    b.setAttribute('data-scene-id', scene.id);
    b.style.cssText =
      `width:${this.size}px;height:${this.size * 0.7}px;flex-shrink:0;border:2px solid transparent;border-radius:6px;` +
      'background-color:var(--pano-color-surface);background-size:cover;background-position:center;padding:0;' +
      'position:relative;overflow:hidden;cursor:pointer;transition:transform 150ms ease, border-color 150ms ease;';
    const pic = thumbnailPicture(scene);
    if (pic) this.pictures.set(b, pic);
    if (scene.title) {
      const cap = document.createElement('span');
      cap.className = 'skyweavejs-thumbnail-caption';
      cap.textContent = scene.title;
      cap.style.cssText =
        'position:absolute;left:0;right:0;bottom:0;font-size:10px;color:var(--pano-color-on-surface);' +
        'background:var(--pano-color-thumbnail-label-bg);padding:2px 4px;text-align:center;white-space:nowrap;' +
        'overflow:hidden;text-overflow:ellipsis;';
      b.appendChild(cap);
    }
    this.items.set(scene.id, b);
    this.root.appendChild(b);
  }

  private frameCurrent(): void {
    const id = this.tour.getCurrentScene()?.id;
    const b = id === undefined ? null : (this.items.get(id) ?? null);
    // Only the item that loses the frame and the one that gains it change.
    if (b === this.framed) return;
    if (this.framed) this.framed.style.borderColor = 'transparent';
    if (b) b.style.borderColor = 'var(--pano-color-accent)';
    this.framed = b;
  }

  private applyFilter(): void {
    const plans = this.tour.getFloorPlans?.() ?? [];
    const active = this.tour.getActiveFloorId?.();
    const scenes = new Map(this.tour.getAllScenes().map((s) => [s.id, s]));
    for (const [id, b] of this.items) {
      if (!this.filter) {
        b.style.display = '';
        continue;
      }
      const s = scenes.get(id);
      const floor = s ? s.floorPlanId ?? plans[0]?.id ?? null : null;
      b.style.display = floor === (active ?? null) ? '' : 'none';
    }
  }
}
