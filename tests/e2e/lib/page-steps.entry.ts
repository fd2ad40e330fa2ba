// A stand-in for the exported page's start in browser tests of its service steps: builds the
// viewer, tour and desktop layout from the runtime global, runs the analytics, file-request and
// offline steps and sends the tour events as the start does.
import { setupAnalytics } from '../../../frontend/export/page/analytics';
import { setupFileRequests } from '../../../frontend/export/page/fileRequests';
import { setupPrecacheButton } from '../../../frontend/export/page/precache';
import type { PageContext } from '../../../frontend/export/page/context';
import type { TourData } from '../../../frontend/runtime';

declare global {
  interface Window {
    TOUR_DATA: TourData;
    PAGE_OPTIONS: { pwa: boolean; fileRequestLabels: Record<string, string>; precacheLabels: Record<string, string> };
    SkyweaveJS: PageContext['runtime'];
    __tl360Ready?: boolean;
    __tour?: PageContext['tour'];
  }
}

function start(): void {
  const S = window.SkyweaveJS;
  const data = window.TOUR_DATA;
  const options = window.PAGE_OPTIONS;
  const viewer = document.getElementById('pano')!;
  const skin = new S.SkinManager(data.skin ?? {});
  const renderer = new S.PanoramaRenderer({ container: viewer });
  const tour = new S.TourManager(renderer, { scenes: data.scenes, settings: data.settings });
  const layout = new S.LayoutManager(viewer);
  window.__tour = tour;
  const ctx = {
    runtime: S,
    data,
    lang: 'en',
    labels: {},
    floorPlanLabels: {},
    fileRequestLabels: options.fileRequestLabels,
    precacheLabels: options.precacheLabels,
    viewer,
    skin,
    renderer,
    tour,
    layout,
    uiHidden: false,
    suppressUrlUpdate: false,
    trackEvent: () => {},
    api: {},
    isMobile: () => false,
  } as unknown as PageContext;
  layout.registerComponents({ tour });
  layout.applyLayout({});
  ctx.trackEvent = setupAnalytics(ctx);
  setupFileRequests(ctx);
  if (options.pwa) setupPrecacheButton(ctx);
  tour.setEvents({
    onLoadEnd: (scene) => ctx.trackEvent('tour_loaded', { scene_id: scene.id, scene_title: scene.title || '', tour_title: document.title }),
    onSceneChange: (scene, previous) =>
      ctx.trackEvent('tour_scene_view', { scene_id: scene.id, scene_title: scene.title || '', previous_scene_id: previous ? previous.id : null }),
  });
  tour.start({}).then(
    () => (window.__tl360Ready = true),
    (error) => console.error(error),
  );
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();
