// The viewer every in-app preview runs on: skin, renderer, tour and controllers built from the
// stores, the parts of the interface all previews show, link and key handling, and teardown. Each
// preview builds its own layout on top and disposes it before the viewer goes.
import { onBeforeUnmount, toRaw } from 'vue';
import {
  Compass,
  ControlBar,
  DEFAULT_THEME,
  GyroscopeController,
  PanoramaRenderer,
  SkinManager,
  ThumbnailPanel,
  TourManager,
  VRController,
  openableUrl,
  type ControlBarOptions,
  type FloorPlanOptions,
  type HotspotEvents,
  type Scene as RuntimeScene,
  type SceneMenuOptions,
  type TourSettings as RuntimeSettings,
} from '../runtime';
import { isDesktop, shell } from '../host';
import { getPanoEdit } from '../project/document';
import type { Scene } from '../project/types';
import { useAssetStore } from '../stores/assets';
import { useProjectStore } from '../stores/project';
import { toRuntimeScene, type RuntimeSceneOptions } from './runtimeScene';
import { saveSnapshotViaDesktopDialog } from './snapshot';

/** The tour as the interface components take it (each by its own narrower record type). */
export type PreviewTour = SceneMenuOptions['tour'];

export interface PreviewViewerOptions {
  /** The preview's name in console lines. */
  tag: string;
  onClose: () => void;
  /** Called once a scene is shown, after its mosaics are handed to the overlay. */
  onShown?: (sceneId: string) => void;
}

export interface ViewerStart {
  /** The scenes to play; none builds the renderer only. */
  scenes: Scene[];
  sceneOptions?: RuntimeSceneOptions;
  mosaicMaxDim?: number;
}

