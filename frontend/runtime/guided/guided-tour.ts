import type { CameraView, GuidedTour, GuidedTourStep } from '../types';
import { lerp } from '../core/angles';

export interface GuidedTourEvents {
  onStepStart?: (step: GuidedTourStep, index: number, count: number) => void;
  onStepEnd?: (step: GuidedTourStep, index: number) => void;
  onCaptionChange?: (text: string) => void;
  onTourEnd?: () => void;
}

/** What the player needs of the tour manager. */
export interface GuidedTourHost {
  goTo(id: string, options?: { initialView?: Partial<CameraView> }): Promise<void>;
  renderer: { cameraController: { getView(): CameraView; setView(view: Partial<CameraView>): void } };
}

/** Pause before moving on from a step whose scene could not be shown. */
export const FAILED_STEP_BACKOFF_MS = 1000;
const DEFAULT_STEP_SEC = 5;

/** The caption of a step in a language: its translation when not empty, else its own caption. */
export function stepCaption(step: GuidedTourStep, language: string | null): string {
  const translated = language && step.captionI18n ? step.captionI18n[language] : undefined;
  if (typeof translated === 'string' && translated !== '') return translated;
  return step.caption ?? '';
}

/** The camera view at progress k of a step's pan, or null when the step has no end view. */
export function stepView(from: Partial<CameraView>, to: Partial<CameraView> | undefined, k: number): CameraView | null {
  if (!to) return null;
  const fh = from.hlookat ?? 0;
  const fv = from.vlookat ?? 0;
  const ff = from.fov ?? 75;
  return { hlookat: lerp(fh, to.hlookat ?? fh, k), vlookat: lerp(fv, to.vlookat ?? fv, k), fov: lerp(ff, to.fov ?? ff, k) };
}

/** Plays a guided tour: one scene per step, with caption, narration and a camera pan. */
export class GuidedTourPlayer {
  private guided: GuidedTour | null = null;
  private events: GuidedTourEvents;
  private index = 0;
  private playing = false;
  private frame: number | null = null;
  private stepStart = 0;
  private narration: HTMLAudioElement | null = null;
  private language: string | null = null;
  /** Identifies the step being played; anything left over from an older step checks it. */
  private stepToken = 0;
  private navigating = false;
  private skipRequested = false;
  private backoffTimer: ReturnType<typeof setTimeout> | null = null;
  /** Whether any step of the current round reached the screen. */
  private shownThisRound = false;

  constructor(
    private readonly tour: GuidedTourHost,
    events: GuidedTourEvents = {},
  ) {
    this.events = { ...events };
  }

  setLanguage(language: string | null): void {
    this.language = language;
  }

  async play(guided: GuidedTour, startIndex = 0): Promise<void> {
    this.stop();
    const steps = Array.isArray(guided?.steps) ? guided.steps : [];
    this.guided = { ...guided, steps };
    this.index = steps.length === 0 ? 0 : Math.min(Math.max(0, Math.floor(startIndex) || 0), steps.length - 1);
    this.playing = true;
    this.shownThisRound = false;
    if (steps.length === 0) {
      this.finish();
      return;
    }
    await this.playStep();
  }

  stop(): void {
    this.playing = false;
    this.stepToken++;
    this.skipRequested = false;
    this.cancelFrame();
    if (this.backoffTimer !== null) clearTimeout(this.backoffTimer);
    this.backoffTimer = null;
    this.stopNarration();
  }

  /** Moves on to the next step now; during a step's navigation, as soon as it has arrived. */
  next(): void {
    if (!this.playing) return;
    if (this.navigating) {
      this.skipRequested = true;
      return;
    }
    void this.advance();
  }

  isPlaying(): boolean {
    return this.playing;
  }

  getCurrentStepIndex(): number {
    return this.index;
  }

  getCurrentTour(): GuidedTour | null {
    return this.guided;
  }

  private async playStep(): Promise<void> {
    const step = this.guided?.steps[this.index];
    if (!this.playing || !step) return;
    const token = ++this.stepToken;
    this.navigating = true;
    let failed = false;
    try {
      await this.tour.goTo(step.sceneId, step.startView ? { initialView: step.startView } : undefined);
    } catch (err) {
      console.warn('[skyweavejs] guided tour: failed to navigate to', step.sceneId, err);
      failed = true;
    } finally {
      this.navigating = false;
    }
    if (!this.playing || token !== this.stepToken) return;
    if (failed) {
      this.backoffTimer = setTimeout(() => {
        this.backoffTimer = null;
        if (this.playing && token === this.stepToken) void this.advance();
      }, FAILED_STEP_BACKOFF_MS);
      return;
    }
    if (this.skipRequested) {
      this.skipRequested = false;
      await this.advance();
      return;
    }
    this.shownThisRound = true;
    const count = this.guided?.steps.length ?? 0;
    this.events.onStepStart?.(step, this.index, count);
    this.events.onCaptionChange?.(stepCaption(step, this.language));
    this.playNarration(step);
    this.animate(step, token);
  }

  private animate(step: GuidedTourStep, token: number): void {
    const duration = (step.durationSec ?? DEFAULT_STEP_SEC) * 1000;
    const cc = this.tour.renderer.cameraController;
    const from: Partial<CameraView> = step.startView ?? cc.getView();
    const index = this.index;
    this.stepStart = performance.now();
    const tick = (): void => {
      this.frame = null;
      if (!this.playing || token !== this.stepToken) return;
      const k = duration > 0 ? Math.min(1, (performance.now() - this.stepStart) / duration) : 1;
      const view = stepView(from, step.endView, k);
      if (view) {
        try {
          cc.setView(view);
        } catch {
          /* a disposed camera ends the pan silently */
        }
      }
      if (k >= 1) {
        this.events.onStepEnd?.(step, index);
        void this.advance();
        return;
      }
      this.frame = requestAnimationFrame(tick);
    };
    this.frame = requestAnimationFrame(tick);
  }

  private async advance(): Promise<void> {
    if (!this.playing || !this.guided) return;
    this.stepToken++;
    this.cancelFrame();
    this.stopNarration();
    this.index++;
    if (this.index >= this.guided.steps.length) {
      // A looping tour none of whose steps could be shown would spin for ever.
      if (this.guided.onEnd === 'loop' && this.shownThisRound) {
        this.index = 0;
        this.shownThisRound = false;
      } else {
        this.index = Math.max(0, this.guided.steps.length - 1);
        this.finish();
        return;
      }
    }
    await this.playStep();
  }

  private finish(): void {
    this.playing = false;
    this.stepToken++;
    this.cancelFrame();
    this.stopNarration();
    this.events.onTourEnd?.();
    this.events.onCaptionChange?.('');
  }

  private playNarration(step: GuidedTourStep): void {
    this.stopNarration();
    if (!step.narrationUrl) return;
    try {
      const audio = new Audio(step.narrationUrl);
      audio.crossOrigin = 'anonymous';
      audio.preload = 'auto';
      this.narration = audio;
      const played = audio.play();
      played?.catch?.((reason: unknown) => console.warn('[skyweavejs] narration autoplay blocked:', reason));
    } catch (err) {
      console.warn('[skyweavejs] narration failed:', err);
    }
  }

  private stopNarration(): void {
    const audio = this.narration;
    this.narration = null;
    if (!audio) return;
    try {
      audio.pause();
      audio.removeAttribute('src');
      audio.load();
    } catch {
      /* releasing is best effort */
    }
  }

  private cancelFrame(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
  }
}
