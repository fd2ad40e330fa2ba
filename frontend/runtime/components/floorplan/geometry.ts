// Geometry of floor maps: the image fit, zoom about a point, marker placement and scale, and the
// view sector that shows a scene's heading. Shared by the viewer widget and the editor's dock.

export const MAP_ZOOM_MIN = 0.5;
export const MAP_ZOOM_MAX = 8;

export interface MapRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface MapView {
  zoom: number;
  panX: number;
  panY: number;
}

/** The rectangle in which an image of aspect `a` is drawn "contain" in W × H. */
export function containRect(a: number, W: number, H: number): MapRect {
  if (a > W / H) return { left: 0, top: (H - W / a) / 2, width: W, height: W / a };
  return { left: (W - H * a) / 2, top: 0, width: H * a, height: H };
}

/** Zoom about an anchor (viewport pixels, or none): the map point under it stays put. */
export function zoomAbout(
  zoom: number,
  panX: number,
  panY: number,
  target: number,
  ax: number | null,
  ay: number | null,
  limits: { min: number; max: number } = { min: MAP_ZOOM_MIN, max: MAP_ZOOM_MAX },
): MapView {
  const z = Math.min(limits.max, Math.max(limits.min, target));
  if (z === zoom) return { zoom, panX, panY };
  if (ax !== null && ay !== null) {
    const ratio = z / zoom;
    return { zoom: z, panX: ax - (ax - panX) * ratio, panY: ay - (ay - panY) * ratio };
  }
  return { zoom: z, panX, panY };
}

/** Markers keep their size at moderate zoom, and shrink or grow less than the map beyond it. */
export function markerScaleFor(zoom: number): number {
  return zoom * Math.max(0.6, Math.min(4, 1 / zoom));
}

/** Where a marker's centre sits in the layer fitted to the map: `mapPosition` as CSS percentages. */
export function markerAnchor(pos: { x: number; y: number }): { left: string; top: string } {
  return { left: `${pos.x * 100}%`, top: `${pos.y * 100}%` };
}

/** A marker centred on its anchor at the given scale. */
export function markerTransform(scale: number): string {
  return `translate(-50%, -50%) scale(${scale.toFixed(3)})`;
}

/**
 * The sector centred on its marker, turned to the map bearing of the view: the scene's heading
 * (bearing of the panorama's horizontal angle 0) plus the view's horizontal angle.
 */
export function sectorTransform(heading: number, hlookat: number, scale: number): string {
  return `translate(-50%, -50%) rotate(${heading + hlookat}deg) scale(${scale.toFixed(3)})`;
}

/** SVG path of a view sector of `fov` degrees and radius r, opening upward from the origin. */
export function sectorPath(fov: number, r: number): string {
  const h = ((fov / 2) * Math.PI) / 180;
  const x = (r * Math.sin(h)).toFixed(2);
  const y = (-r * Math.cos(h)).toFixed(2);
  const nx = (-r * Math.sin(h)).toFixed(2);
  return `M 0 0 L ${nx} ${y} A ${r} ${r} 0 ${fov > 180 ? 1 : 0} 1 ${x} ${y} Z`;
}
