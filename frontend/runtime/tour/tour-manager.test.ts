import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Scene, TourData } from '../types';
import { fakeRenderer } from '../testing/fake-renderer';
import { TourManager, calcMapBearing } from './tour-manager';

const scene = (id: string, extra: Partial<Scene> = {}): Scene => ({ id, source: { url: `${id}.jpg` }, ...extra });

function setup(data: Partial<TourData> = {}, opts: { autoLoad?: boolean } = {}) {
  const renderer = fakeRenderer(opts);
  const log: unknown[][] = [];
  const tour = new TourManager(
    renderer,
    { scenes: data.scenes ?? [scene('a'), scene('b'), scene('c')], settings: { transition: 'none', ...data.settings } },
    {
      onSceneChange: (s, prev) => log.push(['sceneChange', s.id, prev?.id ?? null]),
      onLoadStart: (s) => log.push(['loadStart', s.id]),
      onLoadEnd: (s) => log.push(['loadEnd', s.id]),
      onLoadError: (s, e) => log.push(['loadError', s.id, (e as Error).message]),
      onTransitionStart: (s) => log.push(['transitionStart', s.id]),
      onTransitionEnd: (s) => log.push(['transitionEnd', s.id]),
      onFloorChange: (f) => log.push(['floorChange', f]),
      onDateVariantChange: (s, v) => log.push(['variant', s.id, v]),
    },
  );
  return { renderer, tour, log };
}

let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

describe('start', () => {
  it.each([
    ['no options, no start scene', {}, undefined, 'a', 0],
    ['a deleted settings start scene', { startScene: 'gone' }, undefined, 'a', 1],
    ['a deleted option with a valid settings scene', { startScene: 'c' }, 'gone', 'c', 1],
  ])('%s', async (_name, settings, option, expected, warnings) => {
    const { tour, renderer, log } = setup({ settings });
    await tour.start({ startScene: option, initialView: { hlookat: 33 } });
    expect(tour.getCurrentScene()?.id).toBe(expected);
    expect(warn).toHaveBeenCalledTimes(warnings);
    expect(log).toEqual([['loadStart', expected], ['transitionStart', expected], ['sceneChange', expected, null], ['transitionEnd', expected], ['loadEnd', expected]]);
    expect(renderer.loadPanorama).toHaveBeenCalledWith({ url: `${expected}.jpg` }, { fullResWaitMs: 30000 });
    expect(renderer.cameraController.getView()).toEqual({ hlookat: 33, vlookat: 0, fov: 75 });
    expect(renderer.start).toHaveBeenCalled();
  });

  it('rejects without scenes and shows nothing', async () => {
    const { tour, renderer } = setup({ scenes: [] });
    await expect(tour.start()).rejects.toThrow('[skyweavejs] No scenes defined');
    expect(renderer.loadPanorama).not.toHaveBeenCalled();
  });

  it('runs a document without settings with the fade defaults', () => {
    const renderer = fakeRenderer();
    const tour = new TourManager(renderer, { scenes: [scene('a')] });
    expect(tour.getSettings()).toMatchObject({ transition: 'fade', transitionDuration: 400, transitionEasing: 'ease', transitionColor: '#000' });
    expect(() => new TourManager(renderer, { scenes: 'x' as never })).toThrow();
  });
});

