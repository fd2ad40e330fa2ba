// The desktop layout preview's runtime: the same components as an exported page, built once on
// open, with the layout, the skin and the floor list followed live while the window is open.
import { onBeforeUnmount, onMounted, toRaw, watch, type Ref } from 'vue';
import {
  Compass,
  ControlBar,
  DEFAULT_THEME,
  FloorPlan,
  GyroscopeController,
  LayoutManager,
  PanoramaRenderer,
  SceneMenu,
  SkinManager,
  ThumbnailPanel,
  TourManager,
  VRController,
  type ControlBarOptions,
  type Scene as RuntimeScene,
  type SceneMenuOptions,
  type TourSettings as RuntimeSettings,
} from '../../runtime';
import { saveSnapshotViaDesktopDialog, toRuntimeScene } from '../../export';
import { isDesktop, shell } from '../../host';
import { getPanoEdit } from '../../project/document';
import { useAssetStore } from '../../stores/assets';
import { useProjectStore } from '../../stores/project';
import { runtimeDesktopLayout } from './layoutRuntime';

type Tour = SceneMenuOptions['tour'];
type Labels = Record<string, string>;

export interface PreviewOptions {
  host: Ref<HTMLElement | null>;
  controlBarLabels: () => Labels;
  floorPlanLabels: () => Labels;
  onClose: () => void;
  onShown?: (sceneId: string) => void;
}

const json = (v: unknown): string => JSON.stringify(v ?? null);
const OPENABLE = /^(https?:|mailto:|tel:)/i;

