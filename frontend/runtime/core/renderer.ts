import {
  AmbientLight,
  DirectionalLight,
  Mesh,
  MeshBasicMaterial,
  PMREMGenerator,
  PerspectiveCamera,
  Scene,
  SRGBColorSpace,
  Texture,
  Vector3,
  WebGLRenderer,
  type VideoTexture,
  type WebGLRenderTarget,
} from 'three';
import { RoomEnvironment } from 'three/examples/jsm/environments/RoomEnvironment.js';
import type { CameraView, HotspotEvents, ModelConfig, PanoramaSource, PatchConfig, ProjectionMode, StereoLayout } from '../types';
import { DEFAULT_VIEW, clamp } from './angles';
import { CameraController, screenToSpherical } from './camera';
import { createHotspotLayer, type HotspotLayer } from './hotspot-layer';
import { createMosaicOverlay, type MosaicOverlay } from './mosaic-seam';
import { ProjectionManager } from './projection';
import { TextureCache } from './texture-cache';
import { PanoramaTextureLoader, isMobileLikeDevice, loadAborted } from './texture-loader';
import { PatchManager } from '../scene/patches';
import { ModelManager } from '../scene/models';

/** No single image, model or face set may hold up a scene longer than this. */
export const LOAD_TIMEOUT_MS = 30000;
const MOBILE_TEXTURE_LIMIT = 4096;
const DEG = Math.PI / 180;

export interface PanoramaRendererOptions {
  container: HTMLElement;
  initialView?: Partial<CameraView>;
  autoRotate?: boolean;
  autoRotateSpeed?: number;
  minFov?: number;
  maxFov?: number;
  textureCacheMax?: number;
  maxTextureSize?: number;
}

export interface LoadPanoramaOptions {
  fullResWaitMs?: number;
}

/** How a source is shown, with the defaults of absent fields applied. */
export interface ResolvedSource {
  url: PanoramaSource['url'];
  type: ProjectionMode;
  media: 'image' | 'video';
  stereo: StereoLayout;
}

export function resolveSource(source: PanoramaSource, mobile: boolean): ResolvedSource {
  const isString = typeof source.url === 'string';
  const url = mobile && source.mobileUrl && isString ? source.mobileUrl : source.url;
  const type: ProjectionMode = source.type ?? (isString ? 'equirectangular' : 'cubemap');
  return { url, type, media: source.mediaType ?? 'image', stereo: source.stereoLayout ?? 'none' };
}

/** Resolves with the value, or with `fallback` after `ms` (or on failure when `failAsFallback`). */
export function raceTimeout<T, F>(promise: Promise<T>, ms: number, fallback: F): Promise<T | F> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(fallback), ms);
    promise.then(
      (v) => {
        clearTimeout(timer);
        resolve(v);
      },
      () => {
        clearTimeout(timer);
        resolve(fallback);
      },
    );
  });
}

/**
 * Starts `load` and rejects with `message` when it has not settled within `ms` (or as aborted when
 * `cancel` fires first). A load given up so is aborted; a value that comes all the same goes to
 * `release`, since nobody else holds it.
 */
export function loadWithin<T>(
  load: (signal: AbortSignal) => Promise<T>,
  ms: number,
  message: string,
  release: (value: T) => void,
  cancel?: AbortSignal,
): Promise<T> {
  const abort = new AbortController();
  return new Promise<T>((resolve, reject) => {
    let done = false;
    const finish = (): boolean => {
      if (done) return false;
      done = true;
      clearTimeout(timer);
      cancel?.removeEventListener('abort', onCancel);
      return true;
    };
    const giveUp = (err: Error): void => {
      if (!finish()) return;
      abort.abort();
      reject(err);
    };
    const onCancel = (): void => giveUp(loadAborted());
    const timer = setTimeout(() => giveUp(new Error(message)), ms);
    cancel?.addEventListener('abort', onCancel, { once: true });
    if (cancel?.aborted) onCancel();
    load(abort.signal).then(
      (value) => {
        if (finish()) resolve(value);
        else release(value);
      },
      (err: unknown) => {
        if (finish()) reject(err);
      },
    );
  });
}

