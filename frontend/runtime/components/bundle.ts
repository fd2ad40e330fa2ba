// Names of the interface components that only exported pages use.
export { registerCustomShape, unregisterCustomShape, updateHotspotElement } from './hotspots/elements';
