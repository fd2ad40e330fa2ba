// The desktop layout preview's runtime: the same components as an exported page, built once on
// open, with the layout, the skin and the floor list followed live while the window is open.
import { onBeforeUnmount, onMounted, toRaw, watch, type Ref } from 'vue';
import { FloorPlan, LayoutManager, SceneMenu, type ControlBar, type Scene as RuntimeScene, type SceneMenuOptions } from '../../runtime';
import { usePreviewViewer, type PreviewTour } from '../../export';
import { useProjectStore } from '../../stores/project';
import { runtimeDesktopLayout } from './layoutRuntime';

type Labels = Record<string, string>;

export interface PreviewOptions {
  host: Ref<HTMLElement | null>;
  controlBarLabels: () => Labels;
  floorPlanLabels: () => Labels;
  onClose: () => void;
  onShown?: (sceneId: string) => void;
}

const json = (v: unknown): string => JSON.stringify(v ?? null);

export function useSkinLayoutPreview(o: PreviewOptions) {
  const project = useProjectStore();
  const viewer = usePreviewViewer({ tag: 'SkinLayoutPreview', onClose: o.onClose, onShown: o.onShown });
  const { v, resolve } = viewer;

  let bar: ControlBar | null = null;
  let floor: FloorPlan | null = null;
  let menu: SceneMenu | null = null;
  let layout: LayoutManager | null = null;
  const stops: Array<() => void> = [];

  const applyLayout = () => layout?.applyLayout(runtimeDesktopLayout(toRaw(project.skinLayout), resolve));

  function build(el: HTMLElement): void {
    if (!viewer.startViewer(el, { scenes: project.scenes })) return;
    const t = v.tour as unknown as PreviewTour;

    bar = viewer.makeBar(
      el,
      viewer.barOptions(o.controlBarLabels(), {
        showFullscreen: true,
        showLayoutToggle: false,
        showUiToggle: true,
        onUiToggle: () => layout?.setUiHidden(!layout.isUiHidden()),
      }),
    );
    const fp = viewer.floorPlanOptions({
      position: 'bottom-right',
      defaultOpen: true,
      resizable: true,
      zoomable: true,
      labels: o.floorPlanLabels(),
      camera: v.renderer!.cameraController,
    });
    floor = fp ? new FloorPlan(el, t as never, fp) : null;
    const compass = viewer.makeCompass(el);
    const thumbs = viewer.makeThumbnails(el);
    const sl = project.skinLayout;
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

    viewer.listenForWidgets(el);
    v.tour!.goTo(viewer.firstSceneId(project.scenes), { transition: 'none' }).catch(() => undefined);
  }

  function redrawHotspots(): void {
    const renderer = v.renderer;
    if (!renderer) return;
    renderer.hotspots.setSkinDefaults(toRaw(project.skin.defaultHotspotStyle) as never);
    const current = v.tour?.getCurrentScene();
    const list = (current?.hotspots ?? []) as RuntimeScene['hotspots'];
    if (!list?.length) return;
    renderer.hotspots.clear();
    renderer.hotspots.addAll(list);
  }

  onMounted(() => {
    const el = o.host.value;
    if (!el) return;
    build(el);
    stops.push(
      watch(() => json(project.skinLayout), applyLayout),
      watch(() => json(project.skin), () => v.skin?.setTheme(viewer.fullTheme())),
      watch(() => json(project.skin.defaultHotspotStyle), redrawHotspots),
      watch(() => json(project.settings.floorPlans), () => menu?.setFloorPlans(toRaw(project.settings.floorPlans) ?? [])),
    );
  });

  onBeforeUnmount(() => {
    for (const stop of stops) stop();
    menu?.dispose();
    layout?.dispose();
    floor?.dispose();
    bar?.dispose();
    viewer.dispose();
    menu = layout = floor = bar = null;
  });

  return { reapplyLayout: applyLayout };
}