/** One WebGL view of a panorama inside a host element. */
export class PanoramaRenderer {
  readonly container: HTMLElement;
  readonly scene: Scene;
  readonly camera: PerspectiveCamera;
  readonly renderer: WebGLRenderer;
  readonly cameraController: CameraController;
  readonly projection: ProjectionManager;
  readonly hotspots: HotspotLayer;
  readonly patches: PatchManager;
  readonly models: ModelManager;
  readonly textureLoader: PanoramaTextureLoader;
  readonly textureCache: TextureCache<Texture>;

  private currentTexture: Texture | null = null;
  private currentCube: Texture | null = null;
  private releaseCurrentPin: (() => void) | null = null;
  private currentVideo: HTMLVideoElement | null = null;
  private currentVideoTexture: VideoTexture | null = null;
  private mosaicOverlay: MosaicOverlay | null = null;
  private mosaicMaxDim: number | null = null;
  private generation = 0;
  private lastFrameTime = 0;
  private autoRotate: boolean;
  private autoRotateSpeed: number;
  private lastSource: PanoramaSource | null = null;
  /** Aborts the video or cube-map load in flight when a newer load or `dispose` overtakes it. */
  private pendingLoad: AbortController | null = null;
  private cameraControlEnabled = true;
  private readonly tickHooks: Array<(step: number) => void> = [];
  private running = false;
  /** The requested window frame, 0 when none is. */
  private frameRequest = 0;
  /** The next frame draws the panorama (else it only places the hotspots). */
  private drawPending = false;
  /** Inside a frame, before its draw: a change then is drawn by that frame. */
  private inFrame = false;
  /** The last frame asked for the next one (something moves). */
  private animating = false;
  private removeVideoListeners: (() => void) | null = null;
  private disposed = false;
  private envTarget: WebGLRenderTarget | null = null;
  private readonly resizeObserver: ResizeObserver | null;
  private readonly removeContextListeners: () => void;

  constructor(options: PanoramaRendererOptions, hotspotEvents: HotspotEvents = {}) {
    const container = options.container;
    this.container = container;
    if (getComputedStyle(container).position === 'static') container.style.position = 'relative';
    const view = { ...DEFAULT_VIEW, ...options.initialView };
    const width = Math.max(1, container.clientWidth);
    const height = Math.max(1, container.clientHeight);

    this.scene = new Scene();
    this.camera = new PerspectiveCamera(view.fov, width / height, 0.1, 1100);
    this.renderer = new WebGLRenderer({ antialias: true, preserveDrawingBuffer: false });
    this.renderer.setPixelRatio(window.devicePixelRatio || 1);
    this.renderer.setSize(width, height);
    this.renderer.outputColorSpace = SRGBColorSpace;
    this.renderer.xr.enabled = true;
    const canvas = this.renderer.domElement;
    Object.assign(canvas.style, { touchAction: 'none', cursor: 'grab', display: 'block' });
    container.appendChild(canvas);

    const onLost = (e: Event): void => e.preventDefault();
    const onRestored = (): void => {
      this.requestRender();
      if (!this.lastSource) return;
      this.loadPanorama(this.lastSource).catch((err: unknown) => {
        console.error('[skyweavejs] WebGLコンテキスト復旧後のパノラマ再ロードに失敗しました:', err);
      });
    };
    canvas.addEventListener('webglcontextlost', onLost);
    canvas.addEventListener('webglcontextrestored', onRestored);
    this.removeContextListeners = () => {
      canvas.removeEventListener('webglcontextlost', onLost);
      canvas.removeEventListener('webglcontextrestored', onRestored);
    };

    // An image larger than the GPU can hold would draw black, so every device gets a limit.
    const mobile = isMobileLikeDevice();
    const gpuMax = this.renderer.capabilities.maxTextureSize || MOBILE_TEXTURE_LIMIT;
    const deviceMax = mobile ? Math.min(MOBILE_TEXTURE_LIMIT, gpuMax) : gpuMax;
    const limit = options.maxTextureSize && options.maxTextureSize > 0 ? Math.min(options.maxTextureSize, gpuMax) : deviceMax;
    this.textureLoader = new PanoramaTextureLoader();
    this.textureLoader.setMaxTextureSize(limit);
    this.textureCache = new TextureCache<Texture>(
      options.textureCacheMax ?? (mobile ? 3 : 8),
      (url) =>
        loadWithin(
          (signal) => this.textureLoader.loadEquirectangular(url, signal),
          LOAD_TIMEOUT_MS,
          `Timed out loading panorama: ${url}`,
          (late) => late.dispose(),
        ),
      (texture) => texture.dispose(),
    );

    this.autoRotate = options.autoRotate ?? false;
    this.autoRotateSpeed = options.autoRotateSpeed ?? 2;

    this.projection = new ProjectionManager();
    this.cameraController = new CameraController(this.camera, canvas, view, options.minFov ?? 30, options.maxFov ?? 120);
    this.cameraController.onChange = () => this.requestRender();
    this.hotspots = notifyAfter(createHotspotLayer(container, this.camera, hotspotEvents), HOTSPOT_LAYER_CHANGES, () => this.requestPlacement());
    this.patches = new PatchManager(this.scene, () => this.requestRender());
    this.models = new ModelManager(this.scene, undefined, () => this.requestRender());
    // Panorama meshes, models and overlays that hosts add or take off the scene themselves.
    this.scene.addEventListener('childadded', () => this.requestRender());
    this.scene.addEventListener('childremoved', () => this.requestRender());
    // An immersive session draws from its own loop, every frame of the headset. Its end restarts
    // the WebGL renderer's own window loop, which nothing here uses: it is stopped again.
    const xrLoop = (): void => {
      if (this.running) this.frame();
    };
    this.renderer.xr.setAnimationLoop(xrLoop);
    this.renderer.xr.addEventListener('sessionend', () => {
      this.renderer.setAnimationLoop(null);
      this.renderer.xr.setAnimationLoop(xrLoop);
      this.requestRender();
    });

    this.scene.add(new AmbientLight(0xffffff, 0.8));
    const sun = new DirectionalLight(0xffffff, 0.6);
    sun.position.set(0, 100, 50);
    this.scene.add(sun);
    // The room environment only lights models; it is built with the first model list, which
    // keeps its cost off the start of tours without models.

    if (typeof ResizeObserver !== 'undefined') {
      this.resizeObserver = new ResizeObserver(() => this.onResize());
      this.resizeObserver.observe(container);
    } else {
      this.resizeObserver = null;
    }
  }

