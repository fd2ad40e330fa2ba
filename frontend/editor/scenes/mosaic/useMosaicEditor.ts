// The canvas's mosaic tools: a rectangle dragged on the screen or a polygon clicked point by point
// becomes a privacy region with the camera of the moment, so it covers exactly what was drawn.
import { ref, type Ref } from 'vue';
import { Matrix4, type Object3D, type PerspectiveCamera } from 'three';
import { screenPolyToNdc, screenRectToNdc, type MosaicView, type Region } from '../../../runtime';
import { useHistoryStore } from '../../../stores/history';
import { useProjectStore } from '../../../stores/project';
import { useSelectionStore } from '../../../stores/selection';
import type { CanvasTool } from '../canvas/placement';
import { boxFromSamples, polygonOutlineSamples, rectOutlineSamples, screenToPanorama, type ScreenPt } from './mosaicBox';

export interface MosaicRenderer {
  readonly camera: PerspectiveCamera;
  readonly projection: { getAllMeshes(): Object3D[] };
  getPanoOrientation(): { roll: number; pitch: number };
}

const MIN_RECT_PX = 8;
const CLOSE_DISTANCE_PX = 12;

export function newMosaicId(now = Date.now()): string {
  const rnd = Array.from({ length: 4 }, () => Math.floor(Math.random() * 36).toString(36)).join('');
  return `m_${now.toString(36)}_${rnd}`;
}

const wrapLng = (lng: number) => ((((lng + 180) % 360) + 360) % 360) - 180;

