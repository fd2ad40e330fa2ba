// The exported page's start: builds the viewer and its interface from the tour document, wires the
// page's steps (mobile layout, analytics, file requests, offline download, guided tours, deep links)
// and starts the tour. The runtime is the global `SkyweaveJS`; nothing here imports runtime code.
import type { FloorPlanOptions, LayoutComponents, SceneMenuOptions, SkinLayout, TourData } from '../../runtime';
import type { LabelTable, PageContext, SkyweaveGlobal } from './context';
import { setupAnalytics } from './analytics';
import { setupFileRequests } from './fileRequests';
import { setupPrecacheButton } from './precache';
import { setupGuidedTours } from './guidedTours';
import { buildShareUrl, readDeepLink, updateAddress } from './deepLink';
import { tl360InjectLabelHotspots } from './labelHotspots';
import { setupMobileLayout, tl360IsMobile, type MobileLayout } from './mobile';
import { AUTO_START, PWA_PAGE } from './flags';
import { registryShapes } from '../../common/shapeRegistry';

export interface StartInputs {
  data: TourData;
  lang: string;
  labels: LabelTable;
  floorPlanLabels: LabelTable;
  fileRequestLabels: LabelTable;
  precacheLabels: LabelTable;
}

function inFrame(): boolean {
  try {
    return window.parent !== window;
  } catch {
    return true;
  }
}

function tellParent(type: 'tl360-tour-ready' | 'tl360-tour-error'): void {
  if (!inFrame()) return;
  try {
    window.parent.postMessage({ type }, '*');
  } catch {
    // the embedding page may be gone
  }
}

/** The desktop layout with the scene menu's visibility made explicit (an empty layout without one). */
export function desktopLayoutOf(data: TourData): SkinLayout {
  const layout = (data.skinLayout ?? {}) as SkinLayout;
  const menu = (layout.sceneMenu ?? {}) as Record<string, unknown>;
  return { ...layout, sceneMenu: { ...menu, visible: menu.visible === true } };
}

