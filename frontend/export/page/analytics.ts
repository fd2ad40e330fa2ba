// Analytics of the exported page: the Google tag, Plausible and the owner's webhook, each switched
// on by its setting, and the hotspot-click event. The start sends the tour events through the
// returned tracker.
import type { PageContext, PageTracker } from './context';

interface AnalyticsSettings {
  gaId?: string;
  plausibleDomain?: string;
  webhookUrl?: string;
}

type Queue = ((...args: unknown[]) => void) & { q?: unknown[] };

declare global {
  interface Window {
    dataLayer?: unknown[];
    gtag?: (...args: unknown[]) => void;
    plausible?: Queue;
  }
}

const GTAG_LOADER = 'https://www.googletagmanager.com/gtag/js';
const PLAUSIBLE_SCRIPT = 'https://plausible.io/js/script.manual.js';

/** The body a webhook receives for one event. */
export interface WebhookEvent {
  event: string;
  sessionId: string;
  tourTitle: string;
  timestamp: number;
  payload: Record<string, unknown>;
}

/** One id per page load: a random part (up to 9 base-36 digits) and the time in base 36. */
export function makeSessionId(): string {
  return `tl360_${Math.random().toString(36).substring(2, 11)}${Date.now().toString(36)}`;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The tour's title as events and mails name it: the settings' title, else the page's title. */
export function tourTitleOf(ctx: PageContext): string {
  return text(ctx.data.settings?.title) || document.title || '';
}

function injectGtag(gaId: string): void {
  try {
    const script = document.createElement('script');
    script.async = true;
    script.src = `${GTAG_LOADER}?id=${encodeURIComponent(gaId)}`;
    document.head.appendChild(script);
    window.dataLayer = window.dataLayer || [];
    // The tag reads `arguments` objects from the data layer, not arrays.
    window.gtag = function gtag() {
      // eslint-disable-next-line prefer-rest-params
      window.dataLayer!.push(arguments);
    };
    window.gtag('js', new Date());
    window.gtag('config', gaId, { send_page_view: true });
  } catch (error) {
    console.warn('[skyweavejs] GA inject failed', error);
  }
}

function injectPlausible(domain: string): void {
  try {
    const script = document.createElement('script');
    script.defer = true;
    script.setAttribute('data-domain', domain);
    script.src = PLAUSIBLE_SCRIPT;
    document.head.appendChild(script);
    window.plausible =
      window.plausible ||
      function plausible() {
        // eslint-disable-next-line prefer-rest-params
        (window.plausible!.q = window.plausible!.q || []).push(arguments);
      };
  } catch (error) {
    console.warn('[skyweavejs] Plausible inject failed', error);
  }
}

function sendWebhook(url: string, body: WebhookEvent): void {
  const json = JSON.stringify(body);
  if (typeof navigator.sendBeacon === 'function') {
    // A refused beacon is not retried: analytics must never load the page.
    navigator.sendBeacon(url, json);
    return;
  }
  fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: json, keepalive: true }).catch(
    () => {},
  );
}

export function setupAnalytics(ctx: PageContext): PageTracker {
  const raw = ctx.data.settings?.analytics;
  const settings: AnalyticsSettings = raw && typeof raw === 'object' ? (raw as AnalyticsSettings) : {};
  const gaId = text(settings.gaId);
  const plausibleDomain = text(settings.plausibleDomain);
  const webhookUrl = text(settings.webhookUrl);
  const tourTitle = tourTitleOf(ctx);
  const sessionId = makeSessionId();

  if (gaId) injectGtag(gaId);
  if (plausibleDomain) injectPlausible(plausibleDomain);

  const track: PageTracker = (event, params) => {
    const payload = params ?? {};
    // Analytics never disturbs the page, and one failing service does not silence the others.
    const quietly = (send: () => void) => {
      try {
        send();
      } catch {
        /* swallowed */
      }
    };
    if (gaId && window.gtag) quietly(() => window.gtag!('event', event, payload));
    if (plausibleDomain && window.plausible) quietly(() => window.plausible!(event, { props: payload }));
    if (webhookUrl) quietly(() => sendWebhook(webhookUrl, { event, sessionId, tourTitle, timestamp: Date.now(), payload }));
  };

  ctx.viewer.addEventListener(
    'click',
    (e) => {
      const target = e.target instanceof Element ? e.target.closest('[data-hotspot-id]') : null;
      if (!target) return;
      const scene = ctx.tour.getCurrentScene();
      track('tour_hotspot_click', {
        hotspot_id: target.getAttribute('data-hotspot-id'),
        hotspot_type: target.getAttribute('data-hotspot-type'),
        scene_id: scene ? scene.id : null,
        scene_title: scene?.title || '',
      });
    },
    true,
  );
  return track;
}
