// The tour document as the runtime reads it, and the records it is made of. Every field other
// than the few marked required is optional; absence has a defined meaning in the readers.

/** A view in degrees: `hlookat` grows to the right and is never wrapped, `vlookat` is positive up. */
export interface CameraView {
  hlookat: number;
  vlookat: number;
  /** Vertical field of view. */
  fov: number;
}

/** A direction on the sphere, in the panorama's own frame. */
export interface SphericalPosition {
  hlookat: number;
  vlookat: number;
}

export type LayoutPosition =
  | 'top'
  | 'bottom'
  | 'left'
  | 'right'
  | 'top-left'
  | 'top-right'
  | 'bottom-left'
  | 'bottom-right';

export type Edge = 'top' | 'bottom' | 'left' | 'right';

export interface CubeFaces {
  px: string;
  nx: string;
  py: string;
  ny: string;
  pz: string;
  nz: string;
}

export type ProjectionType = 'equirectangular' | 'cubemap' | 'littlePlanet';
export type ProjectionMode = ProjectionType;
export type StereoLayout = 'none' | 'top-bottom' | 'side-by-side';

export interface VideoOptions {
  muted?: boolean;
  loop?: boolean;
  autoplay?: boolean;
}

export interface PanoramaSource {
  /** One image or video URL, or the six faces of a cube map. */
  url?: string | CubeFaces;
  type?: ProjectionType;
  mediaType?: 'image' | 'video';
  stereoLayout?: StereoLayout;
  videoOptions?: VideoOptions;
  /** Small image shown at once while the full image loads (mono equirectangular images only). */
  previewUrl?: string;
  /** Smaller image used instead of a string `url` on mobile-like devices (images only). */
  mobileUrl?: string;
}

export interface BgmConfig {
  url?: string;
  volume?: number;
  loop?: boolean;
  fadeMs?: number;
}

export interface PatchConfig {
  url?: string;
  /** Fraction of the sphere radius, 0.05…1. */
  size?: number;
  opacity?: number;
  /** Degrees. */
  rotation?: number;
}

export interface ModelConfig {
  id: string;
  url: string;
  label?: string;
  position?: SphericalPosition;
  radius?: number;
  scale?: number;
  rotationX?: number;
  rotationY?: number;
  rotationZ?: number;
}

export interface DateVariant {
  id: string;
  source: PanoramaSource;
  date?: string;
  label?: string;
}

export interface PanoEdit {
  roll?: number;
  pitch?: number;
  /** Mosaic regions; read by hosts that show mosaics live, not by the tour manager. */
  regions?: unknown[];
  [key: string]: unknown;
}

export interface HotspotVisual {
  shape?: string;
  bgColor?: string;
  bgOpacity?: number;
  borderColor?: string;
  borderWidth?: number;
  iconColor?: string;
  [key: string]: unknown;
}

export interface HotspotI18nText {
  title?: string;
  titleHtml?: string;
  content?: string;
}

export type HotspotType = 'nav' | 'info' | 'url' | 'media' | 'custom';

export interface Hotspot {
  id: string;
  type: HotspotType | string;
  position: SphericalPosition;
  title?: string;
  titleHtml?: string;
  titlePosition?: 'bottom' | 'top' | 'left' | 'right' | 'hidden';
  titleBackground?: string;
  titleOffsetX?: number;
  titleOffsetY?: number;
  visual?: HotspotVisual;
  i18n?: Record<string, HotspotI18nText>;
  data?: Record<string, unknown>;
  className?: string;
  scale?: number;
  targetSceneId?: string;
  content?: string;
  images?: string[];
  attachments?: unknown[];
  attachmentFolders?: string[];
  attachmentsFolderView?: boolean;
  attachmentsFoldersCollapsedByDefault?: boolean;
  url?: string;
  target?: string;
  mediaType?: string;
  src?: string;
  windowWidth?: number;
  windowHeight?: number;
  /** Hosts may build a custom hotspot's element themselves. */
  createElement?: (hotspot: Hotspot) => HTMLElement;
  [key: string]: unknown;
}

