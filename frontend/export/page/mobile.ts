// The exported page on phones and tablets: builds the orientation layout of the tour's mobile layout
// (own control bar, layout manager, panes and popups for the floor map and the scene menu), falls back
// to smaller desktop parts without one, and re-lays out after rotations and resizes.
import type {
  ControlBar,
  FloorPlan,
  FloorPlanOptions,
  LayoutComponents,
  LayoutManager,
  MobilePaneContainer,
  MobilePopupContainer,
  SceneMenu,
  SceneMenuOptions,
  SkinLayout,
} from '../../runtime';
import type { PageContext } from './context';
import { showPrecacheButton } from './precache';
import {
  MOBILE_ICONS,
  chooseOrientationLayout,
  fallbackSizes,
  isMobileView,
  orientationOf,
  planMobileLayout,
  type MobileOrientationLayout,
  type MobilePlan,
  type MobileSkinLayoutLike,
} from '../mobileRules';

export interface MobileLayout {
  /** True while a mobile orientation layout is shown. */
  isShown(): boolean;
  /** Hides or shows what the mobile layout manager holds. */
  setUiHidden(hidden: boolean): void;
  /** Brings the mobile panes and buttons in line with `ctx.uiHidden`. */
  applyUiHidden(): void;
}

export function tl360IsMobile(): boolean {
  return isMobileView(window.innerWidth, navigator.userAgent);
}

export function tl360Orientation(): 'portrait' | 'landscape' {
  return orientationOf(window.innerWidth, window.innerHeight);
}

/**
 * Installs the mobile layout on a started page. `desktopLayout` is what the desktop layout manager
 * applies (re-applied when the mobile interface goes, so compass and thumbnails come back);
 * `toggleUi` is the page's UI toggle.
 */