  /** Shows a panorama; resolves when it (or its preview) is on screen, or silently when overtaken. */
  async loadPanorama(source: PanoramaSource, options: LoadPanoramaOptions = {}): Promise<void> {
    this.lastSource = source;
    const ticket = ++this.generation;
    const stale = (): boolean => ticket !== this.generation;
    this.pendingLoad?.abort();
    const pending = new AbortController();
    this.pendingLoad = pending;
    /** A load overtaken before it settled resolves without effect, also when it was aborted. */
    const unlessStale = (err: unknown): void => {
      if (!stale()) throw err;
    };

    this.clearPanorama();

    const mobile = isMobileLikeDevice();
    const { url, type, media, stereo } = resolveSource(source, mobile);

    if (media === 'video' && typeof source.url === 'string') {
      const videoUrl = source.url;
      const loaded = await loadWithin(
        (signal) => this.textureLoader.loadEquirectangularVideo(videoUrl, source.videoOptions, signal),
        LOAD_TIMEOUT_MS,
        `Failed to load video: ${videoUrl}`,
        (late) => PanoramaTextureLoader.disposeVideoTexture(late.video, late.texture),
        pending.signal,
      ).catch(unlessStale);
      if (!loaded) return;
      const { texture, video } = loaded;
      if (stale()) {
        PanoramaTextureLoader.disposeVideoTexture(video, texture);
        return;
      }
      this.currentVideo = video;
      this.currentVideoTexture = texture;
      this.watchVideo(video);
      this.addMeshes(this.projection.createEquirectangularMesh(texture, stereo));
      return;
    }

    if (type === 'cubemap' && typeof url !== 'string') {
      const cube = await loadWithin(
        () => this.textureLoader.loadCubemap(url as never),
        LOAD_TIMEOUT_MS,
        'Timed out loading cube map',
        (late) => late.dispose(),
        pending.signal,
      ).catch(unlessStale);
      if (!cube) return;
      if (stale()) {
        cube.dispose();
        return;
      }
      // Not cached: it is the scene's own and goes with the scene.
      this.currentCube = cube;
      this.addMeshes(this.projection.createCubemapMesh(cube));
      return;
    }

    if (typeof url !== 'string') throw new Error('Invalid panorama source');

    // Held from the request on, so no other load can evict these before they are on screen.
    const holds = [this.textureCache.pin(url)];
    if (source.previewUrl) holds.push(this.textureCache.pin(source.previewUrl));
    try {
      await this.loadImage(source, url, type, stereo, options, stale);
    } finally {
      for (const release of holds) release();
    }
  }

