// The measured side of project-store.bench.mjs (bundled by it; see there for what is timed).
import { createApp, nextTick, type App as VueApp } from 'vue';
import { createPinia, setActivePinia, type Pinia } from 'pinia';
import App from '../frontend/shell/App.vue';
import { i18n } from '../frontend/i18n';
import { useHistoryStore } from '../frontend/stores/history';
import { useProjectStore } from '../frontend/stores/project';
import { useSelectionStore } from '../frontend/stores/selection';
import type { Hotspot, ProjectFile, Scene } from '../frontend/project/types';

declare const gc: () => void;

const RUNS = Number(process.argv[2] ?? 41);
const STEPS = 50;

/** A tour whose scenes and hotspots carry what real ones do: sources, views, visuals, texts, links. */
function tour(sceneCount: number, hotspotsPerScene = 20): ProjectFile {
  const scenes: Scene[] = [];
  for (let i = 0; i < sceneCount; i++) {
    const hotspots: Hotspot[] = [];
    for (let j = 0; j < hotspotsPerScene; j++) {
      const position = { hlookat: (j * 37) % 360, vlookat: ((j * 13) % 60) - 30 };
      const visual = { style: 'ring', color: '#ffcc00', size: 32, opacity: 0.9, pulse: j % 2 === 0, icon: 'arrow-up' };
      const common = {
        id: `h_${i}_${j}`,
        position,
        visual,
        title: `Hotspot ${j + 1} of scene ${i + 1}`,
        tooltip: `Point ${j + 1}: look ${position.hlookat}° round and ${position.vlookat}° up`,
      };
      if (j % 4 === 0) {
        hotspots.push({ ...common, type: 'nav', targetSceneId: `scene_${(i + j + 1) % sceneCount}`, title: `Scene ${((i + j + 1) % sceneCount) + 1}` });
      } else if (j % 4 === 1) {
        hotspots.push({
          ...common,
          type: 'info',
          text: `<p>Notes on this corner of room ${i + 1}: materials, dimensions and the view from the window.</p>`,
          images: [`asset:img_${i}_${j}`],
        });
      } else if (j % 4 === 2) {
        hotspots.push({ ...common, type: 'media', src: `asset:media_${i}_${j}`, autoplay: false, loop: true });
      } else {
        hotspots.push({ ...common, type: 'url', url: `https://example.invalid/rooms/${i}/${j}`, openInNewTab: true });
      }
    }
    scenes.push({
      id: `scene_${i}`,
      title: `Scene ${i + 1}`,
      description: `Room ${i + 1} seen from its middle, floor ${(i % 7) + 1}. Daylight from the south windows; the door to the hall is behind the camera. Taken with the bracketed set, merged and levelled before import.`,
      source: { type: 'equirect', url: `asset:pano_${i}` },
      thumbnail: `asset:thumb_${i}`,
      initialView: { hlookat: i % 360, vlookat: 0, fov: 75 },
      hotspots,
      data: { panoEdit: { roll: 0, pitch: 0, mosaics: [] }, notes: `Captured on floor ${(i % 7) + 1}` },
    });
  }
  return {
    version: 1,
    meta: { id: 'bench', name: `Tour of ${sceneCount}`, createdAt: '2026-01-01T00:00:00.000Z', updatedAt: '2026-01-01T00:00:00.000Z', studioVersion: '0.1.0' },
    tour: { scenes, settings: { transition: 'fade', transitionDuration: 500, transitionEasing: 'ease', transitionColor: '#000000', autoRotate: false, startScene: 'scene_0' } },
    skin: { primary: '#3a8a5c', primaryHover: '#4ba370', accent: '#ff5252' },
    skinLayout: {},
    mobileSkinLayout: null,
    snapshots: [],
    editor: { snapAngle: 0, autoplayPreview: false },
  } as ProjectFile;
}

interface Instance {
  size: number;
  pinia: Pinia;
  app: VueApp;
  project: ReturnType<typeof useProjectStore>;
  history: ReturnType<typeof useHistoryStore>;
  editId: string;
}

/** Mounts the whole frame on its own store set and opens the tour in it, as opening a file does. */
async function mount(size: number): Promise<Instance> {
  const pinia = createPinia();
  setActivePinia(pinia);
  const app = createApp(App);
  app.use(pinia);
  app.use(i18n);
  const el = document.createElement('div');
  document.body.appendChild(el);
  app.mount(el);
  const project = useProjectStore(pinia);
  const history = useHistoryStore(pinia);
  project.reset();
  project.loadFile(JSON.parse(JSON.stringify(tour(size))));
  history.reset();
  // The edited scene is the selected one, as when its title is typed in the properties.
  const editId = `scene_${Math.floor(size / 2)}`;
  useSelectionStore(pinia).selectScene(editId);
  await nextTick();
  return { size, pinia, app, project, history, editId };
}

interface Sample {
  mutation: number;
  reactions: number;
  step: number;
}

