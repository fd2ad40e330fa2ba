import { afterEach, describe, expect, it, vi } from 'vitest';
import { Scene, type Sprite } from 'three';
import type { Hotspot } from '../types';
import type { PanoramaRenderer } from '../core/renderer';
import { VRController, VR_UNSUPPORTED_MESSAGE, vrGlyph } from './vr';
import { GyroscopeController, orientationToYawPitch } from './gyroscope';

// No WebXR emulator is available from npm here: the session set-up runs against a stub of
// navigator.xr and of the WebGL renderer's XR manager.
class FakeSession extends EventTarget {
  ended = 0;
  async end() {
    this.ended++;
    this.dispatchEvent(new Event('end'));
  }
}

function stubXr(supported: boolean) {
  const session = new FakeSession();
  const xr = {
    isSessionSupported: vi.fn(async () => supported),
    requestSession: vi.fn(async () => session),
  };
  Object.defineProperty(navigator, 'xr', { value: xr, configurable: true });
  return { xr, session };
}

function fakeRenderer() {
  const ticks: Array<(s: number) => void> = [];
  let view = { hlookat: 0, vlookat: 0, fov: 75 };
  const r = {
    scene: new Scene(),
    renderer: { xr: { setSession: vi.fn(async () => undefined) } },
    cameraControl: true,
    setCameraControlEnabled(on: boolean) {
      r.cameraControl = on;
    },
    requestRender: vi.fn(),
    addTickHook(fn: (s: number) => void) {
      ticks.push(fn);
      return () => ticks.splice(ticks.indexOf(fn), 1);
    },
    cameraController: {
      getView: () => view,
      setView: (v: object) => {
        view = { ...view, ...v };
      },
    },
    ticks,
  };
  return r as typeof r & PanoramaRenderer;
}

const hotspot = (extra: Partial<Hotspot>): Hotspot => ({ id: 'h', type: 'nav', position: { hlookat: 90, vlookat: 0 }, ...extra });

afterEach(() => {
  vi.restoreAllMocks();
  Reflect.deleteProperty(navigator, 'xr');
});

describe('VRController', () => {
  it('enters with sprites for the provider hotspots and restores everything when the headset ends it', async () => {
    const { xr, session } = stubXr(true);
    const r = fakeRenderer();
    const events = { onSessionStart: vi.fn(), onSessionEnd: vi.fn() };
    const vr = new VRController(r, events);
    vr.setHotspotsProvider(() => ({ hotspots: [hotspot({ id: 'a', scale: 2 }), hotspot({ id: 'b' })], skinDefaults: { shape: 'pin' } }));
    await vr.enter();
    expect(xr.requestSession).toHaveBeenCalledWith('immersive-vr', { optionalFeatures: ['local-floor', 'bounded-floor', 'hand-tracking'] });
    expect(r.renderer.xr.setSession).toHaveBeenCalledWith(session);
    expect(vr.isActive()).toBe(true);
    expect(r.cameraControl).toBe(false);
    const group = r.scene.getObjectByName('skyweavejs-vr-hotspots')!;
    const [a, b] = group.children as Sprite[];
    expect(a.scale.x).toBe(120);
    expect(b.scale.x).toBe(60);
    expect(a.position.z).toBeCloseTo(480);
    expect(a.userData.hotspotId).toBe('a');
    expect(events.onSessionStart).toHaveBeenCalledTimes(1);

    session.dispatchEvent(new Event('end'));
    expect(vr.isActive()).toBe(false);
    expect(r.cameraControl).toBe(true);
    expect(r.scene.getObjectByName('skyweavejs-vr-hotspots')).toBeUndefined();
    session.dispatchEvent(new Event('end'));
    expect(events.onSessionEnd).toHaveBeenCalledTimes(1);
  });

  it('reports an unsupported browser and asks the browser only once', async () => {
    const { xr } = stubXr(false);
    const events = { onUnsupported: vi.fn(), onError: vi.fn() };
    const vr = new VRController(fakeRenderer(), events);
    await expect(vr.enter()).rejects.toThrow(VR_UNSUPPORTED_MESSAGE);
    await expect(vr.enter()).rejects.toThrow(VR_UNSUPPORTED_MESSAGE);
    expect(events.onUnsupported).toHaveBeenCalledWith(VR_UNSUPPORTED_MESSAGE);
    expect(events.onError).toHaveBeenCalledTimes(2);
    expect(xr.isSessionSupported).toHaveBeenCalledTimes(1);
    expect(vr.isActive()).toBe(false);
  });

  it('ends a session the WebGL renderer refuses, so the next attempt gets a new one', async () => {
    const { xr, session } = stubXr(true);
    const r = fakeRenderer();
    const events = { onSessionEnd: vi.fn(), onError: vi.fn() };
    const vr = new VRController(r, events);
    const refusal = new Error('no XR layer');
    r.renderer.xr.setSession.mockRejectedValueOnce(refusal);
    await expect(vr.enter()).rejects.toBe(refusal);
    expect(session.ended).toBe(1);
    expect(events.onError).toHaveBeenCalledWith(refusal);
    expect(events.onSessionEnd).not.toHaveBeenCalled();
    expect([vr.isActive(), r.cameraControl]).toEqual([false, true]);

    await vr.enter();
    expect(xr.requestSession).toHaveBeenCalledTimes(2);
    expect(vr.isActive()).toBe(true);
  });

  it.each([
    [{ type: 'url' }, {}, '↗'],
    [{ type: 'nav' }, { shape: 'pin' }, '📍'],
    [{ type: 'info' }, { shape: 'default' }, 'i'],
    [{ type: 'custom' }, { shape: 'star' }, '●'],
  ])('sprite glyph of %j with %j is %s', (h, style, glyph) => {
    expect(vrGlyph(hotspot(h), style)).toBe(glyph);
  });
});

