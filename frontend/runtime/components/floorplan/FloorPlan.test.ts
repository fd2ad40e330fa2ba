import { afterEach, describe, expect, it } from 'vitest';
import { FloorPlan, resolveFloorList } from './FloorPlan';
import { sectorPath } from './geometry';
import { fakeRenderer, fakeTour } from '../test-support';

afterEach(() => document.body.replaceChildren());
const host = () => document.body.appendChild(document.createElement('div'));

describe('floor list', () => {
  it('falls back to one "_default" floor for a single image', () => {
    expect(resolveFloorList({ image: 'map.png' })).toEqual([{ id: '_default', name: 'Map', image: 'map.png' }]);
    expect(resolveFloorList({})).toEqual([]);
  });
});

const scenes = [
  { id: 'a', title: 'A', floorPlanId: 'f1', mapPosition: { x: 0.25, y: 0.5 }, mapHeading: 90 },
  { id: 'loose', mapPosition: { x: 0.5, y: 0.5 } },
  { id: 'b', floorPlanId: 'f2', mapPosition: { x: 0.75, y: 0.5 } },
  { id: 'nowhere' },
];
const plans = [
  { id: 'f1', name: 'One' },
  { id: 'f2', name: 'Two', image: 'two.png' },
];

describe('FloorPlan', () => {
  it('shows markers of the floor shown, navigates on a click and switches with the tour', () => {
    const tour = fakeTour(scenes, plans);
    const fp = new FloorPlan(host(), tour, { plans });
    expect([...fp.markers.keys()]).toEqual(['a', 'loose']);
    expect(fp.tabBar!.querySelectorAll('[data-plan-id]')).toHaveLength(2);
    fp.markers.get('loose')!.click();
    expect(tour.visits).toEqual(['loose']);
    tour.setActiveFloor('f2');
    expect(fp.currentPlanId).toBe('f2');
    expect([...fp.markers.keys()]).toEqual(['b']);
    fp.dispose();
  });

  it('follows the current scene to its floor without changing the tour floor', () => {
    const tour = fakeTour(scenes, plans);
    const fp = new FloorPlan(host(), tour, { plans, activePlanId: 'f2' });
    tour.current = scenes[1];
    fp.frame();
    expect(fp.currentPlanId).toBe('f1');
    expect(tour.activeFloor).toBe('f1');
    expect(fp.markers.get('loose')!.style.background).toBe('var(--pano-color-accent)');
    fp.dispose();
  });

  it('turns the current scene sector with the view', () => {
    const tour = fakeTour(scenes, plans);
    const renderer = fakeRenderer({ hlookat: 30, vlookat: 0, fov: 60 });
    const fp = new FloorPlan(host(), tour, { plans, camera: renderer.cameraController });
    fp.frame();
    const arrow = fp.arrows.get('a')!;
    expect(arrow.style.opacity).toBe('1');
    expect(arrow.style.transform).toContain('rotate(120deg)');
    expect(arrow.querySelector('path')!.getAttribute('d')).toBe(sectorPath(60, 38));
    fp.dispose();
  });

  it('with one floor and no toggle attaches no header; without floors shows every placed scene', () => {
    const one = new FloorPlan(host(), fakeTour(scenes), { plans: [plans[0]], collapsible: false });
    expect(one.headerRow).toBeNull();
    one.dispose();
    const none = new FloorPlan(host(), fakeTour(scenes), {});
    expect([...none.markers.keys()]).toEqual(['a', 'loose', 'b']);
    none.dispose();
    const legacy = new FloorPlan(host(), fakeTour(scenes), { image: 'm.png' });
    expect([...legacy.markers.keys()]).toEqual(['loose']);
    legacy.dispose();
  });

  it('collapses to the toggle alone and reopens at its size', () => {
    const fp = new FloorPlan(host(), fakeTour(scenes), { plans, defaultOpen: false });
    expect(fp.viewport.style.width).toBe('0px');
    expect(fp.tabBar!.style.display).toBe('none');
    fp.toggle();
    expect(fp.viewport.style.width).toBe('240px');
    fp.setSize(300, 260);
    expect(fp.getSize()).toEqual({ width: 300, height: 260 });
    fp.dispose();
  });

  it('scales markers with the zoom and pans only a zoomed map', () => {
    const fp = new FloorPlan(host(), fakeTour(scenes), { plans });
    fp.viewport.dispatchEvent(new PointerEvent('pointerdown', { button: 0, clientX: 10, clientY: 10 }));
    window.dispatchEvent(new PointerEvent('pointermove', { clientX: 60, clientY: 10 }));
    expect(fp.panX).toBe(0);
    window.dispatchEvent(new PointerEvent('pointerup', {}));
    fp.setZoom(8, null, null);
    expect(fp.markers.get('a')!.style.transform).toBe('translate(-50%, -50%) scale(4.800)');
    fp.viewport.dispatchEvent(new PointerEvent('pointerdown', { button: 0, clientX: 10, clientY: 10 }));
    window.dispatchEvent(new PointerEvent('pointermove', { clientX: 60, clientY: 10 }));
    window.dispatchEvent(new PointerEvent('pointerup', {}));
    expect(fp.panX).toBe(50);
    fp.dispose();
  });

  it('enlarges a bottom-right widget dragged up and left, within its bounds', () => {
    const fp = new FloorPlan(host(), fakeTour(scenes), { plans });
    const handle = fp.resizeHandle!;
    handle.dispatchEvent(new PointerEvent('pointerdown', { button: 0, clientX: 500, clientY: 500 }));
    window.dispatchEvent(new PointerEvent('pointermove', { clientX: 440, clientY: 460 }));
    expect(fp.getSize()).toEqual({ width: 300, height: 240 });
    window.dispatchEvent(new PointerEvent('pointermove', { clientX: 5000, clientY: 5000 }));
    expect(fp.getSize()).toEqual({ width: 140, height: 120 });
    window.dispatchEvent(new PointerEvent('pointerup', {}));
    fp.dispose();
  });
});
