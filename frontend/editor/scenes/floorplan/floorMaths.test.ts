import { describe, expect, it } from 'vitest';
import { headingFromPointer } from './useFloorPlanGeometry';
import { buttonZoom, fitView, wheelView } from './useFloorPlanZoom';

describe('heading from a cone drag', () => {
  it.each([
    ['pointer right of the marker, view 0', 10, 0, 0, 90],
    ['pointer right of the marker, view 30', 10, 0, 30, 60],
    ['pointer above, view 0', 0, -10, 0, 0],
    ['pointer below, view 0 (bearing 180 normalised to −180)', 0, 10, 0, -180],
    ['raw 179.6 rounds to 180', 1, 0, -89.6, 180],
    ['raw −180.4 normalises to 179.6 and rounds to 180', 1, 0, 270.4, 180],
  ])('%s', (_name, dx, dy, live, expected) => {
    expect(headingFromPointer(dx, dy, live)).toBe(expected);
  });
});

describe('dock zoom', () => {
  it('fits an 800 × 600 map into the pane with a 24 px margin, centred', () => {
    expect(fitView(800, 600, 848, 400)).toEqual({ zoom: (400 - 48) / 600, panX: (848 - 800 * (352 / 600)) / 2, panY: 24 });
    expect(fitView(800, 600, 1648, 1248)).toEqual({ zoom: 2, panX: 24, panY: 24 });
  });

  it('clamps a fit to 0.05 … 8', () => {
    expect(fitView(40000, 30000, 548, 448).zoom).toBe(0.05);
    expect(fitView(10, 10, 1000, 1000).zoom).toBe(8);
  });

  it('at zoom 0.1 both buttons give 0.5; above, they step by 1.2 up to 8', () => {
    expect(buttonZoom(0.1, 1)).toBe(0.5);
    expect(buttonZoom(0.1, -1)).toBe(0.5);
    expect(buttonZoom(1, 1)).toBeCloseTo(1.2, 12);
    expect(buttonZoom(1, -1)).toBeCloseTo(1 / 1.2, 12);
    expect(buttonZoom(7.9, 1)).toBe(8);
  });

  it('the wheel steps by 1.15 about the pointer and stops at 0.05', () => {
    const out = wheelView({ zoom: 0.1, panX: 10, panY: 20 }, 1, 110, 220);
    expect(out.zoom).toBeCloseTo(0.1 / 1.15, 12);
    const ratio = out.zoom / 0.1;
    expect(out.panX).toBeCloseTo(110 - 100 * ratio, 9);
    expect(out.panY).toBeCloseTo(220 - 200 * ratio, 9);
    expect(wheelView({ zoom: 1, panX: 0, panY: 0 }, -3, 0, 0).zoom).toBeCloseTo(1.15, 12);
    let v = { zoom: 0.1, panX: 0, panY: 0 };
    for (let i = 0; i < 10; i++) v = wheelView(v, 1, 0, 0);
    expect(v.zoom).toBe(0.05);
  });
});
