import type { CameraView } from '../types';

export const DEFAULT_VIEW: Readonly<CameraView> = Object.freeze({ hlookat: 0, vlookat: 0, fov: 75 });

const DEG = Math.PI / 180;

/** The angle brought into −180…180 (a remainder that keeps the sign, then one fold). */
export function normalizeDegrees(angle: number): number {
  let a = angle % 360;
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  return a;
}

/** The angle brought into −180…180, exclusive at the top. */
export function wrap180(angle: number): number {
  return (((angle % 360) + 540) % 360) - 180;
}

export function clamp(value: number, min: number, max: number): number {
  return value < min ? min : value > max ? max : value;
}

export function lerp(a: number, b: number, k: number): number {
  return a + (b - a) * k;
}

/** The unit direction of a sphere position with y up; every part of the runtime uses this one. */
export function directionOf(hlookat: number, vlookat: number): [number, number, number] {
  const h = hlookat * DEG;
  const v = vlookat * DEG;
  return [Math.cos(v) * Math.cos(h), Math.sin(v), Math.cos(v) * Math.sin(h)];
}

/** The sphere position of a direction (not necessarily unit length). */
export function sphericalOf(x: number, y: number, z: number): { hlookat: number; vlookat: number } {
  const len = Math.hypot(x, y, z) || 1;
  return {
    hlookat: Math.atan2(z, x) / DEG,
    vlookat: Math.asin(clamp(y / len, -1, 1)) / DEG,
  };
}

export function prefersReducedMotion(): boolean {
  return (
    typeof window !== 'undefined' &&
    typeof window.matchMedia === 'function' &&
    window.matchMedia('(prefers-reduced-motion: reduce)').matches
  );
}
