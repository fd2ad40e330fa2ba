import { describe, expect, it } from 'vitest';
import { buildSurface, parseSurface } from './surface';

describe('parseSurface', () => {
  it.each([
    ['rgba(0, 0, 0, 0.6)', '#000000', 0.6],
    ['rgb(255,255,255)', '#ffffff', 1],
    ['rgba(25,118,210,0.80)', '#1976d2', 0.8],
    ['0 2px rgba( 10 , 20 , 40 , .5 ) inset', '#0a1428', 0.5],
    ['#1E88E5', '#1E88E5', 1],
    ['rgb(300,0,0)', '#ff0000', 1],
    ['#fff', '#000000', 0.7],
    ['#11223344', '#000000', 0.7],
    ['transparent', '#000000', 0.7],
    ['hsl(120, 50%, 50%)', '#000000', 0.7],
    ['', '#000000', 0.7],
    [undefined, '#000000', 0.7],
  ])('%s → %s at %s', (text, hex, alpha) => {
    expect(parseSurface(text)).toEqual({ hex, alpha });
  });
});

describe('buildSurface', () => {
  it.each([
    ['#1976d2', 0.8, 'rgba(25,118,210,0.80)'],
    ['#000000', 0.5, 'rgba(0,0,0,0.50)'],
    ['#FFFFFF', 1, 'rgba(255,255,255,1.00)'],
    ['#fff', 0.7, 'rgba(255,255,255,0.70)'],
    ['#f80c', 0.25, 'rgba(255,136,0,0.25)'],
    ['#11223344', 0.6, 'rgba(17,34,51,0.60)'],
    ['#12345', 0.6, 'rgba(0,0,0,0.60)'],
    ['red', 0.6, 'rgba(0,0,0,0.60)'],
  ])('%s at %s → %s', (hex, alpha, text) => {
    expect(buildSurface(hex, alpha)).toBe(text);
  });

  it('writes back what it reads, a component above 255 included', () => {
    for (const text of ['rgba(0,0,0,0.70)', 'rgba(300,0,0,0.40)', 'rgba(10, 20, 40, 0.8)']) {
      const { hex, alpha } = parseSurface(text);
      expect(buildSurface(hex, alpha)).not.toMatch(/NaN/);
      expect(parseSurface(buildSurface(hex, alpha))).toEqual({ hex, alpha });
    }
  });
});
