// Identifiers of the project model: a type prefix, random base-36 digits and the time in base 36.

function randomDigits(count: number): string {
  return Math.random().toString(36).slice(2, 2 + count);
}

/** Up to 8 random base-36 digits followed by the current time in milliseconds in base 36. */
export function uid(): string {
  return randomDigits(8) + Date.now().toString(36);
}

export const newSceneId = (): string => `scene_${uid()}`;
export const newHotspotId = (): string => `h_${uid()}`;
export const newDateVariantId = (): string => `dv_${uid()}`;
export const newSnapshotId = (): string => `snap_${uid()}`;
export const newTemplateId = (): string => `t_${uid()}`;
export const newAssetId = (): string => `a_${uid()}`;
export const newModelId = (): string => `mdl_${uid()}`;
/** Floors carry no time part. */
export const newFloorPlanId = (): string => `fp_${randomDigits(6)}`;
/** Hotspots placed on the canvas or pasted: time first, then 3 random digits. */
export const newPlacedHotspotId = (): string => `h_${Date.now().toString(36)}_${randomDigits(3)}`;
/** Mosaic regions: time first, then 4 random digits. */
export const newRegionId = (): string => `m_${Date.now().toString(36)}_${randomDigits(4)}`;
