import { describe, expect, it } from 'vitest';
import { containRect, markerAnchor, markerScaleFor, markerTransform, sectorPath, sectorTransform, zoomAbout } from './geometry';

describe('image fit', () => {
  it.each([
    ['a wide image fills the width, centred vertically', 2, { left: 0, top: 40, width: 240, height: 120 }],
    ['a tall image fills the height, centred horizontally', 0.5, { left: 70, top: 0, width: 100, height: 200 }],
    ['the viewport aspect fills it', 1.2, { left: 0, top: 0, width: 240, height: 200 }],
  ])('%s', (_name, aspect, rect) => {
    expect(containRect(aspect, 240, 200)).toEqual(rect);
  });

  it('puts the map centre at the image centre', () => {
    const r = containRect(2, 240, 200);
    expect([r.left + 0.5 * r.width, r.top + 0.5 * r.height]).toEqual([120, 100]);
    expect(markerAnchor({ x: 0.5, y: 0.25 })).toEqual({ left: '50%', top: '25%' });
  });
});

describe('zoom', () => {
  it('keeps the anchored point still', () => {
    const r = zoomAbout(1, 0, 0, 2, 100, 50);
    expect(r).toEqual({ zoom: 2, panX: -100, panY: -50 });
    // The map point under the anchor: (anchor - pan) / zoom stays the same.
    expect((100 - r.panX) / r.zoom).toBe(100);
    expect(zoomAbout(2, -30, 10, 3, null, null)).toEqual({ zoom: 3, panX: -30, panY: 10 });
  });

  it.each([
    ['above the viewer range', 20, undefined, 8],
    ['below the viewer range', 0.1, undefined, 0.5],
    ['within wider limits', 0.1, { min: 0.05, max: 8 }, 0.1],
    ['below wider limits', 0.01, { min: 0.05, max: 8 }, 0.05],
  ])('clamps %s', (_name, target, limits, zoom) => {
    expect(zoomAbout(1, 0, 0, target, 100, 50, limits).zoom).toBeCloseTo(zoom, 10);
  });

  it('leaves the view as it is at a clamp it already sits on', () => {
    expect(zoomAbout(8, 5, 6, 9, 100, 50)).toEqual({ zoom: 8, panX: 5, panY: 6 });
  });

  it.each([
    [0.05, 0.2],
    [0.5, 1],
    [1, 1],
    [1.6, 1],
    [8, 4.8],
  ])('marker scale at zoom %s is %s', (z, s) => expect(markerScaleFor(z)).toBeCloseTo(s, 5));
});

describe('markers and sectors', () => {
  it('centres markers and sectors on the anchor with three-decimal scales', () => {
    expect(markerTransform(1.23456)).toBe('translate(-50%, -50%) scale(1.235)');
    expect(sectorTransform(90, 30, 1)).toBe('translate(-50%, -50%) rotate(120deg) scale(1.000)');
    // The bearing is neither rounded nor normalised.
    expect(sectorTransform(170, 25.5, 4.8)).toBe('translate(-50%, -50%) rotate(195.5deg) scale(4.800)');
  });

  it('draws the 75° sector and sets the large-arc flag beyond 180°', () => {
    expect(sectorPath(75, 38)).toBe('M 0 0 L -23.13 -30.15 A 38 38 0 0 1 23.13 -30.15 Z');
    expect(sectorPath(200, 38)).toContain(' 0 1 1 ');
  });
});
