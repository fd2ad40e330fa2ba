import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GuidedTour } from '../../runtime';
import type { PageContext } from './context';
import { setupGuidedTours } from './guidedTours';

/** Records what the page asks of the player; `events` are the handlers the page gave it. */
class FakePlayer {
  static last: FakePlayer;
  calls: string[] = [];
  played: GuidedTour[] = [];
  language: string | null = null;
  constructor(
    readonly tour: unknown,
    readonly events: { onCaptionChange?: (t: string) => void; onTourEnd?: () => void },
  ) {
    FakePlayer.last = this;
  }
  setLanguage(code: string) {
    this.language = code;
  }
  play(g: GuidedTour) {
    this.played.push(g);
    if (g.steps.length === 0) this.events.onTourEnd?.();
    return Promise.resolve();
  }
  next() {
    this.calls.push('next');
  }
  stop() {
    this.calls.push('stop');
  }
}

const INTRO: GuidedTour = { id: 'intro', steps: [{ sceneId: 'hall', caption: 'Hall' }] };
const EMPTY: GuidedTour = { id: 'empty', steps: [] };

function page(guidedTours?: GuidedTour[]) {
  const viewer = document.createElement('div');
  document.body.appendChild(viewer);
  const ctx = {
    runtime: { GuidedTourPlayer: FakePlayer },
    data: { scenes: [], settings: guidedTours ? { guidedTours } : {} },
    lang: 'en',
    viewer,
    tour: { name: 'tour' },
    api: {},
  } as unknown as PageContext;
  const steps = setupGuidedTours(ctx);
  const $ = (id: string) => document.getElementById(id) as HTMLElement;
  const api = ctx.api as { startGuidedTour(t: unknown): Promise<void> | undefined; stopGuidedTour(): void };
  return { ctx, steps, api, player: FakePlayer.last, caption: $('tl360-caption'), controls: $('tl360-tour-ctrl'), $ };
}

beforeEach(() => {
  document.body.innerHTML = '';
  window.history.replaceState({}, '', '/');
});
afterEach(() => vi.restoreAllMocks());

describe('guided-tour set-up', () => {
  it('puts a hidden caption and hidden controls with skip and stop on the viewer, and a player on the tour in the page language', () => {
    const { ctx, player, caption, controls, $ } = page();
    expect(caption.parentElement).toBe(ctx.viewer);
    expect(controls.parentElement).toBe(ctx.viewer);
    expect(caption.style.display).toBe('none');
    expect(controls.style.display).toBe('none');
    expect(caption.style.pointerEvents).toBe('none');
    expect($('tl-gt-skip').textContent).toBe('⏭');
    expect($('tl-gt-stop').textContent).toBe('✕');
    expect(player.tour).toBe(ctx.tour);
    expect(player.language).toBe('en');
  });

  it('shows a caption as plain text and hides it for an empty one', () => {
    const { player, caption } = page();
    player.events.onCaptionChange?.('<b>Hall</b> & more');
    expect(caption.style.display).toBe('block');
    expect(caption.textContent).toBe('<b>Hall</b> & more');
    expect(caption.querySelector('b')).toBeNull();
    player.events.onCaptionChange?.('');
    expect(caption.style.display).toBe('none');
  });

  it('starts a tour by id or by record, showing the controls; the end of the tour hides them and the caption', async () => {
    const { api, player, controls, caption } = page([INTRO]);
    await api.startGuidedTour('intro');
    const own: GuidedTour = { id: 'own', steps: [{ sceneId: 'yard' }] };
    await api.startGuidedTour(own);
    expect(player.played).toEqual([INTRO, own]);
    expect(controls.style.display).toBe('flex');
    player.events.onCaptionChange?.('Yard');
    player.events.onTourEnd?.();
    expect(controls.style.display).toBe('none');
    expect(caption.style.display).toBe('none');
  });

  it('skips with the skip button and stops with the stop button or the script object, hiding controls and caption', () => {
    const { api, player, controls, caption, $ } = page([INTRO]);
    void api.startGuidedTour('intro');
    player.events.onCaptionChange?.('Hall');
    $('tl-gt-skip').click();
    expect(player.calls).toEqual(['next']);
    $('tl-gt-stop').click();
    expect(player.calls).toEqual(['next', 'stop']);
    expect(controls.style.display).toBe('none');
    expect(caption.style.display).toBe('none');
    void api.startGuidedTour('intro');
    api.stopGuidedTour();
    expect(player.calls).toEqual(['next', 'stop', 'stop']);
    expect(controls.style.display).toBe('none');
  });

  it('keeps the controls of a tour without steps up until it is stopped', () => {
    const { api, controls, $ } = page([EMPTY]);
    void api.startGuidedTour('empty');
    expect(controls.style.display).toBe('flex');
    $('tl-gt-stop').click();
    expect(controls.style.display).toBe('none');
  });

  it('warns about an id that names no tour, also without any list, and plays nothing', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { api, player, controls } = page();
    expect(api.startGuidedTour('nope')).toBeUndefined();
    expect(warn).toHaveBeenCalledWith('[trelluna360] guided tour not found:', 'nope');
    expect(player.played).toEqual([]);
    expect(controls.style.display).toBe('none');
  });
});

describe('the tour named by the address', () => {
  it.each([
    ['?tour=intro', ['intro']],
    ['?tour=nope', []],
    ['?tour=', []],
    ['?scene=hall', []],
  ])('%j plays %j without a word', (search, expected) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    window.history.replaceState({}, '', `/${search}`);
    const { steps, player } = page([INTRO]);
    steps.maybeStartGuidedTour();
    expect(player.played.map((g) => g.id)).toEqual(expected);
    expect(warn).not.toHaveBeenCalled();
  });

  it('logs a failed autostart instead of throwing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    window.history.replaceState({}, '', '/?tour=intro');
    const { steps, player } = page([INTRO]);
    player.play = () => Promise.reject(new Error('boom'));
    expect(() => steps.maybeStartGuidedTour()).not.toThrow();
    await Promise.resolve();
    await Promise.resolve();
    expect(warn).toHaveBeenCalledWith('[skyweavejs] guided tour autostart failed', expect.any(Error));
  });
});
