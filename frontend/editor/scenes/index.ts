// The scene editors' face: the panels and dialogs the frame mounts, and what other areas reuse.
export { default as SceneList } from './SceneList.vue';
export { default as ScenePropertiesPanel } from './ScenePropertiesPanel.vue';
export { default as BulkRenameDialog } from './BulkRenameDialog.vue';
export { default as CsvImportDialog } from './CsvImportDialog.vue';
export { UNASSIGNED_KEY, buildGroups, type SceneGroup } from './sceneGroups';
export { importCsvRows, parseCsv, parseCsvText, type CsvImportResult, type CsvSceneRow } from './csv';
export { default as PreviewCanvas } from './canvas/PreviewCanvas.vue';
export { default as HotspotTypeDialog } from './canvas/HotspotTypeDialog.vue';
export { newHotspot, newDroppedNavHotspot, type CanvasTool, type NewHotspotType } from './canvas/placement';
export { default as FloorPlanDock } from './floorplan/FloorPlanDock.vue';
export { computeAutoLinks, applyAutoLinks, normalizeAngle, DEFAULT_AUTO_LINK_OPTIONS } from './floorplan/autoLink';
export type { AutoLinkOptions, AutoLink, AutoLinkResult } from './floorplan/autoLink';
export { default as PanoEditPanel } from './mosaic/PanoEditPanel.vue';
export { useMosaicEditor } from './mosaic/useMosaicEditor';
export { mosaicBake, mosaicBakeJs, mosaicBakeToFile } from '../../common/mosaicBake';
