import type { CameraView, FloorPlanRecord, Hotspot, Scene, TourData, TourEventName, TourEvents, TourSettings } from '../types';
import { clamp, lerp, prefersReducedMotion } from '../core/angles';
import { resolveHotspotI18n } from '../core/hotspot-i18n';
import { isMobileLikeDevice } from '../core/texture-loader';
import { LOAD_TIMEOUT_MS, raceTimeout, type PanoramaRenderer } from '../core/renderer';
import { AudioManager } from './audio';
import { TransitionEngine } from './transition';

export const DEFAULT_SETTINGS: Readonly<Required<Pick<TourSettings, 'transition' | 'transitionDuration' | 'transitionEasing' | 'transitionColor'>>> =
  Object.freeze({ transition: 'fade', transitionDuration: 400, transitionEasing: 'ease', transitionColor: '#000' });

export const ENTRANCE_DURATION_MS = 2500;
export const ENTRANCE_START_FOV_DEFAULT = 165;
export const ENTRANCE_START_FOV_MIN = 90;
export const ENTRANCE_START_FOV_MAX = 179;
export const ENTRANCE_START_VLOOKAT = -90;
export const CLUSTER_PAUSE_MS = 3000;
export const FIRST_SCENE_FULL_RES_WAIT_MS = 30000;
const PREFETCH_IDLE_TIMEOUT_MS = 3000;
const PREFETCH_FALLBACK_MS = 500;

export interface GoToOptions {
  transition?: string;
  initialView?: Partial<CameraView>;
  fullResWaitMs?: number;
}

export interface StartOptions {
  startScene?: string;
  initialView?: Partial<CameraView>;
}

/** The map bearing from one scene to another as the target panorama's hlookat, or undefined. */
export function calcMapBearing(from: Scene | null | undefined, to: Scene | null | undefined): number | undefined {
  if (!from?.mapPosition || !to?.mapPosition || typeof to.mapHeading !== 'number') return undefined;
  const dx = to.mapPosition.x - from.mapPosition.x;
  const dy = to.mapPosition.y - from.mapPosition.y;
  const bearing = (Math.atan2(dx, -dy) * 180) / Math.PI;
  return ((bearing - to.mapHeading + 540) % 360) - 180;
}

export function easeInOutCubic(t: number): number {
  return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2;
}

type Listener = (...args: never[]) => void;

/** Plays a tour document on a renderer: start, navigation, music, entrance, prefetch. */
export class TourManager {
  readonly renderer: PanoramaRenderer;
  readonly audio: AudioManager;
  readonly transition: TransitionEngine;

  private scenes = new Map<string, Scene>();
  private order: string[] = [];
  private currentId: string | null = null;
  /** The current scene's panorama failed and is gone: going to it again is allowed. */
  private currentBroken = false;
  private settings: TourSettings;
  private events: TourEvents;
  private listeners = new Map<TourEventName, Set<Listener>>();
  private loading = false;
  private activeFloorId: string | null;
  private language: string | null = null;
  private readonly navPreviewCleanups = new Map<HTMLElement, () => void>();
  private entranceCancelled = false;
  private entranceDisposing = false;
  private entranceCleanup: (() => void) | null = null;
  private activeVariantId: string | null = null;
  private clusterRestore: (() => void) | null = null;
  private prefetchHandle: (() => void) | null = null;
  private disposed = false;

  constructor(renderer: PanoramaRenderer, data: Pick<TourData, 'scenes' | 'settings'>, events: TourEvents = {}) {
    if (!data || !Array.isArray(data.scenes)) throw new Error('[skyweavejs] scenes must be a list');
    this.renderer = renderer;
    this.settings = { ...DEFAULT_SETTINGS, ...(data.settings ?? {}) };
    this.events = { ...events };
    this.transition = new TransitionEngine(renderer.container);
    this.audio = new AudioManager();
    this.audio.armPriming(renderer.container.ownerDocument ?? renderer.container);

    for (const scene of data.scenes) {
      if (!scene || typeof scene.id !== 'string') continue;
      this.scenes.set(scene.id, scene);
      this.order.push(scene.id);
    }
    const plans = this.settings.floorPlans;
    this.activeFloorId = this.settings.activeFloorPlanId ?? (Array.isArray(plans) && plans[0]?.id ? plans[0].id : null);

    renderer.hotspots.setEvents({
      onNavigate: (target: string) => {
        if (this.settings.useMapBearing) {
          const bearing = calcMapBearing(this.getCurrentScene(), this.scenes.get(target));
          if (typeof bearing === 'number') {
            void this.goTo(target, { initialView: { hlookat: bearing } }).catch(() => undefined);
            return;
          }
        }
        void this.goTo(target).catch(() => undefined);
      },
    });

    if (this.settings.autoRotate !== undefined) {
      renderer.setAutoRotate(prefersReducedMotion() ? false : !!this.settings.autoRotate, this.settings.autoRotateSpeed);
    }

    const distance = this.settings.hotspotClusterDistance;
    if (typeof distance === 'number' && distance > 0) {
      renderer.hotspots.setClusterDistance(distance);
      renderer.hotspots.setOnClusterClick(() => this.pauseClustering(distance));
    }
  }

