import { PerspectiveCamera, Vector3 } from 'three';
import type { CameraView, ProjectionMode } from '../types';
import { DEFAULT_VIEW, clamp, normalizeDegrees } from './angles';

export { DEFAULT_VIEW, normalizeDegrees };

const DEG = Math.PI / 180;
const DRAG_SENSITIVITY = 0.2;
const NORMAL_V_LIMIT = 85;
const NORMAL_MAX_FOV = 120;
const LITTLE_PLANET_MAX_FOV = 165;
const WHEEL_FOV_PER_DELTA = 0.05;
const MIN_VELOCITY = 0.001;

/** Turns pointer, touch and wheel input on the canvas into a view, and points the camera at it. */
export class CameraController {
  /** A release after this long without movement has no inertia. */
  static readonly STOP_IDLE_MS = 40;

  readonly camera: PerspectiveCamera;
  readonly element: HTMLElement;
  minFov: number;
  maxFov: number;
  /** Called whenever the camera has been pointed anew, and when a released drag starts to coast. */
  onChange: (() => void) | null = null;

  private view: CameraView;
  private dragging = false;
  private capturedPointer: number | null = null;
  private startX = 0;
  private startY = 0;
  private startH = 0;
  private startV = 0;
  private pinchStartDistance = 0;
  private pinchStartFov = 0;
  private velocityH = 0;
  private velocityV = 0;
  private lastMoveTime = 0;
  private lastMoveX = 0;
  private lastMoveY = 0;
  private minV = -NORMAL_V_LIMIT;
  private maxV = NORMAL_V_LIMIT;
  private littlePlanet = false;
  /** The view, field of view and aspect last told to `onChange`. */
  private shown: number[] = [];
  private readonly removers: Array<() => void> = [];

  constructor(camera: PerspectiveCamera, element: HTMLElement, view: Partial<CameraView> = DEFAULT_VIEW, minFov = 30, maxFov = 120) {
    this.camera = camera;
    this.element = element;
    this.view = { ...DEFAULT_VIEW, ...view };
    this.minFov = minFov;
    this.maxFov = maxFov;
    this.installListeners();
    this.apply();
  }

  getView(): CameraView {
    return { ...this.view };
  }

  setView(view: Partial<CameraView>): void {
    if (view.hlookat !== undefined && Number.isFinite(view.hlookat)) this.view.hlookat = view.hlookat;
    if (view.vlookat !== undefined && Number.isFinite(view.vlookat)) this.view.vlookat = view.vlookat;
    if (view.fov !== undefined && Number.isFinite(view.fov)) this.view.fov = view.fov;
    this.view.vlookat = clamp(this.view.vlookat, this.minV, this.maxV);
    this.view.fov = clamp(this.view.fov, this.minFov, this.maxFov);
    this.apply();
  }

  setFov(fov: number): void {
    if (!Number.isFinite(fov)) return;
    this.view.fov = clamp(fov, this.minFov, this.maxFov);
    this.apply();
  }

  isDragging(): boolean {
    return this.dragging;
  }

  getVelocity(): { h: number; v: number } {
    return { h: this.velocityH, v: this.velocityV };
  }

  /** True while a released drag still carries the view on. */
  isCoasting(): boolean {
    return !this.dragging && (Math.abs(this.velocityH) > MIN_VELOCITY || Math.abs(this.velocityV) > MIN_VELOCITY);
  }

  /** Inertia and auto-rotation for one frame; `step` in seconds, `autoRotateSpeed` in degrees per second. */
  update(step: number, autoRotateSpeed = 0): void {
    if (this.dragging || !(step > 0)) return;
    if (this.isCoasting()) {
      const decay = Math.pow(0.001, step);
      this.view.hlookat -= this.velocityH * step * 1000;
      this.view.vlookat = clamp(this.view.vlookat + this.velocityV * step * 1000, this.minV, this.maxV);
      this.velocityH *= decay;
      this.velocityV *= decay;
      this.apply();
    }
    if (autoRotateSpeed !== 0) {
      this.view.hlookat += autoRotateSpeed * step;
      this.apply();
    }
  }

