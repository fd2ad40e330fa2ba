// The mobile layout window's runtime. Renderer, tour, controllers, compass and thumbnail strip are
// made once per opening, so the panorama stays loaded; each edit rebuilds only the mobile interface
// (bar, layout manager, panes, popups, floor map and scene menu) by the shared mobile rules.
import { onBeforeUnmount, toRaw, watch, type Ref } from 'vue';
import {
  Compass,
  ControlBar,
  DEFAULT_THEME,
  FloorPlan,
  GyroscopeController,
  LayoutManager,
  MobilePaneContainer,
  MobilePopupContainer,
  PanoramaRenderer,
  SceneMenu,
  SkinManager,
  ThumbnailPanel,
  TourManager,
  VRController,
  oppositePosition,
  type ControlBarOptions,
  type FloorPlanOptions,
  type Scene as RuntimeScene,
  type SceneMenuOptions,
  type SkinLayout as RuntimeLayout,
  type TourSettings as RuntimeSettings,
} from '../../runtime';
import { chooseOrientationLayout, planMobileLayout, saveSnapshotViaDesktopDialog, toRuntimeScene, type MobilePlan, type Orientation } from '../../export';
import { isDesktop } from '../../host';
import { getPanoEdit } from '../../project/document';
import { useAssetStore } from '../../stores/assets';
import { useProjectStore } from '../../stores/project';
import { runtimeDesktopLayout } from './layoutRuntime';

type Tour = SceneMenuOptions['tour'];
type Labels = Record<string, string>;

export interface MobilePreviewOptions {
  canvas: Ref<HTMLElement | null>;
  orientation: Ref<Orientation>;
  /** The frame's width, the scene menu's width when its tab has none yet. */
  frameWidth: () => number;
  controlBarLabels: () => Labels;
  floorPlanLabels: () => Labels;
  mobileTexts: () => { map: string; scenes: string };
  onClose: () => void;
  onShown?: (sceneId: string) => void;
}

const json = (v: unknown): string => JSON.stringify(v ?? null);