describe('navigation', () => {
  it('reports a floor change between scene change events, in order, and clears the date variant', async () => {
    const { tour, log } = setup({
      scenes: [scene('a', { floorPlanId: 'fp_1', dateVariants: [{ id: 'dv_1', source: { url: 'old.jpg' } }] }), scene('b', { floorPlanId: 'fp_2' })],
      settings: { floorPlans: [{ id: 'fp_1' }, { id: 'fp_2' }] },
    });
    await tour.start();
    await tour.switchDateVariant('dv_1');
    expect(tour.getActiveDateVariantId()).toBe('dv_1');
    log.length = 0;
    await tour.goTo('b');
    expect(log).toEqual([['transitionStart', 'b'], ['floorChange', 'fp_2'], ['sceneChange', 'b', 'a'], ['transitionEnd', 'b']]);
    expect(tour.getActiveDateVariantId()).toBeNull();
    expect(tour.getActiveFloorId()).toBe('fp_2');
  });

  it('ignores the current scene, unknown ids and navigation while busy', async () => {
    const { tour, renderer, log } = setup({}, { autoLoad: false });
    const first = tour.start();
    await vi.waitFor(() => expect(renderer.loads).toHaveLength(1));
    renderer.loads[0].resolve();
    await first;
    log.length = 0;
    await tour.goTo('a');
    await tour.goTo('nope');
    expect(error).toHaveBeenCalledWith('[skyweavejs] Scene not found: nope');
    const toB = tour.goTo('b');
    await Promise.resolve();
    await tour.goTo('c');
    expect(warn).toHaveBeenCalledWith('[skyweavejs] Scene transition already in progress, skipping');
    await vi.waitFor(() => expect(renderer.loads).toHaveLength(2));
    renderer.loads[1].resolve();
    await toB;
    expect(log.filter((e) => e[0] === 'sceneChange')).toEqual([['sceneChange', 'b', 'a']]);
  });

  it('after a failed load, going back to the previous scene and retrying both work', async () => {
    const { tour, renderer, log } = setup({}, { autoLoad: false });
    const first = tour.start();
    await vi.waitFor(() => expect(renderer.loads).toHaveLength(1));
    renderer.loads[0].resolve();
    await first;
    const failing = tour.goTo('b');
    await vi.waitFor(() => expect(renderer.loads).toHaveLength(2));
    renderer.loads[1].reject(new Error('404'));
    await expect(failing).rejects.toThrow('404');
    expect(log).toContainEqual(['loadError', 'b', '404']);
    expect(tour.isLoading()).toBe(false);
    // The previous scene's panorama is gone, so going "back" must load it again.
    const back = tour.goTo('a');
    await vi.waitFor(() => expect(renderer.loads).toHaveLength(3));
    renderer.loads[2].resolve();
    await back;
    const retry = tour.goTo('b');
    await vi.waitFor(() => expect(renderer.loads).toHaveLength(4));
    renderer.loads[3].resolve();
    await retry;
    expect(tour.getCurrentScene()?.id).toBe('b');
  });

  it('does not wait for ever on a model that never arrives', async () => {
    vi.useFakeTimers();
    const { tour, renderer } = setup({ scenes: [scene('a', { models: [{ id: 'mdl_1', url: 'm.glb' }] }), scene('b')] });
    renderer.setModelsImpl(() => new Promise(() => undefined));
    const started = tour.start();
    await vi.advanceTimersByTimeAsync(30000);
    await started;
    expect(tour.getCurrentScene()?.id).toBe('a');
    expect(renderer.loadPanorama).toHaveBeenCalledTimes(1);
    // Later navigation is not refused either.
    const go = tour.goTo('b');
    await vi.advanceTimersByTimeAsync(30000);
    await go;
    expect(tour.getCurrentScene()?.id).toBe('b');
  });

  it('passes the transition duration as the full-resolution wait of later scenes', async () => {
    vi.useFakeTimers();
    const { tour, renderer } = setup({ settings: { transition: 'fade', transitionDuration: 250 } });
    const started = tour.start();
    await vi.runAllTimersAsync();
    await started;
    const go = tour.goTo('b');
    await vi.advanceTimersByTimeAsync(600);
    await go;
    expect(renderer.loadPanorama).toHaveBeenLastCalledWith({ url: 'b.jpg' }, { fullResWaitMs: 250 });
  });

  it.each([
    ['an arriving hlookat over the scene view', { initialView: { hlookat: 10, vlookat: 5, fov: 60 } }, { hlookat: 30 }, { hlookat: 30, vlookat: 5, fov: 60 }],
    ['no view at all keeps the camera', {}, undefined, { hlookat: 123, vlookat: 4, fov: 50 }],
  ])('view: %s', async (_name, extra, arriving, expected) => {
    const { tour, renderer } = setup({ scenes: [scene('a'), scene('b', extra)] });
    await tour.start();
    renderer.cameraController.setView({ hlookat: 123, vlookat: 4, fov: 50 });
    await tour.goTo('b', arriving ? { initialView: arriving } : {});
    expect(renderer.cameraController.getView()).toEqual(expected);
  });

  it('next and prev wrap around the tour order', async () => {
    const { tour } = setup();
    await tour.start();
    await tour.prev();
    expect(tour.getCurrentScene()?.id).toBe('c');
    await tour.next();
    expect(tour.getCurrentScene()?.id).toBe('a');
  });

  it('navigation hotspots turn the arrival towards the direction of travel with useMapBearing', async () => {
    const nav = { id: 'h_1', type: 'nav', targetSceneId: 'b', position: { hlookat: 0, vlookat: 0 } };
    const { tour, renderer } = setup({
      scenes: [scene('a', { mapPosition: { x: 0.2, y: 0.5 }, hotspots: [nav] }), scene('b', { mapPosition: { x: 0.2, y: 0.3 }, mapHeading: 90 })],
      settings: { useMapBearing: true },
    });
    await tour.start();
    renderer.hotspots.getElement('h_1')!.click();
    await vi.waitFor(() => expect(tour.getCurrentScene()?.id).toBe('b'));
    expect(renderer.cameraController.getView().hlookat).toBe(-90);
  });

  it('leaving a scene releases the preview listeners of its navigation hotspots', async () => {
    const nav = { id: 'h_1', type: 'nav', targetSceneId: 'b', position: { hlookat: 0, vlookat: 0 } };
    const { tour, renderer } = setup({ scenes: [scene('a', { hotspots: [nav] }), scene('b', { title: 'B' })] });
    await tour.start();
    const element = renderer.hotspots.getElement('h_1')!;
    element.insertAdjacentHTML('beforeend', '<div class="skyweavejs-hotspot-nav-preview"><div class="skyweavejs-hotspot-nav-preview-title"></div></div>');
    tour.refreshNavThumbnails();
    const removed = vi.spyOn(element, 'removeEventListener');
    await tour.goTo('b');
    expect(removed.mock.calls.map((c) => c[0]).sort()).toEqual(['mouseenter', 'mouseleave']);
  });

  it('prefetches the images of the scenes the current one links to', async () => {
    vi.useFakeTimers();
    const nav = (target: string) => ({ id: `h_${target}`, type: 'nav', targetSceneId: target, position: { hlookat: 0, vlookat: 0 } });
    const { tour, renderer } = setup({
      scenes: [scene('a', { hotspots: [nav('b'), nav('cube'), nav('missing')] }), scene('b'), { id: 'cube', source: { url: { px: '', nx: '', py: '', ny: '', pz: '', nz: '' } } }],
    });
    await tour.start();
    expect(renderer.prefetchTexture).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(3000);
    expect(renderer.prefetchTexture.mock.calls).toEqual([['b.jpg']]);
  });
});