export function setupMobileLayout(ctx: PageContext, desktopLayout: SkinLayout, toggleUi: () => void): MobileLayout {
  const R = ctx.runtime;
  const data = ctx.data;
  const mobileDoc = data.mobileSkinLayout as MobileSkinLayoutLike | undefined;
  const settings = data.settings ?? {};
  // The components take the tour and plans by their own narrower record types.
  const tour = ctx.tour as unknown as SceneMenuOptions['tour'];
  const plans = (Array.isArray(settings.floorPlans) ? settings.floorPlans : []) as NonNullable<FloorPlanOptions['plans']>;
  const hasFloorPlans = plans.length > 0 || !!settings.floorPlan;
  const desktopBlocks = (data.skinLayout ?? {}) as { floorPlan?: { visible?: unknown }; sceneMenu?: { visible?: unknown } };
  const saveSnapshot = typeof window.__tl360SaveSnapshot === 'function' ? window.__tl360SaveSnapshot : undefined;

  let fpPane: MobilePaneContainer | null = null;
  let smPane: MobilePaneContainer | null = null;
  let fpPopup: MobilePopupContainer | null = null;
  let smPopup: MobilePopupContainer | null = null;
  let mobileFP: FloorPlan | null = null;
  let mobileSM: SceneMenu | null = null;
  let mobileBar: ControlBar | null = null;
  let mobileLayout: LayoutManager | null = null;
  let forcedDesktop = false;
  let fpVisible = true;
  let smVisible = true;
  let lastPlan: MobilePlan | null = null;

  // What every bar of the mobile layout shows, before its VR, gyroscope and toggle buttons.
  const fullBar = () => ({
    tour,
    showDateSelector: true,
    showAutoRotate: true,
    showSnapshot: true,
    showFullscreen: true,
    showReset: true,
    showZoom: true,
    onSaveSnapshot: saveSnapshot,
    vr: ctx.vr,
    gyro: ctx.gyro,
    onUiToggle: toggleUi,
  });
  const chosen = (): MobileOrientationLayout => chooseOrientationLayout(mobileDoc, tl360Orientation());

  function createMobileFP(content: HTMLElement): void {
    const common = { position: 'bottom-right', collapsible: false, defaultOpen: true, resizable: false, zoomable: true, labels: ctx.floorPlanLabels };
    if (plans.length) mobileFP = new R.FloorPlan(content, tour, { ...common, plans, activePlanId: settings.activeFloorPlanId });
    else if (settings.floorPlan) mobileFP = new R.FloorPlan(content, tour, { ...common, image: settings.floorPlan as string });
    mobileFP?.setFillContainer();
  }

  function createMobileSM(content: HTMLElement, plan: MobilePlan): void {
    const sm = new R.SceneMenu(content, {
      tour,
      floorPlans: plans,
      visible: true,
      edge: 'left',
      defaultOpen: true,
      // The runtime lays scenes out as a grid from 280 px.
      width: content.clientWidth || window.innerWidth,
      showThumbnails: plan.sceneMenu.showThumbnails,
      groupByFloor: plan.sceneMenu.groupByFloor,
      onSceneHover: (id) => mobileFP?.highlightHover(id),
    });
    mobileSM = sm;
    const root = sm.getElement();
    Object.assign(root.style, { position: 'absolute', inset: '0', width: '100%', height: '100%', zIndex: '1' });
    const panel = root.querySelector<HTMLElement>('.skyweavejs-scene-menu-panel');
    if (panel) {
      Object.assign(panel.style, {
        position: 'absolute',
        inset: '0',
        width: '100%',
        maxWidth: '100%',
        height: '100%',
        transform: 'none',
        overflowY: 'auto',
      });
    }
    const handle = root.querySelector<HTMLElement>('.skyweavejs-scene-menu-handle');
    if (handle) handle.style.display = 'none';
  }

  function applyUiHidden(): void {
    const fpShown = fpVisible && !ctx.uiHidden;
    const smShown = smVisible && !ctx.uiHidden;
    fpPane?.setVisible(fpShown);
    smPane?.setVisible(smShown);
    fpPopup?.setVisible(fpShown);
    smPopup?.setVisible(smShown);
  }

  function disposeMobile(): void {
    const hadMobile = mobileLayout !== null;
    mobileSM?.dispose();
    mobileFP?.dispose();
    fpPane?.dispose();
    smPane?.dispose();
    fpPopup?.dispose();
    smPopup?.dispose();
    mobileBar?.dispose();
    mobileLayout?.dispose();
    mobileSM = mobileFP = null;
    fpPane = smPane = null;
    fpPopup = smPopup = null;
    mobileBar = null;
    mobileLayout = null;
    ctx.controlBar.setVisible(true);
    ctx.floorPlan?.setVisible(desktopBlocks.floorPlan?.visible !== false);
    ctx.sceneMenu.setVisible(!!desktopBlocks.sceneMenu?.visible);
    // The mobile manager took the compass and the thumbnails into its slots and removed them with
    // its containers: the desktop layout puts them back (emptying its slots, so the offline button
    // goes back in after it).
    if (hadMobile) {
      ctx.layout.applyLayout(desktopLayout);
      if (ctx.uiHidden) ctx.layout.setUiHidden(true);
    }
    showPrecacheButton(ctx, true);
  }

  function applyMobileLayout(layout: MobileOrientationLayout): void {
    if (forcedDesktop) return;
    disposeMobile();
    const plan = planMobileLayout(layout, { hasFloorPlans, labels: ctx.floorPlanLabels as { toggle: string; sceneTab: string }, opposite: R.oppositePosition });
    lastPlan = plan;
    mobileBar = new R.ControlBar(ctx.viewer, ctx.renderer, {
      ...fullBar(),
      showVR: !!ctx.vr && plan.allowVR,
      showGyro: !!ctx.gyro && plan.allowGyro,
      showLayoutToggle: plan.showLayoutToggle,
      onLayoutToggle: plan.showLayoutToggle ? switchToPc : undefined,
      showUiToggle: plan.showUiToggle,
      labels: { ...ctx.labels, layoutToggle: ctx.labels.layoutToggleToPc },
    });
    const manager = new R.LayoutManager(ctx.viewer);
    mobileLayout = manager;
    manager.registerComponents({
      controlBar: mobileBar,
      ...(ctx.compass ? { compass: ctx.compass } : {}),
      ...(ctx.thumbnails ? { thumbnailPanel: ctx.thumbnails } : {}),
      tour,
    } as unknown as LayoutComponents);
    manager.applyLayout(plan.baseLayout as SkinLayout);

    fpVisible = plan.floorPlan.visible;
    smVisible = plan.sceneMenu.visible;
    ctx.controlBar.setVisible(false);
    ctx.floorPlan?.setVisible(false);
    ctx.sceneMenu.setVisible(false);
    showPrecacheButton(ctx, false);

    for (const c of plan.containers) {
      if (c.kind === 'pane') {
        const pane = new R.MobilePaneContainer(ctx.viewer, {
          edge: c.edge,
          occupancy: c.occupancy,
          toggleIcon: MOBILE_ICONS[c.icon],
          toggleContainer: manager.getPositionContainer(c.togglePosition),
        });
        if (c.part === 'fp') fpPane = pane;
        else smPane = pane;
        for (const tab of c.tabs) fillTab(pane.addTab(tab.id, tab.label, ''), tab.id, plan);
      } else {
        const popup = new R.MobilePopupContainer(ctx.viewer, {
          triggerIcon: MOBILE_ICONS[c.icon],
          triggerLabel: c.label,
          triggerContainer: manager.getPositionContainer(c.buttonPosition),
        });
        if (c.part === 'fp') fpPopup = popup;
        else smPopup = popup;
        for (const tab of c.tabs) fillTab(popup.addTab(tab.id, tab.label), tab.id, plan);
      }
    }
    // A rebuilt interface keeps the visitor's choice to hide the UI.
    if (ctx.uiHidden) {
      manager.setUiHidden(true);
      applyUiHidden();
    }
  }

  function fillTab(content: HTMLElement, id: 'fp' | 'sm', plan: MobilePlan): void {
    if (id === 'fp') createMobileFP(content);
    else createMobileSM(content, plan);
  }

  function switchToPc(): void {
    forcedDesktop = true;
    disposeMobile();
    // The forced bar takes the desktop bar's slot, so one bar shows.
    const desktopEl = ctx.controlBar.getElement();
    const slot = desktopEl.parentElement ?? ctx.viewer;
    const bar = new R.ControlBar(slot, ctx.renderer, {
      ...fullBar(),
      showVR: !!ctx.vr,
      showGyro: !!ctx.gyro,
      showLayoutToggle: true,
      onLayoutToggle: () => {
        forcedDesktop = false;
        if (mobileDoc) applyMobileLayout(chosen());
      },
      showUiToggle: lastPlan?.showUiToggle === true,
      labels: { ...ctx.labels, layoutToggle: ctx.labels.layoutToggleToMobile },
    });
    bar.getElement().style.pointerEvents = 'auto';
    if (bar.getElement().parentElement !== slot) slot.appendChild(bar.getElement());
    mobileBar = bar;
    ctx.controlBar.setVisible(false);
  }

  function applyFallback(): void {
    const sizes = fallbackSizes(window.innerWidth);
    if (!sizes) return;
    ctx.floorPlan?.setSize(sizes.floorPlan.width, sizes.floorPlan.height);
    ctx.sceneMenu.setWidth(sizes.sceneMenuWidth);
  }

  // One handler for every layout applied later: it closes whatever popups exist at that moment.
  ctx.tour.setEvents({
    onSceneChange: () => {
      fpPopup?.close();
      smPopup?.close();
    },
  });

  // Start: nothing on a desktop; the orientation layout, or the fallback without a mobile layout.
  if (tl360IsMobile()) {
    if (mobileDoc) applyMobileLayout(chosen());
    else applyFallback();
  }

  let pending: ReturnType<typeof setTimeout> | null = null;
  const later = (ms: number, run: () => void): void => {
    if (pending !== null) clearTimeout(pending);
    pending = setTimeout(() => {
      pending = null;
      run();
    }, ms);
  };
  window.addEventListener('orientationchange', () =>
    later(200, () => {
      forcedDesktop = false;
      // The rotation's timer replaces a pending resize's, so a rotation that ends at desktop size
      // must remove the mobile interface itself.
      if (!tl360IsMobile()) disposeMobile();
      else if (mobileDoc) applyMobileLayout(chosen());
      else applyFallback();
    }),
  );
  window.addEventListener('resize', () =>
    later(150, () => {
      // Back at desktop size a forced-desktop bar goes too; the flag stays until a rotation.
      if (!tl360IsMobile()) disposeMobile();
      else if (mobileDoc) applyMobileLayout(chosen());
      else applyFallback();
    }),
  );

  return { isShown: () => mobileLayout !== null, setUiHidden: (hidden) => mobileLayout?.setUiHidden(hidden), applyUiHidden };
}

