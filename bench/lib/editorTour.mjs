// The editor's browser build opened on a tour of many scenes for benchmarks at tour scale: every
// scene on one floor (so the floor-plan dock shows a marker and a row for each), with hotspots
// leading on to the next scene, all on one small panorama served from memory.
import { bandedPng } from '../../frontend/runtime/demo/generate-panoramas.mjs';

const PANORAMA = bandedPng(1024, 512);

/** The project document of `scenes` scenes × `hotspots` hotspots. */
export function benchTour(scenes, hotspots) {
  const list = [];
  for (let i = 0; i < scenes; i++) {
    const hs = [];
    for (let j = 0; j < hotspots; j++) {
      hs.push({
        id: `h_${i}_${j}`,
        type: j % 2 ? 'info' : 'nav',
        title: `H${j}`,
        position: { hlookat: j * 18, vlookat: j % 3 ? 0 : -10 },
        targetSceneId: j % 2 ? undefined : `s${(i + 1) % scenes}`,
        visual: { shape: j % 2 ? 'info' : 'arrow' },
      });
    }
    list.push({
      id: `s${i}`,
      title: `Scene ${i}`,
      source: { url: 'bench-pano.png' },
      initialView: { hlookat: 0, vlookat: 0, fov: 75 },
      hotspots: hs,
      mapPosition: { x: (i % 25) / 25, y: Math.floor(i / 25) / 25 },
      floorPlanId: 'f1',
    });
  }
  const settings = { startScene: 's0', floorPlans: [{ id: 'f1', name: 'Floor 1' }], activeFloorPlanId: 'f1' };
  return { version: 1, meta: { id: 'b', name: 'bench' }, tour: { scenes: list, settings }, skin: {}, skinLayout: {}, snapshots: [], editor: {} };
}

/**
 * A page of the editor served at `url` with that tour open, its history empty and its first scene
 * shown; the page's stores are `window.__store(id)`.
 */
export async function openBenchProject(browser, url, scenes, hotspots) {
  const page = await browser.context.newPage();
  await page.route('**/bench-pano.png', (route) => route.fulfill({ status: 200, contentType: 'image/png', body: PANORAMA }));
  await page.addInitScript(() => localStorage.setItem('trelluna.locale', 'en'));
  await page.goto(`${url}/index.html`);
  await page.getByTestId('app-frame').waitFor();
  await page.evaluate((doc) => {
    const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s;
    window.__store = (id) => stores.get(id);
    window.__store('project').loadFile(doc);
    window.__store('history').reset();
    window.__store('selection').selectScene('s0');
  }, benchTour(scenes, hotspots));
  await page.waitForFunction(() => document.querySelector('[data-testid=preview-canvas]')?.dataset.shownScene === 's0', null, { timeout: 60000 });
  await page.waitForTimeout(1000);
  const markers = await page.locator('[data-testid=floorplan-dock] [data-marker-id]').count();
  if (markers !== scenes) throw new Error(`the floor-plan dock shows ${markers} markers, not ${scenes}`);
  return page;
}
