import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CameraView, GuidedTour } from '../types';
import { GuidedTourPlayer, stepCaption, stepView } from './guided-tour';
import { LoadingScreen } from './loading-screen';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'Date'] });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.head.innerHTML = '';
  document.body.innerHTML = '';
});

/** A tour host whose navigations take `navMs` and fail for the ids in `failing`. */
function host(navMs = 100, failing: string[] = []) {
  let view: CameraView = { hlookat: 0, vlookat: 0, fov: 75 };
  const visits: string[] = [];
  return {
    visits,
    goTo: vi.fn(async (id: string, opts?: { initialView?: Partial<CameraView> }) => {
      visits.push(id);
      await new Promise((r) => setTimeout(r, navMs));
      if (failing.includes(id)) throw new Error(`cannot show ${id}`);
      if (opts?.initialView) view = { ...view, ...opts.initialView };
    }),
    renderer: {
      cameraController: {
        getView: () => ({ ...view }),
        setView: (v: Partial<CameraView>) => {
          view = { ...view, ...v };
        },
      },
    },
  };
}

const tour = (steps: GuidedTour['steps'], onEnd = 'stop'): GuidedTour => ({ steps, onEnd });
const three = tour([{ sceneId: 'a', durationSec: 1 }, { sceneId: 'b', durationSec: 1 }, { sceneId: 'c', durationSec: 1 }]);

function player(h = host()) {
  const log: unknown[][] = [];
  const p = new GuidedTourPlayer(h, {
    onStepStart: (s, i, n) => log.push(['start', s.sceneId, i, n]),
    onStepEnd: (_s, i) => log.push(['end', i]),
    onCaptionChange: (t) => log.push(['caption', t]),
    onTourEnd: () => log.push(['tourEnd']),
  });
  return { p, log, h };
}

