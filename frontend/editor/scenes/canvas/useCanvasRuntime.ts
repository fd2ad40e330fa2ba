// One canvas's runtime (skin, renderer, layout, tour manager, scene menu, editor mode), built from
// the project and kept in step with the stores. Gestures come back through the editor-mode events.
import { computed, onBeforeUnmount, onMounted, readonly, shallowRef, toRaw, watch, type Ref } from 'vue';
import {
  EditorMode,
  LayoutManager,
  PanoramaRenderer,
  SceneMenu,
  DEFAULT_THEME,
  SkinManager,
  TourManager,
  setCustomShapes,
  type EditorModeEvents,
  type Hotspot as RuntimeHotspot,
  type ModelConfig,
  type PatchConfig,
  type SceneMenuOptions,
  type Scene as RuntimeScene,
  type TourSettings as RuntimeSettings,
} from '../../../runtime';
import { resolveHotspotAssets, toRuntimeScene } from '../../../export';
import { getPanoEdit, injectLabelCreateElement, isLabelHotspot } from '../../../project/document';
import type { Hotspot, Scene } from '../../../project/types';
import { useAssetStore } from '../../../stores/assets';
import { useCameraStore } from '../../../stores/camera';
import { useHistoryStore } from '../../../stores/history';
import { useLibraryStore } from '../../../stores/library';
import { useProgressStore } from '../../../stores/progress';
import { useProjectStore } from '../../../stores/project';
import { useSelectionStore } from '../../../stores/selection';
import { useSplitViewStore, type PaneId } from '../../../stores/splitView';
import { useSceneChanges } from '../sceneLookup';
import { syncHotspots, type SyncMemo } from './hotspotSync';
import { buildTarget, changedSceneIds, preparedLayout, sceneMenuOptions, sceneTourKey } from '../../../common/tourBuild';
import { registryShapes, type RegistryShape } from '../../../common/shapeRegistry';

export const MOSAIC_MAX_DIM = 2048;
export const TRANSITION_REBUILD_DELAY_MS = 300;

const json = (v: unknown): string => JSON.stringify(v ?? null);

