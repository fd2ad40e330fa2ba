import { afterEach, describe, expect, it, vi } from 'vitest';
import { SceneMenu, groupScenes } from './SceneMenu';
import { ThumbnailPanel } from './ThumbnailPanel';
import { fakeTour } from '../test-support';

afterEach(() => document.body.replaceChildren());
const host = () => document.body.appendChild(document.createElement('div'));
const plans = [
  { id: 'A', name: 'Floor A' },
  { id: 'B', name: 'Floor B' },
];
const scenes = [
  { id: 'a1', title: 'A one', floorPlanId: 'A' },
  { id: 'u1', title: 'Loose' },
  { id: 'b1', title: 'B one', floorPlanId: 'B' },
  { id: 'x1', title: 'Elsewhere', floorPlanId: 'Z' },
];

describe('groupScenes', () => {
  it('shows the active floor under its heading, then unassigned scenes that count as the first floor', () => {
    const g = groupScenes(scenes, plans, 'A', true, 'Unassigned');
    expect(g.map((x) => [x.heading, x.scenes.map((s) => s.id)])).toEqual([
      ['Floor A', ['a1']],
      ['Unassigned', ['u1']],
    ]);
    expect(groupScenes(scenes, plans, 'B', true, 'Unassigned').map((x) => x.heading)).toEqual(['Floor B']);
    expect(groupScenes(scenes, [], null, true, 'U')[0].scenes).toHaveLength(4);
  });
});

describe('SceneMenu', () => {
  it('switches to grid mode at 280 px and keeps a dragged width within 160…600', () => {
    const menu = new SceneMenu(host(), { tour: fakeTour(scenes), defaultOpen: true });
    expect(menu.isGridMode()).toBe(false);
    const drag = (dx: number) => {
      menu.grip.dispatchEvent(new PointerEvent('pointerdown', { clientX: 100, pointerId: 1, bubbles: true, cancelable: true }));
      window.dispatchEvent(new PointerEvent('pointermove', { clientX: 100 + dx }));
      window.dispatchEvent(new PointerEvent('pointerup', {}));
    };
    drag(40);
    expect(menu.getWidth()).toBe(280);
    expect(menu.isGridMode()).toBe(true);
    drag(1000);
    expect(menu.getWidth()).toBe(600);
    drag(-2000);
    expect(menu.getWidth()).toBe(160);
    menu.dispose();
  });

  it('grows a bottom menu when its grip is dragged upwards', () => {
    const menu = new SceneMenu(host(), { tour: fakeTour(scenes), edge: 'bottom' });
    menu.grip.dispatchEvent(new PointerEvent('pointerdown', { clientY: 500, pointerId: 1 }));
    window.dispatchEvent(new PointerEvent('pointermove', { clientY: 450 }));
    window.dispatchEvent(new PointerEvent('pointerup', {}));
    expect(menu.getWidth()).toBe(290);
    menu.dispose();
  });

  it('marks the current scene, follows scene changes and goes to a clicked scene', async () => {
    const tour = fakeTour(scenes);
    const menu = new SceneMenu(host(), { tour, groupByFloor: false });
    const item = (id: string) => menu.list.querySelector<HTMLElement>(`[data-scene-id="${id}"]`)!;
    expect(item('a1').classList.contains('active')).toBe(true);
    item('b1').click();
    expect(tour.visits).toEqual(['b1']);
    expect(item('a1').classList.contains('active')).toBe(false);
    expect(item('a1').style.backgroundColor).toBe('transparent');
    expect(item('b1').classList.contains('active')).toBe(true);
    menu.dispose();
  });

  it('keeps one mark through scene changes, a scene the list does not show and a new list', () => {
    const tour = fakeTour(scenes, plans);
    const menu = new SceneMenu(host(), { tour, groupByFloor: true });
    const marked = () => [...menu.list.querySelectorAll<HTMLElement>('.active')].map((b) => b.dataset.sceneId);
    const rest = () =>
      [...menu.list.querySelectorAll<HTMLElement>('.skyweavejs-scene-menu-item:not(.active)')].map((b) => b.style.backgroundColor);
    const steps: [string, () => void, (string | undefined)[]][] = [
      ['a scene the floor does not list', () => tour.emit('onSceneChange', scenes[1]), []],
      ['one on another floor', () => tour.emit('onSceneChange', scenes[2]), []],
      ['back to the first', () => tour.emit('onSceneChange', scenes[0]), ['a1']],
      ['the list rebuilt for floor B', () => tour.setActiveFloor('B'), []],
      ['the listed scene of floor B', () => tour.emit('onSceneChange', scenes[2]), ['b1']],
      ['none', () => tour.emit('onSceneChange', null), []],
    ];
    for (const [step, change, expected] of steps) {
      change();
      expect(marked(), step).toEqual(expected);
      expect(rest().filter((colour) => colour !== 'transparent'), step).toEqual([]);
    }
    menu.dispose();
  });

  it('offers the floor selector only with two floors and changes the tour floor from it', () => {
    const tour = fakeTour(scenes, plans);
    const menu = new SceneMenu(host(), { tour, floorPlans: plans });
    expect(menu.floorSelect.style.display).toBe('');
    menu.floorSelect.value = 'B';
    menu.floorSelect.dispatchEvent(new Event('change'));
    expect(tour.activeFloor).toBe('B');
    expect(menu.list.querySelector('.skyweavejs-scene-menu-group')!.textContent).toBe('Floor B');
    menu.setFloorPlans([plans[0]]);
    expect(menu.floorSelect.style.display).toBe('none');
    menu.dispose();
  });

  it('opens and closes with the arrows of its edge and rises above the position containers', () => {
    const menu = new SceneMenu(host(), { tour: fakeTour(scenes), edge: 'right' });
    expect(menu.handle.textContent).toBe('◀');
    menu.toggle();
    expect(menu.handle.textContent).toBe('▶');
    expect(menu.root.style.zIndex).toBe('160');
    expect(menu.handle.style.right).toBe('240px');
    menu.setEdge('top');
    expect(menu.handle.textContent).toBe('▲');
    expect(menu.isOpen()).toBe(true);
    menu.dispose();
  });
});