describe('GuidedTourPlayer', () => {
  it.each([
    [10, 2],
    [-1, 0],
    [1, 1],
  ])('play from index %s starts at step %s', async (start, expected) => {
    const { p } = player();
    void p.play(three, start);
    expect(p.getCurrentStepIndex()).toBe(expected);
    p.stop();
  });

  it('plays every step for its duration, then ends with an empty caption', async () => {
    const { p, log, h } = player();
    void p.play(tour([{ sceneId: 'a', caption: 'A', captionI18n: { en: '' } }, { sceneId: 'b', durationSec: 2, caption: 'B', captionI18n: { en: 'Bee' } }]));
    p.setLanguage('en');
    await vi.advanceTimersByTimeAsync(100 + 5000 - 50);
    expect(log).toEqual([['start', 'a', 0, 2], ['caption', 'A']]);
    await vi.advanceTimersByTimeAsync(100 + 100 + 2000);
    expect(log.slice(2)).toEqual([['end', 0], ['start', 'b', 1, 2], ['caption', 'Bee'], ['end', 1], ['tourEnd'], ['caption', '']]);
    expect(h.visits).toEqual(['a', 'b']);
    expect(p.isPlaying()).toBe(false);
  });

  it('pans linearly from the arrival view to the end view', async () => {
    const h = host(0);
    const { p } = player(h);
    h.renderer.cameraController.setView({ hlookat: 10, fov: 60 });
    void p.play(tour([{ sceneId: 'a', durationSec: 2, endView: { hlookat: 50 } }, { sceneId: 'b', durationSec: 100 }]));
    await vi.advanceTimersByTimeAsync(1000);
    const mid = h.renderer.cameraController.getView();
    expect(mid.hlookat).toBeGreaterThan(28);
    expect(mid.hlookat).toBeLessThan(32);
    expect(mid.fov).toBe(60);
    await vi.advanceTimersByTimeAsync(1100);
    expect(h.renderer.cameraController.getView().hlookat).toBe(50);
    p.stop();
  });

  it('skipping starts the next step at once, and the skipped step does not advance again', async () => {
    const { p, log } = player(host(0));
    void p.play(three);
    await vi.advanceTimersByTimeAsync(500);
    p.next();
    await vi.advanceTimersByTimeAsync(10);
    expect(p.getCurrentStepIndex()).toBe(1);
    await vi.advanceTimersByTimeAsync(600); // past the skipped step's own end
    expect(p.getCurrentStepIndex()).toBe(1);
    expect(log.filter((e) => e[0] === 'start').map((e) => e[1])).toEqual(['a', 'b']);
  });

  it('skipping during a step navigation never runs two steps at once', async () => {
    const { p, log, h } = player(host(300));
    void p.play(three);
    await vi.advanceTimersByTimeAsync(100);
    p.next();
    p.next();
    await vi.advanceTimersByTimeAsync(250);
    expect(h.goTo).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(400);
    expect(log.filter((e) => e[0] === 'start')).toEqual([['start', 'b', 1, 3]]);
    p.stop();
  });

  it('stopping during a navigation shows nothing of that step', async () => {
    const { p, log } = player(host(300));
    void p.play(three);
    await vi.advanceTimersByTimeAsync(100);
    p.stop();
    await vi.advanceTimersByTimeAsync(5000);
    expect(log).toEqual([]);
  });

  it('a failing step is skipped after a pause, and a loop that can show nothing stops', async () => {
    const { p, log, h } = player(host(10, ['a', 'b', 'c']));
    void p.play({ ...three, onEnd: 'loop' });
    await vi.advanceTimersByTimeAsync(500);
    expect(h.goTo).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(60000);
    expect(h.goTo).toHaveBeenCalledTimes(3);
    expect(p.isPlaying()).toBe(false);
    expect(log).toEqual([['tourEnd'], ['caption', '']]);
  });

  it('a looping tour returns to its first step', async () => {
    const { p, h } = player(host(0, ['b']));
    void p.play({ ...three, onEnd: 'loop' });
    await vi.advanceTimersByTimeAsync(1000 + 1000 + 1000 + 500);
    expect(h.visits.slice(0, 4)).toEqual(['a', 'b', 'c', 'a']);
    expect(p.isPlaying()).toBe(true);
    p.stop();
  });

  it('helpers: caption fallback and pan interpolation', () => {
    expect(stepCaption({ sceneId: 'x', caption: 'c', captionI18n: { en: 'e' } }, 'en')).toBe('e');
    expect(stepCaption({ sceneId: 'x', caption: 'c', captionI18n: { en: '' } }, 'en')).toBe('c');
    expect(stepCaption({ sceneId: 'x' }, null)).toBe('');
    expect(stepView({ hlookat: 0 }, { vlookat: 20 }, 0.5)).toEqual({ hlookat: 0, vlookat: 10, fov: 75 });
    expect(stepView({}, undefined, 0.5)).toBeNull();
  });
});

describe('LoadingScreen', () => {
  it('stays up for its minimum time and adds the spinner style once', async () => {
    const container = document.createElement('div');
    document.body.appendChild(container);
    const a = new LoadingScreen(container);
    new LoadingScreen(container);
    expect(document.querySelectorAll('#skyweavejs-spinner-style')).toHaveLength(1);
    a.show('Hall');
    expect(a.root.querySelector('.skyweavejs-loading-text')!.textContent).toBe('Hall');
    await vi.advanceTimersByTimeAsync(100);
    a.hide();
    await vi.advanceTimersByTimeAsync(150);
    expect(a.isVisible()).toBe(true);
    a.show();
    await vi.advanceTimersByTimeAsync(300);
    expect(a.isVisible()).toBe(true);
    a.hide();
    await vi.advanceTimersByTimeAsync(300);
    expect(a.isVisible()).toBe(false);
    a.dispose();
    expect(container.querySelectorAll('.skyweavejs-loading')).toHaveLength(1);
  });
});
