// The offline download button of a web-app export: asks the page's service worker to fetch every
// panorama image into its cache and shows the progress it reports.
import type { PageContext } from './context';
import type { TourData } from '../../runtime';

const CUBE_FACES = ['px', 'nx', 'py', 'ny', 'pz', 'nz'] as const;

/** Every panorama address of the tour, in scene order (thumbnails and media are cached on first use). */
export function panoramaUrls(data: TourData): string[] {
  const urls: string[] = [];
  for (const scene of data.scenes ?? []) {
    const source = scene?.source as { url?: unknown; mobileUrl?: unknown } | undefined;
    if (!source) continue;
    if (typeof source.url === 'string') urls.push(source.url);
    else if (source.url && typeof source.url === 'object') {
      const faces = source.url as Record<string, unknown>;
      for (const face of CUBE_FACES) if (faces[face]) urls.push(String(faces[face]));
    }
    if (source.mobileUrl) urls.push(String(source.mobileUrl));
  }
  return urls;
}

/** The page's mobile test, used when the start gives none: narrow windows and mobile browsers. */
const looksMobile = () => window.innerWidth < 1024 || /Mobi|Android|iPhone|iPad/i.test(navigator.userAgent);

export function setupPrecacheButton(ctx: PageContext): void {
  const L = ctx.precacheLabels;
  const button = document.createElement('button');
  button.type = 'button';
  button.id = 'tl360-precache-btn';
  button.textContent = L.button;
  button.style.cssText =
    'padding:8px 14px;margin:8px;background:rgba(0,0,0,0.72);color:#fff;border:1px solid rgba(255,255,255,0.25);' +
    'border-radius:6px;cursor:pointer;font-size:12px;font-family:system-ui,-apple-system,sans-serif;pointer-events:auto;';

  button.addEventListener('click', () => {
    if (!('serviceWorker' in navigator)) {
      button.textContent = L.unavailable;
      button.disabled = true;
      return;
    }
    const worker = navigator.serviceWorker.controller;
    if (!worker) {
      button.textContent = L.notReady;
      return;
    }
    button.disabled = true;
    const channel = new MessageChannel();
    channel.port1.onmessage = (e: MessageEvent<{ done: number; total: number }>) => {
      const { done, total } = e.data ?? { done: 0, total: 0 };
      button.textContent =
        done >= total ? L.done : L.downloading.replace('{done}', String(done)).replace('{total}', String(total));
    };
    worker.postMessage({ type: 'PRECACHE_ALL', urls: panoramaUrls(ctx.data) }, [channel.port2]);
  });

  ctx.precacheButton = button;
  showPrecacheButton(ctx, !(ctx.isMobile ?? looksMobile)());
}

/**
 * Shows the button in the desktop layout's top-left slot, or hides it (while a mobile layout is up).
 * Applying a desktop layout empties the slots, so showing puts the button back first.
 */
export function showPrecacheButton(ctx: PageContext, shown: boolean): void {
  const button = ctx.precacheButton;
  if (!button) return;
  const slot = ctx.layout.getPositionContainer('top-left') ?? ctx.viewer;
  if (button.parentElement !== slot) slot.appendChild(button);
  button.style.display = shown ? '' : 'none';
}
