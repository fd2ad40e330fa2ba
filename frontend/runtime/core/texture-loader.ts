import {
  CubeTexture,
  CubeTextureLoader,
  EquirectangularReflectionMapping,
  LinearFilter,
  ImageLoader,
  SRGBColorSpace,
  Texture,
  VideoTexture,
} from 'three';
import type { CubeFaces, VideoOptions } from '../types';
import { retryOnUserActivation, tryPlay } from './activation';

/** The one device test for smaller images and a smaller cache. */
export function isMobileLikeDevice(): boolean {
  if (typeof window === 'undefined' || typeof navigator === 'undefined') return false;
  try {
    if (typeof window.matchMedia === 'function' && window.matchMedia('(pointer: coarse)').matches) return true;
  } catch {
    /* no media queries */
  }
  const touch = (navigator as Navigator & { maxTouchPoints?: unknown }).maxTouchPoints;
  if (typeof touch === 'number' && touch > 0) return true;
  return /Android|iPhone|iPad|iPod/i.test(navigator.userAgent ?? '');
}

/**
 * The size an image must be drawn at so its larger side fits `max`; null when it already fits
 * (or there is no limit or no size).
 */
export function fitTextureSize(width: number, height: number, max: number | null | undefined): { width: number; height: number } | null {
  if (!max || !(width > 0) || !(height > 0)) return null;
  const larger = Math.max(width, height);
  if (larger <= max) return null;
  const k = max / larger;
  return { width: Math.max(1, Math.round(width * k)), height: Math.max(1, Math.round(height * k)) };
}

type Sized = { width?: number; height?: number; naturalWidth?: number; naturalHeight?: number };

/** The rejection of a load that its caller gave up. */
export function loadAborted(): Error {
  const err = new Error('Load aborted');
  err.name = 'AbortError';
  return err;
}

/** Turns URLs into panorama textures. A load given a signal stops and lets go of its element on abort. */
export class PanoramaTextureLoader {
  private readonly imageLoader = new ImageLoader();
  private readonly cubeLoader = new CubeTextureLoader();
  private maxTextureSize: number | null = null;

  constructor() {
    this.imageLoader.setCrossOrigin('anonymous');
    this.cubeLoader.setCrossOrigin('anonymous');
  }

  setMaxTextureSize(size: number | null | undefined): void {
    this.maxTextureSize = size && size > 0 ? size : null;
  }

  getMaxTextureSize(): number | null {
    return this.maxTextureSize;
  }

  loadEquirectangular(url: string, signal?: AbortSignal): Promise<Texture> {
    if (signal?.aborted) return Promise.reject(loadAborted());
    return new Promise((resolve, reject) => {
      let settled = false;
      const image = this.imageLoader.load(
        url,
        (loaded) => {
          if (settled) return;
          settled = true;
          signal?.removeEventListener('abort', onAbort);
          const texture = new Texture(loaded);
          texture.needsUpdate = true;
          texture.mapping = EquirectangularReflectionMapping;
          texture.colorSpace = SRGBColorSpace;
          texture.magFilter = LinearFilter;
          texture.minFilter = LinearFilter;
          texture.generateMipmaps = false;
          this.limitSize(texture);
          resolve(texture);
        },
        undefined,
        (err) => {
          if (settled) return;
          settled = true;
          signal?.removeEventListener('abort', onAbort);
          reject(err instanceof Error ? err : new Error(`Failed to load image: ${url}`));
        },
      );
      // Without its address the element stops downloading, and nothing holds the picture.
      const onAbort = (): void => {
        if (settled) return;
        settled = true;
        if (!image.complete) image.removeAttribute('src');
        reject(loadAborted());
      };
      signal?.addEventListener('abort', onAbort, { once: true });
    });
  }

  loadCubemap(faces: CubeFaces): Promise<CubeTexture> {
    const list = [faces?.px, faces?.nx, faces?.py, faces?.ny, faces?.pz, faces?.nz];
    if (list.some((u) => typeof u !== 'string' || u === '')) {
      return Promise.reject(new Error('Invalid cube map faces'));
    }
    return new Promise((resolve, reject) => {
      this.cubeLoader.load(
        list as string[],
        (texture) => {
          texture.colorSpace = SRGBColorSpace;
          resolve(texture);
        },
        undefined,
        (err) => reject(err instanceof Error ? err : new Error('Failed to load cube map')),
      );
    });
  }

  loadEquirectangularVideo(
    url: string,
    options: VideoOptions = {},
    signal?: AbortSignal,
  ): Promise<{ texture: VideoTexture; video: HTMLVideoElement }> {
    if (signal?.aborted) return Promise.reject(loadAborted());
    const video = document.createElement('video');
    video.crossOrigin = 'anonymous';
    video.muted = options.muted ?? true;
    video.loop = options.loop ?? true;
    video.playsInline = true;
    video.setAttribute('playsinline', '');
    video.setAttribute('webkit-playsinline', '');
    video.preload = 'auto';
    return new Promise((resolve, reject) => {
      const onLoaded = (): void => {
        cleanup();
        const texture = new VideoTexture(video);
        texture.mapping = EquirectangularReflectionMapping;
        texture.colorSpace = SRGBColorSpace;
        texture.magFilter = LinearFilter;
        texture.minFilter = LinearFilter;
        texture.generateMipmaps = false;
        if (options.autoplay !== false) {
          video.play().catch((reason: unknown) => {
            console.warn('[skyweavejs] video autoplay was rejected:', reason);
            // An unmuted video may start once the visitor has touched the page.
            const stop = retryOnUserActivation(window, () => (video.getAttribute('src') ? tryPlay(video) : true));
            video.addEventListener('emptied', stop, { once: true });
          });
        }
        resolve({ texture, video });
      };
      const onError = (): void => {
        cleanup();
        reject(new Error(`Failed to load video: ${url}`));
      };
      // A video given up before its first picture would otherwise start playing later with no owner.
      const onAbort = (): void => {
        cleanup();
        PanoramaTextureLoader.disposeVideoTexture(video);
        reject(loadAborted());
      };
      const cleanup = (): void => {
        video.removeEventListener('loadeddata', onLoaded);
        video.removeEventListener('error', onError);
        signal?.removeEventListener('abort', onAbort);
      };
      video.addEventListener('loadeddata', onLoaded, { once: true });
      video.addEventListener('error', onError, { once: true });
      signal?.addEventListener('abort', onAbort, { once: true });
      video.src = url;
      video.load();
    });
  }

  /** Stops and releases a panorama video. */
  static disposeVideoTexture(video: HTMLVideoElement | null | undefined, texture?: Texture | null): void {
    if (video) {
      try {
        video.pause();
        video.removeAttribute('src');
        video.load();
      } catch {
        /* releasing is best effort */
      }
    }
    texture?.dispose();
  }

  /** Redraws an image that exceeds the size limit into a canvas that fits it. */
  private limitSize(texture: Texture): void {
    const image = texture.image as (CanvasImageSource & Sized) | null;
    if (!image) return;
    const w = image.naturalWidth ?? image.width ?? 0;
    const h = image.naturalHeight ?? image.height ?? 0;
    const size = fitTextureSize(w, h, this.maxTextureSize);
    if (!size) return;
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(image, 0, 0, size.width, size.height);
    texture.image = canvas;
    texture.needsUpdate = true;
  }
}
