import { afterEach, describe, expect, it, vi } from 'vitest';
import { PerspectiveCamera } from 'three';
import { CameraController, normalizeDegrees, screenToSpherical } from './camera';
import { undoOrientation } from './renderer';

let clock = 1000;
vi.spyOn(performance, 'now').mockImplementation(() => clock);

function controller(view = {}) {
  const element = document.createElement('div');
  const camera = new PerspectiveCamera(75, 16 / 10, 0.1, 1100);
  const cc = new CameraController(camera, element, view);
  const pointer = (type: string, x: number, y: number) =>
    element.dispatchEvent(new PointerEvent(type, { clientX: x, clientY: y, pointerType: 'mouse', pointerId: 1, bubbles: true }));
  return { cc, camera, element, pointer };
}

afterEach(() => {
  clock = 1000;
});

describe('dragging', () => {
  it.each([
    [75, 100, 0, -20, 0],
    [37.5, 100, 0, -10, 0],
    [75, 0, 50, 0, 10],
  ])('at fov %s a drag of (%s, %s) px moves the view by (%s, %s)', (fov, dx, dy, dh, dv) => {
    const { cc, pointer } = controller({ fov });
    pointer('pointerdown', 200, 200);
    clock += 16;
    pointer('pointermove', 200 + dx, 200 + dy);
    expect(cc.getView().hlookat).toBeCloseTo(dh);
    expect(cc.getView().vlookat).toBeCloseTo(dv);
  });

  it('stops at vlookat 85 normally and not in the little planet', () => {
    const { cc, pointer } = controller();
    pointer('pointerdown', 0, 0);
    pointer('pointermove', 0, 5000);
    expect(cc.getView().vlookat).toBe(85);
    pointer('pointerup', 0, 5000);
    cc.setProjectionAware('littlePlanet');
    pointer('pointerdown', 0, 0);
    pointer('pointermove', 0, 5000);
    expect(cc.getView().vlookat).toBeGreaterThan(500);
  });

  it('keeps turning after a release while moving, decaying to 0.1 % per second; not after a pause', () => {
    const { cc, pointer } = controller();
    pointer('pointerdown', 100, 100);
    clock += 10;
    pointer('pointermove', 110, 100); // 10 px in 10 ms: 0.2 degrees per millisecond
    pointer('pointerup', 110, 100);
    expect(cc.getVelocity().h).toBeCloseTo(0.2);
    const h0 = cc.getView().hlookat;
    cc.update(0.1);
    expect(cc.getView().hlookat).toBeCloseTo(h0 - 0.2 * 100);
    cc.update(1);
    expect(cc.getVelocity().h).toBeCloseTo(0.2 * Math.pow(0.001, 1.1));
    for (let i = 0; i < 10; i++) cc.update(1);
    const resting = cc.getView().hlookat;
    cc.update(1);
    expect(cc.getView().hlookat).toBe(resting);

    pointer('pointerdown', 100, 100);
    clock += 10;
    pointer('pointermove', 150, 100);
    clock += 50; // held still past STOP_IDLE_MS
    pointer('pointerup', 150, 100);
    expect(cc.getVelocity()).toEqual({ h: 0, v: 0 });
  });

  it('auto-rotation advances hlookat by speed × step, paused while dragging', () => {
    const { cc, pointer } = controller();
    cc.update(0.5, 4);
    expect(cc.getView().hlookat).toBeCloseTo(2);
    pointer('pointerdown', 0, 0);
    cc.update(0.5, 4);
    expect(cc.getView().hlookat).toBeCloseTo(2);
  });
});