  private async loadImage(
    source: PanoramaSource,
    url: string,
    type: ProjectionMode,
    stereo: StereoLayout,
    options: LoadPanoramaOptions,
    stale: () => boolean,
  ): Promise<void> {
    const previewUrl = source.previewUrl;
    if (previewUrl && stereo === 'none' && type !== 'littlePlanet' && !this.textureCache.has(url)) {
      const full = this.textureCache.get(url);
      full.catch(() => undefined);
      const waitMs = options.fullResWaitMs ?? 0;
      const early = waitMs > 0 ? await raceTimeout(full, waitMs, null) : null;
      if (stale()) return;
      if (early) {
        this.showImage(early, url, type, stereo);
        return;
      }
      let preview: Texture;
      try {
        preview = await this.textureCache.get(previewUrl);
      } catch (previewError) {
        // A broken preview must not fail a scene whose full image is on its way.
        let texture: Texture;
        try {
          texture = await full;
        } catch {
          throw previewError;
        }
        if (stale()) return;
        this.showImage(texture, url, type, stereo);
        return;
      }
      if (stale()) return;
      this.showImage(preview, previewUrl, 'equirectangular', 'none');
      const fullHold = this.textureCache.pin(url);
      full.finally(fullHold).catch(() => undefined);
      full.then(
        (texture) => {
          if (stale()) return;
          const mesh = this.projection.getCurrentMesh();
          const material = mesh?.material as MeshBasicMaterial | undefined;
          if (!mesh || !material || !('map' in material)) return;
          const old = this.currentTexture;
          material.map = texture;
          material.needsUpdate = true;
          this.setCurrentTexture(texture, url);
          this.mosaicOverlay?.setSourceTexture(texture);
          this.requestRender();
          if (old && old !== texture && !this.textureCache.holds(old)) old.dispose();
        },
        () => {
          /* the preview stays */
        },
      );
      return;
    }

    const texture = await this.textureCache.get(url);
    if (stale()) return;
    this.showImage(texture, url, type, stereo);
  }

  async switchVariantTexture(source: PanoramaSource): Promise<void> {
    const ticket = ++this.generation;
    const resolved = resolveSource(source, isMobileLikeDevice());
    const mode = this.projection.getMode();
    if (
      resolved.media === 'video' ||
      resolved.type !== mode ||
      typeof source.url !== 'string' ||
      resolved.stereo !== 'none' ||
      mode === 'littlePlanet'
    ) {
      return this.loadPanorama(source);
    }
    const url = resolved.url as string;
    const hold = this.textureCache.pin(url);
    try {
      const texture = await this.textureCache.get(url);
      const mesh = this.projection.getCurrentMesh();
      if (ticket !== this.generation || !mesh) return;
      const material = mesh.material as MeshBasicMaterial;
      const old = this.currentTexture;
      material.map = texture;
      material.needsUpdate = true;
      this.setCurrentTexture(texture, url);
      this.mosaicOverlay?.setSourceTexture(texture);
      this.requestRender();
      this.lastSource = source;
      if (old && old !== texture && !this.textureCache.holds(old)) old.dispose();
    } finally {
      hold();
    }
  }

  /** Loads an image into the cache and onto the GPU ahead of need; failures are ignored. */
  prefetchTexture(url: string): void {
    if (!url || this.textureCache.has(url)) return;
    this.textureCache.get(url).then(
      (texture) => {
        // Decoding and uploading a large image takes long; done now, the click later need not wait.
        if (!this.disposed && this.textureCache.has(url)) this.renderer.initTexture(texture);
      },
      () => undefined,
    );
  }

  disposeCurrentVideo(): void {
    this.removeVideoListeners?.();
    this.removeVideoListeners = null;
    if (this.currentVideo || this.currentVideoTexture) {
      PanoramaTextureLoader.disposeVideoTexture(this.currentVideo, this.currentVideoTexture);
    }
    this.currentVideo = null;
    this.currentVideoTexture = null;
  }

