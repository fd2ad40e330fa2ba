// The hotspot editors' face: the panels and dialogs the frame mounts, and what other areas reuse.
export { default as HotspotPropertiesPanel } from './HotspotPropertiesPanel.vue';
export { default as HotspotVisualPanel } from './HotspotVisualPanel.vue';
export { default as HotspotBulkDialog } from './HotspotBulkDialog.vue';
export { default as ShapePickerDialog } from './ShapePickerDialog.vue';
export { default as ShapePreview } from './ShapePreview.vue';
export { SHAPE_SVGS, BUILTIN_SHAPES, shapeDisplay } from './shapes';
export { normalizeSvgFile, type NormalizedSvg } from './normalizeSvgFile';
export { sanitizeSvgDoc } from '../../project/sanitize';
