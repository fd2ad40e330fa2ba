import { afterEach, describe, expect, it, vi } from 'vitest';
import { LayoutManager, type ControlBarLike, type SceneMenuLike, type ThumbnailPanelLike } from './LayoutManager';
import { fakeTour } from '../test-support';

afterEach(() => document.body.replaceChildren());

function placeable(cls: string) {
  const el = document.createElement('div');
  el.className = cls;
  return { el, getElement: () => el, setVisible: vi.fn((v: boolean) => (el.style.display = v ? '' : 'none')) };
}

function setup() {
  const viewer = document.body.appendChild(document.createElement('div'));
  const lm = new LayoutManager(viewer);
  const bar = { ...placeable('bar'), setVisibleButtons: vi.fn(), setUiToggleActive: vi.fn() } satisfies ControlBarLike;
  const compass = placeable('compass');
  const floorPlan = { ...placeable('fp'), setSize: vi.fn() };
  const strip: ThumbnailPanelLike & { visible: boolean } = {
    visible: true,
    setVisible: vi.fn(function (this: { visible: boolean }, v: boolean) {
      strip.visible = v;
    }),
    isVisible: () => strip.visible,
    setEdge: vi.fn(),
    setFilterByActiveFloor: vi.fn(),
    setDockMode: vi.fn(),
    getPosition: () => 'bottom',
    getExpectedHeight: () => 104,
  };
  const menu: SceneMenuLike & { visible: boolean } = {
    visible: false,
    setVisible: vi.fn((v: boolean) => (menu.visible = v)),
    isVisible: () => menu.visible,
    setEdge: vi.fn(),
    setWidth: vi.fn(),
    setShowThumbnails: vi.fn(),
    setGroupByFloor: vi.fn(),
  };
  return { viewer, lm, bar, compass, floorPlan, strip, menu };
}
const slot = (lm: LayoutManager, pos: string) => lm.getPositionContainer(pos)!;
const classes = (el: Element) => [...el.children].map((c) => c.className);

describe('LayoutManager', () => {
  it('puts an empty layout in the default places, the bar lowest in its corner', () => {
    const { lm, bar, compass, floorPlan } = setup();
    lm.registerComponents({ controlBar: bar, compass, floorPlan });
    lm.applyLayout({});
    expect(classes(slot(lm, 'bottom-right'))).toEqual(['bar', 'fp']);
    expect(slot(lm, 'bottom-right').style.flexDirection).toBe('column-reverse');
    expect(classes(slot(lm, 'top-right'))).toEqual(['compass']);
  });

  it.each([
    [{ align: 'center' }, 'bottom'],
    [{ align: 'left' }, 'bottom-left'],
    [{ position: 'top-left', align: 'center' }, 'top-left'],
    [{ position: 'middle-ish' }, 'bottom-right'],
  ])('control bar %j goes to %s', (block, pos) => {
    const { lm, bar } = setup();
    lm.registerComponents({ controlBar: bar });
    lm.applyLayout({ controlBar: block });
    expect(classes(slot(lm, pos))).toEqual(['bar']);
  });

  it('places an unknown compass corner at its default instead of dropping it', () => {
    const { lm, compass } = setup();
    lm.registerComponents({ compass });
    lm.applyLayout({ compass: { position: 'upstairs' } });
    expect(classes(slot(lm, 'top-right'))).toEqual(['compass']);
  });

  it('shifts the containers clear of the strip, a bottom bar and a side menu', () => {
    const { lm, bar, strip, menu } = setup();
    lm.registerComponents({ controlBar: bar, thumbnailPanel: strip, sceneMenu: menu });
    Object.defineProperty(bar.el, 'offsetHeight', { value: 44 });
    lm.applyLayout({ controlBar: { align: 'center' }, thumbnailPanel: {}, sceneMenu: { edge: 'right' } });
    expect(slot(lm, 'bottom').style.bottom).toBe('calc(112px + env(safe-area-inset-bottom, 0px))');
    expect(slot(lm, 'bottom-right').style.bottom).toBe('calc(164px + env(safe-area-inset-bottom, 0px))');
    expect(slot(lm, 'right').style.right).toBe('calc(44px + env(safe-area-inset-right, 0px))');
    expect(slot(lm, 'top-right').style.right).toBe('calc(16px + env(safe-area-inset-right, 0px))');
    lm.applyLayout({ thumbnailPanel: { visible: false } });
    expect(slot(lm, 'bottom').style.bottom).toBe('calc(16px + env(safe-area-inset-bottom, 0px))');
  });

  it('rebuilds widgets whose kind changed and drops those no longer listed', () => {
    const { lm, viewer } = setup();
    lm.applyLayout({ widgets: [{ id: 'a', type: 'text', anchor: 'top', content: '<b>A</b>' }, { id: 'b', type: 'text', anchor: 'top', content: 'B' }] });
    const oldB = viewer.querySelector('[data-widget-id="b"]');
    lm.applyLayout({ widgets: [{ id: 'b', type: 'image', anchor: 'top', imageAsset: 'logo.png', imageOpacity: 0.5 }] });
    expect(viewer.querySelector('[data-widget-id="a"]')).toBeNull();
    const b = viewer.querySelector<HTMLImageElement>('[data-widget-id="b"]')!;
    expect(b).not.toBe(oldB);
    expect(b.tagName).toBe('IMG');
    expect(b.style.opacity).toBe('0.5');
  });

  it('keeps scene titles in step with the tour and sends widget actions as DOM events', async () => {
    const { lm, viewer } = setup();
    const tour = fakeTour([{ id: 's1', title: 'Hall' }, { id: 's2', title: '' }]);
    lm.registerComponents({ tour });
    lm.applyLayout({
      widgets: [
        { id: 't', type: 'scene-title', anchor: 'top', prefix: '[', suffix: ']' },
        { id: 'go', type: 'button', anchor: 'bottom-left', content: 'Go', onClick: { action: 'navigate', targetSceneId: 's2' } },
      ],
    });
    const title = viewer.querySelector('[data-widget-id="t"]')!;
    expect(title.textContent).toBe('[Hall]');
    const navigate = vi.fn();
    viewer.addEventListener('pano:navigate', (e) => navigate((e as CustomEvent).detail));
    viewer.querySelector<HTMLElement>('[data-widget-id="go"]')!.click();
    expect(navigate).toHaveBeenCalledWith({ sceneId: 's2' });
    await tour.goTo('s2');
    expect(title.textContent).toBe('[s2]');
  });

  it('hides the UI across layouts and brings back what the layout shows', () => {
    const { lm, bar, compass, menu } = setup();
    lm.registerComponents({ controlBar: bar, compass, sceneMenu: menu });
    lm.applyLayout({});
    lm.setUiHidden(true);
    expect(bar.setUiToggleActive).toHaveBeenLastCalledWith(true);
    lm.applyLayout({ widgets: [{ id: 'w', type: 'text', anchor: 'top', content: 'x' }] });
    expect(compass.el.style.display).toBe('none');
    const w = slot(lm, 'top').firstElementChild as HTMLElement;
    expect(w.style.display).toBe('none');
    lm.setUiHidden(false);
    expect(compass.el.style.display).toBe('');
    expect(w.style.display).toBe('');
    // The menu had been created hidden and no layout block speaks for it.
    expect(menu.visible).toBe(false);
  });
});