  getCurrentVideo(): HTMLVideoElement | null {
    return this.currentVideo;
  }

  getCurrentTexture(): Texture | null {
    return this.currentTexture;
  }

  /**
   * Starts drawing. Frames are drawn when what the view shows changes (see `requestRender`) and
   * one after another only while something moves: auto-rotation, a coasting drag, a playing
   * video, or an immersive session.
   */
  start(): void {
    if (this.running || this.disposed) return;
    this.running = true;
    this.requestRender();
  }

  stop(): void {
    if (!this.running) return;
    this.running = false;
    this.animating = false;
    if (this.frameRequest) cancelAnimationFrame(this.frameRequest);
    this.frameRequest = 0;
  }

  /**
   * Asks for the view to be drawn on the next frame; any number of requests before it make one
   * frame. Hosts that change the scene, a material or a texture behind the renderer's back call
   * this; everything done through the renderer asks by itself.
   */
  requestRender(): void {
    this.drawPending = true;
    this.scheduleFrame();
  }

  isRunning(): boolean {
    return this.running;
  }

  /** Draws one frame now (used by the loop, screenshots and tests). */
  renderFrame(): void {
    const width = Math.max(1, this.container.clientWidth);
    const height = Math.max(1, this.container.clientHeight);
    if (this.projection.getMode() === 'littlePlanet') {
      const v = this.cameraController.getView();
      this.projection.updateLittlePlanetUniforms(v.hlookat, v.vlookat, v.fov, width / height);
    } else {
      this.hotspots.update();
    }
    this.renderer.render(this.scene, this.camera);
  }

  setCameraControlEnabled(enabled: boolean): void {
    this.cameraControlEnabled = enabled;
    this.requestRender();
  }

  isCameraControlEnabled(): boolean {
    return this.cameraControlEnabled;
  }

  isLittlePlanetMode(): boolean {
    return this.projection.getMode() === 'littlePlanet';
  }

  setProjectionMode(mode: ProjectionMode): void {
    if (mode === this.projection.getMode()) return;
    this.requestRender();
    this.hotspots.setVisible(mode !== 'littlePlanet');
    const texture = this.currentTexture;
    if (!texture) {
      this.projection.setMode(mode);
      return;
    }
    for (const mesh of this.projection.getAllMeshes()) mesh.removeFromParent();
    if (mode === 'littlePlanet') {
      const mesh = this.projection.createLittlePlanetMesh(texture);
      this.patches.setParent(null);
      this.scene.add(mesh);
    } else {
      const mesh = this.projection.createEquirectangularMesh(texture) as Mesh;
      this.projection.setMode(mode);
      this.scene.add(mesh);
      this.patches.setParent(mesh);
    }
  }

  setPanoOrientation({ roll, pitch }: { roll?: number; pitch?: number }): void {
    const r = roll ?? 0;
    const p = pitch ?? 0;
    this.projection.setOrientation(r, p);
    this.hotspots.setOrientation(r, p);
    this.requestRender();
  }

  getPanoOrientation(): { roll: number; pitch: number } {
    return this.projection.getOrientation();
  }

  screenToMeshLocal(x: number, y: number, width: number, height: number): { hlookat: number; vlookat: number } {
    const dir = screenToSpherical(x, y, this.camera, width, height);
    const { roll, pitch } = this.projection.getOrientation();
    if (roll === 0 && pitch === 0) return dir;
    return undoOrientation(dir, roll, pitch);
  }

  getMosaicOverlay(): MosaicOverlay | null {
    if (!this.mosaicOverlay) {
      const mesh = this.projection.getCurrentMesh();
      if (!mesh) return null;
      this.mosaicOverlay = this.createMosaicOverlay(mesh);
    }
    return this.mosaicOverlay;
  }

  setMosaicMaxDim(n: number | null): void {
    this.mosaicMaxDim = n;
    this.mosaicOverlay?.setMaxOverlayDim(n);
  }

  /**
   * Runs `fn` before each frame (`step` in seconds since the last one). Frames come only when
   * something changed or moves: a hook that needs a frame for news of its own asks with
   * `requestRender`.
   */
  addTickHook(fn: (step: number) => void): () => void {
    this.tickHooks.push(fn);
    return () => {
      const i = this.tickHooks.indexOf(fn);
      if (i >= 0) this.tickHooks.splice(i, 1);
    };
  }