  async start(options: StartOptions = {}): Promise<void> {
    const chain = [options.startScene, this.settings.startScene, this.order[0]];
    let id: string | undefined;
    for (const candidate of chain) {
      if (candidate === undefined || candidate === null || candidate === '') continue;
      if (this.scenes.has(candidate)) {
        id = candidate;
        break;
      }
      console.warn('[skyweavejs] start scene not found, falling back:', candidate);
    }
    if (!id) throw new Error('[skyweavejs] No scenes defined');
    const scene = this.scenes.get(id)!;
    this.emit('onLoadStart', scene);
    await this.goTo(id, { transition: 'none', initialView: options.initialView, fullResWaitMs: FIRST_SCENE_FULL_RES_WAIT_MS });
    this.emit('onLoadEnd', scene);
    this.renderer.start();
    if (this.settings.startEntranceAnimation) {
      await this.playEntranceIntro().catch(() => undefined);
    }
  }

  async goTo(id: string, options: GoToOptions = {}): Promise<void> {
    if (this.loading) {
      console.warn('[skyweavejs] Scene transition already in progress, skipping');
      return;
    }
    const scene = this.scenes.get(id);
    if (!scene) {
      console.error('[skyweavejs] Scene not found: ' + id);
      return;
    }
    if (id === this.currentId && !this.currentBroken) return;
    this.loading = true;
    const previous = this.getCurrentScene();
    const transition = options.transition ?? this.settings.transition ?? 'fade';
    const duration = this.settings.transitionDuration ?? 400;
    const easing = this.settings.transitionEasing ?? 'ease';
    const colour = this.settings.transitionColor ?? '#000';
    try {
      this.emit('onTransitionStart', scene);
      this.audio.playBgm(scene.bgm);
      await this.transition.run(
        transition,
        duration,
        async () => {
          const r = this.renderer;
          this.clearSceneHotspots();
          r.setPatches(scene.nadirPatch, scene.zenithPatch);
          // A model that never arrives must not hold the scene back.
          await raceTimeout(r.setModels(scene.models), LOAD_TIMEOUT_MS, undefined);
          if (this.disposed) return;
          const fullResWaitMs = options.fullResWaitMs ?? (transition === 'none' ? 0 : duration);
          try {
            await r.loadPanorama(scene.source, { fullResWaitMs });
          } catch (err) {
            r.models.clear();
            r.setPatches(null, null);
            throw err;
          }
          // A host that replaced this manager meanwhile owns the renderer now.
          if (this.disposed) return;
          const edit = scene.data?.panoEdit;
          r.setPanoOrientation({ roll: edit?.roll ?? 0, pitch: edit?.pitch ?? 0 });
          const mode = scene.source?.type === 'littlePlanet' ? 'littlePlanet' : 'equirectangular';
          r.setProjectionMode(mode);
          r.cameraController.setProjectionAware(mode);
          const view = options.initialView ?? scene.initialView;
          if (view) {
            const own = scene.initialView ?? {};
            r.cameraController.setView({
              hlookat: view.hlookat ?? own.hlookat ?? 0,
              vlookat: view.vlookat ?? own.vlookat ?? 0,
              fov: view.fov ?? own.fov ?? 75,
            });
          }
          this.addSceneHotspots(scene);
        },
        easing,
        colour,
      );
      if (this.disposed) return;
      this.currentId = scene.id;
      this.currentBroken = false;
      this.activeVariantId = null;
      if (scene.floorPlanId && scene.floorPlanId !== this.activeFloorId) {
        this.activeFloorId = scene.floorPlanId;
        this.emit('onFloorChange', scene.floorPlanId);
      }
      this.emit('onSceneChange', scene, previous);
      this.emit('onTransitionEnd', scene);
      this.schedulePrefetch(scene);
    } catch (err) {
      if (this.disposed) throw err;
      // The previous panorama is gone already: going back to it, or retrying, must work.
      if (this.currentId !== null) this.currentBroken = true;
      this.emit('onLoadError', scene, err);
      throw err;
    } finally {
      this.loading = false;
    }
  }