export function useCanvasRuntime(host: Ref<HTMLElement | null>, paneId: () => PaneId | undefined, events: EditorModeEvents) {
  const project = useProjectStore();
  const selection = useSelectionStore();
  const split = useSplitViewStore();
  const assets = useAssetStore();
  const library = useLibraryStore();
  const history = useHistoryStore();
  const progress = useProgressStore();
  const camera = useCameraStore();

  let skin: SkinManager | null = null;
  let renderer: PanoramaRenderer | null = null;
  let layout: LayoutManager | null = null;
  let menu: SceneMenu | null = null;
  let tour: TourManager | null = null;
  let editor: EditorMode | null = null;
  let removeTick: (() => void) | null = null;
  // The scene the tour manager last loaded here (shown on the root element for tests and styles).
  const shown = shallowRef<string | null>(null);
  // The scene the selection asked for last, until it is on screen (or no longer asked for).
  let latestRequest: string | null = null;
  let buildGeneration = 0;
  let regionFrame = 0;
  let durationTimer: ReturnType<typeof setTimeout> | null = null;
  let sceneKeys = new Map<string, string>();
  // What the last synchronisation left in the layer, so the next one visits changed records only.
  const syncMemo: SyncMemo<Hotspot> = new Map();

  const resolve = (url: string): string => assets.resolveUrl(url);
  const active = computed(() => {
    const pane = paneId();
    return !pane || split.activePane === pane;
  });
  const displayedScene = computed<Scene | null>(() => {
    if (active.value) return selection.currentScene;
    const id = split.paneSceneIds[paneId()!];
    return id ? (project.getScene(id) ?? null) : null;
  });

  const runtimeScene = (s: Scene): RuntimeScene => toRuntimeScene(toRaw(s), resolve, { resolveMedia: true });
  const runtimeHotspot = (h: Hotspot): RuntimeHotspot =>
    injectLabelCreateElement(resolveHotspotAssets({ ...toRaw(h) }, resolve)) as RuntimeHotspot;
  const hasLayout = (): boolean => Object.keys(project.skinLayout).length > 0;
  const prepared = () => preparedLayout(toRaw(project.skinLayout), resolve);
  const shownScene = (): Scene | null => (shown.value ? (project.getScene(shown.value) ?? null) : null);
  const isShown = (s: Scene | null): s is Scene => !!s && s.id === shown.value;

  // ---- showing a scene's parts ----

  function handRegions(scene: Scene | null): void {
    if (!renderer || !scene) return;
    renderer.getMosaicOverlay()?.setRegions(toRaw(getPanoEdit(scene.data).mosaics));
  }

  function orient(scene: Scene): void {
    const pe = getPanoEdit(scene.data);
    renderer?.setPanoOrientation({ roll: pe.roll, pitch: pe.pitch });
  }

  // While the tour manager loads a scene it owns the hotspot layer: it emptied it and fills it with
  // that scene's hotspots when the panorama is in. Hotspots handed over meanwhile would be there
  // twice, so a sync asked for then runs when the load ends.
  let syncOwed = false;

  function syncShown(): void {
    const scene = shownScene();
    if (!renderer || !scene || renderer.isLittlePlanetMode()) return;
    if (tour?.isLoading()) {
      syncOwed = true;
      return;
    }
    syncOwed = false;
    const list = Array.isArray(scene.hotspots) ? toRaw(scene.hotspots) : [];
    const counts = syncHotspots(renderer.hotspots, list, runtimeHotspot, syncMemo);
    // A new or changed nav hotspot (its target too, which is not drawn) needs the target's preview.
    if (counts.changed > 0) tour?.refreshNavThumbnails('overlay');
  }

  function buildMenu(): void {
    if (!host.value || !tour) return;
    menu?.dispose();
    menu = new SceneMenu(host.value, {
      tour: tour as unknown as SceneMenuOptions['tour'],
      ...sceneMenuOptions(toRaw(project.settings), toRaw(project.skinLayout)),
      resolveUrl: (url: string) => (url ? resolve(url) : url),
    });
    layout?.registerComponents({ sceneMenu: menu, tour: tour as unknown as SceneMenuOptions['tour'] });
  }

  // ---- the tour ----

  function removePanoramaMeshes(): void {
    if (!renderer) return;
    for (const mesh of renderer.projection.getAllMeshes()) mesh.removeFromParent();
  }

  function buildTour(): void {
    const r = renderer;
    if (!r) return;
    const generation = ++buildGeneration;
    const view = r.cameraController.getView();
    const rememberedId = tour?.getCurrentScene()?.id ?? null;
    const selType = selection.type;
    const selHotspot = selection.hotspotId;
    const scenes = project.scenes.map((s) => toRaw(s));
    removePanoramaMeshes();
    tour?.dispose();
    const t = new TourManager(r, { scenes: scenes.map(runtimeScene), settings: { ...toRaw(project.settings) } as RuntimeSettings }, {
      onSceneChange: (scene) => {
        shown.value = scene.id;
        // A scene the user asked for meanwhile wins over the one that just arrived.
        if (latestRequest && latestRequest !== scene.id) return;
        if (active.value && selection.sceneId !== scene.id) selection.selectScene(scene.id);
      },
    });
    tour = t;
    sceneKeys = new Map(scenes.map((s) => [s.id, sceneTourKey(s)]));
    const target = buildTarget(
      scenes.map((s) => s.id),
      rememberedId,
      selection.sceneId,
      project.settings.startScene,
    );
    if (!target) {
      progress.notifySceneReady();
      return;
    }
    t.goTo(target, { transition: 'none' }).then(
      () => {
        if (generation !== buildGeneration) return;
        if (target === rememberedId) r.cameraController.setView(view);
        shown.value = target;
        if (syncOwed) syncShown();
        const pane = paneId();
        if (pane && !active.value) split.paneSceneIds = { ...split.paneSceneIds, [pane]: target };
        if (selType === 'tour') selection.selectTour();
        else if (selType === 'skin') selection.selectSkin();
        else if (selType === 'hotspot' && selHotspot) selection.selectHotspot(selHotspot);
        buildMenu();
        if (hasLayout()) layout?.applyLayout(prepared());
        handRegions(shownScene());
        progress.notifySceneReady();
        retryLatest();
      },
      () => {
        if (generation !== buildGeneration) return;
        progress.notifySceneReady();
        retryLatest();
      },
    );
  }

  function teardownTour(): void {
    buildGeneration++;
    removePanoramaMeshes();
    tour?.dispose();
    tour = null;
    renderer?.hotspots.clear();
    renderer?.projection.dispose();
    shown.value = null;
    latestRequest = null;
  }

  // A selected hotspot brings its scene too: picked with its scene in one go (or while a build
  // loads), the canvas would otherwise keep the scene it was loading and hand that to the selection.
  function showSelected(): void {
    if (!active.value || !tour || (selection.type !== 'scene' && selection.type !== 'hotspot') || !selection.sceneId) return;
    const id = selection.sceneId;
    if (!project.getScene(id)) return;
    if (id === shown.value) {
      // Back to the scene on screen while another one loads: that load must not take the
      // selection when it arrives, and its end brings this one back.
      if (latestRequest !== null && latestRequest !== id) latestRequest = id;
      return;
    }
    latestRequest = id;
    void requestScene(id);
  }

  async function requestScene(id: string): Promise<void> {
    const t = tour;
    // The tour manager drops a request made while it loads; the load's end asks again.
    if (!t || t.isLoading()) return;
    try {
      await t.goTo(id, { transition: 'none' });
    } catch {
      /* a failed load leaves the canvas as it is */
    }
    if (t !== tour) return;
    if (latestRequest === id && t.getCurrentScene()?.id === id) {
      latestRequest = null;
      shown.value = id;
      const scene = shownScene();
      syncShown();
      if (scene) orient(scene);
      handRegions(scene);
    } else if (syncOwed) {
      syncShown();
    }
    retryLatest(id);
  }

  /**
   * Asks again for the scene a load dropped. `attempted` is the scene that was just asked for: it
   * is not asked for again, so a scene that cannot load (no panorama yet) fails once instead of
   * being retried without end.
   */
  function retryLatest(attempted?: string): void {
    const id = latestRequest;
    if (!id || !tour || tour.isLoading()) return;
    if (id === attempted || id === shown.value || !active.value || selection.sceneId !== id || !project.getScene(id)) {
      latestRequest = null;
      return;
    }
    void requestScene(id);
  }

  async function reloadShown(scene: Scene): Promise<void> {
    const r = renderer;
    const t = tour;
    if (!r || !t) return;
    const rt = runtimeScene(scene);
    t.addScene(rt);
    try {
      await r.loadPanorama(rt.source);
    } catch {
      return;
    }
    if (r !== renderer || scene.id !== shown.value) return;
    orient(scene);
    handRegions(shownScene());
  }

  /** The panorama position under a client point, or null outside the drawing canvas. */
  function positionAt(clientX: number, clientY: number): { hlookat: number; vlookat: number } | null {
    if (!renderer) return null;
    const rect = renderer.renderer.domElement.getBoundingClientRect();
    if (clientX < rect.left || clientX > rect.right || clientY < rect.top || clientY > rect.bottom) return null;
    return renderer.screenToMeshLocal(clientX - rect.left, clientY - rect.top, rect.width, rect.height);
  }

  // ---- set-up and teardown ----

  onMounted(() => {
    const el = host.value;
    if (!el) return;
    skin = new SkinManager(toRaw(project.skin) as never);
    try {
      renderer = new PanoramaRenderer({ container: el });
    } catch (err) {
      // Without WebGL the editor still runs; the canvas shows no panorama.
      console.warn('[studio] the canvas could not start its renderer:', err);
      return;
    }
    renderer.hotspots.setSkinDefaults(toRaw(project.skin.defaultHotspotStyle) as never);
    renderer.start();
    renderer.setMosaicMaxDim(MOSAIC_MAX_DIM);
    const r = renderer;
    removeTick = r.addTickHook(() => {
      if (!active.value) return;
      const v = r.cameraController.getView();
      if (v.hlookat !== camera.hlookat || v.vlookat !== camera.vlookat || v.fov !== camera.fov) camera.set(v);
    });
    layout = new LayoutManager(el);
    if (hasLayout()) layout.applyLayout(prepared());
    editor = new EditorMode(r, events);
    editor.enable();
    if (project.scenes.length > 0) buildTour();
  });

  onBeforeUnmount(() => {
    if (regionFrame) cancelAnimationFrame(regionFrame);
    regionFrame = 0;
    if (durationTimer) clearTimeout(durationTimer);
    removeTick?.();
    editor?.dispose();
    menu?.dispose();
    layout?.dispose();
    tour?.dispose();
    renderer?.dispose();
    skin?.dispose();
    editor = menu = layout = tour = renderer = skin = null;
    buildGeneration++;
  });

  // ---- keeping the runtime in step with the stores ----

  // The scene-wide watchers follow the store's one sweep per change: the id order is a new array
  // only when it changes, and each change names the scenes it replaced, so an edit of one scene
  // visits that scene and not the tour.
  const changes = useSceneChanges();
  const changeReader = changes.reader();
  onBeforeUnmount(() => changeReader.stop());
  const sceneIdsKey = (): string => changes.order.value.join('|');

  // A document opened with the very scene ids already shown still owes its opener a build, hence
  // the generation; undo and redo write back the parts they change and keep the tour.
  watch(
    [sceneIdsKey, () => project.generation],
    ([ids, generation], [oldIds, oldGeneration]) => {
      if (!renderer) return;
      if (ids !== oldIds) {
        if (ids === '') teardownTour();
        else buildTour();
      } else if (generation !== oldGeneration && !project.dirty && ids !== '') {
        buildTour();
      }
    },
  );

  watch([() => selection.type, () => selection.sceneId], showSelected);

  watch(
    () => json([displayedScene.value?.id, displayedScene.value?.models]),
    () => {
      const scene = displayedScene.value;
      if (!renderer) return;
      if (isShown(scene)) {
        const models = (toRaw(scene.models) ?? []).map((m) => (typeof m.url === 'string' ? { ...m, url: resolve(m.url) } : { ...m }));
        void renderer.setModels(models as ModelConfig[]);
      } else {
        void renderer.setModels(null);
      }
    },
  );

  watch(
    () => json([displayedScene.value?.id, getPanoEdit(displayedScene.value?.data).mosaics]),
    () => {
      if (regionFrame) cancelAnimationFrame(regionFrame);
      regionFrame = requestAnimationFrame(() => {
        regionFrame = 0;
        const scene = displayedScene.value;
        if (isShown(scene)) handRegions(scene);
      });
    },
  );

  watch(
    () => {
      const pe = getPanoEdit(displayedScene.value?.data);
      return json([displayedScene.value?.id, pe.roll, pe.pitch]);
    },
    () => {
      const scene = displayedScene.value;
      if (isShown(scene)) orient(scene);
    },
  );

  watch(
    () => json([displayedScene.value?.id, displayedScene.value?.nadirPatch, displayedScene.value?.zenithPatch]),
    () => {
      const scene = displayedScene.value;
      if (!renderer || !isShown(scene)) return;
      const withUrl = (p: Scene['nadirPatch']) => (p ? { ...toRaw(p), url: typeof p.url === 'string' ? resolve(p.url) : p.url } : undefined);
      renderer.setPatches(withUrl(scene.nadirPatch) as PatchConfig | undefined, withUrl(scene.zenithPatch) as PatchConfig | undefined);
    },
  );

  watch(
    () => json(library.customShapes.map((s) => ({ id: s.id, svg: s.svg }))),
    (list) => setCustomShapes(registryShapes(JSON.parse(list) as RegistryShape[])),
    { immediate: true },
  );

  watch(
    () => json(project.skin),
    // The manager merges what it is given, so the whole skin goes over the defaults: a removed key
    // shows the default again, as in an exported tour.
    () => skin?.setTheme({ ...DEFAULT_THEME, ...toRaw(project.skin) } as never),
  );

  watch(
    () => json(project.skin.defaultHotspotStyle),
    () => {
      if (!renderer) return;
      renderer.hotspots.setSkinDefaults(toRaw(project.skin.defaultHotspotStyle) as never);
      // A load under way draws its scene with the new defaults when it fills the layer.
      if (tour?.isLoading()) return;
      const scene = displayedScene.value;
      if (!scene || !Array.isArray(scene.hotspots) || scene.hotspots.length === 0 || renderer.isLittlePlanetMode()) return;
      renderer.hotspots.clear();
      for (const h of scene.hotspots) renderer.hotspots.add(runtimeHotspot(h));
    },
  );

  watch(
    () => json(project.skinLayout),
    () => {
      if (!layout) return;
      const next = prepared();
      layout.applyLayout(next);
      if (Array.isArray(next.widgets)) layout.updateWidgets(next.widgets as never);
    },
  );

  watch(
    () => json(project.settings.floorPlans),
    () => menu?.setFloorPlans((toRaw(project.settings.floorPlans) ?? []) as never),
  );

  watch(
    () => project.settings.transition,
    () => {
      if (renderer && project.scenes.length > 0) buildTour();
    },
  );

  watch(
    () => project.settings.transitionDuration,
    () => {
      if (durationTimer) clearTimeout(durationTimer);
      durationTimer = setTimeout(() => {
        durationTimer = null;
        if (renderer && project.scenes.length > 0) buildTour();
      }, TRANSITION_REBUILD_DELAY_MS);
    },
  );

  // The store replaces the list and the record of a changed hotspot, so identity tells an edit.
  watch(
    [() => displayedScene.value?.id, () => toRaw(displayedScene.value?.hotspots)],
    () => {
      if (isShown(displayedScene.value)) syncShown();
    },
  );

  watch(
    () => history.appliedTick,
    () => {
      if (!renderer || !shown.value) return;
      // Labels carry their element factory, which no field comparison sees: build them anew.
      for (const h of renderer.hotspots.getAll()) if (isLabelHotspot(h as Hotspot)) renderer.hotspots.remove(h.id);
      syncShown();
    },
  );

  watch(
    () => [displayedScene.value?.id, json(displayedScene.value?.source?.url)] as const,
    ([id, url], [oldId, oldUrl]) => {
      const scene = displayedScene.value;
      if (id !== oldId || url === oldUrl || !isShown(scene)) return;
      void reloadShown(scene);
    },
  );

  watch(
    () => changes.tick.value,
    () => {
      const { ids, whole } = changeReader.take();
      const t = tour;
      if (!t) return;
      let changed: string[];
      if (whole) {
        const next = new Map(toRaw(project.scenes).map((s) => [s.id, sceneTourKey(s)]));
        changed = changedSceneIds(sceneKeys, next);
        sceneKeys = next;
      } else {
        changed = [];
        for (const id of ids) {
          const scene = changes.lookup(id);
          if (!scene) continue;
          const key = sceneTourKey(scene);
          if (sceneKeys.get(id) === key) continue;
          sceneKeys.set(id, key);
          changed.push(id);
        }
      }
      if (changed.length === 0) return;
      for (const id of changed) {
        const scene = changes.lookup(id);
        if (scene) t.addScene(runtimeScene(scene));
      }
      const variant = t.getActiveDateVariantId();
      const current = t.getCurrentScene()?.id;
      if (variant && current && changed.includes(current)) void t.switchDateVariant(variant);
    },
  );

  watch(
    // A key, not a new array each time: every edit of the scene would otherwise set the mode again.
    () => `${displayedScene.value?.id}|${displayedScene.value?.source?.type}`,
    () => {
      const scene = displayedScene.value;
      if (!renderer || !isShown(scene)) return;
      const mode = scene.source?.type === 'littlePlanet' ? 'littlePlanet' : 'equirectangular';
      renderer.setProjectionMode(mode);
      renderer.cameraController.setProjectionAware(mode);
    },
    { flush: 'post' },
  );

  return {
    active,
    displayedScene,
    positionAt,
    shownSceneId: readonly(shown),
    syncShown,
    renderer: () => renderer,
  };
}