describe('change notices (what the renderer draws on)', () => {
  type Rig = ReturnType<typeof controller>;
  const fling = ({ pointer }: Rig, pauseMs: number) => {
    pointer('pointerdown', 100, 100);
    clock += 10;
    pointer('pointermove', 110, 100);
    clock += pauseMs;
  };
  it.each<[string, number, (rig: Rig) => void]>([
    ['the same view again', 0, ({ cc }) => cc.setView({ hlookat: 10, vlookat: 0, fov: 75 })],
    ['a new hlookat', 1, ({ cc }) => cc.setView({ hlookat: 11 })],
    ['the same field of view', 0, ({ cc }) => cc.setFov(75)],
    ['a field of view past the limit, twice', 1, ({ cc }) => (cc.setFov(500), cc.setFov(400))],
    ['a resize keeping the aspect', 0, ({ cc }) => cc.resize()],
    ['a new aspect', 1, ({ cc, camera }) => ((camera.aspect = 2), cc.resize())],
    ['a projection switch to the same limits', 0, ({ cc }) => cc.setProjectionAware('equirectangular')],
    ['auto-rotation', 1, ({ cc }) => cc.update(0.1, 4)],
    ['a release while moving (coasting starts)', 2, (rig) => (fling(rig, 0), rig.pointer('pointerup', 110, 100))],
    ['a release after a pause', 1, (rig) => (fling(rig, 50), rig.pointer('pointerup', 110, 100))],
  ])('%s: %i notices', (_what, expected, act) => {
    const rig = controller({ hlookat: 10, vlookat: 0, fov: 75 });
    const onChange = vi.fn();
    rig.cc.onChange = onChange;
    act(rig);
    expect(onChange).toHaveBeenCalledTimes(expected);
  });
});

describe('zoom and limits', () => {
  it('a wheel deltaY of 100 zooms out by 5°, never beyond maxFov', () => {
    const { cc, element } = controller();
    element.dispatchEvent(new WheelEvent('wheel', { deltaY: 100, cancelable: true }));
    expect(cc.getView().fov).toBe(80);
    for (let i = 0; i < 20; i++) element.dispatchEvent(new WheelEvent('wheel', { deltaY: 100, cancelable: true }));
    expect(cc.getView().fov).toBe(120);
  });

  it.each([
    [170, 120],
    [10, 30],
    [60, 60],
  ])('setView keeps a fov of %s within the zoom limits as %s, as setFov does', (fov, expected) => {
    const { cc, camera } = controller();
    cc.setView({ fov });
    expect(cc.getView().fov).toBe(expected);
    expect(camera.fov).toBe(expected);
  });

  it('switches to the little-planet limits once and back with the pitch folded', () => {
    const { cc } = controller({ vlookat: 20 });
    cc.setProjectionAware('littlePlanet');
    expect(cc.getView().vlookat).toBe(-90);
    cc.setView({ vlookat: -450, fov: 160 });
    cc.setProjectionAware('littlePlanet');
    expect(cc.getView().vlookat).toBe(-450);
    cc.setProjectionAware('equirectangular');
    expect(cc.getView()).toMatchObject({ vlookat: -85, fov: 120 });
    cc.setProjectionAware('littlePlanet', { maxFov: 150 });
    cc.setFov(170);
    expect(cc.getView().fov).toBe(150);
  });
});

describe('directions', () => {
  it.each([
    [540, 180],
    [-190, 170],
    [190, -170],
    [-540, -180],
    [45, 45],
  ])('normalizeDegrees(%s) is %s', (a, expected) => {
    expect(normalizeDegrees(a)).toBe(expected);
  });

  it('the camera looks along (cos v·cos h, sin v, cos v·sin h) and the screen centre maps back to the view', () => {
    const { cc, camera } = controller();
    for (const [h, v] of [
      [0, 0],
      [90, 30],
      [-200, -60],
      [400, 89],
    ]) {
      cc.setView({ hlookat: h, vlookat: v });
      const dir = camera.getWorldDirection(camera.position.clone());
      const r = Math.PI / 180;
      const cv = Math.min(85, Math.max(-85, v));
      expect(dir.x).toBeCloseTo(Math.cos(cv * r) * Math.cos(h * r));
      expect(dir.y).toBeCloseTo(Math.sin(cv * r));
      const back = screenToSpherical(800, 500, camera, 1600, 1000);
      expect(back.hlookat).toBeCloseTo(normalizeDegrees(h));
      expect(back.vlookat).toBeCloseTo(cv);
    }
    // Right of the centre is a larger hlookat.
    cc.setView({ hlookat: 0, vlookat: 0 });
    expect(screenToSpherical(1200, 500, camera, 1600, 1000).hlookat).toBeGreaterThan(10);
  });

  it('undoing a levelling: roll 10 turns the centre at hlookat 0 to vlookat −10, at 90 not at all', () => {
    expect(undoOrientation({ hlookat: 0, vlookat: 0 }, 10, 0).vlookat).toBeCloseTo(-10);
    const side = undoOrientation({ hlookat: 90, vlookat: 0 }, 10, 0);
    expect(side.hlookat).toBeCloseTo(90);
    expect(side.vlookat).toBeCloseTo(0);
  });
});