  setProjectionAware(mode: ProjectionMode | string, options: { maxFov?: number } = {}): void {
    if (mode === 'littlePlanet') {
      this.minV = -Infinity;
      this.maxV = Infinity;
      this.maxFov = options.maxFov ?? LITTLE_PLANET_MAX_FOV;
      if (!this.littlePlanet) this.view.vlookat = -90;
      this.littlePlanet = true;
    } else {
      this.minV = -NORMAL_V_LIMIT;
      this.maxV = NORMAL_V_LIMIT;
      this.maxFov = NORMAL_MAX_FOV;
      let v = ((this.view.vlookat % 360) + 360) % 360;
      if (v > 180) v -= 360;
      this.view.vlookat = v;
      this.littlePlanet = false;
    }
    this.endDrag();
    this.velocityH = 0;
    this.velocityV = 0;
    this.view.vlookat = clamp(this.view.vlookat, this.minV, this.maxV);
    this.view.fov = clamp(this.view.fov, this.minFov, this.maxFov);
    this.apply();
  }

  resize(): void {
    this.apply();
  }

  dispose(): void {
    this.endDrag();
    for (const remove of this.removers.splice(0)) remove();
  }

  private apply(): void {
    const cam = this.camera;
    cam.fov = this.view.fov;
    cam.updateProjectionMatrix();
    const theta = (90 - this.view.vlookat) * DEG;
    const phi = this.view.hlookat * DEG;
    cam.lookAt(Math.sin(theta) * Math.cos(phi), Math.cos(theta), Math.sin(theta) * Math.sin(phi));
    // Hosts set the same view again freely (a watcher, a per-frame hook): only a change is told.
    const shown = this.shown;
    if (shown[0] === this.view.hlookat && shown[1] === this.view.vlookat && shown[2] === cam.fov && shown[3] === cam.aspect) return;
    this.shown = [this.view.hlookat, this.view.vlookat, cam.fov, cam.aspect];
    this.onChange?.();
  }

  private beginDrag(x: number, y: number): void {
    this.dragging = true;
    this.startX = x;
    this.startY = y;
    this.startH = this.view.hlookat;
    this.startV = this.view.vlookat;
    this.lastMoveX = x;
    this.lastMoveY = y;
    this.lastMoveTime = now();
    this.velocityH = 0;
    this.velocityV = 0;
  }

  private moveDrag(x: number, y: number): void {
    if (!this.dragging) return;
    const k = this.view.fov / 75;
    this.view.hlookat = this.startH - (x - this.startX) * DRAG_SENSITIVITY * k;
    this.view.vlookat = clamp(this.startV + (y - this.startY) * DRAG_SENSITIVITY * k, this.minV, this.maxV);
    const t = now();
    const dt = t - this.lastMoveTime;
    if (dt > 0) {
      this.velocityH = ((x - this.lastMoveX) / dt) * DRAG_SENSITIVITY * k;
      this.velocityV = ((y - this.lastMoveY) / dt) * DRAG_SENSITIVITY * k;
      this.lastMoveTime = t;
      this.lastMoveX = x;
      this.lastMoveY = y;
    }
    this.apply();
  }

  private releaseDrag(): void {
    if (now() - this.lastMoveTime > CameraController.STOP_IDLE_MS) {
      this.velocityH = 0;
      this.velocityV = 0;
    }
    this.endDrag();
    if (this.isCoasting()) this.onChange?.();
  }

  private endDrag(): void {
    this.dragging = false;
    if (this.capturedPointer !== null) {
      try {
        this.element.releasePointerCapture?.(this.capturedPointer);
      } catch {
        /* the pointer may already be gone */
      }
      this.capturedPointer = null;
    }
  }