/** A scene in runtime form: every file reference already resolved to a loadable URL. */
export interface Scene {
  id: string;
  title?: string;
  thumbnail?: string;
  source: PanoramaSource;
  initialView?: Partial<CameraView>;
  hotspots?: Hotspot[];
  floorPlanId?: string;
  mapPosition?: { x: number; y: number };
  mapHeading?: number;
  bgm?: BgmConfig;
  nadirPatch?: PatchConfig;
  zenithPatch?: PatchConfig;
  models?: ModelConfig[];
  dateVariants?: DateVariant[];
  data?: { panoEdit?: PanoEdit; [key: string]: unknown };
  [key: string]: unknown;
}

export interface FloorPlanRecord {
  id: string;
  name?: string;
  image?: string;
  [key: string]: unknown;
}

export interface GuidedTourStep {
  sceneId: string;
  durationSec?: number;
  caption?: string;
  captionI18n?: Record<string, string>;
  narrationUrl?: string;
  startView?: Partial<CameraView>;
  endView?: Partial<CameraView>;
  [key: string]: unknown;
}

export interface GuidedTour {
  id?: string;
  name?: string;
  steps: GuidedTourStep[];
  onEnd?: 'loop' | 'stop' | string;
  [key: string]: unknown;
}

export type TransitionType = 'none' | 'fade' | 'blur' | 'zoom';

export interface TourSettings {
  startScene?: string;
  transition?: TransitionType | string;
  transitionDuration?: number;
  transitionEasing?: string;
  transitionColor?: string;
  autoRotate?: boolean;
  autoRotateSpeed?: number;
  hotspotClusterDistance?: number;
  useMapBearing?: boolean;
  startEntranceAnimation?: boolean;
  entranceStartFov?: number;
  activeFloorPlanId?: string;
  floorPlans?: FloorPlanRecord[];
  guidedTours?: GuidedTour[];
  floorPlan?: unknown;
  analytics?: unknown;
  fileRequest?: unknown;
  defaultFov?: number;
  enableVR?: boolean;
  [key: string]: unknown;
}

export interface SkinTheme {
  primary?: string;
  primaryHover?: string;
  accent?: string;
  surface?: string;
  onSurface?: string;
  radius?: string;
  fontFamily?: string;
  backdropBlur?: string;
  shapeStyle?: 'rounded' | 'capsule' | 'angular' | 'trapezoid' | 'dashed' | 'doubleline' | string;
  border?: string;
  shadow?: string;
  floorPlanTabColor?: string;
  thumbnailLabelBg?: string;
  overlayLight?: string;
  overlayDark?: string;
  defaultHotspotStyle?: HotspotVisual;
  [key: string]: unknown;
}

/** Read by the layout manager; its records are described with that component. */
export type SkinLayout = Record<string, unknown>;
export type MobileSkinLayout = Record<string, unknown>;

export interface TourData {
  scenes: Scene[];
  settings?: TourSettings;
  skin?: SkinTheme;
  skinLayout?: SkinLayout;
  mobileSkinLayout?: MobileSkinLayout;
  /** The custom shapes the tour's hotspots draw, for the page to register before it builds any. */
  customShapes?: { id: string; svg: string }[];
}

/** Callbacks of the tour manager; `setEvents` chains, `on` adds listeners. */
export interface TourEvents {
  onSceneChange?: (scene: Scene, previous: Scene | null) => void;
  onLoadStart?: (scene: Scene) => void;
  onLoadEnd?: (scene: Scene) => void;
  onLoadError?: (scene: Scene, error: unknown) => void;
  onTransitionStart?: (scene: Scene) => void;
  onTransitionEnd?: (scene: Scene) => void;
  onFloorChange?: (floorId: string) => void;
  onDateVariantChange?: (scene: Scene, variantId: string | null) => void;
}

export type TourEventName = keyof TourEvents;

/** Callbacks of the hotspot layer. */
export interface HotspotEvents {
  onClick?: (hotspot: Hotspot, event: Event) => void;
  onNavigate?: (targetSceneId: string) => void;
  /** A true result means the caller opened the link itself. */
  onUrlOpen?: (url: string, target?: string) => boolean | void;
  onHover?: (hotspot: Hotspot, event: Event) => void;
}
