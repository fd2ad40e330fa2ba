// Guided tours on the exported page: the caption and the skip and stop buttons over the viewer, the
// runtime's player, the script object's start and stop, and the tour named by the address.
import type { GuidedTour } from '../../runtime';
import type { PageContext } from './context';

const FONT = 'system-ui,-apple-system,sans-serif';

const CAPTION_STYLE =
  'position:absolute;left:50%;transform:translateX(-50%);bottom:80px;max-width:80%;padding:8px 16px;' +
  'background:rgba(0,0,0,0.7);color:#fff;font-size:14px;border-radius:6px;text-align:center;z-index:100;' +
  `display:none;pointer-events:none;line-height:1.5;font-family:${FONT}`;

const CONTROLS_STYLE =
  'position:absolute;left:50%;transform:translateX(-50%);bottom:24px;display:none;gap:6px;z-index:100;' +
  `font-family:${FONT}`;

const CONTROLS_BOTTOM = 24;
const CAPTION_ABOVE_CONTROLS = 56;
const STRIP_GAP = 8;

const BUTTON_STYLE =
  'padding:6px 14px;background:rgba(0,0,0,0.7);color:#fff;border:none;border-radius:4px;cursor:pointer;font-size:12px';

function guidedTours(ctx: PageContext): GuidedTour[] {
  const list = ctx.data.settings?.guidedTours;
  return Array.isArray(list) ? list : [];
}

export function setupGuidedTours(ctx: PageContext): { maybeStartGuidedTour(): void } {
  const doc = ctx.viewer.ownerDocument;

  const caption = doc.createElement('div');
  caption.id = 'tl360-caption';
  caption.style.cssText = CAPTION_STYLE;
  ctx.viewer.appendChild(caption);

  const controls = doc.createElement('div');
  controls.id = 'tl360-tour-ctrl';
  controls.style.cssText = CONTROLS_STYLE;
  const button = (id: string, text: string): HTMLButtonElement => {
    const b = doc.createElement('button');
    b.id = id;
    b.type = 'button';
    b.textContent = text;
    b.style.cssText = BUTTON_STYLE;
    controls.appendChild(b);
    return b;
  };
  const skip = button('tl-gt-skip', '⏭');
  const stop = button('tl-gt-stop', '✕');
  ctx.viewer.appendChild(controls);

  // The controls and the caption stand above a thumbnail strip along the bottom edge, not on its tiles.
  const clearOfStrip = (): void => {
    const box = ctx.viewer.getBoundingClientRect();
    let bottom = CONTROLS_BOTTOM;
    for (const strip of ctx.viewer.querySelectorAll<HTMLElement>('.skyweavejs-thumbnails')) {
      const r = strip.getBoundingClientRect();
      if (r.height > 0 && r.top > box.top + box.height / 2) bottom = Math.max(bottom, box.bottom - r.top + STRIP_GAP);
    }
    controls.style.bottom = `${bottom}px`;
    caption.style.bottom = `${bottom + CAPTION_ABOVE_CONTROLS}px`;
  };
  const showControls = (): void => {
    controls.style.display = 'flex';
    clearOfStrip();
  };
  const hideAll = (): void => {
    controls.style.display = 'none';
    caption.style.display = 'none';
  };

  const player = new ctx.runtime.GuidedTourPlayer(ctx.tour, {
    onCaptionChange: (text) => {
      caption.textContent = text;
      caption.style.display = text ? 'block' : 'none';
      // A step may change scene, and a layout applied meanwhile may have moved the strip.
      if (controls.style.display !== 'none') clearOfStrip();
    },
    onTourEnd: hideAll,
  });
  try {
    player.setLanguage(ctx.lang);
  } catch {
    // The step captions then stay in their own language.
  }

  // The player ends a tour without steps at once; showing the controls after starting it keeps
  // them up for such a tour until it is stopped.
  const play = (guided: GuidedTour): Promise<void> => {
    const playing = player.play(guided);
    showControls();
    return playing;
  };

  skip.addEventListener('click', () => player.next());
  const stopTour = (): void => {
    player.stop();
    hideAll();
  };
  stop.addEventListener('click', stopTour);

  ctx.api.startGuidedTour = (tour: unknown): Promise<void> | undefined => {
    const guided = typeof tour === 'string' ? guidedTours(ctx).find((g) => g.id === tour) : (tour as GuidedTour | null);
    if (!guided) {
      console.warn('[trelluna360] guided tour not found:', tour);
      return undefined;
    }
    return play(guided);
  };
  ctx.api.stopGuidedTour = stopTour;

  return {
    maybeStartGuidedTour(): void {
      try {
        const id = new URLSearchParams(window.location.search).get('tour');
        if (!id) return;
        const guided = guidedTours(ctx).find((g) => g.id === id);
        if (!guided) return;
        play(guided).catch((err: unknown) => console.warn('[skyweavejs] guided tour autostart failed', err));
      } catch (err) {
        console.warn('[skyweavejs] guided tour autostart failed', err);
      }
    },
  };
}
