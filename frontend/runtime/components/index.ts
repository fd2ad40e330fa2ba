// The interface components of the runtime: hotspots, cards, popups, skin, layout, menus, floor plan,
// privacy mosaics and editor mode.
import './register';
export { createHotspotElement, DEFAULT_SHAPE_FOR_TYPE, setCustomShapes, SHAPE_PATHS } from './hotspots/elements';
export { HotspotManager, HotspotRenderer } from './hotspots/HotspotLayer';
export { InfoCard } from './infocard/InfoCard';
export { formatBytes } from './infocard/attachments';
export { PopupSystem } from './popup/PopupSystem';
export { openableUrl, openUrlSafely } from './sanitize';
export { MobilePaneContainer, MobilePopupContainer, oppositePosition } from './mobile/MobileContainers';
export { SkinManager, SHAPE_PRESETS, DEFAULT_THEME } from './skin/SkinManager';
export { ControlBar, type ControlBarOptions } from './controls/ControlBar';
export { Compass, type CompassOptions } from './controls/Compass';
export { LayoutManager, type LayoutWidget, type LayoutComponents } from './layout/LayoutManager';
export { SceneMenu, type SceneMenuOptions } from './menu/SceneMenu';
export { ThumbnailPanel, type ThumbnailPanelOptions } from './menu/ThumbnailPanel';
export { FloorPlan, type FloorPlanOptions } from './floorplan/FloorPlan';
export {
  MAP_ZOOM_MIN,
  MAP_ZOOM_MAX,
  containRect,
  zoomAbout,
  markerScaleFor,
  markerAnchor,
  markerTransform,
  sectorTransform,
  sectorPath,
} from './floorplan/geometry';
export type { MapRect, MapView } from './floorplan/geometry';
export { MosaicOverlayManager } from './mosaic/MosaicOverlayManager';
export {
  latLngToLocalVec,
  isInsideMosaicView,
  isLngWrap,
  regionBboxPx,
  screenRectToNdc,
  screenPolyToNdc,
  polygonPathPx,
  parseHexColor,
  normalizeHexColor,
  pixelCentreLatLng,
  legacyArea,
  legacyAreaCovers,
  computeMask,
  clipLegacyArea,
} from './mosaic/geometry';
export type { LegacyArea, LatLng as MosaicLatLng, Pt as MosaicPt } from './mosaic/geometry';
export type { Region, MosaicView, MosaicShape } from './mosaic/geometry';
export { EditorMode, type EditorModeEvents, type EditableRenderer } from './editor/EditorMode';
export { sanitizeHtml } from './sanitize';
export { cleanSvgFile } from './svgFile';