describe('GyroscopeController', () => {
  it.each([
    [[0, 90, 0], -90, 0],
    [[30, 90, 0], -120, 0],
    [[0, 135, 0], -90, 45],
    [[0, 45, 0], -90, -45],
  ])('sensor %j looks at yaw %s, pitch %s', ([a, b, g], yaw, pitch) => {
    const r = orientationToYawPitch(a, b, g, 0);
    expect(r.yaw).toBeCloseTo(yaw);
    expect(r.pitch).toBeCloseTo(pitch);
  });

  it('makes the heading at enabling hlookat 0, ignores incomplete readings and recalibrates', async () => {
    const r = fakeRenderer();
    const gyro = new GyroscopeController(r, { onEnable: vi.fn() });
    await gyro.enable();
    expect(r.cameraControl).toBe(false);
    const send = (alpha: number | null, beta: number, gamma: number) =>
      window.dispatchEvent(Object.assign(new Event('deviceorientation'), { alpha, beta, gamma }));
    // Frames before the first reading change nothing and do not calibrate on the zero angles.
    r.cameraController.setView({ hlookat: 77, vlookat: 5 });
    r.ticks[0](0.016);
    expect(r.cameraController.getView()).toMatchObject({ hlookat: 77, vlookat: 5 });
    send(40, 90, 0);
    r.ticks[0](0.016);
    expect(r.cameraController.getView().hlookat).toBeCloseTo(0);
    send(10, 90, 0);
    send(null, 0, 0);
    // The renderer draws on request only: each complete reading asks for the frame that applies it.
    expect(r.requestRender).toHaveBeenCalledTimes(2);
    r.ticks[0](0.016);
    expect(r.cameraController.getView().hlookat).toBeCloseTo(30);
    gyro.recalibrate();
    r.ticks[0](0.016);
    expect(r.cameraController.getView().hlookat).toBeCloseTo(0);
    gyro.disable();
    expect(r.ticks).toHaveLength(0);
    expect(r.cameraControl).toBe(true);
  });

  it('refused permission is reported and leaves the sensor off', async () => {
    const ctor = (window as unknown as { DeviceOrientationEvent?: unknown }).DeviceOrientationEvent;
    Object.defineProperty(window, 'DeviceOrientationEvent', { value: { requestPermission: async () => 'denied' }, configurable: true });
    const events = { onPermissionDenied: vi.fn() };
    const gyro = new GyroscopeController(fakeRenderer(), events);
    await expect(gyro.enable()).rejects.toThrow('Gyroscope permission denied');
    expect(events.onPermissionDenied).toHaveBeenCalledTimes(1);
    expect(gyro.isActive()).toBe(false);
    Object.defineProperty(window, 'DeviceOrientationEvent', { value: ctor, configurable: true });
  });
});
