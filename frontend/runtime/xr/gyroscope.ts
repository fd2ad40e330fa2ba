import { Euler, Quaternion, Vector3 } from 'three';
import { clamp } from '../core/angles';
import type { PanoramaRenderer } from '../core/renderer';

export interface GyroscopeEvents {
  onEnable?: () => void;
  onDisable?: () => void;
  onUnsupported?: () => void;
  onPermissionDenied?: () => void;
}

const DEG = Math.PI / 180;
// The device frame looks along the screen's normal; this turns it to look along the horizon.
const CORRECTION = new Quaternion(-Math.sqrt(0.5), 0, 0, Math.sqrt(0.5));
const Z_AXIS = new Vector3(0, 0, 1);

type OrientationEventCtor = { requestPermission?: () => Promise<string> };

/** The yaw and pitch (degrees) the device looks at, for sensor angles and a screen angle. */
export function orientationToYawPitch(alpha: number, beta: number, gamma: number, screenAngle: number): { yaw: number; pitch: number } {
  const q = new Quaternion().setFromEuler(new Euler(beta * DEG, alpha * DEG, -gamma * DEG, 'YXZ'));
  q.multiply(CORRECTION);
  q.multiply(new Quaternion().setFromAxisAngle(Z_AXIS, -screenAngle * DEG));
  const v = new Vector3(0, 0, -1).applyQuaternion(q);
  return { yaw: Math.atan2(v.z, v.x) / DEG, pitch: clamp(Math.asin(clamp(v.y, -1, 1)) / DEG, -85, 85) };
}

/** Turns the device's orientation sensor into the camera view. */
export class GyroscopeController {
  private enabled = false;
  private enabling = false;
  private removeTick: (() => void) | null = null;
  private alpha = 0;
  private beta = 0;
  private gamma = 0;
  private yawOffset: number | null = null;
  /** No reading yet: the zero angles would calibrate the heading to a direction nobody faces. */
  private hasReading = false;
  private readonly events: GyroscopeEvents;
  private readonly onOrientation = (e: DeviceOrientationEvent): void => {
    if (e.alpha === null || e.beta === null || e.gamma === null) return;
    this.alpha = e.alpha;
    this.beta = e.beta;
    this.gamma = e.gamma;
    this.hasReading = true;
    // The reading is applied on the frame this asks for.
    this.renderer.requestRender();
  };

  constructor(
    private readonly renderer: PanoramaRenderer,
    events: GyroscopeEvents = {},
  ) {
    this.events = { ...events };
  }

  static isSupported(): boolean {
    return typeof window !== 'undefined' && 'DeviceOrientationEvent' in window;
  }

  isActive(): boolean {
    return this.enabled;
  }

  async enable(): Promise<void> {
    if (this.enabled || this.enabling) return;
    this.enabling = true;
    try {
      if (!GyroscopeController.isSupported()) {
        this.events.onUnsupported?.();
        throw new Error('DeviceOrientationEvent unsupported');
      }
      const ctor = (window as unknown as { DeviceOrientationEvent: OrientationEventCtor }).DeviceOrientationEvent;
      if (typeof ctor.requestPermission === 'function') {
        let answer: string;
        try {
          answer = await ctor.requestPermission();
        } catch (err) {
          this.events.onPermissionDenied?.();
          throw err;
        }
        if (answer !== 'granted') {
          this.events.onPermissionDenied?.();
          throw new Error('Gyroscope permission denied');
        }
      }
      this.hasReading = false;
      window.addEventListener('deviceorientation', this.onOrientation, true);
      this.renderer.setCameraControlEnabled(false);
      this.removeTick = this.renderer.addTickHook(() => this.apply());
      this.enabled = true;
      this.events.onEnable?.();
    } finally {
      this.enabling = false;
    }
  }

  disable(): void {
    if (!this.enabled) return;
    window.removeEventListener('deviceorientation', this.onOrientation, true);
    this.removeTick?.();
    this.removeTick = null;
    this.renderer.setCameraControlEnabled(true);
    this.yawOffset = null;
    this.enabled = false;
    this.events.onDisable?.();
  }

  recalibrate(): void {
    this.yawOffset = null;
  }

  dispose(): void {
    this.disable();
  }

  /** One frame: the last reading becomes the view's hlookat and vlookat. */
  apply(): void {
    if (!this.hasReading) return;
    const { yaw, pitch } = orientationToYawPitch(this.alpha, this.beta, this.gamma, screenAngle());
    if (this.yawOffset === null) this.yawOffset = yaw;
    let h = yaw - this.yawOffset;
    if (h > 180) h -= 360;
    else if (h < -180) h += 360;
    this.renderer.cameraController.setView({ hlookat: h, vlookat: pitch });
  }
}

function screenAngle(): number {
  const angle = typeof screen !== 'undefined' ? screen.orientation?.angle : undefined;
  if (typeof angle === 'number') return angle;
  const legacy = (window as unknown as { orientation?: number }).orientation;
  return typeof legacy === 'number' ? legacy : 0;
}