export function start(inputs: StartInputs): void {
  const R = (window as unknown as { SkyweaveJS?: SkyweaveGlobal }).SkyweaveJS;
  if (!R) {
    console.error('SkyweaveJS runtime not loaded');
    return;
  }
  const data = inputs.data;
  const viewer = document.getElementById('pano') as HTMLElement;
  const skin = new R.SkinManager(data.skin ?? {});
  const renderer = new R.PanoramaRenderer({ container: viewer });
  // Before any hotspot is built: a shape registered later reaches no element already drawn.
  R.setCustomShapes(registryShapes(Array.isArray(data.customShapes) ? data.customShapes : []));
  const hotspotStyle = data.skin?.defaultHotspotStyle;
  if (hotspotStyle) renderer.hotspots.setSkinDefaults(hotspotStyle);
  tl360InjectLabelHotspots(data.scenes, R);
  const tour = new R.TourManager(renderer, data);
  // The components take the tour and plans by their own narrower record types.
  const tourArg = tour as unknown as SceneMenuOptions['tour'];
  const plans = (data.settings?.floorPlans ?? []) as NonNullable<FloorPlanOptions['plans']>;
  try {
    tour.setLanguage(inputs.lang);
  } catch {
    // an unknown language keeps the tour's own texts
  }

  let vr: PageContext['vr'] = null;
  try {
    vr = new R.VRController(renderer);
    vr.setHotspotsProvider(() => ({ hotspots: tour.getCurrentScene()?.hotspots ?? [], skinDefaults: hotspotStyle }));
  } catch (err) {
    vr = null;
    console.warn('[skyweavejs] VR init failed', err);
  }
  let gyro: PageContext['gyro'] = null;
  try {
    gyro = new R.GyroscopeController(renderer);
  } catch (err) {
    console.warn('[skyweavejs] Gyro init failed', err);
  }

  const layoutDoc = (data.skinLayout ?? {}) as SkinLayout;

  const saveSnapshot = typeof window.__tl360SaveSnapshot === 'function' ? window.__tl360SaveSnapshot : undefined;
  let mobile: MobileLayout | null = null;
  const ctx = { runtime: R, data, lang: inputs.lang, viewer, skin, renderer, tour, vr, gyro } as PageContext;
  Object.assign(ctx, {
    labels: inputs.labels,
    floorPlanLabels: inputs.floorPlanLabels,
    fileRequestLabels: inputs.fileRequestLabels,
    precacheLabels: inputs.precacheLabels,
    uiHidden: false,
    suppressUrlUpdate: false,
    trackEvent: () => {},
    precacheButton: null,
    isMobile: tl360IsMobile,
  });
  window.trelluna360 = window.trelluna360 ?? {};
  ctx.api = window.trelluna360;

  const toggleUi = (): void => {
    ctx.uiHidden = !ctx.uiHidden;
    if (mobile?.isShown()) mobile.setUiHidden(ctx.uiHidden);
    else ctx.layout.setUiHidden(ctx.uiHidden);
    mobile?.applyUiHidden();
  };

  ctx.controlBar = new R.ControlBar(viewer, renderer, {
    tour: tourArg,
    showDateSelector: true,
    showFullscreen: true,
    showAutoRotate: true,
    showSnapshot: true,
    showZoom: true,
    showReset: true,
    onSaveSnapshot: saveSnapshot,
    showVR: true,
    vr,
    showGyro: true,
    gyro,
    showLayoutToggle: false,
    showUiToggle: ((layoutDoc.controlBar as { visibleButtons?: unknown } | undefined)?.visibleButtons as Record<string, unknown> | undefined)?.uiToggle === true,
    onUiToggle: toggleUi,
    labels: inputs.labels,
  });

  const settings = data.settings ?? {};
  const fpCommon = { position: 'bottom-right', collapsible: true, defaultOpen: true, labels: inputs.floorPlanLabels };
  ctx.floorPlan = null;
  if (plans.length) {
    ctx.floorPlan = new R.FloorPlan(viewer, tourArg, { ...fpCommon, plans, activePlanId: settings.activeFloorPlanId });
  } else if (settings.floorPlan) {
    ctx.floorPlan = new R.FloorPlan(viewer, tourArg, { ...fpCommon, image: settings.floorPlan as string });
  }

  const thumbs = (layoutDoc.thumbnailPanel ?? {}) as { position?: 'top' | 'bottom'; filterByActiveFloor?: unknown };
  ctx.thumbnails =
    data.scenes.length > 1
      ? new R.ThumbnailPanel(viewer, tourArg, { position: thumbs.position ?? 'bottom', filterByActiveFloor: thumbs.filterByActiveFloor === true })
      : null;

  const menu = (layoutDoc.sceneMenu ?? {}) as Record<string, unknown>;
  ctx.sceneMenu = new R.SceneMenu(viewer, {
    tour: tourArg,
    floorPlans: plans,
    visible: menu.visible === true,
    position: (menu.position ?? menu.edge ?? 'left') as 'left',
    defaultOpen: menu.defaultOpen === true,
    width: (menu.width as number) || 240,
    showThumbnails: menu.showThumbnails !== false,
    groupByFloor: menu.groupByFloor !== false,
    onSceneHover: (id) => ctx.floorPlan?.highlightHover(id),
  });

  ctx.compass = null;
  try {
    ctx.compass = new R.Compass(viewer, renderer, { headingOffset: () => tour.getCurrentScene()?.mapHeading ?? 0 });
  } catch (err) {
    console.warn('[skyweavejs] Compass init failed', err);
  }

  ctx.layout = new R.LayoutManager(viewer);
  ctx.layout.registerComponents({
    controlBar: ctx.controlBar,
    ...(ctx.compass ? { compass: ctx.compass } : {}),
    ...(ctx.floorPlan ? { floorPlan: ctx.floorPlan } : {}),
    ...(ctx.thumbnails ? { thumbnailPanel: ctx.thumbnails } : {}),
    sceneMenu: ctx.sceneMenu,
    tour,
  } as unknown as LayoutComponents);
  // Without a stored layout the empty one still places the bar and the compass at their defaults.
  const desktopLayout = desktopLayoutOf(data);
  ctx.layout.applyLayout(desktopLayout);

  mobile = setupMobileLayout(ctx, desktopLayout, toggleUi);

  viewer.addEventListener('pano:navigate', (e) => {
    const id = (e as CustomEvent<{ sceneId?: string }>).detail?.sceneId;
    // A failed load is the tour's to report (onLoadError), as for its own hotspots.
    if (id) tour.goTo(id).catch(() => undefined);
  });
  viewer.addEventListener('pano:openUrl', (e) => {
    const url = (e as CustomEvent<{ url?: string }>).detail?.url;
    if (url) R.openUrlSafely(url);
  });

  ctx.trackEvent = setupAnalytics(ctx);
  setupFileRequests(ctx);
  if (PWA_PAGE) setupPrecacheButton(ctx);
  const guided = setupGuidedTours(ctx);

  const orient = (scene: { data?: Record<string, unknown> } | null): void => {
    const edit = (scene?.data?.panoEdit ?? {}) as { roll?: number; pitch?: number };
    renderer.setPanoOrientation({ roll: edit.roll ?? 0, pitch: edit.pitch ?? 0 });
  };
  tour.setEvents({
    onLoadEnd: (scene) => {
      ctx.trackEvent('tour_loaded', { scene_id: scene.id, scene_title: scene.title || '', tour_title: document.title });
      orient(scene);
      tellParent('tl360-tour-ready');
    },
    onSceneChange: (scene, previous) => {
      ctx.trackEvent('tour_scene_view', { scene_id: scene.id, scene_title: scene.title || '', previous_scene_id: previous?.id ?? null });
      orient(scene);
      try {
        vr?.rebuildVrOverlay();
      } catch {
        // an overlay that cannot be rebuilt shows the previous scene's hotspots
      }
      if (!ctx.suppressUrlUpdate) updateAddress(ctx, scene.id);
    },
  });
  ctx.api.buildShareUrl = () => buildShareUrl(ctx);

  if (AUTO_START) {
    const link = readDeepLink(location.search, ctx.data.scenes);
    ctx.suppressUrlUpdate = true;
    tour.start({ startScene: link.startScene, initialView: link.initialView }).then(
      () => {
        ctx.suppressUrlUpdate = false;
        guided.maybeStartGuidedTour();
      },
      (err: unknown) => {
        ctx.suppressUrlUpdate = false;
        console.error(err);
        tellParent('tl360-tour-error');
      },
    );
  }
}