export function useMosaicEditor(opts: {
  containerRef: Ref<HTMLElement | null>;
  editToolbar: Ref<CanvasTool>;
  getRenderer: () => MosaicRenderer | null;
}) {
  const project = useProjectStore();
  const selection = useSelectionStore();
  const history = useHistoryStore();
  const tool = opts.editToolbar;

  const mosaicDragRect = ref<{ x: number; y: number; w: number; h: number } | null>(null);
  const mosaicPolyPoints = ref<ScreenPt[]>([]);
  const mosaicPolyCursor = ref<ScreenPt | null>(null);
  let dragStart: ScreenPt | null = null;

  const sceneId = (): string | null => {
    const id = selection.sceneId;
    return id && project.getScene(id) ? id : null;
  };
  const host = () => opts.containerRef.value;
  const local = (e: MouseEvent): ScreenPt => {
    const r = host()!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };

  function captureView(renderer: MosaicRenderer, shape: MosaicView['shape']): MosaicView | undefined {
    const mesh = renderer.projection.getAllMeshes()[0];
    if (!mesh) return undefined;
    renderer.camera.updateMatrixWorld();
    mesh.updateMatrixWorld();
    const m = new Matrix4().multiplyMatrices(renderer.camera.projectionMatrix, renderer.camera.matrixWorldInverse).multiply(mesh.matrixWorld);
    return { matrix: m.toArray(), shape };
  }

  function toPanorama(renderer: MosaicRenderer, pts: ScreenPt[], w: number, h: number) {
    const { roll, pitch } = renderer.getPanoOrientation();
    return pts.map((p) => screenToPanorama(p, renderer.camera, w, h, roll, pitch));
  }

  function create(id: string, region: Region): void {
    project.addMosaic(id, { ...region });
    tool.value = 'select';
    history.flush();
  }

  function finishPolygon(): void {
    const vertices = mosaicPolyPoints.value;
    mosaicPolyPoints.value = [];
    mosaicPolyCursor.value = null;
    const renderer = opts.getRenderer();
    const id = sceneId();
    const el = host();
    if (vertices.length < 3 || !renderer || !id || !el) return;
    const { width, height } = el.getBoundingClientRect();
    const view = captureView(renderer, screenPolyToNdc(vertices, width, height));
    const box = boxFromSamples(toPanorama(renderer, polygonOutlineSamples(vertices), width, height), view);
    const points = toPanorama(renderer, vertices, width, height).map((p) => ({ lat: p.lat, lng: wrapLng(p.lng) }));
    create(id, { id: newMosaicId(), ...box, kind: 'pixelate', strength: 16, shape: 'polygon', points, ...(view ? { view } : {}) });
  }

  function onMosaicPointerDown(e: PointerEvent): void {
    if (tool.value === 'add-mosaic-poly') {
      e.stopPropagation();
      e.preventDefault();
      return;
    }
    if (tool.value !== 'add-mosaic' || !opts.getRenderer() || !sceneId() || !host()) return;
    e.stopPropagation();
    e.preventDefault();
    host()!.setPointerCapture?.(e.pointerId);
    dragStart = local(e);
    mosaicDragRect.value = { x: dragStart.x, y: dragStart.y, w: 0, h: 0 };
  }

  function onMosaicPointerMove(e: PointerEvent): void {
    if (tool.value === 'add-mosaic-poly' && mosaicPolyPoints.value.length > 0 && host()) {
      e.stopPropagation();
      mosaicPolyCursor.value = local(e);
    }
    if (!dragStart || !host()) return;
    e.stopPropagation();
    const p = local(e);
    mosaicDragRect.value = {
      x: Math.min(dragStart.x, p.x),
      y: Math.min(dragStart.y, p.y),
      w: Math.abs(p.x - dragStart.x),
      h: Math.abs(p.y - dragStart.y),
    };
  }

  function onMosaicPointerUp(e: PointerEvent): void {
    if (tool.value === 'add-mosaic-poly' && e.type === 'pointerup' && opts.getRenderer() && sceneId() && host()) {
      e.stopPropagation();
      e.preventDefault();
      const p = local(e);
      const first = mosaicPolyPoints.value[0];
      if (mosaicPolyPoints.value.length >= 3 && Math.hypot(p.x - first.x, p.y - first.y) < CLOSE_DISTANCE_PX) finishPolygon();
      else mosaicPolyPoints.value = [...mosaicPolyPoints.value, p];
    }
    if (!dragStart) {
      mosaicDragRect.value = null;
      return;
    }
    e.stopPropagation();
    const renderer = opts.getRenderer();
    const id = sceneId();
    const el = host();
    const start = dragStart;
    dragStart = null;
    mosaicDragRect.value = null;
    if (!renderer || !id || !el || e.type !== 'pointerup') return;
    const end = local(e);
    const x0 = Math.min(start.x, end.x);
    const x1 = Math.max(start.x, end.x);
    const y0 = Math.min(start.y, end.y);
    const y1 = Math.max(start.y, end.y);
    if (x1 - x0 < MIN_RECT_PX || y1 - y0 < MIN_RECT_PX) return;
    const { width, height } = el.getBoundingClientRect();
    const view = captureView(renderer, screenRectToNdc(x0, y0, x1, y1, width, height));
    const box = boxFromSamples(toPanorama(renderer, rectOutlineSamples(x0, y0, x1, y1), width, height), view);
    create(id, { id: newMosaicId(), ...box, kind: 'pixelate', strength: 16, ...(view ? { view } : {}) });
  }

  function onPolyDblClick(e: MouseEvent): void {
    if (tool.value !== 'add-mosaic-poly') return;
    e.stopPropagation();
    e.preventDefault();
    // The double click's second release added a vertex of its own.
    if (mosaicPolyPoints.value.length > 0) mosaicPolyPoints.value = mosaicPolyPoints.value.slice(0, -1);
    finishPolygon();
  }

  function onPolyKeyDown(e: KeyboardEvent): void {
    if (tool.value === 'select' || e.key !== 'Escape') return;
    e.stopPropagation();
    resetPolygon();
    tool.value = 'select';
  }

  function resetPolygon(): void {
    mosaicPolyPoints.value = [];
    mosaicPolyCursor.value = null;
  }

  return {
    mosaicDragRect,
    mosaicPolyPoints,
    mosaicPolyCursor,
    onMosaicPointerDown,
    onMosaicPointerMove,
    onMosaicPointerUp,
    onPolyDblClick,
    onPolyKeyDown,
    resetPolygon,
  };
}
