import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TransitionEngine } from './transition';
import { AudioManager } from './audio';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'Date'] });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

function engine() {
  const container = document.createElement('div');
  const canvas = document.createElement('canvas');
  container.appendChild(canvas);
  document.body.appendChild(container);
  return { t: new TransitionEngine(container), canvas, container };
}

describe('TransitionEngine', () => {
  it('fade: opaque after the duration, body, transparent one duration after the body', async () => {
    const { t } = engine();
    const seen: string[] = [];
    let done = false;
    const run = t
      .run(
        'fade',
        400,
        async () => {
          seen.push(`body at opacity ${t.overlay.style.opacity}`);
          await new Promise((r) => setTimeout(r, 100));
          return 'ok';
        },
        'linear',
        '#123456',
      )
      .then((v) => {
        done = true;
        return v;
      });
    await vi.advanceTimersByTimeAsync(399);
    expect(seen).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(seen).toEqual(['body at opacity 1']);
    expect(t.overlay.style.transition).toContain('opacity 400ms linear');
    await vi.advanceTimersByTimeAsync(100);
    expect(t.overlay.style.opacity).toBe('0');
    await vi.advanceTimersByTimeAsync(399);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await run).toBe('ok');
  });

  it('"none" runs the body at once and never touches the overlay', async () => {
    const { t } = engine();
    const before = t.overlay.getAttribute('style');
    expect(await t.run('none', 400, () => 7)).toBe(7);
    expect(t.overlay.getAttribute('style')).toBe(before);
  });

  it('a failing body still clears the overlay before the error comes out', async () => {
    const { t } = engine();
    const run = t.run('fade', 200, () => Promise.reject(new Error('boom')));
    const settled = run.catch((e: Error) => `${e.message} at opacity ${t.overlay.style.opacity}`);
    await vi.advanceTimersByTimeAsync(400);
    expect(await settled).toBe('boom at opacity 0');
  });

  it('zoom scales the canvas while covered and back after; blur blurs it', async () => {
    const { t, canvas } = engine();
    const zoom = t.run('zoom', 100, () => {
      expect(canvas.style.transform).toBe('scale(1.15)');
    });
    await vi.advanceTimersByTimeAsync(200);
    await zoom;
    expect(canvas.style.transform).toBe('scale(1)');
    const blur = t.run('blur', 100, () => {
      expect(canvas.style.filter).toBe('blur(20px)');
    });
    await vi.advanceTimersByTimeAsync(200);
    await blur;
    expect(canvas.style.filter).toBe('');
  });
});

class FakeAudio extends EventTarget {
  static refuse = false;
  static made: FakeAudio[] = [];
  paused = true;
  volume = 1;
  loop = false;
  crossOrigin: string | null = null;
  preload = '';
  src: string;
  plays = 0;
  constructor(url: string) {
    super();
    this.src = url;
    FakeAudio.made.push(this);
  }
  play() {
    this.plays++;
    if (FakeAudio.refuse) return Promise.reject(new Error('NotAllowedError'));
    this.paused = false;
    return Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
  removeAttribute() {
    this.src = '';
  }
  load() {}
}

function audio() {
  FakeAudio.made = [];
  FakeAudio.refuse = false;
  return new AudioManager((url) => new FakeAudio(url) as unknown as HTMLAudioElement);
}

describe('AudioManager', () => {
  it('cross-fades to new music and keeps the same piece playing across scenes', async () => {
    const a = audio();
    a.playBgm({ url: 'one.mp3', volume: 0.8 });
    await vi.advanceTimersByTimeAsync(700);
    expect(FakeAudio.made[0].volume).toBeCloseTo(0.8);
    a.playBgm({ url: 'one.mp3', volume: 0.2 });
    expect(FakeAudio.made).toHaveLength(1);
    a.playBgm({ url: 'two.mp3', fadeMs: 0 });
    await vi.advanceTimersByTimeAsync(50);
    expect(FakeAudio.made[0].paused).toBe(true);
    expect(FakeAudio.made[1].volume).toBeCloseTo(0.5);
    a.playBgm(undefined);
    await vi.advanceTimersByTimeAsync(450);
    expect(FakeAudio.made[1].paused).toBe(true);
    expect(a.getCurrent()).toBeNull();
  });

  it('muted music starts silent; unmuting restores the configured volume; a volume of 0 stays 0', async () => {
    const a = audio();
    a.setMuted(true);
    a.playBgm({ url: 'one.mp3', volume: 0.3 });
    await vi.advanceTimersByTimeAsync(700);
    expect(FakeAudio.made[0].volume).toBe(0);
    a.setMuted(false);
    await vi.advanceTimersByTimeAsync(250);
    expect(FakeAudio.made[0].volume).toBeCloseTo(0.3);
    a.playBgm({ url: 'quiet.mp3', volume: 0 });
    await vi.advanceTimersByTimeAsync(700);
    expect(FakeAudio.made[1].volume).toBe(0);
  });

  it('blocked music is tried again on every user activation until play() succeeds', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const a = audio();
    const target = document.createElement('div');
    a.armPriming(target);
    FakeAudio.refuse = true;
    a.playBgm({ url: 'one.mp3', volume: 0.6 });
    await vi.advanceTimersByTimeAsync(10);
    const el = FakeAudio.made[0];
    target.dispatchEvent(new Event('keydown'));
    await vi.advanceTimersByTimeAsync(10);
    expect(el.plays).toBe(2);
    expect(el.paused).toBe(true);
    FakeAudio.refuse = false;
    target.dispatchEvent(new Event('pointerup'));
    await vi.advanceTimersByTimeAsync(700);
    expect(el.paused).toBe(false);
    expect(el.volume).toBeCloseTo(0.6);
    target.dispatchEvent(new Event('click'));
    await vi.advanceTimersByTimeAsync(10);
    expect(el.plays).toBe(3);
  });
});
