// The mobile layout window's runtime. Renderer, tour, controllers, compass and thumbnail strip are
// made once per opening, so the panorama stays loaded; each edit rebuilds only the mobile interface
// (bar, layout manager, panes, popups, floor map and scene menu) by the shared mobile rules.
import { onBeforeUnmount, toRaw, watch, type Ref } from 'vue';
import {
  FloorPlan,
  LayoutManager,
  MobilePaneContainer,
  MobilePopupContainer,
  SceneMenu,
  oppositePosition,
  type ControlBar,
  type ControlBarOptions,
  type FloorPlanOptions,
  type SkinLayout as RuntimeLayout,
} from '../../runtime';
import { chooseOrientationLayout, planMobileLayout, usePreviewViewer, type MobilePlan, type Orientation, type PreviewTour as Tour } from '../../export';
import { useProjectStore } from '../../stores/project';
import { runtimeDesktopLayout } from './layoutRuntime';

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
  const viewer = usePreviewViewer({ tag: 'MobileLayoutPreview', onClose: o.onClose, onShown: o.onShown });
  const { v, resolve } = viewer;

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

  const inForce = () => chooseOrientationLayout(toRaw(project.mobileSkinLayout), o.orientation.value);
  const hasFloorPlans = () => !!project.settings.floorPlans?.length || !!project.settings.floorPlan;

  // What every bar shows; the VR, gyroscope and toggle buttons are the caller's.
  function makeBar(el: HTMLElement, extra: Partial<ControlBarOptions>, layoutToggleLabel: string): ControlBar {
    return viewer.makeBar(el, viewer.barOptions({ ...o.controlBarLabels(), layoutToggle: layoutToggleLabel }, { showFullscreen: false, onUiToggle: toggleUi, ...extra }));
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
    const common: Partial<FloorPlanOptions> = { position: 'bottom-right', collapsible: false, defaultOpen: true, resizable: false, zoomable: true, labels: o.floorPlanLabels() };
    const fp = viewer.floorPlanOptions(common);
    if (fp) floor = new FloorPlan(content, v.tour as never, fp);
    floor?.setFillContainer();
  }

  function fillSceneMenu(content: HTMLElement, p: MobilePlan): void {
    menu = new SceneMenu(content, {
      tour: v.tour as unknown as Tour,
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
    const tour = v.tour;
    if (desktopView || !el || !tour || !v.renderer) return;
    disposeMobile();
    const L = inForce();
    const labels = o.mobileTexts();
    const p = planMobileLayout(L, { hasFloorPlans: hasFloorPlans(), labels: { toggle: labels.map, sceneTab: labels.scenes }, opposite: oppositePosition });
    plan = p;
    bar = makeBar(
      el,
      {
        showVR: !!v.vr && p.allowVR,
        showGyro: !!v.gyro && p.allowGyro,
        showLayoutToggle: p.showLayoutToggle,
        onLayoutToggle: p.showLayoutToggle ? showDesktopView : undefined,
        showUiToggle: p.showUiToggle,
      },
      o.controlBarLabels().layoutToggleToPc,
    );
    const manager = new LayoutManager(el);
    layout = manager;
    manager.registerComponents({ controlBar: bar, compass: v.compass ?? undefined, thumbnailPanel: v.thumbs ?? undefined, tour: tour as unknown as Tour } as never);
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
      { showVR: !!v.vr, showGyro: !!v.gyro, showLayoutToggle: true, onLayoutToggle: leaveDesktopView, showUiToggle: !!plan?.showUiToggle },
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
    if (!viewer.startViewer(el, { scenes: project.scenes })) return;
    viewer.makeCompass(el);
    viewer.makeThumbnails(el);
    buildMobile();
    v.tour!.goTo(viewer.firstSceneId(project.scenes), { transition: 'none' }).catch(() => undefined);

    stops.push(
      watch(() => json(inForce()), scheduleRebuild, { flush: 'post' }),
      watch(o.orientation, () => {
        desktopView = false;
        scheduleRebuild();
      }, { flush: 'post' }),
      watch(() => json(project.skin), () => v.skin?.setTheme(viewer.fullTheme())),
    );
  }

  function close(): void {
    for (const stop of stops) stop();
    cancelAnimationFrame(pendingFrame);
    pendingFrame = 0;
    disposeMobile();
    bar?.dispose();
    bar = null;
    viewer.dispose();
  }

  onBeforeUnmount(close);

  return { open, isUiHidden: () => uiHidden, isDesktopView: () => desktopView };
}
