// The live view of the active editing canvas, read by the scene properties and the floor-plan dock.
import { defineStore } from 'pinia';
import { ref } from 'vue';

export interface CameraViewPatch {
  hlookat?: number;
  vlookat?: number;
  fov?: number;
}

export const useCameraStore = defineStore('camera', () => {
  const hlookat = ref(0);
  const vlookat = ref(0);
  const fov = ref(75);

  /** Assigns each field the view carries; the others keep their value. */
  function set(view: CameraViewPatch): void {
    if (view.hlookat !== undefined) hlookat.value = view.hlookat;
    if (view.vlookat !== undefined) vlookat.value = view.vlookat;
    if (view.fov !== undefined) fov.value = view.fov;
  }

  return { hlookat, vlookat, fov, set };
});
