// Marker, cone and heading maths of the floor-plan dock, on the runtime's floor-map geometry.
import type { Ref } from 'vue';
import { markerScaleFor, markerTransform as runtimeMarkerTransform, sectorPath, sectorTransform as runtimeSectorTransform } from '../../../runtime';
import type { Scene } from '../../../project/types';
import { useCameraStore } from '../../../stores/camera';
import { useSelectionStore } from '../../../stores/selection';
import { normalizeAngle } from './autoLink';

export const clamp = (value: number, low: number, high: number): number => Math.min(high, Math.max(low, value));

/**
 * The heading to store for a pointer at (dx, dy) screen pixels from the marker's centre: its map
 * bearing (0 up, clockwise) less the live view angle, so that heading + view points at the pointer.
 */
export function headingFromPointer(dx: number, dy: number, liveHlookat: number): number {
  const bearing = (Math.atan2(dy, dx) * 180) / Math.PI + 90;
  return Math.round(normalizeAngle(bearing - liveHlookat));
}

type ConeScene = Pick<Scene, 'id' | 'mapHeading' | 'initialView'>;

export function useFloorPlanGeometry(zoom: Ref<number>) {
  const camera = useCameraStore();
  const selection = useSelectionStore();
  const isSelected = (scene: ConeScene) => selection.sceneId === scene.id;

  const markerInverseScale = (): number => markerScaleFor(zoom.value);
  const markerTransform = (): string => runtimeMarkerTransform(markerInverseScale());
  const arrowRotation = (scene: ConeScene): number => (scene.mapHeading ?? 0) + (isSelected(scene) ? camera.hlookat : 0);
  const effectiveFov = (scene: ConeScene): number => (isSelected(scene) ? camera.fov : scene.initialView?.fov) ?? 75;
  const sectorTransform = (scene: ConeScene): string =>
    runtimeSectorTransform(scene.mapHeading ?? 0, isSelected(scene) ? camera.hlookat : 0, markerInverseScale());

  return { clamp, sectorPath, markerInverseScale, markerTransform, arrowRotation, effectiveFov, sectorTransform };
}
