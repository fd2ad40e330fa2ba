import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as components from '../../runtime/components';
import { fakeRenderer, fakeTour } from '../../runtime/components/test-support';
import type { PageContext } from './context';
import { setupMobileLayout } from './mobile';
import { FLOOR_PLAN_LABELS, TOUR_LABELS } from '../pageLabels';

const scenes = [
  { id: 'a', title: 'A' },
  { id: 'b', title: 'B' },
];

function page(mobileSkinLayout: Record<string, unknown>) {
  const viewer = document.createElement('div');
  document.body.replaceChildren(viewer);
  const tour = fakeTour(scenes);
  const setEvents = vi.fn((events: { onSceneChange?: () => void }) => {
    if (events.onSceneChange) tour.on('onSceneChange', events.onSceneChange);
  });
  const renderer = fakeRenderer();
  const R = components as unknown as PageContext['runtime'];
  const controlBar = new components.ControlBar(viewer, renderer, { tour, labels: TOUR_LABELS.en });
  const sceneMenu = new components.SceneMenu(viewer, { tour, visible: false });
  const layout = new components.LayoutManager(viewer);
  layout.registerComponents({ controlBar, sceneMenu, tour });
  const ctx = {
    runtime: R,
    data: { scenes, settings: {}, mobileSkinLayout },
    viewer,
    renderer,
    tour: { ...tour, setEvents },
    vr: null,
    gyro: null,
    controlBar,
    floorPlan: null,
    thumbnails: null,
    sceneMenu,
    compass: null,
    layout,
    labels: TOUR_LABELS.en,
    floorPlanLabels: FLOOR_PLAN_LABELS.en,
    uiHidden: false,
    precacheButton: null,
  } as unknown as PageContext;
  const mobile = setupMobileLayout(ctx, {}, () => {});
  const relayout = () => {
    window.dispatchEvent(new Event('resize'));
    vi.advanceTimersByTime(200);
  };
  const popup = () => viewer.querySelector<HTMLElement>('.skyweavejs-mobile-popup-overlay');
  const trigger = () => viewer.querySelector<HTMLElement>('.skyweavejs-mobile-popup-trigger');
  return { ctx, tour, setEvents, mobile, relayout, popup, trigger };
}

describe('mobile layout on the page', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    Object.defineProperty(window, 'innerWidth', { value: 390, configurable: true });
    Object.defineProperty(window, 'innerHeight', { value: 800, configurable: true });
  });
  afterEach(() => vi.useRealTimers());

  it('closes the live popups on a scene change with one handler, however often the layout is rebuilt', async () => {
    const p = page({ portrait: { sceneMenu: { visible: true } } });
    for (let i = 0; i < 3; i++) p.relayout();
    expect(p.setEvents).toHaveBeenCalledTimes(1);
    p.trigger()!.click();
    expect(p.popup()!.style.display).not.toBe('none');
    await p.tour.goTo('b');
    expect(p.popup()!.style.display).toBe('none');
    expect(p.mobile.isShown()).toBe(true);
  });

  it('keeps the UI hidden when the interface is rebuilt', () => {
    const p = page({ portrait: { sceneMenu: { visible: true } } });
    p.ctx.uiHidden = true;
    p.relayout();
    expect(p.trigger()!.style.display).toBe('none');
  });

  it('shows one control bar while desktop is forced', () => {
    const p = page({ portrait: { controlBar: { visibleButtons: { layoutToggle: true } } } });
    const bars = () => [...p.ctx.viewer.querySelectorAll<HTMLElement>('.skyweavejs-controlbar')].filter((b) => b.style.display !== 'none');
    expect(bars()).toHaveLength(1);
    bars()[0].querySelector<HTMLElement>('[aria-label="Switch to desktop view"]')!.click();
    expect(bars()).toHaveLength(1);
    expect(bars()[0].querySelector('[aria-label="Switch to mobile view"]')).not.toBeNull();
    expect(p.mobile.isShown()).toBe(false);
  });
});
