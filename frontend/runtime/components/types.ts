import type { Hotspot, HotspotVisual as CoreHotspotVisual } from '../types';

// The records and neighbours the interface components read. They are kept structural so that the
// components work with the tour manager and renderer of the core and with small stand-ins in tests.

export type PositionName =
  | 'top'
  | 'bottom'
  | 'left'
  | 'right'
  | 'top-left'
  | 'top-right'
  | 'bottom-left'
  | 'bottom-right';
export type Edge = 'top' | 'bottom' | 'left' | 'right';

export interface CameraViewLike {
  hlookat: number;
  vlookat: number;
  fov: number;
}

export interface HotspotPositionLike {
  hlookat: number;
  vlookat: number;
}

export interface HotspotVisual extends CoreHotspotVisual {
  shape?: string;
  animation?: 'none' | 'pulse' | 'bounce' | 'glow' | 'spin' | string;
  animationSpeed?: 'slow' | 'normal' | 'fast' | string;
  size?: number;
  iconColor?: string;
  bgColor?: string;
  bgOpacity?: number;
  borderColor?: string;
  borderWidth?: number;
}

export type { HotspotI18nText } from '../types';

export interface InfoAttachment {
  src: string;
  name: string;
  size?: number;
  folder?: string;
}

/** A hotspot record as the runtime holds it (language already applied by the tour manager). */
export type RuntimeHotspot = Hotspot;

export interface DateVariantLike {
  id: string;
  date?: string;
  label?: string;
  source?: unknown;
}

export interface SceneLike {
  id: string;
  title?: string;
  thumbnail?: string;
  source?: {
    url?: string | Record<string, string>;
    mobileUrl?: string;
    previewUrl?: string;
    [key: string]: unknown;
  };
  initialView?: Partial<CameraViewLike>;
  floorPlanId?: string;
  mapPosition?: { x: number; y: number };
  mapHeading?: number;
  dateVariants?: DateVariantLike[];
  hotspots?: RuntimeHotspot[];
  [key: string]: unknown;
}

export interface FloorPlanRecord {
  id: string;
  name: string;
  image?: string;
}

/** What the components use of the tour manager. */
export interface TourLike {
  getAllScenes(): SceneLike[];
  getCurrentScene(): SceneLike | null | undefined;
  goTo(id: string, options?: Record<string, unknown>): Promise<unknown> | unknown;
  on(event: string, handler: (...args: any[]) => void): () => void;
  getActiveFloorId?(): string | null | undefined;
  setActiveFloor?(id: string): void;
  getFloorPlans?(): FloorPlanRecord[];
  prev?(): Promise<unknown> | unknown;
  next?(): Promise<unknown> | unknown;
  switchDateVariant?(id: string | null): Promise<unknown> | unknown;
  getActiveDateVariantId?(): string | null | undefined;
  hotspots?: { setVisible(visible: boolean): void };
  renderer?: { hotspots?: { setVisible(visible: boolean): void }; cameraController?: Pick<CameraControllerLike, 'getView'> };
}

export interface CameraControllerLike {
  getView(): CameraViewLike;
  setView(view: Partial<CameraViewLike>): void;
  setFov(fov: number): void;
}

/** What the control bar and compass use of the panorama renderer. */
export interface ViewRendererLike {
  cameraController: CameraControllerLike;
  isAutoRotating?(): boolean;
  setAutoRotate?(on: boolean, speed?: number): void;
  captureScreenshot?(type?: string, quality?: number): string;
}

export interface GyroLike {
  isActive(): boolean;
  enable(): Promise<unknown> | unknown;
  disable(): void;
}

export interface VrLike {
  isActive(): boolean;
  isSupported(): Promise<boolean> | boolean;
  enter(): Promise<unknown> | unknown;
  exit(): Promise<unknown> | unknown;
  setEvents?(events: { onSessionStart?: () => void; onSessionEnd?: () => void }): void;
}

export const TAG = '[skyweavejs]';