describe('calcMapBearing', () => {
  const at = (x: number, y: number, mapHeading?: number): Scene => ({ id: 'x', source: {}, mapPosition: { x, y }, mapHeading });
  it.each([
    ['north onto a heading of 90', at(0.2, 0.5), at(0.2, 0.3, 90), -90],
    ['east onto a heading of 0', at(0.2, 0.5), at(0.4, 0.5, 0), 90],
    ['south onto a heading of 360', at(0.2, 0.3), at(0.2, 0.5, 360), -180],
    ['no heading on the target', at(0.2, 0.5), at(0.2, 0.3), undefined],
    ['no map position', { id: 'x', source: {} }, at(0.2, 0.3, 0), undefined],
  ])('%s', (_name, from, to, expected) => {
    expect(calcMapBearing(from, to)).toBe(expected);
  });
});

describe('language and date variants', () => {
  it('re-adds the hotspots with their texts in a new language', async () => {
    const hotspot = { id: 'h_1', type: 'info', title: '部屋', content: '本文', position: { hlookat: 0, vlookat: 0 }, i18n: { en: { title: 'Room', content: 'Body', titleHtml: '' } } };
    const { tour, renderer } = setup({ scenes: [scene('a', { hotspots: [hotspot] })] });
    await tour.start();
    expect(renderer.hotspots.get('h_1')?.title).toBe('部屋');
    tour.setLanguage('en');
    expect(renderer.hotspots.get('h_1')).toMatchObject({ title: 'Room', content: 'Body' });
    expect(renderer.hotspots.get('h_1')?.titleHtml).toBeUndefined();
    expect(hotspot.title).toBe('部屋');
  });

  it('an unknown variant changes nothing; null returns to the scene image', async () => {
    const { tour, renderer, log } = setup({ scenes: [scene('a', { dateVariants: [{ id: 'dv_1', source: { url: 'old.jpg' } }] })] });
    await tour.start();
    log.length = 0;
    await tour.switchDateVariant('dv_x');
    expect(log).toEqual([]);
    await tour.switchDateVariant('dv_1');
    await tour.switchDateVariant(null);
    expect(renderer.switchVariantTexture.mock.calls).toEqual([[{ url: 'old.jpg' }], [{ url: 'a.jpg' }]]);
    expect(log).toEqual([['variant', 'a', 'dv_1'], ['variant', 'a', null]]);
  });
});