  setAutoRotate(on: boolean, speed?: number): void {
    this.autoRotate = on;
    if (speed !== undefined && Number.isFinite(speed)) this.autoRotateSpeed = speed;
    this.requestRender();
  }

  isAutoRotating(): boolean {
    return this.autoRotate;
  }

  getAutoRotateSpeed(): number {
    return this.autoRotateSpeed;
  }

  captureScreenshot(type = 'image/jpeg', quality = 0.85): string {
    this.renderer.render(this.scene, this.camera);
    return this.renderer.domElement.toDataURL(type, quality);
  }

  onResize(): void {
    if (this.disposed) return;
    const width = Math.max(1, this.container.clientWidth);
    const height = Math.max(1, this.container.clientHeight);
    this.camera.aspect = width / height;
    this.renderer.setSize(width, height);
    // The new size clears the canvas, so this always draws.
    this.cameraController.resize();
    this.requestRender();
  }

  setPatches(nadir?: PatchConfig | null, zenith?: PatchConfig | null): void {
    this.patches.setPatches(nadir, zenith);
  }

  setModels(list: ModelConfig[] | null | undefined): Promise<void> {
    if (list && list.length > 0) this.ensureEnvironment();
    return this.models.setModels(list);
  }

  /** The prefiltered room environment that lights the models. */
  ensureEnvironment(): void {
    if (this.envTarget || this.disposed) return;
    const pmrem = new PMREMGenerator(this.renderer);
    this.envTarget = pmrem.fromScene(new RoomEnvironment(), 0.04);
    this.scene.environment = this.envTarget.texture;
    pmrem.dispose();
  }

  dispose(): void {
    if (this.disposed) return;
    this.generation++;
    this.pendingLoad?.abort();
    this.pendingLoad = null;
    this.stop();
    this.disposed = true;
    this.renderer.xr.setAnimationLoop(null);
    this.resizeObserver?.disconnect();
    this.removeContextListeners();
    this.hotspots.dispose();
    this.cameraController.dispose();
    this.projection.dispose();
    this.patches.dispose();
    this.models.dispose();
    this.disposeCurrentVideo();
    this.currentCube?.dispose();
    this.currentCube = null;
    this.mosaicOverlay?.dispose();
    this.mosaicOverlay = null;
    this.releaseCurrentPin?.();
    this.releaseCurrentPin = null;
    this.textureCache.clear();
    this.envTarget?.dispose();
    this.envTarget = null;
    this.renderer.dispose();
    const canvas = this.renderer.domElement;
    if (canvas.parentNode === this.container) this.container.removeChild(canvas);
  }

  private frame(): void {
    const t = performance.now();
    const step = Math.max(0, (t - this.lastFrameTime) / 1000);
    this.lastFrameTime = t;
    this.inFrame = true;
    try {
      if (this.cameraControlEnabled) this.cameraController.update(step, this.autoRotate ? this.autoRotateSpeed : 0);
      for (const hook of [...this.tickHooks]) hook(step);
    } finally {
      this.inFrame = false;
    }
    const presenting = this.renderer.xr.isPresenting;
    if (this.drawPending || this.animating || presenting) this.renderFrame();
    else if (this.projection.getMode() !== 'littlePlanet') this.hotspots.update();
    this.drawPending = false;
    const control = this.cameraControlEnabled;
    this.animating = (control && ((this.autoRotate && this.autoRotateSpeed !== 0) || this.cameraController.isCoasting())) || this.isVideoPlaying();
    if (this.animating) this.scheduleFrame();
  }

  /** Takes the old panorama off the scene; the transition overlay normally hides the gap. */
  private clearPanorama(): void {
    const old = this.currentTexture;
    for (const mesh of this.projection.getAllMeshes()) mesh.removeFromParent();
    this.patches.setParent(null);
    this.projection.release();
    this.disposeCurrentVideo();
    this.setCurrentTexture(null, null);
    if (old && !this.textureCache.holds(old)) old.dispose();
    this.currentCube?.dispose();
    this.currentCube = null;
  }

  private setCurrentTexture(texture: Texture | null, url: string | null): void {
    const release = this.releaseCurrentPin;
    this.currentTexture = texture;
    this.releaseCurrentPin = url ? this.textureCache.pin(url) : null;
    release?.();
  }