export function useSkinLayoutPreview(o: PreviewOptions) {
  const project = useProjectStore();
  const assets = useAssetStore();
  const resolve = (url: string): string => (url ? assets.resolveUrl(url) : url);

  let skin: SkinManager | null = null;
  let renderer: PanoramaRenderer | null = null;
  let tour: TourManager | null = null;
  let bar: ControlBar | null = null;
  let floor: FloorPlan | null = null;
  let compass: Compass | null = null;
  let thumbs: ThumbnailPanel | null = null;
  let menu: SceneMenu | null = null;
  let layout: LayoutManager | null = null;
  const stops: Array<() => void> = [];

  // setTheme merges, so the whole skin goes over the runtime's defaults: a key the skin lost
  // shows the default again, as it would in an exported tour.
  const fullTheme = () => ({ ...DEFAULT_THEME, ...toRaw(project.skin) }) as never;
  const applyLayout = () => layout?.applyLayout(runtimeDesktopLayout(toRaw(project.skinLayout), resolve));

  function handRegions(scene: RuntimeScene): void {
    const own = project.getScene(scene.id);
    renderer?.getMosaicOverlay()?.setRegions(toRaw(getPanoEdit(own?.data).mosaics));
    o.onShown?.(scene.id);
  }

  function onNavigate(e: Event): void {
    const id = (e as CustomEvent<{ sceneId?: string }>).detail?.sceneId;
    if (id && tour) tour.goTo(id).catch(() => undefined);
  }

  function onOpenUrl(e: Event): void {
    const url = String((e as CustomEvent<{ url?: string }>).detail?.url ?? '');
    if (!OPENABLE.test(url)) {
      console.info('[SkinLayoutPreview] not opening', url);
      return;
    }
    if (isDesktop) shell.open(url).catch(() => undefined);
    else window.open(url, '_blank', 'noopener,noreferrer');
  }

  function onKey(e: KeyboardEvent): void {
    if (e.key !== 'Escape') return;
    e.stopPropagation();
    e.preventDefault();
    o.onClose();
  }

  function floorPlanOptions() {
    const s = project.settings;
    const common = { position: 'bottom-right', defaultOpen: true, resizable: true, zoomable: true, labels: o.floorPlanLabels(), camera: renderer!.cameraController };
    if (s.floorPlans?.length) {
      const plans = s.floorPlans.map((p) => ({ id: p.id, name: p.name, ...(p.image ? { image: resolve(p.image) } : {}) }));
      return { ...common, plans, activePlanId: s.activeFloorPlanId };
    }
    if (s.floorPlan) return { ...common, image: resolve(s.floorPlan) };
    return null;
  }

  function build(el: HTMLElement): void {
    skin = new SkinManager(fullTheme());
    renderer = new PanoramaRenderer({ container: el });
    renderer.hotspots.setSkinDefaults(toRaw(project.skin.defaultHotspotStyle) as never);
    renderer.start();
    if (!project.scenes.length) return;

    const r = renderer;
    tour = new TourManager(
      r,
      { scenes: project.scenes.map((s) => toRuntimeScene(toRaw(s), (u) => assets.resolveUrl(u))), settings: { ...toRaw(project.settings) } as RuntimeSettings },
      { onLoadEnd: handRegions, onSceneChange: handRegions },
    );
    const t = tour as unknown as Tour;

    let vr: VRController | null = null;
    let gyro: GyroscopeController | null = null;
    try {
      vr = new VRController(r);
    } catch (err) {
      console.warn('[SkinLayoutPreview] VR init failed', err);
    }
    try {
      gyro = new GyroscopeController(r);
    } catch (err) {
      console.warn('[SkinLayoutPreview] Gyro init failed', err);
    }

    const barOptions: ControlBarOptions = {
      tour: t as ControlBarOptions['tour'],
      showDateSelector: true,
      showAutoRotate: true,
      showSnapshot: true,
      showFullscreen: true,
      showReset: true,
      showZoom: true,
      showVR: !!vr,
      vr: vr as ControlBarOptions['vr'],
      showGyro: !!gyro,
      gyro: gyro as ControlBarOptions['gyro'],
      showLayoutToggle: false,
      showUiToggle: true,
      onUiToggle: () => layout?.setUiHidden(!layout.isUiHidden()),
      labels: o.controlBarLabels(),
      ...(isDesktop ? { onSaveSnapshot: saveSnapshotViaDesktopDialog } : {}),
    };
    bar = new ControlBar(el, r as never, barOptions);

    const fp = floorPlanOptions();
    floor = fp ? new FloorPlan(el, t as never, fp) : null;
    compass = new Compass(el, r as never, {
      position: 'top-right',
      headingOffset: () => Number(project.getScene(tour?.getCurrentScene()?.id ?? '')?.mapHeading ?? 0) || 0,
    });
    const sl = project.skinLayout;
    const thumbLayout = (sl.thumbnailPanel ?? {}) as Record<string, unknown>;
    thumbs = new ThumbnailPanel(el, t as never, { filterByActiveFloor: thumbLayout.filterByActiveFloor === true });
    const m = (sl.sceneMenu ?? {}) as Record<string, unknown>;
    menu = new SceneMenu(el, {
      tour: t,
      floorPlans: toRaw(project.settings.floorPlans) ?? [],
      visible: m.visible === true,
      edge: ((m.position ?? m.edge ?? 'left') as SceneMenuOptions['edge']),
      defaultOpen: m.defaultOpen === true,
      width: (m.width as number) || 240,
      showThumbnails: m.showThumbnails !== false,
      groupByFloor: m.groupByFloor !== false,
      resolveUrl: resolve,
      onSceneHover: (id) => floor?.highlightHover(id),
    });
    layout = new LayoutManager(el);
    layout.registerComponents({ controlBar: bar, floorPlan: floor ?? undefined, compass, thumbnailPanel: thumbs, sceneMenu: menu, tour: t } as never);
    if (Object.keys(sl).length > 0) applyLayout();

    el.addEventListener('pano:navigate', onNavigate);
    el.addEventListener('pano:openUrl', onOpenUrl);
    const start = project.settings.startScene;
    const first = start && project.getScene(start) ? start : project.scenes[0].id;
    tour.goTo(first, { transition: 'none' }).catch(() => undefined);
  }

  function redrawHotspots(): void {
    if (!renderer) return;
    renderer.hotspots.setSkinDefaults(toRaw(project.skin.defaultHotspotStyle) as never);
    const current = tour?.getCurrentScene();
    const list = (current?.hotspots ?? []) as RuntimeScene['hotspots'];
    if (!list?.length) return;
    renderer.hotspots.clear();
    renderer.hotspots.addAll(list);
  }

  onMounted(() => {
    const el = o.host.value;
    if (!el) return;
    build(el);
    window.addEventListener('keydown', onKey, true);
    stops.push(
      watch(() => json(project.skinLayout), applyLayout),
      watch(() => json(project.skin), () => skin?.setTheme(fullTheme())),
      watch(() => json(project.skin.defaultHotspotStyle), redrawHotspots),
      watch(() => json(project.settings.floorPlans), () => menu?.setFloorPlans(toRaw(project.settings.floorPlans) ?? [])),
    );
  });

  onBeforeUnmount(() => {
    window.removeEventListener('keydown', onKey, true);
    for (const stop of stops) stop();
    const el = o.host.value;
    el?.removeEventListener('pano:navigate', onNavigate);
    el?.removeEventListener('pano:openUrl', onOpenUrl);
    menu?.dispose();
    layout?.dispose();
    thumbs?.dispose();
    compass?.dispose();
    floor?.dispose();
    bar?.dispose();
    tour?.dispose();
    renderer?.dispose();
    skin?.dispose();
    menu = layout = thumbs = compass = floor = bar = tour = renderer = skin = null;
  });

  return { reapplyLayout: applyLayout };
}