describe('ThumbnailPanel', () => {
  it('frames the current scene, captions titled scenes and filters by floor when asked', async () => {
    const tour = fakeTour(scenes, plans);
    const strip = new ThumbnailPanel(host(), tour, { filterByActiveFloor: true });
    const item = (id: string) => strip.root.querySelector<HTMLElement>(`[data-scene-id="${id}"]`)!;
    expect(item('a1').style.borderColor).toBe('var(--pano-color-accent)');
    expect(item('a1').querySelector('.skyweavejs-thumbnail-caption')!.textContent).toBe('A one');
    expect([item('a1'), item('u1'), item('b1')].map((e) => e.style.display)).toEqual(['', '', 'none']);
    tour.setActiveFloor('B');
    expect([item('a1'), item('b1')].map((e) => e.style.display)).toEqual(['none', '']);
    strip.setFilterByActiveFloor(false);
    expect(item('a1').style.display).toBe('');
    item('b1').click();
    expect(item('b1').style.borderColor).toBe('var(--pano-color-accent)');
    strip.dispose();
  });

  it('has no caption without a title and reserves thumbnail size + 24', () => {
    const strip = new ThumbnailPanel(host(), fakeTour([{ id: 'bare' }]), { thumbnailSize: 120 });
    const item = strip.root.querySelector<HTMLElement>('[data-scene-id="bare"]')!;
    expect(item.title).toBe('bare');
    expect(item.querySelector('.skyweavejs-thumbnail-caption')).toBeNull();
    expect(strip.getExpectedHeight()).toBe(144);
    strip.setEdge('top');
    expect([strip.root.style.top, strip.root.style.bottom]).toEqual(['16px', '']);
  });
});