  private showImage(texture: Texture, url: string, type: ProjectionMode, stereo: StereoLayout): void {
    this.setCurrentTexture(texture, url);
    if (type === 'littlePlanet') {
      this.addMeshes(this.projection.createLittlePlanetMesh(texture), false);
    } else {
      this.addMeshes(this.projection.createEquirectangularMesh(texture, stereo));
    }
  }

  private addMeshes(created: Mesh | Mesh[], attach = true): void {
    const meshes = Array.isArray(created) ? created : [created];
    for (const mesh of meshes) this.scene.add(mesh);
    const main = meshes[0];
    this.patches.setParent(attach ? main : null);
    if (this.mosaicOverlay) {
      this.mosaicOverlay.dispose();
      this.mosaicOverlay = this.createMosaicOverlay(main);
    }
    this.requestRender();
  }

  private createMosaicOverlay(mesh: Mesh): MosaicOverlay {
    const overlay = notifyAfter(createMosaicOverlay(mesh), MOSAIC_OVERLAY_CHANGES, () => this.requestRender());
    overlay.setMaxOverlayDim(this.mosaicMaxDim);
    overlay.setSourceTexture(this.currentTexture);
    return overlay;
  }

  /** A video draws while it plays; a seek or its first picture while paused draws once. */
  private watchVideo(video: HTMLVideoElement): void {
    const redraw = (): void => this.requestRender();
    const types = ['play', 'seeked', 'loadeddata'] as const;
    for (const type of types) video.addEventListener(type, redraw);
    this.removeVideoListeners = () => {
      for (const type of types) video.removeEventListener(type, redraw);
    };
  }

  private isVideoPlaying(): boolean {
    const v = this.currentVideo;
    return !!v && !v.paused && !v.ended;
  }

  /** Changes of the hotspot layer alone move page elements: no panorama draw is needed for them. */
  private requestPlacement(): void {
    this.scheduleFrame();
  }

  private scheduleFrame(): void {
    if (!this.running || this.disposed || this.inFrame || this.frameRequest) return;
    if (this.renderer.xr.isPresenting) return;
    // After a rest the first step is one frame long, not the whole rest.
    if (!this.animating) this.lastFrameTime = performance.now();
    this.frameRequest = requestAnimationFrame(() => {
      this.frameRequest = 0;
      if (!this.renderer.xr.isPresenting) this.frame();
    });
  }
}

const HOTSPOT_LAYER_CHANGES = ['add', 'addAll', 'remove', 'clear', 'updatePosition', 'setVisible', 'setOrientation', 'setClusterDistance'] as const;
const MOSAIC_OVERLAY_CHANGES = ['setSourceTexture', 'setRegions', 'setVisible', 'setMaxOverlayDim', 'dispose'] as const;

/**
 * Calls `changed` after each of the named methods of `target`, unless the call returned false (it
 * changed nothing). The layer and overlay are pluggable, so the renderer learns of their changes
 * here rather than from each implementation.
 */
function notifyAfter<T extends object>(target: T, methods: readonly (keyof T)[], changed: () => void): T {
  for (const name of methods) {
    const original = target[name];
    if (typeof original !== 'function') continue;
    Object.defineProperty(target, name, {
      configurable: true,
      writable: true,
      value: (...args: unknown[]) => {
        const result: unknown = original.apply(target, args);
        if (result !== false) changed();
        return result;
      },
    });
  }
  return target;
}

/** Turns a direction in the levelled view back into the panorama's own frame. */
export function undoOrientation(dir: { hlookat: number; vlookat: number }, roll: number, pitch: number): { hlookat: number; vlookat: number } {
  const h = dir.hlookat * DEG;
  const v = dir.vlookat * DEG;
  const vec = new Vector3(Math.cos(v) * Math.cos(h), Math.sin(v), Math.cos(v) * Math.sin(h));
  vec.applyAxisAngle(new Vector3(1, 0, 0), -pitch * DEG);
  vec.applyAxisAngle(new Vector3(0, 0, 1), -roll * DEG);
  return { hlookat: Math.atan2(vec.z, vec.x) / DEG, vlookat: Math.asin(clamp(vec.y, -1, 1)) / DEG };
}

