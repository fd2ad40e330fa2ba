// Puts the full hotspot layer and the mosaic overlay in place of the core's plain stand-ins, for
// every renderer built after the runtime module has loaded.
import { setHotspotLayerFactory } from '../core/hotspot-layer';
import { setMosaicOverlayFactory } from '../core/mosaic-seam';
import { HotspotManager } from './hotspots/HotspotLayer';
import { MosaicOverlayManager } from './mosaic/MosaicOverlayManager';

setHotspotLayerFactory((container, camera, events) => new HotspotManager(container, camera, events));
setMosaicOverlayFactory((mesh) => new MosaicOverlayManager(mesh));
