// How a mobile layout is read: which orientation layout applies, its defaults, when the floor map and
// the scene menu share one pane, where each toggle or popup button stands, and the fallback sizes of
// a tour without a mobile layout. Pure: the exported page and the editor's preview both build from it.
// It imports nothing at run time, because the exported page's script carries this code inline.

export type Orientation = 'portrait' | 'landscape';
export type PaneEdge = 'top' | 'bottom' | 'left' | 'right';

/** One orientation layout as stored (every field optional). */
export interface MobileOrientationLayout {
  controlBar?: { visibleButtons?: Record<string, unknown>; [key: string]: unknown };
  compass?: unknown;
  thumbnailPanel?: unknown;
  widgets?: unknown;
  floorPlan?: MobilePartLayout;
  sceneMenu?: MobilePartLayout & { showThumbnails?: unknown; groupByFloor?: unknown };
  [key: string]: unknown;
}

export interface MobilePartLayout {
  visible?: unknown;
  displayMode?: unknown;
  pane?: { edge?: unknown; occupancy?: unknown };
  popupButtonPosition?: unknown;
  popupButtonCorner?: unknown;
}

export interface MobileSkinLayoutLike {
  portrait?: MobileOrientationLayout | null;
  landscape?: MobileOrientationLayout | null;
  landscapeSameAsPortrait?: unknown;
}

/** Where one part (floor map or scene menu) goes. */
export interface PartPlan {
  visible: boolean;
  displayMode: 'pane' | 'popup';
  edge: PaneEdge;
  occupancy: number;
  popupButtonPosition: string;
}

export interface TabPlan {
  id: 'fp' | 'sm';
  label: string;
}

/** A container the page creates: a pane at an edge or a popup with a trigger button. */
export type ContainerPlan =
  | { kind: 'pane'; part: 'fp' | 'sm'; edge: PaneEdge; occupancy: number; icon: 'map' | 'list'; togglePosition: string; tabs: TabPlan[] }
  | { kind: 'popup'; part: 'fp' | 'sm'; icon: 'map' | 'list'; label: string; buttonPosition: string; tabs: TabPlan[] };

export interface MobilePlan {
  /** The layout's control bar record, handed whole to the mobile layout manager. */
  controlBar: Record<string, unknown>;
  visibleButtons: Record<string, unknown>;
  showLayoutToggle: boolean;
  showUiToggle: boolean;
  /** VR and gyroscope buttons, when the page has the controller. */
  allowVR: boolean;
  allowGyro: boolean;
  /** What the mobile layout manager applies (no floor map, no scene menu: the page places those). */
  baseLayout: { controlBar: Record<string, unknown>; compass: unknown; thumbnailPanel: unknown; widgets: unknown };
  floorPlan: PartPlan;
  sceneMenu: PartPlan & { showThumbnails: boolean; groupByFloor: boolean };
  /** True when both parts share one pane. */
  merged: boolean;
  containers: ContainerPlan[];
}

export interface PlanInputs {
  hasFloorPlans: boolean;
  /** The floor map's labels: `toggle` names the map, `sceneTab` the scene list. */
  labels: { toggle: string; sceneTab: string };
  /** The runtime's `oppositePosition`: the slot of a pane's toggle, across from the pane's edge. */
  opposite: (edge: string) => string;
}

const EDGES: readonly PaneEdge[] = ['top', 'bottom', 'left', 'right'];

/** The mobile test: narrower than 1024 px, or a phone or tablet by its user agent. */
export function isMobileView(innerWidth: number, userAgent: string): boolean {
  return innerWidth < 1024 || /Mobi|Android|iPhone|iPad/i.test(userAgent);
}

/** A square window counts as landscape. */
export function orientationOf(innerWidth: number, innerHeight: number): Orientation {
  return innerHeight > innerWidth ? 'portrait' : 'landscape';
}

/** The orientation layout that applies; a missing one is an empty layout. */
export function chooseOrientationLayout(
  mobile: MobileSkinLayoutLike | null | undefined,
  orientation: Orientation,
): MobileOrientationLayout {
  if (!mobile) return {};
  const picked = orientation === 'landscape' && mobile.landscapeSameAsPortrait === true ? mobile.portrait : mobile[orientation];
  return picked && typeof picked === 'object' ? picked : {};
}

