// The row of viewer buttons: scenes, zoom, reset, rotation, sensors, layout, snapshot, UI, fullscreen, dates.
import type { GyroLike, TourLike, ViewRendererLike, VrLike } from '../types';
import { TAG } from '../types';

export const DEFAULT_LABELS_JA = {
  prev: '前のシーン',
  next: '次のシーン',
  zoomIn: 'ズームイン',
  zoomOut: 'ズームアウト',
  reset: '視点リセット',
  autoRotate: '自動回転',
  gyro: 'ジャイロセンサー',
  vr: 'VR表示',
  vrUnsupported: 'このブラウザ/デバイスはWebXR (immersive-vr) をサポートしていません',
  fullscreen: 'フルスクリーン',
  layoutToggle: 'PC表示に切替',
  snapshot: 'スナップショット',
  snapshotConfirm: '表示中のツアー画面のスクリーンショットを撮影します',
  snapshotFilenamePrompt: 'ファイル名を入力してください',
  snapshotDefaultFilename: 'snapshot',
  snapshotSaveError: 'スナップショットの保存に失敗しました',
  uiToggle: 'UI表示切替',
};
export type ControlBarLabels = typeof DEFAULT_LABELS_JA;

const ICON = (inner: string) =>
  `<svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">${inner}</svg>`;
const ICON_TO_PC = ICON('<rect x="2" y="3" width="20" height="14" rx="2"/><line x1="12" y1="17" x2="12" y2="21"/><line x1="8" y1="21" x2="16" y2="21"/>');
const ICON_TO_MOBILE = ICON('<rect x="5" y="2" width="14" height="20" rx="2"/><circle cx="12" cy="17" r="1" fill="currentColor"/>');
const ICON_CAMERA = ICON('<path d="M23 19a2 2 0 0 1-2 2H3a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h4l2-3h6l2 3h4a2 2 0 0 1 2 2z"/><circle cx="12" cy="13" r="4"/>');
const ICON_EYE = ICON('<path d="M1 12s4-8 11-8 11 8 11 8-4 8-11 8-11-8-11-8z"/><circle cx="12" cy="12" r="3"/>');

export interface ControlBarOptions {
  tour?: TourLike | null;
  showZoom?: boolean;
  showReset?: boolean;
  showAutoRotate?: boolean;
  showGyro?: boolean;
  gyro?: GyroLike | null;
  showVR?: boolean;
  vr?: VrLike | null;
  showLayoutToggle?: boolean;
  onLayoutToggle?: () => void;
  showSnapshot?: boolean;
  onSaveSnapshot?: (dataUrl: string, fileName: string) => Promise<boolean | void> | boolean | void;
  showUiToggle?: boolean;
  onUiToggle?: () => void;
  showFullscreen?: boolean;
  showDateSelector?: boolean;
  formatDateVariantLabel?: (variant: { id: string; date?: string; label?: string }) => string;
  labels?: Partial<ControlBarLabels>;
  position?: string;
  align?: string;
}

/** The file name a snapshot is saved under; null when the answer is empty. */
export function snapshotFileName(answer: string | null | undefined): string | null {
  if (answer == null) return null;
  const name = String(answer).trim();
  if (!name) return null;
  if (/\.jpe?g$/i.test(name)) return name;
  return `${name.replace(/\.[^./\\]+$/, '')}.jpg`;
}