let edit = 0;
async function once(inst: Instance, sceneId = inst.editId): Promise<Sample> {
  setActivePinia(inst.pinia);
  const title = `Renamed ${++edit}`;
  const t0 = performance.now();
  inst.project.updateScene(sceneId, { title });
  const t1 = performance.now();
  await nextTick();
  const t2 = performance.now();
  inst.history.flush();
  const t3 = performance.now();
  return { mutation: t1 - t0, reactions: t2 - t1, step: t3 - t2 };
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const quantile = (xs: number[], q: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
const fmt = (ms: number) => (ms >= 10 ? ms.toFixed(1) : ms >= 1 ? ms.toFixed(2) : ms.toFixed(3));

/** One line of the table: medians with the 10th–90th percentile spread, and the ratio 500 : 5. */
function row(label: string, small: number[], large: number[], goal: boolean): void {
  const ratio = median(large) / median(small);
  const spread = (xs: number[]) => `${fmt(median(xs)).padStart(7)} (${fmt(quantile(xs, 0.1))}–${fmt(quantile(xs, 0.9))})`;
  const verdict = goal ? `<16 ms, ≤3× (${median(large) < 16 && ratio <= 3 ? 'met' : 'MISSED'})` : `(no goal; ${small.length} pairs)`;
  console.log(`  ${label.padEnd(10)}  ${spread(small)}`.padEnd(40) + spread(large).padEnd(28) + `${ratio.toFixed(2).padStart(6)}×  ${verdict}`);
  // The line scripts/bench.sh gathers into its table: 500 scenes against 5.
  const pairs = large.map((l, i) => l / small[i]);
  console.log(['RATIO', `store ${label} 500 vs 5 scenes`, ratio, quantile(pairs, 0.1), quantile(pairs, 0.9), fmt(median(large)), fmt(median(small)), 'ms', small.length, ''].join('\t'));
}

function heap(): number {
  gc();
  gc();
  return process.memoryUsage().heapUsed;
}

async function main(): Promise<void> {
  const small = await mount(5);
  const large = await mount(500);
  const docBytes = large.project.toFileJson().length;
  const results: Record<number, Sample[]> = { 5: [], 500: [] };
  // Warm-up, then interleaved pairs.
  for (let i = 0; i < 5; i++) for (const inst of [small, large]) await once(inst);
  for (let i = 0; i < RUNS; i++) {
    for (const inst of i % 2 ? [large, small] : [small, large]) results[inst.size].push(await once(inst));
  }
  console.log(`project store: one scene-title edit, 5 vs 500 scenes × 20 hotspots (${(docBytes / 1048576).toFixed(1)} MiB as saved), ${RUNS} interleaved pairs`);
  console.log('  phase       5 scenes ms (p10–p90)      500 scenes ms (p10–p90)    ratio  goal');
  for (const phase of ['mutation', 'reactions', 'step'] as const) {
    row(phase, results[5].map((r) => r[phase]), results[500].map((r) => r[phase]), true);
  }
  // Undo with its reactions, and the step of the next edit (which shares the undone document's scenes).
  const undoRuns: Record<number, { undo: number; next: number }[]> = { 5: [], 500: [] };
  for (let i = 0; i < Math.max(5, Math.floor(RUNS / 4)); i++) {
    for (const inst of i % 2 ? [large, small] : [small, large]) {
      await once(inst);
      const t0 = performance.now();
      inst.history.undo();
      await nextTick();
      const t1 = performance.now();
      const { step } = await once(inst);
      undoRuns[inst.size].push({ undo: t1 - t0, next: step });
    }
  }
  row('undo', undoRuns[5].map((r) => r.undo), undoRuns[500].map((r) => r.undo), false);
  row('step after', undoRuns[5].map((r) => r.next), undoRuns[500].map((r) => r.next), false);
  small.app.unmount();
  large.app.unmount();

  // Memory: one document (a deep copy of the open tour), and what 50 steps hold beyond the current
  // document: the heap after 50 edits against the heap once the history is reset, which keeps one
  // current document only.
  const pinia = createPinia();
  setActivePinia(pinia);
  const project = useProjectStore(pinia);
  const history = useHistoryStore(pinia);
  project.loadFile(JSON.parse(JSON.stringify(tour(500))));
  // A first serialisation makes Vue's proxies of the whole tree: they belong to the store, not the copy.
  JSON.stringify(project.toFile());
  const h0 = heap();
  let plain: ProjectFile | null = JSON.parse(JSON.stringify(project.toFile())) as ProjectFile;
  const docHeap = heap() - h0;
  if (plain.tour.scenes.length !== 500) throw new Error('unreachable');
  plain = null;
  history.init();
  await nextTick();
  for (let k = 0; k < STEPS; k++) {
    project.updateScene(`scene_${(k * 7) % 500}`, { title: `Edit ${k}` });
    await nextTick();
    history.flush();
  }
  const steps = history.undoStack.length;
  const withSteps = heap();
  history.reset();
  const held = withSteps - heap();
  const mib = (b: number) => (b / 1048576).toFixed(1);
  console.log(
    `  memory      ${steps} single-title steps hold ${mib(held)} MiB beyond the current document = ${(held / docHeap).toFixed(2)}× ` +
      `one document (${mib(docHeap)} MiB); with the current one ${((held + docHeap) / docHeap).toFixed(2)}×; goal <2×`,
  );
}

await main();
