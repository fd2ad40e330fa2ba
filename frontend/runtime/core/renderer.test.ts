import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ImageLoader } from 'three';
import { LOAD_TIMEOUT_MS, PanoramaRenderer } from './renderer';

// happy-dom has no WebGL: the renderer draws into a stand-in, while the load path runs for real.
vi.mock('three', async (importOriginal) => {
  const three = await importOriginal<typeof import('three')>();
  class FakeWebGLRenderer {
    domElement = document.createElement('canvas');
    capabilities = { maxTextureSize: 8192 };
    outputColorSpace = '';
    xr = { enabled: false, isPresenting: false, setAnimationLoop() {}, addEventListener() {} };
    setPixelRatio() {}
    setSize() {}
    setAnimationLoop() {}
    render() {}
    initTexture() {}
    dispose() {}
  }
  return { ...three, WebGLRenderer: FakeWebGLRenderer };
});

/** Video elements the loader creates; none of them loads until the test says so. */
function captureVideos(): HTMLVideoElement[] {
  const videos: HTMLVideoElement[] = [];
  const create = document.createElement.bind(document);
  vi.spyOn(document, 'createElement').mockImplementation((tag: string, options?: ElementCreationOptions) => {
    const el = create(tag, options);
    if (tag === 'video') {
      const video = el as HTMLVideoElement;
      vi.spyOn(video, 'load').mockImplementation(() => undefined);
      vi.spyOn(video, 'pause');
      videos.push(video);
    }
    return el;
  });
  return videos;
}

/** Image requests of the loader, each with its element and a way to make it arrive. */
function captureImages(): Array<{ url: string; img: HTMLImageElement; arrive: () => void }> {
  const images: Array<{ url: string; img: HTMLImageElement; arrive: () => void }> = [];
  vi.spyOn(ImageLoader.prototype, 'load').mockImplementation((url: string, onLoad?: (img: HTMLImageElement) => void) => {
    const img = document.createElement('img');
    img.src = url;
    Object.defineProperty(img, 'complete', { get: () => false });
    images.push({ url, img, arrive: () => onLoad?.(img) });
    return img;
  });
  return images;
}

let renderer: PanoramaRenderer;
beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  renderer = new PanoramaRenderer({ container: document.body.appendChild(document.createElement('div')) });
});
afterEach(() => {
  renderer.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

describe('loads that are given up', () => {
  it.each([
    [
      'timed out',
      async (first: Promise<void>) => {
        const failed = expect(first).rejects.toThrow('Failed to load video: late.webm');
        await vi.advanceTimersByTimeAsync(LOAD_TIMEOUT_MS + 1);
        await failed;
      },
    ],
    [
      'overtaken',
      async (first: Promise<void>) => {
        captureImages();
        void renderer.loadPanorama({ url: 'next.jpg' }).catch(() => undefined);
        await expect(first).resolves.toBeUndefined();
      },
    ],
  ])('a video load %s is stopped, and its late first picture plays nothing', async (_case, giveUp) => {
    const videos = captureVideos();
    const first = renderer.loadPanorama({ url: 'late.webm', mediaType: 'video', videoOptions: { muted: false } });
    const video = videos[0];
    expect(video.getAttribute('src')).toBe('late.webm');

    await giveUp(first);
    expect(video.pause).toHaveBeenCalled();
    expect(video.hasAttribute('src')).toBe(false);

    video.dispatchEvent(new Event('loadeddata'));
    await vi.advanceTimersByTimeAsync(0);
    expect(HTMLMediaElement.prototype.play).not.toHaveBeenCalled();
    expect(renderer.getCurrentVideo()).toBeNull();
  });

  it('an image that times out stops downloading and is not kept when it comes after all', async () => {
    const images = captureImages();
    const failed = expect(renderer.loadPanorama({ url: 'huge.jpg' })).rejects.toThrow('Timed out loading panorama: huge.jpg');
    await vi.advanceTimersByTimeAsync(LOAD_TIMEOUT_MS + 1);
    await failed;
    const [{ img, arrive }] = images;
    expect(img.hasAttribute('src')).toBe(false);

    arrive();
    await vi.advanceTimersByTimeAsync(0);
    expect(renderer.textureCache.has('huge.jpg')).toBe(false);
    expect(renderer.getCurrentTexture()).toBeNull();
  });

  it('an image in time is shown and cached', async () => {
    const images = captureImages();
    const shown = renderer.loadPanorama({ url: 'quick.jpg' });
    images[0].arrive();
    await shown;
    expect(renderer.textureCache.has('quick.jpg')).toBe(true);
    expect(renderer.getCurrentTexture()?.image).toBe(images[0].img);
  });
});

describe('frames asked of the renderer', () => {
  it('a scene without mosaics asks for no second frame when its (empty) regions are handed over', async () => {
    const { setMosaicOverlayFactory } = await import('./mosaic-seam');
    const { MosaicOverlayManager } = await import('../components/mosaic/MosaicOverlayManager');
    setMosaicOverlayFactory((mesh) => new MosaicOverlayManager(mesh));
    const images = captureImages();
    const shown = renderer.loadPanorama({ url: 'room.jpg' });
    images[0].arrive();
    await shown;
    const frames = vi.spyOn(window, 'requestAnimationFrame');
    renderer.start();
    await vi.advanceTimersByTimeAsync(50);
    const overlay = renderer.getMosaicOverlay()!;
    frames.mockClear();
    await vi.advanceTimersByTimeAsync(50);
    expect(frames).not.toHaveBeenCalled();

    overlay.setRegions([]);
    await vi.advanceTimersByTimeAsync(50);
    expect(frames).not.toHaveBeenCalled();
    // A change of what the overlay shows still asks for one.
    overlay.setVisible(false);
    expect(frames).toHaveBeenCalledTimes(1);
  });
});
