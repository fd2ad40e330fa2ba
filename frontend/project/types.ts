// Records of the project document. The project core names only the fields it reads or writes;
// every other field of a record is carried through untouched.

export interface ViewAngles {
  hlookat: number;
  vlookat: number;
  fov?: number;
}

export type CubeFaces = Record<string, string>;

export interface HotspotPosition {
  hlookat: number;
  vlookat: number;
}

export interface Hotspot {
  id: string;
  type: 'nav' | 'info' | 'url' | 'media' | 'custom' | string;
  position: HotspotPosition;
  title?: string;
  titleHtml?: string;
  titlePosition?: unknown;
  titleBackground?: unknown;
  titleOffsetX?: unknown;
  titleOffsetY?: unknown;
  visual?: Record<string, unknown>;
  data?: Record<string, unknown>;
  targetSceneId?: string;
  src?: string;
  images?: unknown[];
  attachments?: { src?: string; [key: string]: unknown }[];
  /** Called with the hotspot as shown (in the tour's language), which may be a copy of this one. */
  createElement?: (shown?: Hotspot) => HTMLElement;
  [key: string]: unknown;
}

export interface Region {
  id: string;
  [key: string]: unknown;
}

export interface PanoEdit {
  roll: number;
  pitch: number;
  mosaics: Region[];
  [key: string]: unknown;
}

export interface DateVariant {
  id: string;
  source?: { url?: string | CubeFaces; [key: string]: unknown };
  thumbnail?: string;
  [key: string]: unknown;
}

export interface Scene {
  id: string;
  title: string;
  source?: { url?: string | CubeFaces; mediaType?: string; [key: string]: unknown };
  thumbnail?: string;
  initialView: ViewAngles;
  hotspots: Hotspot[];
  floorPlanId?: string;
  mapPosition?: { x: number; y: number; [key: string]: unknown };
  mapHeading?: number;
  data?: Record<string, unknown>;
  dateVariants?: DateVariant[];
  bgm?: { url?: string; [key: string]: unknown };
  nadirPatch?: { url?: string; [key: string]: unknown };
  zenithPatch?: { url?: string; [key: string]: unknown };
  models?: { id?: string; url?: string; [key: string]: unknown }[];
  [key: string]: unknown;
}

export interface FloorPlanRecord {
  id: string;
  name: string;
  image?: string;
  [key: string]: unknown;
}

export interface GuidedTour {
  id: string;
  steps?: { narrationUrl?: string; [key: string]: unknown }[];
  [key: string]: unknown;
}

export interface TourSettings {
  startScene?: string;
  transition?: string;
  transitionDuration?: number;
  transitionEasing?: string;
  transitionColor?: string;
  autoRotate?: boolean;
  floorPlans?: FloorPlanRecord[];
  activeFloorPlanId?: string;
  floorPlan?: string;
  guidedTours?: GuidedTour[];
  [key: string]: unknown;
}

export interface SkinTheme {
  primary?: string;
  primaryHover?: string;
  accent?: string;
  [key: string]: unknown;
}

export interface LayoutWidget {
  id: string;
  type: string;
  imageAsset?: string;
  [key: string]: unknown;
}

export interface SkinLayout {
  widgets?: LayoutWidget[];
  [key: string]: unknown;
}

export interface MobileSkinLayout {
  portrait: Record<string, unknown>;
  landscape: Record<string, unknown>;
  landscapeSameAsPortrait: boolean;
  [key: string]: unknown;
}

export interface ProjectMeta {
  id: string;
  name: string;
  createdAt: string;
  updatedAt: string;
  studioVersion: string;
  author?: string;
  [key: string]: unknown;
}

export interface EditorPrefs {
  snapAngle?: number;
  autoplayPreview?: boolean;
  [key: string]: unknown;
}

export interface SnapshotData {
  scenes: Scene[];
  settings: TourSettings;
  skin: SkinTheme;
  skinLayout?: SkinLayout;
}

export interface Snapshot {
  id: string;
  name: string;
  description?: string;
  createdAt: string;
  data: SnapshotData;
}

export interface CustomShape {
  id: string;
  name: string;
  svg: string;
  [key: string]: unknown;
}

export interface SkinPreset {
  id: string;
  name: string;
  skin: SkinTheme;
  createdAt: number;
  [key: string]: unknown;
}

export interface ProjectFile {
  version: number;
  meta: ProjectMeta;
  tour: { scenes: Scene[]; settings: TourSettings };
  skin: SkinTheme;
  skinLayout: SkinLayout;
  mobileSkinLayout?: MobileSkinLayout | null;
  snapshots: Snapshot[];
  editor: EditorPrefs;
  customShapes?: CustomShape[];
  skinPresets?: SkinPreset[];
  assets?: AssetInfo[];
}

/**
 * What a saved project remembers of each asset file beside the document: the archive holds only
 * the sanitised file name, and the role and pixel size are not in the file itself.
 */
export interface AssetInfo {
  id: string;
  fileName: string;
  type: string;
  width?: number;
  height?: number;
}

export interface AssetUsage {
  kind: string;
  sceneId?: string;
  sceneTitle?: string;
  hotspotId?: string;
  hotspotTitle?: string;
  floorPlanId?: string;
  floorPlanName?: string;
}