  private listen<K extends keyof HTMLElementEventMap>(
    type: K,
    fn: (e: HTMLElementEventMap[K]) => void,
    options?: AddEventListenerOptions,
    keep = false,
  ): void {
    this.element.addEventListener(type, fn as EventListener, options);
    if (!keep) this.removers.push(() => this.element.removeEventListener(type, fn as EventListener, options));
  }

  private installListeners(): void {
    this.listen('pointerdown', (e) => {
      if (e.pointerType === 'touch') return;
      this.beginDrag(e.clientX, e.clientY);
      try {
        this.element.setPointerCapture?.(e.pointerId);
        this.capturedPointer = e.pointerId;
      } catch {
        this.capturedPointer = null;
      }
    });
    this.listen('pointermove', (e) => {
      if (e.pointerType === 'touch') return;
      this.moveDrag(e.clientX, e.clientY);
    });
    const release = (e: PointerEvent): void => {
      if (e.pointerType === 'touch' || !this.dragging) return;
      this.releaseDrag();
    };
    this.listen('pointerup', release);
    this.listen('pointercancel', release);
    this.listen(
      'wheel',
      (e) => {
        e.preventDefault();
        this.setFov(this.view.fov + e.deltaY * WHEEL_FOV_PER_DELTA);
      },
      { passive: false },
    );
    this.listen(
      'touchstart',
      (e) => {
        e.preventDefault();
        if (e.touches.length === 1) {
          const t = e.touches[0];
          this.beginDrag(t.clientX, t.clientY);
        } else if (e.touches.length >= 2) {
          this.endDrag();
          this.pinchStartDistance = touchDistance(e.touches);
          this.pinchStartFov = this.view.fov;
        }
      },
      { passive: false },
    );
    this.listen(
      'touchmove',
      (e) => {
        if (e.touches.length === 1 && this.dragging) {
          e.preventDefault();
          const t = e.touches[0];
          this.moveDrag(t.clientX, t.clientY);
        } else if (e.touches.length >= 2 && this.pinchStartDistance > 0) {
          e.preventDefault();
          const d = touchDistance(e.touches);
          if (d > 0) this.setFov((this.pinchStartFov * this.pinchStartDistance) / d);
        }
      },
      { passive: false },
    );
    const touchEnd = (e: TouchEvent): void => {
      this.pinchStartDistance = 0;
      if (e.touches.length === 1) {
        const t = e.touches[0];
        this.beginDrag(t.clientX, t.clientY);
      } else if (e.touches.length === 0) {
        if (this.dragging) this.releaseDrag();
        else this.endDrag();
      }
    };
    this.listen('touchend', touchEnd);
    this.listen('touchcancel', touchEnd);
    // Kept for the element's life: no context menu ever opens on the panorama.
    this.listen('contextmenu', (e) => e.preventDefault(), undefined, true);
  }
}

function touchDistance(touches: TouchList): number {
  const a = touches[0];
  const b = touches[1];
  return Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);
}

function now(): number {
  return typeof performance !== 'undefined' ? performance.now() : Date.now();
}

/** The view direction under a canvas point, latitude not limited (what a mosaic outline needs). */
export function screenToDirection(
  x: number,
  y: number,
  camera: PerspectiveCamera,
  width: number,
  height: number,
): { hlookat: number; vlookat: number } {
  const v = new Vector3((x / width) * 2 - 1, -(y / height) * 2 + 1, 0.5);
  camera.updateMatrixWorld();
  v.unproject(camera).sub(camera.position).normalize();
  return { hlookat: normalizeDegrees(Math.atan2(v.z, v.x) / DEG), vlookat: Math.asin(clamp(v.y, -1, 1)) / DEG };
}

/** The view direction under a canvas point (pixels from the top-left of a `width` × `height` canvas). */
export function screenToSpherical(
  x: number,
  y: number,
  camera: PerspectiveCamera,
  width: number,
  height: number,
): { hlookat: number; vlookat: number } {
  const d = screenToDirection(x, y, camera, width, height);
  return { hlookat: d.hlookat, vlookat: clamp(d.vlookat, -NORMAL_V_LIMIT, NORMAL_V_LIMIT) };
}