function partPlan(part: MobilePartLayout | undefined, visible: boolean, defaultButton: string): PartPlan {
  const p = part ?? {};
  const edge = p.pane?.edge;
  const occupancy = Number(p.pane?.occupancy);
  const button = p.popupButtonPosition || p.popupButtonCorner;
  return {
    visible,
    displayMode: p.displayMode === 'pane' ? 'pane' : 'popup',
    edge: EDGES.includes(edge as PaneEdge) ? (edge as PaneEdge) : 'bottom',
    // 0 (an untouched slider) and junk mean the default half.
    occupancy: Number.isFinite(occupancy) && occupancy !== 0 ? occupancy : 0.5,
    popupButtonPosition: typeof button === 'string' && button ? button : defaultButton,
  };
}

/** Everything the page needs to build one orientation layout. */
export function planMobileLayout(layout: MobileOrientationLayout, inputs: PlanInputs): MobilePlan {
  const controlBar = (layout.controlBar ?? {}) as Record<string, unknown>;
  const visibleButtons = (controlBar.visibleButtons ?? {}) as Record<string, unknown>;
  const fp = partPlan(layout.floorPlan, layout.floorPlan?.visible !== false, 'bottom-right');
  const smLayout = layout.sceneMenu ?? {};
  const sm = {
    ...partPlan(smLayout, smLayout.visible === true, 'bottom-left'),
    showThumbnails: smLayout.showThumbnails !== false,
    groupByFloor: smLayout.groupByFloor !== false,
  };
  const { labels, opposite, hasFloorPlans } = inputs;
  const fpTab: TabPlan = { id: 'fp', label: labels.toggle };
  const smTab: TabPlan = { id: 'sm', label: labels.sceneTab };

  const merged = fp.visible && sm.visible && fp.displayMode === 'pane' && sm.displayMode === 'pane' && fp.edge === sm.edge;
  const containers: ContainerPlan[] = [];
  if (merged) {
    containers.push({
      kind: 'pane',
      part: 'fp',
      edge: fp.edge,
      occupancy: fp.occupancy,
      icon: 'map',
      togglePosition: opposite(fp.edge),
      tabs: hasFloorPlans ? [fpTab, smTab] : [smTab],
    });
  } else {
    const own = (part: 'fp' | 'sm', plan: PartPlan, icon: 'map' | 'list', tab: TabPlan): ContainerPlan =>
      plan.displayMode === 'pane'
        ? { kind: 'pane', part, edge: plan.edge, occupancy: plan.occupancy, icon, togglePosition: opposite(plan.edge), tabs: [tab] }
        : { kind: 'popup', part, icon, label: tab.label, buttonPosition: plan.popupButtonPosition, tabs: [tab] };
    if (hasFloorPlans && fp.visible) containers.push(own('fp', fp, 'map', fpTab));
    if (sm.visible) containers.push(own('sm', sm, 'list', smTab));
  }

  return {
    controlBar,
    visibleButtons,
    showLayoutToggle: !!visibleButtons.layoutToggle,
    showUiToggle: visibleButtons.uiToggle === true,
    allowVR: visibleButtons.vr !== false,
    allowGyro: visibleButtons.gyro !== false,
    baseLayout: { controlBar, compass: layout.compass, thumbnailPanel: layout.thumbnailPanel, widgets: layout.widgets },
    floorPlan: fp,
    sceneMenu: sm,
    merged,
    containers,
  };
}

/** Sizes of the desktop floor map and scene menu on a narrow screen without a mobile layout. */
export function fallbackSizes(innerWidth: number): { floorPlan: { width: number; height: number }; sceneMenuWidth: number } | null {
  const w = innerWidth;
  if (w >= 1024) return null;
  const phone = w < 768;
  const width = phone ? Math.min(Math.round(w * 0.44), 190) : Math.min(Math.round(w * 0.28), 250);
  return {
    floorPlan: { width, height: Math.round(width * 0.78) },
    sceneMenuWidth: phone ? Math.min(Math.round(w * 0.78), 210) : Math.min(Math.round(w * 0.3), 230),
  };
}

const ICON_OPEN =
  '<svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">';

export const MOBILE_ICONS: Readonly<Record<'map' | 'list', string>> = {
  map:
    ICON_OPEN +
    '<polygon points="3 6 9 3 15 6 21 3 21 18 15 21 9 18 3 21"/><line x1="9" y1="3" x2="9" y2="18"/><line x1="15" y1="6" x2="15" y2="21"/></svg>',
  list:
    ICON_OPEN +
    '<line x1="8" y1="6" x2="21" y2="6"/><line x1="8" y1="12" x2="21" y2="12"/><line x1="8" y1="18" x2="21" y2="18"/>' +
    '<circle cx="3" cy="6" r="1" fill="currentColor" stroke="none"/><circle cx="3" cy="12" r="1" fill="currentColor" stroke="none"/>' +
    '<circle cx="3" cy="18" r="1" fill="currentColor" stroke="none"/></svg>',
};
