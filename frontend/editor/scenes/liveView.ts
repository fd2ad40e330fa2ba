// The editing canvas's live view, read from the camera store once the canvas provides one; the
// scene properties save it as a scene's initial view.
export interface LiveView {
  hlookat: number;
  vlookat: number;
  fov: number;
}

type CameraModule = { useCameraStore?: () => LiveView };

// Found by file name, so that the panel works before and after the canvas lands.
const modules = import.meta.glob<CameraModule>('../../stores/camera.ts', { eager: true });
const useCamera = Object.values(modules)[0]?.useCameraStore;

export const hasLiveView = (): boolean => useCamera !== undefined;

export function liveView(): LiveView | null {
  if (!useCamera) return null;
  const c = useCamera();
  return { hlookat: c.hlookat, vlookat: c.vlookat, fov: c.fov };
}
