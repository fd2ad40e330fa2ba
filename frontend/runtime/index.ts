// The runtime's module interface as the editor imports it. The one-file build for exported tours
// (bundle.ts) carries these names and the few that only exported pages use.
export type * from './types';

export { TourManager } from './tour/tour-manager';
export { PanoramaRenderer } from './core/renderer';
export { CameraController, screenToSpherical, screenToDirection } from './core/camera';
export { undoOrientation } from './core/renderer';
export { ProjectionManager } from './core/projection';
export { PanoramaTextureLoader } from './core/texture-loader';
export { TransitionEngine } from './tour/transition';
export { AudioManager } from './tour/audio';
export { PatchManager } from './scene/patches';
export { ModelManager } from './scene/models';
export { VRController, VrHotspotOverlay } from './xr/vr';
export { GyroscopeController } from './xr/gyroscope';
export { isCssValueOf, cssValueOr, skinValueOf, SKIN_VALUE_KINDS, type CssValueKind } from './core/cssValue';
export * from './components';
export { publishedFileName, isDocumentCopy } from './core/ownFiles';

export type { PanoramaRendererOptions, LoadPanoramaOptions } from './core/renderer';
export type { GoToOptions, StartOptions } from './tour/tour-manager';
export type { HotspotLayer, HotspotLayerFactory } from './core/hotspot-layer';
export type { MosaicOverlay, MosaicOverlayFactory } from './core/mosaic-seam';
export type { VRControllerEvents, VrHotspotProvider } from './xr/vr';
export type { GyroscopeEvents } from './xr/gyroscope';
