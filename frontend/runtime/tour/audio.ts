import type { BgmConfig } from '../types';
import { retryOnUserActivation, tryPlay } from '../core/activation';

const STOP_FADE_MS = 400;
const MUTE_FADE_MS = 200;
const DEFAULT_VOLUME = 0.5;
const DEFAULT_FADE_MS = 600;

export type AudioFactory = (url: string) => HTMLAudioElement;

/** Background music of the scenes, with cross-fades and a start on the first user gesture. */
export class AudioManager {
  private current: HTMLAudioElement | null = null;
  private currentUrl: string | null = null;
  private currentVolume = DEFAULT_VOLUME;
  private fadeFrame: number | null = null;
  private muted = false;
  private stopPriming: (() => void) | null = null;

  constructor(private readonly createAudio: AudioFactory = (url) => new Audio(url)) {}

  /**
   * Keeps trying to start blocked music on every real user activation on `target` until play()
   * succeeds; returns a function that stops listening.
   */
  armPriming(target: EventTarget): () => void {
    this.stopPriming?.();
    const stop = retryOnUserActivation(target, () => this.prime());
    this.stopPriming = stop;
    return stop;
  }

  playBgm(bgm: BgmConfig | null | undefined): void {
    if (!bgm || !bgm.url) {
      this.fadeOutAndStop();
      return;
    }
    if (bgm.url === this.currentUrl && this.current && !this.current.paused) return;
    const fadeMs = bgm.fadeMs ?? DEFAULT_FADE_MS;
    const volume = clamp01(bgm.volume ?? DEFAULT_VOLUME);
    const target = this.muted ? 0 : volume;
    const audio = this.createAudio(bgm.url);
    audio.crossOrigin = 'anonymous';
    audio.loop = bgm.loop ?? true;
    audio.volume = 0;
    audio.preload = 'auto';
    const played = audio.play();
    if (played && typeof played.catch === 'function') {
      played.catch((reason: unknown) => {
        console.warn('[skyweavejs] BGM autoplay blocked (will start on user gesture):', reason);
      });
    }
    const previous = this.current;
    if (previous) {
      this.fadeVolume(previous, previous.volume, 0, fadeMs, () => release(previous));
    }
    this.current = audio;
    this.currentUrl = bgm.url;
    this.currentVolume = volume;
    this.fadeVolume(audio, 0, target, fadeMs);
  }

  stop(): void {
    if (this.current) release(this.current);
    this.current = null;
    this.currentUrl = null;
  }

  setMuted(muted: boolean): void {
    this.muted = muted;
    const audio = this.current;
    if (!audio) return;
    if (muted) this.fadeVolume(audio, audio.volume, 0, MUTE_FADE_MS);
    else this.fadeVolume(audio, 0, this.currentVolume, MUTE_FADE_MS);
  }

  isMuted(): boolean {
    return this.muted;
  }

  /** Starts the current music when it is paused; true when nothing is left waiting. */
  async prime(): Promise<boolean> {
    const audio = this.current;
    if (!audio || !audio.paused) return audio !== null;
    const ok = await tryPlay(audio);
    if (ok && audio === this.current && !this.muted && audio.volume === 0) {
      this.fadeVolume(audio, 0, this.currentVolume, DEFAULT_FADE_MS);
    }
    return ok;
  }

  getCurrent(): HTMLAudioElement | null {
    return this.current;
  }

  fadeOutAndStop(): void {
    const audio = this.current;
    if (!audio) return;
    this.fadeVolume(audio, audio.volume, 0, STOP_FADE_MS, () => {
      release(audio);
      if (this.current === audio) {
        this.current = null;
        this.currentUrl = null;
      }
    });
  }

  fadeVolume(audio: HTMLAudioElement, from: number, to: number, ms: number, done?: () => void): void {
    const start = performance.now();
    const span = Math.max(1, ms);
    const step = (): void => {
      const progress = Math.min(1, (performance.now() - start) / span);
      try {
        audio.volume = clamp01(from + (to - from) * progress);
      } catch {
        /* the element may be gone */
      }
      if (progress < 1) {
        this.fadeFrame = requestAnimationFrame(step);
      } else {
        this.fadeFrame = null;
        done?.();
      }
    };
    step();
  }

  dispose(): void {
    if (this.fadeFrame !== null) cancelAnimationFrame(this.fadeFrame);
    this.fadeFrame = null;
    this.stopPriming?.();
    this.stopPriming = null;
    this.stop();
  }
}

function clamp01(n: number): number {
  return Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : 0;
}

function release(audio: HTMLAudioElement): void {
  try {
    audio.pause();
    audio.removeAttribute('src');
    audio.load();
  } catch {
    /* releasing is best effort */
  }
}
