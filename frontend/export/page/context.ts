// What the steps of the exported page's start function share. Types only: the page finds the runtime
// as the global `SkyweaveJS` and imports nothing at run time, so every step gets what it needs here.
import type {
  Compass,
  ControlBar,
  FloorPlan,
  GyroscopeController,
  LayoutManager,
  PanoramaRenderer,
  SceneMenu,
  SkinManager,
  ThumbnailPanel,
  TourData,
  TourManager,
  VRController,
} from '../../runtime';

/** The one-file runtime build as the page sees it on `window.SkyweaveJS`. */
export type SkyweaveGlobal = typeof import('../../runtime/bundle');

/** A label table of the page (the export language's entry). */
export type LabelTable = Record<string, string>;

/** Sends one analytics event to every configured service; never throws. */
export type PageTracker = (event: string, params?: Record<string, unknown>) => void;

export interface PageContext {
  runtime: SkyweaveGlobal;
  /** The (decrypted) tour document. */
  data: TourData;
  /** The export language, as written into the page. */
  lang: string;
  labels: LabelTable;
  floorPlanLabels: LabelTable;
  fileRequestLabels: LabelTable;
  precacheLabels: LabelTable;
  /** The viewer element, id "pano". */
  viewer: HTMLElement;
  skin: SkinManager;
  renderer: PanoramaRenderer;
  tour: TourManager;
  vr: VRController | null;
  gyro: GyroscopeController | null;
  controlBar: ControlBar;
  floorPlan: FloorPlan | null;
  thumbnails: ThumbnailPanel | null;
  sceneMenu: SceneMenu;
  compass: Compass | null;
  layout: LayoutManager;
  /** Flipped by the UI toggle; read by every step that builds interface later. */
  uiHidden: boolean;
  /** True while the tour is starting: the address is not rewritten on scene changes meanwhile. */
  suppressUrlUpdate: boolean;
  /** Set by the analytics step; a no-op before it. */
  trackEvent: PageTracker;
  /** `window.trelluna360`, the page's script object. */
  api: Record<string, unknown>;
  /** The offline download button of a web-app page (set by its step); the mobile layout hides and shows it. */
  precacheButton?: HTMLButtonElement | null;
  /** The mobile layout's test of the window (narrow or a mobile browser), when the start offers it. */
  isMobile?: () => boolean;
}

declare global {
  interface Window {
    /** Set by whoever wraps the page: saves a snapshot itself; a truthy result means saved. */
    __tl360SaveSnapshot?: (dataUrl: string, fileName: string) => Promise<boolean | void> | boolean | void;
    /** The page's script object. */
    trelluna360?: Record<string, unknown>;
  }
}