export class ControlBar {
  readonly root: HTMLDivElement;
  private readonly labels: ControlBarLabels;
  private fullscreenBtn: HTMLButtonElement | null = null;
  private dateSelect: HTMLSelectElement | null = null;
  private uiToggleBtn: HTMLButtonElement | null = null;
  private unsubscribeScene: (() => void) | null = null;
  private visibleButtons: Record<string, boolean> = {};
  private readonly onFullscreenChange = () => this.refreshFullscreen();
  /** A mouse wheel turns vertically: over a bar whose buttons do not fit, it scrolls them sideways. */
  private readonly onWheel = (e: WheelEvent) => {
    const bar = this.root;
    if (bar.scrollWidth <= bar.clientWidth || Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return;
    const unit = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? bar.clientWidth : 1;
    bar.scrollLeft += e.deltaY * unit;
    e.preventDefault();
  };
  private resizeObserver: ResizeObserver | null = null;

  constructor(
    private readonly container: HTMLElement,
    private readonly renderer: ViewRendererLike,
    private readonly opts: ControlBarOptions = {},
  ) {
    this.labels = { ...DEFAULT_LABELS_JA, ...(opts.labels ?? {}) };
    const L = this.labels;
    const root = document.createElement('div');
    root.className = 'skyweavejs-controlbar skyweavejs-ui skyweavejs-surface';
    // One row as wide as its buttons, up to the viewer's edge whatever the position container around
    // it allows; buttons past that scroll sideways (left-aligned, so the first one stays reachable).
    root.style.cssText =
      'display:flex;gap:4px;padding:4px 6px;align-items:center;flex-shrink:0;' +
      'z-index:200;position:relative;box-sizing:border-box;width:max-content;max-width:calc(100vw - 32px);' +
      'overflow-x:auto;overflow-y:hidden;touch-action:pan-x;';
    root.addEventListener('wheel', this.onWheel, { passive: false });
    this.root = root;
    this.fitToViewer();
    if (typeof ResizeObserver !== 'undefined') {
      this.resizeObserver = new ResizeObserver(() => this.fitToViewer());
      this.resizeObserver.observe(container);
    }
    const tour = opts.tour ?? null;
    if (tour) {
      root.append(
        this.button('prev', '◀', L.prev, () => void tour.prev?.()),
        this.button('next', '▶', L.next, () => void tour.next?.()),
        this.separator(),
      );
    }
    if (opts.showZoom !== false) {
      root.append(
        this.button('zoom', '+', L.zoomIn, () => this.zoom(-10)),
        this.button('zoom', '−', L.zoomOut, () => this.zoom(10)),
      );
    }
    if (opts.showReset !== false) root.append(this.button('reset', '⟳', L.reset, () => this.resetView()));
    if (opts.showAutoRotate !== false) {
      const b = this.button('autoRotate', '⟲', L.autoRotate, () => {
        const on = !(renderer.isAutoRotating?.() ?? false);
        renderer.setAutoRotate?.(on);
        b.classList.toggle('active', on);
      });
      b.classList.toggle('active', renderer.isAutoRotating?.() ?? false);
      root.append(b);
    }
    if (opts.showGyro && opts.gyro) {
      const gyro = opts.gyro;
      const b = this.button('gyro', '◎', L.gyro, async () => {
        try {
          if (gyro.isActive()) gyro.disable();
          else await gyro.enable();
          b.classList.toggle('active', gyro.isActive());
        } catch (err) {
          console.warn(`${TAG} gyro error`, err);
        }
      });
      root.append(b);
    }
    if (opts.showVR && opts.vr) {
      const vr = opts.vr;
      const b = this.button('vr', 'VR', L.vr, async () => {
        try {
          if (vr.isActive()) {
            await vr.exit();
            return;
          }
          if (!(await vr.isSupported())) {
            window.alert(L.vrUnsupported);
            return;
          }
          await vr.enter();
        } catch (err) {
          console.warn(`${TAG} vr error`, err);
        }
      });
      vr.setEvents?.({ onSessionStart: () => b.classList.add('active'), onSessionEnd: () => b.classList.remove('active') });
      root.append(b);
    }
    if (opts.showLayoutToggle && opts.onLayoutToggle) {
      const toMobile = /モバイル|mobile/i.test(L.layoutToggle);
      const b = this.button('layoutToggle', '', L.layoutToggle, () => opts.onLayoutToggle?.());
      b.innerHTML = toMobile ? ICON_TO_MOBILE : ICON_TO_PC;
      root.append(this.separator(), b);
    }
    if (opts.showSnapshot !== false) {
      const b = this.button('snapshot', '', L.snapshot, () => void this.snapshot());
      b.innerHTML = ICON_CAMERA;
      root.append(b);
    }
    if (opts.showUiToggle) {
      const b = this.button('uiToggle', '', L.uiToggle, () => opts.onUiToggle?.());
      b.innerHTML = ICON_EYE;
      this.uiToggleBtn = b;
      root.append(b);
    }
    if (opts.showFullscreen !== false) {
      this.fullscreenBtn = this.button('fullscreen', '⛶', L.fullscreen, () => this.toggleFullscreen());
      root.append(this.fullscreenBtn);
      document.addEventListener('fullscreenchange', this.onFullscreenChange);
    }
    if (opts.showDateSelector && tour) {
      const sel = document.createElement('select');
      sel.className = 'skyweavejs-select';
      sel.setAttribute('data-pano-btn', 'dateSelector');
      sel.addEventListener('change', () => void tour.switchDateVariant?.(sel.value || null));
      this.dateSelect = sel;
      root.append(sel);
      this.unsubscribeScene = tour.on('onSceneChange', () => this.refreshDates());
      this.refreshDates();
    }
    this.applyVisibleButtons();
    container.appendChild(root);
  }

  getElement(): HTMLDivElement {
    return this.root;
  }

  setVisible(visible: boolean): void {
    this.root.style.display = visible ? 'flex' : 'none';
  }

  setVisibleButtons(map: Record<string, boolean> | null | undefined): void {
    this.visibleButtons = { ...(map ?? {}) };
    this.applyVisibleButtons();
  }

  setUiToggleActive(active: boolean): void {
    this.uiToggleBtn?.classList.toggle('active', active);
  }

  /** Kept for callers of older layouts; placement belongs to the layout manager. */
  setPosition(_position?: string, _align?: string): void {}

  dispose(): void {
    document.removeEventListener('fullscreenchange', this.onFullscreenChange);
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
    this.unsubscribeScene?.();
    this.unsubscribeScene = null;
    this.root.remove();
  }

  /** The viewer, not the window, bounds the bar: a preview's device frame is narrower than the window. */
  private fitToViewer(): void {
    const width = this.container.clientWidth;
    if (width > 0) this.root.style.maxWidth = `${Math.max(0, width - 32)}px`;
  }

  private button(key: string, face: string, label: string, onPress: () => void): HTMLButtonElement {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'skyweavejs-btn skyweavejs-btn-icon';
    b.title = label;
    b.setAttribute('aria-label', label);
    b.setAttribute('data-pano-btn', key);
    b.textContent = face;
    b.addEventListener('click', onPress);
    return b;
  }

  private separator(): HTMLSpanElement {
    const s = document.createElement('span');
    s.style.cssText = 'width:1px;align-self:stretch;background:var(--pano-color-overlay-light);margin:4px 2px;flex-shrink:0;';
    return s;
  }

  private applyVisibleButtons(): void {
    const map = this.visibleButtons;
    this.root.querySelectorAll<HTMLElement>('[data-pano-btn]').forEach((el) => {
      const key = el.getAttribute('data-pano-btn') as string;
      let show = key === 'uiToggle' ? map[key] === true : map[key] !== false;
      if (key === 'dateSelector' && !this.currentVariants().length) show = false;
      el.style.display = show ? '' : 'none';
    });
  }

  private currentVariants() {
    return this.opts.tour?.getCurrentScene()?.dateVariants ?? [];
  }

  private refreshDates(): void {
    const sel = this.dateSelect;
    if (!sel) return;
    const variants = this.currentVariants();
    sel.replaceChildren();
    if (!variants.length) {
      sel.style.display = 'none';
      return;
    }
    const main = document.createElement('option');
    main.value = '';
    main.textContent = '—';
    sel.appendChild(main);
    for (const v of variants) {
      const o = document.createElement('option');
      o.value = v.id;
      o.textContent = this.opts.formatDateVariantLabel?.(v) ?? v.label ?? v.date ?? v.id;
      sel.appendChild(o);
    }
    sel.value = this.opts.tour?.getActiveDateVariantId?.() ?? '';
    sel.style.display = this.visibleButtons.dateSelector === false ? 'none' : '';
  }

  private zoom(delta: number): void {
    const cc = this.renderer.cameraController;
    cc.setFov(cc.getView().fov + delta);
  }

  private resetView(): void {
    const iv = this.opts.tour?.getCurrentScene()?.initialView ?? {};
    this.renderer.cameraController.setView({ hlookat: iv.hlookat ?? 0, vlookat: iv.vlookat ?? 0, fov: iv.fov ?? 75 });
  }

  private async snapshot(): Promise<void> {
    const L = this.labels;
    if (!window.confirm(L.snapshotConfirm)) return;
    const dataUrl = this.renderer.captureScreenshot?.('image/jpeg', 0.92);
    if (!dataUrl) return;
    const name = snapshotFileName(window.prompt(L.snapshotFilenamePrompt, L.snapshotDefaultFilename));
    if (!name) return;
    if (this.opts.onSaveSnapshot) {
      try {
        if ((await this.opts.onSaveSnapshot(dataUrl, name)) === true) return;
      } catch (err) {
        console.warn(`${TAG} snapshot save error`, err);
        window.alert(L.snapshotSaveError);
        return;
      }
    }
    const a = document.createElement('a');
    a.href = dataUrl;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
  }

  private toggleFullscreen(): void {
    const doc = document as Document & { fullscreenElement?: Element | null };
    try {
      if (doc.fullscreenElement) void doc.exitFullscreen?.();
      else void this.container.requestFullscreen?.()?.catch(() => undefined);
    } catch {
      /* refused */
    }
  }

  private refreshFullscreen(): void {
    if (!this.fullscreenBtn) return;
    const on = !!document.fullscreenElement;
    this.fullscreenBtn.textContent = on ? '⤓' : '⛶';
    this.fullscreenBtn.classList.toggle('active', on);
  }
}