export function usePreviewViewer(o: PreviewViewerOptions) {
  const project = useProjectStore();
  const assets = useAssetStore();
  const resolve = (url: string): string => (url ? assets.resolveUrl(url) : url);

  const v = {
    skin: null as SkinManager | null,
    renderer: null as PanoramaRenderer | null,
    tour: null as TourManager | null,
    vr: null as VRController | null,
    gyro: null as GyroscopeController | null,
    compass: null as Compass | null,
    thumbs: null as ThumbnailPanel | null,
  };
  const cleanups: Array<() => void> = [];

  // setTheme merges, so the whole skin goes over the runtime's defaults: a key the skin lost
  // shows the default again, as it would in an exported tour.
  const fullTheme = () => ({ ...DEFAULT_THEME, ...toRaw(project.skin) }) as never;

  /** Opens http, https, mailto and tel addresses (relative ones resolved against the page); others get a console line. */
  function openLink(url: string): void {
    const safe = openableUrl(url);
    if (!safe) {
      console.info(`[${o.tag}] not opening`, url);
      return;
    }
    if (isDesktop) shell.open(safe).catch(() => undefined);
    else window.open(safe, '_blank', 'noopener,noreferrer');
  }

  function handRegions(scene: RuntimeScene): void {
    v.renderer?.getMosaicOverlay()?.setRegions(toRaw(getPanoEdit(project.getScene(scene.id)?.data).mosaics) as never);
    o.onShown?.(scene.id);
  }

  function onKey(e: KeyboardEvent): void {
    if (e.key !== 'Escape') return;
    e.stopPropagation();
    e.preventDefault();
    o.onClose();
  }

  function controller<T>(make: () => T, what: string): T | null {
    try {
      return make();
    } catch (err) {
      console.warn(`[${o.tag}] ${what} init failed`, err);
      return null;
    }
  }

  /**
   * Builds skin, renderer and, with scenes, the tour and its controllers. False when the renderer
   * could not start or there is nothing to play; the window stays usable either way.
   */
  function startViewer(el: HTMLElement, s: ViewerStart): boolean {
    v.skin = new SkinManager(fullTheme());
    // On the desktop a hotspot's link goes to the system browser instead of a new web view.
    const events: HotspotEvents = isDesktop
      ? {
          onUrlOpen: (url) => {
            openLink(url);
            return true;
          },
        }
      : {};
    try {
      v.renderer = new PanoramaRenderer({ container: el }, events);
    } catch (err) {
      console.warn(`[${o.tag}] the renderer could not start:`, err);
      return false;
    }
    const r = v.renderer;
    r.hotspots.setSkinDefaults(toRaw(project.skin.defaultHotspotStyle) as never);
    r.start();
    if (s.mosaicMaxDim) r.setMosaicMaxDim(s.mosaicMaxDim);
    if (s.scenes.length === 0) return false;
    v.tour = new TourManager(
      r,
      { scenes: s.scenes.map((scene) => toRuntimeScene(toRaw(scene), resolve, s.sceneOptions)), settings: { ...toRaw(project.settings) } as RuntimeSettings },
      { onLoadEnd: handRegions, onSceneChange: handRegions },
    );
    v.vr = controller(() => new VRController(r), 'VR');
    v.gyro = controller(() => new GyroscopeController(r), 'Gyro');
    return true;
  }

  /** The start scene when it is among the scenes played, else the first of them. */
  function firstSceneId(scenes: Scene[]): string {
    const start = project.settings.startScene;
    return start && scenes.some((s) => s.id === start) ? start : scenes[0].id;
  }

  /** What every preview's bar shows; the caller adds the fullscreen, layout and UI toggles. */
  function barOptions(labels: Record<string, string>, extra: Partial<ControlBarOptions>): ControlBarOptions {
    return {
      tour: v.tour as unknown as ControlBarOptions['tour'],
      showDateSelector: true,
      showAutoRotate: true,
      showSnapshot: true,
      showReset: true,
      showZoom: true,
      showVR: !!v.vr,
      vr: v.vr as ControlBarOptions['vr'],
      showGyro: !!v.gyro,
      gyro: v.gyro as ControlBarOptions['gyro'],
      labels,
      ...(isDesktop ? { onSaveSnapshot: saveSnapshotViaDesktopDialog } : {}),
      ...extra,
    };
  }

  function makeBar(el: HTMLElement, options: ControlBarOptions): ControlBar {
    return new ControlBar(el, v.renderer as never, options);
  }

  /** The floor map's plans from the settings over the caller's common options, or null without floors. */
  function floorPlanOptions(common: Partial<FloorPlanOptions>): FloorPlanOptions | null {
    const s = project.settings;
    if (s.floorPlans?.length) {
      const plans = s.floorPlans.map((p) => ({ id: p.id, name: p.name, ...(p.image ? { image: resolve(p.image) } : {}) }));
      return { ...common, plans, activePlanId: s.activeFloorPlanId } as FloorPlanOptions;
    }
    if (s.floorPlan) return { ...common, image: resolve(s.floorPlan) } as FloorPlanOptions;
    return null;
  }

  function makeCompass(el: HTMLElement): Compass {
    v.compass = new Compass(el, v.renderer as never, {
      position: 'top-right',
      headingOffset: () => Number(project.getScene(v.tour?.getCurrentScene()?.id ?? '')?.mapHeading ?? 0) || 0,
    });
    return v.compass;
  }

  function makeThumbnails(el: HTMLElement): ThumbnailPanel {
    const layout = (project.skinLayout.thumbnailPanel ?? {}) as Record<string, unknown>;
    v.thumbs = new ThumbnailPanel(el, v.tour as never, { filterByActiveFloor: layout.filterByActiveFloor === true });
    return v.thumbs;
  }

  function onNavigate(e: Event): void {
    const id = (e as CustomEvent<{ sceneId?: string }>).detail?.sceneId;
    if (id) v.tour?.goTo(id).catch(() => undefined);
  }

  function onOpenUrl(e: Event): void {
    const url = (e as CustomEvent<{ url?: string }>).detail?.url;
    if (typeof url === 'string' && url) openLink(url);
  }

  /** Follows the layout's "Go to scene" and "Open URL" widgets. */
  function listenForWidgets(el: HTMLElement): void {
    el.addEventListener('pano:navigate', onNavigate);
    el.addEventListener('pano:openUrl', onOpenUrl);
    cleanups.push(() => {
      el.removeEventListener('pano:navigate', onNavigate);
      el.removeEventListener('pano:openUrl', onOpenUrl);
    });
  }

  /** Disposes the viewer; the caller's own interface goes first. */
  function dispose(): void {
    for (const undo of cleanups.splice(0)) undo();
    v.thumbs?.dispose();
    v.compass?.dispose();
    v.vr?.dispose();
    v.gyro?.dispose();
    v.tour?.dispose();
    v.renderer?.dispose();
    v.skin?.dispose();
    v.thumbs = v.compass = v.vr = v.gyro = v.tour = v.renderer = v.skin = null;
  }

  // Escape closes the window even with no scenes, so the notice's way out works from the keyboard.
  window.addEventListener('keydown', onKey, true);
  onBeforeUnmount(() => window.removeEventListener('keydown', onKey, true));

  return {
    v,
    resolve,
    fullTheme,
    openLink,
    startViewer,
    firstSceneId,
    barOptions,
    makeBar,
    floorPlanOptions,
    makeCompass,
    makeThumbnails,
    listenForWidgets,
    dispose,
  };
}

