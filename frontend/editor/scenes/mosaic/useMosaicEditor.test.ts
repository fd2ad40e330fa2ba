import { beforeEach, describe, expect, it } from 'vitest';
import { ref } from 'vue';
import { createPinia, setActivePinia } from 'pinia';
import { Object3D, PerspectiveCamera, Vector3 } from 'three';
import { getPanoEdit } from '../../../project/document';
import { useProjectStore } from '../../../stores/project';
import { useSelectionStore } from '../../../stores/selection';
import type { CanvasTool } from '../canvas/placement';
import { useMosaicEditor } from './useMosaicEditor';

const W = 800;
const H = 600;

function setup(tool: CanvasTool) {
  setActivePinia(createPinia());
  const project = useProjectStore();
  const scene = project.addScene({});
  useSelectionStore().selectScene(scene.id);
  const host = document.createElement('div');
  host.getBoundingClientRect = () => ({ left: 0, top: 0, width: W, height: H, right: W, bottom: H, x: 0, y: 0 }) as DOMRect;
  const camera = new PerspectiveCamera(70, W / H, 0.1, 1000);
  camera.lookAt(new Vector3(1, 0, 0));
  const renderer = { camera, projection: { getAllMeshes: () => [new Object3D()] }, getPanoOrientation: () => ({ roll: 0, pitch: 0 }) };
  const editToolbar = ref<CanvasTool>(tool);
  const ed = useMosaicEditor({ containerRef: ref(host), editToolbar, getRenderer: () => renderer });
  const ev = (type: string, x: number, y: number) =>
    Object.assign(new MouseEvent(type, { clientX: x, clientY: y, cancelable: true }), { pointerId: 1 }) as PointerEvent;
  const click = (x: number, y: number) => {
    ed.onMosaicPointerDown(ev('pointerdown', x, y));
    ed.onMosaicPointerUp(ev('pointerup', x, y));
  };
  const drag = (x0: number, y0: number, x1: number, y1: number) => {
    ed.onMosaicPointerDown(ev('pointerdown', x0, y0));
    ed.onMosaicPointerMove(ev('pointermove', x1, y1));
    ed.onMosaicPointerUp(ev('pointerup', x1, y1));
  };
  const regions = () => getPanoEdit(project.getScene(scene.id)!.data).mosaics as Record<string, any>[];
  return { ed, editToolbar, click, drag, regions, dbl: () => ed.onPolyDblClick(ev('dblclick', 0, 0)) };
}

describe('rectangle tool', () => {
  it.each([
    [7, 20, 0],
    [20, 7, 0],
    [8, 8, 1],
  ])('a %i × %i px drag creates %i regions', (w, h, n) => {
    const s = setup('add-mosaic');
    s.drag(400, 300, 400 + w, 300 + h);
    expect(s.regions()).toHaveLength(n);
    expect(s.editToolbar.value).toBe(n ? 'select' : 'add-mosaic');
  });

  it('a region in front of the camera with its captured view', () => {
    const s = setup('add-mosaic');
    s.drag(300, 200, 500, 400);
    const [r] = s.regions();
    expect(r.id).toMatch(/^m_[0-9a-z]+_[0-9a-z]{4}$/);
    expect(r).toMatchObject({ kind: 'pixelate', strength: 16, view: { shape: { type: 'rect' } } });
    expect(r.lat).toBeCloseTo(0, 6);
    expect(r.lng).toBeCloseTo(0, 6);
    expect(r.view.matrix).toHaveLength(16);
  });
});

describe('polygon tool', () => {
  it.each([
    [11, 1, 0],
    [12, 0, 4],
  ])('a release %i px from the first vertex: %i regions, %i vertices left', (d, n, left) => {
    const s = setup('add-mosaic-poly');
    s.click(300, 300);
    s.click(500, 300);
    s.click(400, 450);
    s.click(300 + d, 300);
    expect(s.regions()).toHaveLength(n);
    expect(s.ed.mosaicPolyPoints.value).toHaveLength(left);
    if (n) expect(s.regions()[0]).toMatchObject({ shape: 'polygon', points: { length: 3 }, view: { shape: { type: 'poly' } } });
  });

  it('a double click finishes without its own second vertex; two vertices create nothing', () => {
    const s = setup('add-mosaic-poly');
    s.click(300, 300);
    s.click(500, 300);
    s.click(400, 450);
    s.click(400, 450);
    s.dbl();
    expect(s.regions()[0].points).toHaveLength(3);
    s.editToolbar.value = 'add-mosaic-poly';
    s.click(300, 300);
    s.click(500, 300);
    s.dbl();
    expect(s.regions()).toHaveLength(1);
    expect(s.ed.mosaicPolyPoints.value).toHaveLength(0);
    expect(s.editToolbar.value).toBe('add-mosaic-poly');
  });

  it('Escape discards the vertices and returns to select', () => {
    const s = setup('add-mosaic-poly');
    s.click(300, 300);
    s.click(500, 300);
    s.ed.onPolyKeyDown(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(s.ed.mosaicPolyPoints.value).toEqual([]);
    expect(s.editToolbar.value).toBe('select');
  });
});
