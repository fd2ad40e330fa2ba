// The tour settings and skin editors' face: the panels and dialog the frame mounts, and the
// skin's colour rules that the layout editors reuse.
export { default as PropertyInspector } from './PropertyInspector.vue';
export { default as TourPropertiesPanel } from './TourPropertiesPanel.vue';
export { default as SkinPropertiesPanel } from './SkinPropertiesPanel.vue';
export { default as GuidedToursDialog } from './GuidedToursDialog.vue';
export { buildSurface, parseSurface, sixDigitHex, type Surface } from './surface';
export { SKIN_PRESETS, PANEL_DEFAULTS, type BuiltInPreset } from './skinTheme';
export { default as SkinLayoutPreview } from './SkinLayoutPreview.vue';
export { default as SkinLayoutPanel } from './SkinLayoutPanel.vue';
export { default as PositionGrid } from './PositionGrid.vue';
export { runtimeDesktopLayout } from './layoutRuntime';
