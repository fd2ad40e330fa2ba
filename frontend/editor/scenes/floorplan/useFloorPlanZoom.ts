// Zoom and pan of the floor-plan dock's map; the view lives in the user-interface store so that it
// outlives the panel.
import { computed, ref, type Ref } from 'vue';
import { zoomAbout, type MapView } from '../../../runtime';
import { useUiStateStore } from '../../../stores/ui';

export const DOCK_ZOOM_LIMITS = { min: 0.05, max: 8 };
/** The buttons never go below half size, whatever the wheel or a fit did. */
export const BUTTON_ZOOM_LIMITS = { min: 0.5, max: 8 };
export const WHEEL_STEP = 1.15;
export const BUTTON_STEP = 1.2;
export const FIT_MARGIN = 24;
export const VIRTUAL_MAP_W = 800;
export const VIRTUAL_MAP_H = 600;

/** A map of W × H centred in a pane of P × Q with the margin on the tighter side. */
export function fitView(W: number, H: number, P: number, Q: number): MapView {
  const zoom = Math.min(DOCK_ZOOM_LIMITS.max, Math.max(DOCK_ZOOM_LIMITS.min, Math.min((P - 2 * FIT_MARGIN) / W, (Q - 2 * FIT_MARGIN) / H)));
  return { zoom, panX: (P - W * zoom) / 2, panY: (Q - H * zoom) / 2 };
}

/** One wheel notch about the pointer: in for a negative delta, out otherwise. */
export function wheelView(view: MapView, deltaY: number, ax: number, ay: number): MapView {
  const factor = deltaY < 0 ? WHEEL_STEP : 1 / WHEEL_STEP;
  return zoomAbout(view.zoom, view.panX, view.panY, view.zoom * factor, ax, ay, DOCK_ZOOM_LIMITS);
}

/** The zoom after "+" (dir 1) or "−" (dir −1); the offset stays. */
export function buttonZoom(zoom: number, dir: 1 | -1): number {
  const target = dir > 0 ? zoom * BUTTON_STEP : zoom / BUTTON_STEP;
  return Math.min(BUTTON_ZOOM_LIMITS.max, Math.max(BUTTON_ZOOM_LIMITS.min, target));
}

/** `baseSize` gives the map's size at zoom 1 that a fit uses (the virtual map's while no image size is known). */
export function useFloorPlanZoom(mapEl: Ref<HTMLElement | null>, placingSceneId: Ref<string | null>, baseSize: () => { w: number; h: number }) {
  const ui = useUiStateStore();
  const panning = ref(false);
  let start = { x: 0, y: 0, panX: 0, panY: 0 };

  const view = (): MapView => ({ zoom: ui.floorPlanZoom, panX: ui.floorPlanPanX, panY: ui.floorPlanPanY });
  function setView(v: MapView): void {
    ui.floorPlanZoom = v.zoom;
    ui.floorPlanPanX = v.panX;
    ui.floorPlanPanY = v.panY;
  }

  function onWheel(e: WheelEvent): void {
    e.preventDefault();
    const pane = e.currentTarget as HTMLElement;
    const r = pane.getBoundingClientRect();
    setView(wheelView(view(), e.deltaY, e.clientX - r.left, e.clientY - r.top));
  }

  function onMapBackgroundPointerDown(e: PointerEvent): void {
    if (placingSceneId.value) return;
    e.preventDefault();
    panning.value = true;
    start = { x: e.clientX, y: e.clientY, panX: ui.floorPlanPanX, panY: ui.floorPlanPanY };
  }

  function panMove(e: PointerEvent): void {
    if (!panning.value) return;
    ui.floorPlanPanX = start.panX + e.clientX - start.x;
    ui.floorPlanPanY = start.panY + e.clientY - start.y;
  }

  function panEnd(): void {
    panning.value = false;
  }

  function fitToView(): void {
    const pane = mapEl.value?.parentElement;
    if (!pane) return;
    const { w, h } = baseSize();
    setView(fitView(w, h, pane.clientWidth, pane.clientHeight));
  }

  const zoomIn = (): void => void (ui.floorPlanZoom = buttonZoom(ui.floorPlanZoom, 1));
  const zoomOut = (): void => void (ui.floorPlanZoom = buttonZoom(ui.floorPlanZoom, -1));
  const mapTransform = (): string => `translate(${ui.floorPlanPanX}px, ${ui.floorPlanPanY}px)`;

  const zoom = computed({ get: () => ui.floorPlanZoom, set: (v: number) => void (ui.floorPlanZoom = v) });
  const panX = computed({ get: () => ui.floorPlanPanX, set: (v: number) => void (ui.floorPlanPanX = v) });
  const panY = computed({ get: () => ui.floorPlanPanY, set: (v: number) => void (ui.floorPlanPanY = v) });

  return {
    zoom,
    panX,
    panY,
    panning,
    onWheel,
    onMapBackgroundPointerDown,
    fitToView,
    zoomIn,
    zoomOut,
    mapTransform,
    panMove,
    panEnd,
  };
}