  isLoading(): boolean {
    return this.loading;
  }

  setEvents(events: TourEvents): void {
    const merged: Record<string, unknown> = { ...this.events };
    for (const [key, fn] of Object.entries(events) as Array<[string, ((...a: unknown[]) => void) | undefined]>) {
      if (typeof fn !== 'function') continue;
      const old = merged[key] as ((...a: unknown[]) => void) | undefined;
      merged[key] = old
        ? (...args: unknown[]) => {
            old(...args);
            fn(...args);
          }
        : fn;
    }
    this.events = merged as TourEvents;
  }

  on<K extends TourEventName>(name: K, fn: NonNullable<TourEvents[K]>): () => void {
    let set = this.listeners.get(name);
    if (!set) {
      set = new Set();
      this.listeners.set(name, set);
    }
    set.add(fn as Listener);
    return () => {
      this.listeners.get(name)?.delete(fn as Listener);
    };
  }

  emit<K extends TourEventName>(name: K, ...args: Parameters<NonNullable<TourEvents[K]>>): void {
    const own = this.events[name] as ((...a: unknown[]) => void) | undefined;
    const call = (fn: (...a: unknown[]) => void): void => {
      try {
        fn(...args);
      } catch (err) {
        console.warn('[skyweavejs] event handler failed:', name, err);
      }
    };
    if (own) call(own);
    for (const fn of [...(this.listeners.get(name) ?? [])]) call(fn as (...a: unknown[]) => void);
  }

  setLanguage(language: string | null): void {
    if (language === this.language) return;
    this.language = language;
    const scene = this.getCurrentScene();
    if (scene?.hotspots?.length && !this.renderer.isLittlePlanetMode()) {
      this.clearSceneHotspots();
      this.addSceneHotspots(scene);
    }
  }

  getLanguage(): string | null {
    return this.language;
  }

  setActiveFloor(id: string): void {
    if (id === this.activeFloorId) return;
    this.activeFloorId = id;
    this.emit('onFloorChange', id);
  }

  getActiveFloorId(): string | null {
    return this.activeFloorId;
  }

  getFloorPlans(): FloorPlanRecord[] {
    return Array.isArray(this.settings.floorPlans) ? this.settings.floorPlans : [];
  }

  next(): Promise<void> {
    return this.step(1);
  }

  prev(): Promise<void> {
    return this.step(-1);
  }

  getCurrentScene(): Scene | null {
    return this.currentId ? (this.scenes.get(this.currentId) ?? null) : null;
  }

  getScene(id: string): Scene | undefined {
    return this.scenes.get(id);
  }

  getAllScenes(): Scene[] {
    return this.order.map((id) => this.scenes.get(id)).filter((s): s is Scene => !!s);
  }

  getSettings(): TourSettings {
    return { ...this.settings };
  }

