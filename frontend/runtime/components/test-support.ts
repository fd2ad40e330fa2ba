// Small stand-ins for the tour manager and renderer in unit tests.
import type { CameraViewLike, FloorPlanRecord, SceneLike, TourLike, ViewRendererLike } from './types';

export interface FakeTour extends TourLike {
  emit(event: string, ...args: unknown[]): void;
  current: SceneLike | null;
  activeFloor: string | null;
  goTo: (id: string) => Promise<void>;
  setActiveFloor: (id: string) => void;
  visits: string[];
}

export function fakeTour(scenes: SceneLike[], floorPlans: FloorPlanRecord[] = []): FakeTour {
  const listeners = new Map<string, Set<(...a: unknown[]) => void>>();
  const tour: FakeTour = {
    current: scenes[0] ?? null,
    activeFloor: floorPlans[0]?.id ?? null,
    visits: [],
    emit(event, ...args) {
      for (const fn of listeners.get(event) ?? []) fn(...args);
    },
    getAllScenes: () => scenes,
    getCurrentScene: () => tour.current,
    async goTo(id: string) {
      tour.visits.push(id);
      const prev = tour.current;
      tour.current = scenes.find((s) => s.id === id) ?? tour.current;
      tour.emit('onSceneChange', tour.current, prev);
    },
    on(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)!.delete(handler);
    },
    getActiveFloorId: () => tour.activeFloor,
    setActiveFloor(id: string) {
      if (id === tour.activeFloor) return;
      tour.activeFloor = id;
      tour.emit('onFloorChange', id);
    },
    getFloorPlans: () => floorPlans,
    getActiveDateVariantId: () => null,
    switchDateVariant: async () => undefined,
    prev: async () => undefined,
    next: async () => undefined,
  };
  return tour;
}

export function fakeRenderer(view: CameraViewLike = { hlookat: 0, vlookat: 0, fov: 75 }) {
  const state = { view: { ...view }, autoRotate: false };
  const renderer: ViewRendererLike & { state: typeof state } = {
    state,
    cameraController: {
      getView: () => ({ ...state.view }),
      setView: (v) => Object.assign(state.view, v),
      setFov: (fov) => (state.view.fov = Math.min(120, Math.max(30, fov))),
    },
    isAutoRotating: () => state.autoRotate,
    setAutoRotate: (on) => (state.autoRotate = on),
    captureScreenshot: () => 'data:image/jpeg;base64,AAAA',
  };
  return renderer;
}
