// The skin editors' face: what the frame and other areas use.
export { default as SkinLayoutPreview } from './SkinLayoutPreview.vue';
export { default as SkinLayoutPanel } from './SkinLayoutPanel.vue';
export { default as PositionGrid } from './PositionGrid.vue';
export { runtimeDesktopLayout } from './layoutRuntime';