  refreshNavThumbnails(mode: 'replace' | 'overlay' = 'replace'): void {
    for (const hotspot of this.renderer.hotspots.getAll()) {
      if (hotspot.type !== 'nav' || typeof hotspot.targetSceneId !== 'string') continue;
      const target = this.scenes.get(hotspot.targetSceneId);
      const element = this.renderer.hotspots.getElement(hotspot.id);
      if (!target || !element) continue;
      const preview = element.querySelector<HTMLElement>('.skyweavejs-hotspot-nav-preview');
      if (!preview) continue;
      const img = preview.querySelector<HTMLImageElement>('.skyweavejs-hotspot-nav-preview-img');
      const title = preview.querySelector<HTMLElement>('.skyweavejs-hotspot-nav-preview-title');
      if (img) {
        if (target.thumbnail) {
          img.src = target.thumbnail;
          img.style.display = '';
        } else {
          img.style.display = 'none';
        }
      }
      if (title) {
        title.textContent = target.title ?? '';
        title.style.display = target.title ? '' : 'none';
      }
      const hasContent = !!(target.thumbnail || target.title);
      preview.style.pointerEvents = 'none';
      if (mode === 'overlay') {
        Object.assign(preview.style, { top: '', bottom: '100%', left: '50%', transform: 'translate(-50%, 0)', paddingBottom: '6px' });
      } else {
        Object.assign(preview.style, { top: '50%', bottom: '', left: '50%', transform: 'translate(-50%, -50%)', paddingBottom: '0' });
      }
      this.navPreviewCleanups.get(element)?.();
      this.navPreviewCleanups.delete(element);
      if (!hasContent) continue;
      const icon = element.querySelector<HTMLElement>('.skyweavejs-hotspot-svg, .skyweavejs-hotspot-icon');
      const label = element.querySelector<HTMLElement>('.skyweavejs-hotspot-label');
      const enter = (): void => {
        preview.style.opacity = '1';
        if (mode === 'replace') {
          preview.style.pointerEvents = 'auto';
          if (icon) icon.style.opacity = '0';
          if (label) label.style.opacity = '0';
        }
      };
      const leave = (): void => {
        preview.style.opacity = '0';
        if (mode === 'replace') {
          preview.style.pointerEvents = 'none';
          if (icon) icon.style.opacity = '';
          if (label) label.style.opacity = '';
        }
      };
      element.addEventListener('mouseenter', enter);
      element.addEventListener('mouseleave', leave);
      this.navPreviewCleanups.set(element, () => {
        element.removeEventListener('mouseenter', enter);
        element.removeEventListener('mouseleave', leave);
      });
    }
  }

  private releaseNavPreviews(): void {
    for (const cleanup of this.navPreviewCleanups.values()) cleanup();
    this.navPreviewCleanups.clear();
  }

  /** Removes the scene's hotspots together with the preview listeners kept for them. */
  private clearSceneHotspots(): void {
    this.releaseNavPreviews();
    this.renderer.hotspots.clear();
  }

  async switchDateVariant(id: string | null): Promise<void> {
    if (this.loading) {
      console.warn('[skyweavejs] Scene transition in progress, skipping date variant switch');
      return;
    }
    const scene = this.getCurrentScene();
    if (!scene) return;
    let source = scene.source;
    if (id !== null) {
      const variant = scene.dateVariants?.find((v) => v.id === id);
      if (!variant) return;
      source = variant.source;
    }
    this.activeVariantId = id;
    await this.renderer.switchVariantTexture(source);
    this.emit('onDateVariantChange', scene, id);
  }

  getActiveDateVariantId(): string | null {
    return this.activeVariantId;
  }

  addScene(scene: Scene): void {
    if (!this.scenes.has(scene.id)) this.order.push(scene.id);
    this.scenes.set(scene.id, scene);
  }

  removeScene(id: string): void {
    this.scenes.delete(id);
    this.order = this.order.filter((x) => x !== id);
  }