describe('events', () => {
  it('setEvents chains after the existing callback and on() listeners can be removed', async () => {
    const { tour } = setup();
    const calls: string[] = [];
    tour.setEvents({ onSceneChange: () => calls.push('second') });
    const off = tour.on('onSceneChange', () => calls.push('listener'));
    await tour.start();
    off();
    await tour.goTo('b');
    expect(calls).toEqual(['second', 'listener', 'second']);
  });
});

describe('entrance', () => {
  it('runs from the clamped start fov in the little planet down to half the view, then returns to the sphere', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'Date'] });
    const { tour, renderer } = setup({
      scenes: [scene('a', { initialView: { hlookat: 30, vlookat: 10, fov: 80 } }), scene('b')],
      settings: { startEntranceAnimation: true, entranceStartFov: 200 },
    });
    const fovs: number[] = [];
    const started = tour.start();
    for (let t = 0; t < 2700; t += 16) {
      await vi.advanceTimersByTimeAsync(16);
      if (renderer.setProjectionMode.mock.calls.length === 2) fovs.push(renderer.cameraController.getView().fov);
    }
    await started;
    expect(Math.max(...fovs)).toBe(179);
    expect(Math.min(...fovs)).toBeCloseTo(40, 0);
    expect(renderer.setProjectionMode.mock.calls.map((c) => c[0])).toEqual(['equirectangular', 'littlePlanet', 'equirectangular']);
    expect(renderer.cameraController.getView()).toEqual({ hlookat: 30, vlookat: 10, fov: 80 });
    expect(tour.isLoading()).toBe(false);
  });

  it('a press on the panorama jumps to the final view at once', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'Date'] });
    const { tour, renderer } = setup({
      scenes: [scene('a', { initialView: { hlookat: 0, vlookat: 0, fov: 70 } })],
      settings: { startEntranceAnimation: true },
    });
    const started = tour.start();
    await vi.advanceTimersByTimeAsync(300);
    expect(renderer.cameraController.getView().fov).toBeGreaterThan(100);
    renderer.container.dispatchEvent(new Event('pointerdown'));
    await vi.advanceTimersByTimeAsync(50);
    await started;
    expect(renderer.cameraController.getView()).toEqual({ hlookat: 0, vlookat: 0, fov: 70 });
  });
});

describe('disposal', () => {
  it('a navigation still pending when the manager is disposed leaves the renderer and the events alone', async () => {
    const hs = { id: 'h_1', type: 'info', position: { hlookat: 0, vlookat: 0 } };
    const { tour, renderer, log } = setup({ scenes: [scene('a'), scene('b', { hotspots: [hs] })] }, { autoLoad: false });
    const first = tour.start();
    await vi.waitFor(() => expect(renderer.loads).toHaveLength(1));
    renderer.loads[0].resolve();
    await first;
    log.length = 0;
    const go = tour.goTo('b');
    await vi.waitFor(() => expect(renderer.loads).toHaveLength(2));
    tour.dispose();
    renderer.loads[1].resolve();
    await go;
    expect(log).toEqual([['transitionStart', 'b']]);
    expect(renderer.hotspots.getAll()).toEqual([]);
    expect(renderer.setPanoOrientation).toHaveBeenCalledTimes(1);
    expect(renderer.container.querySelector('.skyweavejs-transition')).toBeNull();
  });
});
