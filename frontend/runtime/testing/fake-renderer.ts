// A renderer stand-in for tests that need no WebGL: the real camera controller and hotspot layer
// on a detached element, and panorama loads that the test resolves or fails by hand.
import { PerspectiveCamera } from 'three';
import { vi } from 'vitest';
import type { PanoramaSource } from '../types';
import { CameraController } from '../core/camera';
import { BasicHotspotLayer } from '../core/hotspot-layer';
import type { PanoramaRenderer } from '../core/renderer';

export interface PendingLoad {
  source: PanoramaSource;
  options: { fullResWaitMs?: number } | undefined;
  resolve: () => void;
  reject: (err: unknown) => void;
}

export function fakeRenderer(opts: { autoLoad?: boolean } = {}) {
  const container = document.createElement('div');
  document.body.appendChild(container);
  const camera = new PerspectiveCamera(75, 1, 0.1, 1100);
  const canvas = document.createElement('canvas');
  container.appendChild(canvas);
  const loads: PendingLoad[] = [];
  let mode = 'equirectangular';
  let modelsPromise: () => Promise<void> = () => Promise.resolve();
  const fake = {
    container,
    camera,
    cameraController: new CameraController(camera, canvas),
    hotspots: new BasicHotspotLayer(container, camera),
    loads,
    setModelsImpl(fn: () => Promise<void>) {
      modelsPromise = fn;
    },
    loadPanorama: vi.fn((source: PanoramaSource, options?: { fullResWaitMs?: number }) => {
      if (opts.autoLoad !== false) return Promise.resolve();
      return new Promise<void>((resolve, reject) => loads.push({ source, options, resolve, reject }));
    }),
    switchVariantTexture: vi.fn(() => Promise.resolve()),
    prefetchTexture: vi.fn(),
    setPatches: vi.fn(),
    setModels: vi.fn(() => modelsPromise()),
    models: { clear: vi.fn() },
    setPanoOrientation: vi.fn(),
    setProjectionMode: vi.fn((m: string) => {
      mode = m;
    }),
    isLittlePlanetMode: () => mode === 'littlePlanet',
    setAutoRotate: vi.fn(),
    start: vi.fn(),
  };
  return fake as typeof fake & PanoramaRenderer;
}