  async playEntranceIntro(): Promise<void> {
    const scene = this.getCurrentScene();
    if (!scene || prefersReducedMotion() || this.loading) return;
    const r = this.renderer;
    const cc = r.cameraController;
    const remembered = cc.getView();
    const target = scene.source?.type === 'littlePlanet' ? 'littlePlanet' : 'equirectangular';
    const pauseRotate = this.settings.autoRotate === true;
    if (pauseRotate) r.setAutoRotate(false);
    const startFov = clamp(this.settings.entranceStartFov ?? ENTRANCE_START_FOV_DEFAULT, ENTRANCE_START_FOV_MIN, ENTRANCE_START_FOV_MAX);
    this.loading = true;
    this.entranceCancelled = false;
    r.setProjectionMode('littlePlanet');
    cc.setProjectionAware('littlePlanet', { maxFov: startFov });
    cc.setView({ hlookat: remembered.hlookat, vlookat: ENTRANCE_START_VLOOKAT, fov: startFov });
    const cancel = (): void => {
      this.entranceCancelled = true;
    };
    const container = r.container;
    container.addEventListener('pointerdown', cancel, { once: true });
    container.addEventListener('wheel', cancel, { once: true });
    this.entranceCleanup = () => {
      container.removeEventListener('pointerdown', cancel);
      container.removeEventListener('wheel', cancel);
    };
    const endFov = target === 'littlePlanet' ? remembered.fov : remembered.fov / 2;
    try {
      await nextFrame();
      await nextFrame();
      const t0 = performance.now();
      await new Promise<void>((resolve) => {
        const tick = (): void => {
          if (this.entranceCancelled) return resolve();
          const k = easeInOutCubic(Math.min((performance.now() - t0) / ENTRANCE_DURATION_MS, 1));
          cc.setView({ vlookat: lerp(ENTRANCE_START_VLOOKAT, remembered.vlookat, k), fov: lerp(startFov, endFov, k) });
          if (k >= 1) return resolve();
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      });
    } finally {
      this.entranceCleanup?.();
      this.entranceCleanup = null;
      if (!this.entranceDisposing) {
        cc.setView(remembered);
        r.setProjectionMode(target);
        cc.setProjectionAware(target);
        cc.setView(remembered);
        if (pauseRotate) r.setAutoRotate(true, this.settings.autoRotateSpeed);
        this.loading = false;
      }
    }
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.entranceDisposing = true;
    this.entranceCancelled = true;
    this.entranceCleanup?.();
    this.entranceCleanup = null;
    this.clusterRestore?.();
    this.prefetchHandle?.();
    this.releaseNavPreviews();
    this.transition.dispose();
    this.audio.dispose();
    this.scenes.clear();
    this.order = [];
    this.currentId = null;
    this.listeners.clear();
  }

  private step(delta: number): Promise<void> {
    if (!this.currentId || this.order.length === 0) return Promise.resolve();
    const i = this.order.indexOf(this.currentId);
    const n = this.order.length;
    const id = this.order[(((i < 0 ? 0 : i) + delta) % n + n) % n];
    return this.goTo(id);
  }

  private addSceneHotspots(scene: Scene): void {
    if (!scene.hotspots?.length || this.renderer.isLittlePlanetMode()) return;
    const list: Hotspot[] = this.language ? scene.hotspots.map((h) => resolveHotspotI18n(h, this.language)) : scene.hotspots;
    this.renderer.hotspots.addAll(list);
    this.refreshNavThumbnails();
  }

  private pauseClustering(distance: number): void {
    this.clusterRestore?.();
    const hotspots = this.renderer.hotspots;
    hotspots.setClusterDistance(0);
    const container = this.renderer.container;
    let done = false;
    const restore = (): void => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      container.removeEventListener('pointerdown', restore);
      this.clusterRestore = null;
      if (!this.disposed) hotspots.setClusterDistance(distance);
    };
    const timer = setTimeout(restore, CLUSTER_PAUSE_MS);
    container.addEventListener('pointerdown', restore, { once: true });
    this.clusterRestore = restore;
  }

  private schedulePrefetch(scene: Scene): void {
    const targets = (scene.hotspots ?? [])
      .filter((h) => h.type === 'nav' && typeof h.targetSceneId === 'string' && this.scenes.has(h.targetSceneId))
      .map((h) => this.scenes.get(h.targetSceneId as string)!);
    if (targets.length === 0) return;
    this.prefetchHandle?.();
    const run = (): void => {
      this.prefetchHandle = null;
      if (this.disposed) return;
      const mobile = isMobileLikeDevice();
      for (const target of targets) {
        const src = target.source;
        if (!src || typeof src.url !== 'string' || src.mediaType === 'video') continue;
        this.renderer.prefetchTexture(mobile && src.mobileUrl ? src.mobileUrl : src.url);
      }
    };
    const w = globalThis as typeof globalThis & {
      requestIdleCallback?: (cb: () => void, opts?: { timeout: number }) => number;
      cancelIdleCallback?: (h: number) => void;
    };
    if (typeof w.requestIdleCallback === 'function') {
      const h = w.requestIdleCallback(run, { timeout: PREFETCH_IDLE_TIMEOUT_MS });
      this.prefetchHandle = () => w.cancelIdleCallback?.(h);
    } else {
      const h = setTimeout(run, PREFETCH_FALLBACK_MS);
      this.prefetchHandle = () => clearTimeout(h);
    }
  }
}

function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}
