import { afterEach, describe, expect, it, vi } from 'vitest';
import { PanoramaTextureLoader, isMobileLikeDevice } from './texture-loader';

afterEach(() => {
  vi.restoreAllMocks();
});

/** Resolves the loader's pending video load by firing `type` on the element it created. */
function videoLoad(type: 'loadeddata' | 'error', options = {}) {
  let video: HTMLVideoElement | null = null;
  const create = document.createElement.bind(document);
  vi.spyOn(document, 'createElement').mockImplementation((tag: string) => {
    const el = create(tag);
    if (tag === 'video') {
      video = el as HTMLVideoElement;
      vi.spyOn(video, 'load').mockImplementation(() => queueMicrotask(() => video!.dispatchEvent(new Event(type))));
    }
    return el;
  });
  const promise = new PanoramaTextureLoader().loadEquirectangularVideo('pano.webm', options);
  return { promise, video: () => video! };
}

describe('panorama videos', () => {
  it('an unmuted video refused autoplay still loads, and starts on the next user activation', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    let allow = false;
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(() => (allow ? Promise.resolve() : Promise.reject(new Error('NotAllowedError'))));
    const { promise, video } = videoLoad('loadeddata', { muted: false });
    const { texture } = await promise;
    expect(texture).toBeTruthy();
    expect(video().muted).toBe(false);
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('[skyweavejs] video autoplay was rejected:', expect.any(Error)));
    window.dispatchEvent(new Event('keydown'));
    await vi.waitFor(() => expect(play).toHaveBeenCalledTimes(2));
    allow = true;
    window.dispatchEvent(new Event('pointerup'));
    await vi.waitFor(() => expect(play).toHaveBeenCalledTimes(3));
    await new Promise((r) => setTimeout(r, 0));
    window.dispatchEvent(new Event('click'));
    await new Promise((r) => setTimeout(r, 0));
    expect(play).toHaveBeenCalledTimes(3);
  });

  it('a missing video rejects with its address', async () => {
    const { promise } = videoLoad('error');
    await expect(promise).rejects.toThrow('Failed to load video: pano.webm');
  });
});

describe('isMobileLikeDevice', () => {
  it('counts a touch screen as mobile-like', () => {
    const points = vi.spyOn(navigator, 'maxTouchPoints', 'get');
    points.mockReturnValue(0);
    const desktop = isMobileLikeDevice();
    points.mockReturnValue(5);
    expect([desktop, isMobileLikeDevice()]).toEqual([false, true]);
  });
});
