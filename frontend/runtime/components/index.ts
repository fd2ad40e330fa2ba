// The interface components of the runtime: hotspots, cards, popups, skin, layout, menus, floor plan,
// privacy mosaics and editor mode.
export { sanitizeHtml, sanitizeSvgMarkup, openUrlSafely, openableUrl, isSafeCssValue, cssUrl } from './sanitize';
export {
  createHotspotElement,
  updateHotspotElement,
  setCustomShapes,
  registerCustomShape,
  unregisterCustomShape,
  resolveHotspotI18n,
  mergeVisual,
  SHAPE_PATHS,
} from './hotspots/elements';
export { HotspotManager, HotspotRenderer, computeClusters, type HotspotEvents } from './hotspots/HotspotLayer';
export { InfoCard } from './infocard/InfoCard';
export { ImageZoomPan } from './infocard/ImageZoomPan';
export { formatBytes } from './infocard/attachments';
export { PopupSystem } from './popup/PopupSystem';
export { MobilePaneContainer, MobilePopupContainer, oppositePosition } from './mobile/MobileContainers';
export { SkinManager, SHAPE_PRESETS, DEFAULT_THEME, type SkinTheme } from './skin/SkinManager';
export { ControlBar, type ControlBarOptions } from './controls/ControlBar';
export { Compass, type CompassOptions } from './controls/Compass';
export { LayoutManager, type SkinLayout, type LayoutWidget, type LayoutComponents } from './layout/LayoutManager';
export { SceneMenu, type SceneMenuOptions } from './menu/SceneMenu';
export { ThumbnailPanel, type ThumbnailPanelOptions } from './menu/ThumbnailPanel';
export { FloorPlan, type FloorPlanOptions } from './floorplan/FloorPlan';
export { MosaicOverlayManager, MAX_OVERLAY_DIM } from './mosaic/MosaicOverlayManager';
export {
  latLngToLocalVec,
  isInsideMosaicView,
  isLngWrap,
  regionBboxPx,
  screenRectToNdc,
  screenPolyToNdc,
  type Region,
} from './mosaic/geometry';
export { EditorMode, type EditorModeEvents, type EditableRenderer } from './editor/EditorMode';
export type * from './types';