export function useMobileLayoutPreview(o: MobilePreviewOptions) {
  const project = useProjectStore();
  const assets = useAssetStore();
  const resolve = (url: string): string => (url ? assets.resolveUrl(url) : url);

  let skin: SkinManager | null = null;
  let renderer: PanoramaRenderer | null = null;
  let tour: TourManager | null = null;
  let vr: VRController | null = null;
  let gyro: GyroscopeController | null = null;
  let compass: Compass | null = null;
  let thumbs: ThumbnailPanel | null = null;
  // The mobile interface, rebuilt on every edit.
  let bar: ControlBar | null = null;
  let layout: LayoutManager | null = null;
  let panes: MobilePaneContainer[] = [];
  let popups: MobilePopupContainer[] = [];
  let floor: FloorPlan | null = null;
  let menu: SceneMenu | null = null;
  let fpContainers: Array<MobilePaneContainer | MobilePopupContainer> = [];
  let smContainers: Array<MobilePaneContainer | MobilePopupContainer> = [];
  let plan: MobilePlan | null = null;
  let stopPopupClose: (() => void) | null = null;
  let desktopView = false;
  let uiHidden = false;
  let pendingFrame = 0;
  const stops: Array<() => void> = [];

  const fullTheme = () => ({ ...DEFAULT_THEME, ...toRaw(project.skin) }) as never;
  const inForce = () => chooseOrientationLayout(toRaw(project.mobileSkinLayout), o.orientation.value);
  const hasFloorPlans = () => !!project.settings.floorPlans?.length || !!project.settings.floorPlan;

  function handRegions(scene: RuntimeScene): void {
    renderer?.getMosaicOverlay()?.setRegions(toRaw(getPanoEdit(project.getScene(scene.id)?.data).mosaics));
    o.onShown?.(scene.id);
  }

  function onKey(e: KeyboardEvent): void {
    if (e.key !== 'Escape') return;
    e.stopPropagation();
    e.preventDefault();
    o.onClose();
  }

  // What every bar shows; the VR, gyroscope and toggle buttons are the caller's.
  function makeBar(el: HTMLElement, extra: Partial<ControlBarOptions>, layoutToggleLabel: string): ControlBar {
    return new ControlBar(el, renderer as never, {
      tour: tour as unknown as ControlBarOptions['tour'],
      showDateSelector: true,
      showAutoRotate: true,
      showSnapshot: true,
      showFullscreen: false,
      showReset: true,
      showZoom: true,
      vr: vr as ControlBarOptions['vr'],
      gyro: gyro as ControlBarOptions['gyro'],
      onUiToggle: toggleUi,
      labels: { ...o.controlBarLabels(), layoutToggle: layoutToggleLabel },
      ...(isDesktop ? { onSaveSnapshot: saveSnapshotViaDesktopDialog } : {}),
      ...extra,
    });
  }

  function disposeMobile(): void {
    stopPopupClose?.();
    menu?.dispose();
    floor?.dispose();
    for (const c of [...panes, ...popups]) c.dispose();
    layout?.dispose();
    bar?.dispose();
    stopPopupClose = null;
    menu = floor = layout = bar = null;
    panes = [];
    popups = [];
    fpContainers = [];
    smContainers = [];
  }

  function fillFloorPlan(content: HTMLElement): void {
    const s = project.settings;
    const common = { position: 'bottom-right', collapsible: false, defaultOpen: true, resizable: false, zoomable: true, labels: o.floorPlanLabels() } as FloorPlanOptions;
    const t = tour as unknown as Tour;
    if (s.floorPlans?.length) {
      const plans = s.floorPlans.map((p) => ({ id: p.id, name: p.name, ...(p.image ? { image: resolve(p.image) } : {}) }));
      floor = new FloorPlan(content, t as never, { ...common, plans, activePlanId: s.activeFloorPlanId } as FloorPlanOptions);
    } else if (s.floorPlan) {
      floor = new FloorPlan(content, t as never, { ...common, image: resolve(s.floorPlan) } as FloorPlanOptions);
    }
    floor?.setFillContainer();
  }

  function fillSceneMenu(content: HTMLElement, p: MobilePlan): void {
    menu = new SceneMenu(content, {
      tour: tour as unknown as Tour,
      floorPlans: toRaw(project.settings.floorPlans) ?? [],
      visible: true,
      edge: 'left',
      defaultOpen: true,
      width: content.clientWidth || o.frameWidth(),
      showThumbnails: p.sceneMenu.showThumbnails,
      groupByFloor: p.sceneMenu.groupByFloor,
      resolveUrl: resolve,
      onSceneHover: (id) => floor?.highlightHover(id),
    });
    // The menu fills its tab instead of sliding in from an edge.
    const root = menu.getElement();
    Object.assign(root.style, { position: 'absolute', inset: '0', width: '100%', height: '100%', zIndex: '1' });
    const panel = root.querySelector<HTMLElement>('.skyweavejs-scene-menu-panel');
    if (panel) Object.assign(panel.style, { position: 'absolute', inset: '0', width: '100%', maxWidth: 'none', height: '100%', transform: 'none', overflowY: 'auto' });
    const handle = root.querySelector<HTMLElement>('.skyweavejs-scene-menu-handle');
    if (handle) handle.style.display = 'none';
  }

  function applyUiHidden(): void {
    layout?.setUiHidden(uiHidden);
    for (const c of fpContainers) c.setVisible(!!plan?.floorPlan.visible && !uiHidden);
    for (const c of smContainers) c.setVisible(!!plan?.sceneMenu.visible && !uiHidden);
  }

  function toggleUi(): void {
    uiHidden = !uiHidden;
    applyUiHidden();
  }

  function buildMobile(): void {
    const el = o.canvas.value;
    if (desktopView || !el || !tour || !renderer) return;
    disposeMobile();
    const L = inForce();
    const labels = o.mobileTexts();
    const p = planMobileLayout(L, { hasFloorPlans: hasFloorPlans(), labels: { toggle: labels.map, sceneTab: labels.scenes }, opposite: oppositePosition });
    plan = p;
    bar = makeBar(
      el,
      {
        showVR: !!vr && p.allowVR,
        showGyro: !!gyro && p.allowGyro,
        showLayoutToggle: p.showLayoutToggle,
        onLayoutToggle: p.showLayoutToggle ? showDesktopView : undefined,
        showUiToggle: p.showUiToggle,
      },
      o.controlBarLabels().layoutToggleToPc,
    );
    const manager = new LayoutManager(el);
    layout = manager;
    manager.registerComponents({ controlBar: bar, compass: compass ?? undefined, thumbnailPanel: thumbs ?? undefined, tour: tour as unknown as Tour } as never);
    const widgets = runtimeDesktopLayout({ widgets: p.baseLayout.widgets } as RuntimeLayout, resolve).widgets;
    manager.applyLayout({ ...p.baseLayout, ...(widgets ? { widgets } : {}) } as RuntimeLayout);

    for (const c of p.containers) {
      const icon = c.icon === 'map' ? MobilePaneContainer.mapIconSvg() : MobilePaneContainer.sceneMenuIconSvg();
      const container =
        c.kind === 'pane'
          ? new MobilePaneContainer(el, { edge: c.edge, occupancy: c.occupancy, toggleIcon: icon, toggleContainer: manager.getPositionContainer(c.togglePosition as never) })
          : new MobilePopupContainer(el, { triggerIcon: icon, triggerLabel: c.label, triggerContainer: manager.getPositionContainer(c.buttonPosition as never) });
      if (c.kind === 'pane') panes.push(container as MobilePaneContainer);
      else popups.push(container as MobilePopupContainer);
      (c.part === 'fp' ? fpContainers : smContainers).push(container);
      for (const tab of c.tabs) {
        const content = container.addTab(tab.id === 'fp' ? 'floorplan' : 'scenemenu', tab.label);
        if (tab.id === 'fp') fillFloorPlan(content);
        else fillSceneMenu(content, p);
      }
    }
    if (popups.length) stopPopupClose = tour.on('onSceneChange', () => popups.forEach((x) => x.close()));
    // A rebuilt interface keeps the author's choice to hide it.
    if (uiHidden) applyUiHidden();
  }

  // A rebuild can take longer than a frame on a big tour: the first edit of a frame rebuilds at once,
  // later ones in the same frame (a slider dragged fast) rebuild once on the next frame.
  let rebuiltThisFrame = false;
  function rebuildNow(): void {
    buildMobile();
    rebuiltThisFrame = true;
    requestAnimationFrame(() => (rebuiltThisFrame = false));
  }
  function scheduleRebuild(): void {
    if (pendingFrame) return;
    if (!rebuiltThisFrame) {
      rebuildNow();
      return;
    }
    pendingFrame = requestAnimationFrame(() => {
      pendingFrame = 0;
      rebuildNow();
    });
  }

  function showDesktopView(): void {
    const el = o.canvas.value;
    if (!el) return;
    desktopView = true;
    disposeMobile();
    bar = makeBar(
      el,
      { showVR: !!vr, showGyro: !!gyro, showLayoutToggle: true, onLayoutToggle: leaveDesktopView, showUiToggle: !!plan?.showUiToggle },
      o.controlBarLabels().layoutToggleToMobile,
    );
  }

  function leaveDesktopView(): void {
    desktopView = false;
    buildMobile();
  }

  function open(): void {
    const el = o.canvas.value;
    if (!el || !project.scenes.length) return;
    project.initMobileSkinLayout();
    skin = new SkinManager(fullTheme());
    renderer = new PanoramaRenderer({ container: el });
    renderer.hotspots.setSkinDefaults(toRaw(project.skin.defaultHotspotStyle) as never);
    renderer.start();
    const r = renderer;
    tour = new TourManager(
      r,
      { scenes: project.scenes.map((s) => toRuntimeScene(toRaw(s), (u) => assets.resolveUrl(u))), settings: { ...toRaw(project.settings) } as RuntimeSettings },
      { onLoadEnd: handRegions, onSceneChange: handRegions },
    );
    try {
      vr = new VRController(r);
    } catch {
      vr = null;
    }
    try {
      gyro = new GyroscopeController(r);
    } catch {
      gyro = null;
    }
    const t = tour as unknown as Tour;
    compass = new Compass(el, r as never, {
      position: 'top-right',
      headingOffset: () => Number(project.getScene(tour?.getCurrentScene()?.id ?? '')?.mapHeading ?? 0) || 0,
    });
    const desktopThumbs = (project.skinLayout.thumbnailPanel ?? {}) as Record<string, unknown>;
    thumbs = new ThumbnailPanel(el, t as never, { filterByActiveFloor: desktopThumbs.filterByActiveFloor === true });
    buildMobile();
    const start = project.settings.startScene;
    const first = start && project.getScene(start) ? start : project.scenes[0].id;
    tour.goTo(first, { transition: 'none' }).catch(() => undefined);

    stops.push(
      watch(() => json(inForce()), scheduleRebuild, { flush: 'post' }),
      watch(o.orientation, () => {
        desktopView = false;
        scheduleRebuild();
      }, { flush: 'post' }),
      watch(() => json(project.skin), () => skin?.setTheme(fullTheme())),
    );
  }

  function close(): void {
    for (const stop of stops) stop();
    cancelAnimationFrame(pendingFrame);
    pendingFrame = 0;
    disposeMobile();
    thumbs?.dispose();
    compass?.dispose();
    bar?.dispose();
    vr?.dispose();
    gyro?.dispose();
    tour?.dispose();
    renderer?.dispose();
    skin?.dispose();
    thumbs = compass = bar = vr = gyro = tour = renderer = skin = null;
  }

  // Escape closes the window even with no scenes, so the notice's way out works from the keyboard.
  window.addEventListener('keydown', onKey, true);
  onBeforeUnmount(() => {
    window.removeEventListener('keydown', onKey, true);
    close();
  });

  return { open, isUiHidden: () => uiHidden, isDesktopView: () => desktopView };
}
