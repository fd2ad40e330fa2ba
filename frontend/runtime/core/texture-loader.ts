import {
  CubeTexture,
  CubeTextureLoader,
  EquirectangularReflectionMapping,
  LinearFilter,
  SRGBColorSpace,
  Texture,
  TextureLoader,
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

/** Turns URLs into panorama textures. */
export class PanoramaTextureLoader {
  private readonly imageLoader = new TextureLoader();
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

  loadEquirectangular(url: string): Promise<Texture> {
    return new Promise((resolve, reject) => {
      this.imageLoader.load(
        url,
        (texture) => {
          texture.mapping = EquirectangularReflectionMapping;
          texture.colorSpace = SRGBColorSpace;
          texture.magFilter = LinearFilter;
          texture.minFilter = LinearFilter;
          texture.generateMipmaps = false;
          this.limitSize(texture);
          resolve(texture);
        },
        undefined,
        (err) => reject(err instanceof Error ? err : new Error(`Failed to load image: ${url}`)),
      );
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

  loadEquirectangularVideo(url: string, options: VideoOptions = {}): Promise<{ texture: VideoTexture; video: HTMLVideoElement }> {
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
      const cleanup = (): void => {
        video.removeEventListener('loadeddata', onLoaded);
        video.removeEventListener('error', onError);
      };
      video.addEventListener('loadeddata', onLoaded, { once: true });
      video.addEventListener('error', onError, { once: true });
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
