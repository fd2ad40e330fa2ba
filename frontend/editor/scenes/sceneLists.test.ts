import { flushPromises, mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { beforeEach, describe, expect, it } from 'vitest';
import { i18n } from '../../i18n';
import type { ProjectFile } from '../../project/types';
import { useProjectStore } from '../../stores/project';
import { useSelectionStore } from '../../stores/selection';
import SceneList from './SceneList.vue';
import FloorPlanDock from './floorplan/FloorPlanDock.vue';

// The scene list and the floor-plan dock render ids and read each scene on its own: every kind of
// store change must still reach the card, row and marker it concerns.
let pinia: ReturnType<typeof createPinia>;

function openTour(): ReturnType<typeof useProjectStore> {
  pinia = createPinia();
  setActivePinia(pinia);
  i18n.global.locale.value = 'en';
  const project = useProjectStore();
  const scenes = ['a', 'b', 'c'].map((id, i) => ({
    id,
    title: id.toUpperCase(),
    initialView: { hlookat: 0, vlookat: 0, fov: 75 },
    hotspots: [],
    floorPlanId: 'f1',
    ...(i < 2 ? { mapPosition: { x: 0.2 * (i + 1), y: 0.5 } } : {}),
  }));
  project.loadFile({
    version: 1,
    meta: { id: 'p', name: 'P' },
    tour: { scenes, settings: { startScene: 'a', floorPlans: [{ id: 'f1', name: 'Floor 1' }], activeFloorPlanId: 'f1' } },
  } as unknown as ProjectFile);
  return project;
}

const mountBoth = () => {
  const opts = { global: { plugins: [pinia, i18n] } };
  return { list: mount(SceneList, opts), dock: mount(FloorPlanDock, opts) };
};

function shown(list: ReturnType<typeof mount>, dock: ReturnType<typeof mount>) {
  return {
    cards: list.findAll('.scene-card').map((c) => `${c.attributes('data-scene-id')}:${c.find('.title').text()}`),
    placed: dock.findAll('.placed-row').map((r) => `${r.attributes('data-scene-id')}:${r.find('.pill-title').text()}`),
    unplaced: dock.findAll('.scene-pill').map((r) => r.attributes('data-scene-id')),
    markers: dock.findAll('.marker').map((m) => `${m.attributes('data-marker-id')}:${m.find('.marker-label').text()}`),
  };
}

function expectShown(list: ReturnType<typeof mount>, dock: ReturnType<typeof mount>, cards: string[], placed: string[], unplaced: string[]) {
  const now = shown(list, dock);
  expect(now.cards).toEqual(cards);
  expect(now.placed).toEqual(placed);
  expect(now.markers).toEqual(placed);
  expect(now.unplaced).toEqual(unplaced);
}

beforeEach(() => {
  openTour();
});

describe('scene list and floor-plan dock follow the store', () => {
  it.each([
    ['a title edit', (p: ReturnType<typeof useProjectStore>) => p.updateScene('b', { title: 'Bee' }), ['a:A', 'b:Bee', 'c:C'], ['a:A', 'b:Bee'], ['c']],
    ['a scene placed', (p: ReturnType<typeof useProjectStore>) => p.updateScene('c', { mapPosition: { x: 0.9, y: 0.1 } }), ['a:A', 'b:B', 'c:C'], ['a:A', 'b:B', 'c:C'], []],
    ['a scene unplaced', (p: ReturnType<typeof useProjectStore>) => p.updateScene('a', { mapPosition: undefined }), ['a:A', 'b:B', 'c:C'], ['b:B'], ['a', 'c']],
    ['a scene removed', (p: ReturnType<typeof useProjectStore>) => p.removeScene('b'), ['a:A', 'c:C'], ['a:A'], ['c']],
    ['a reorder', (p: ReturnType<typeof useProjectStore>) => p.reorderScenes(['c', 'b', 'a']), ['c:C', 'b:B', 'a:A'], ['b:B', 'a:A'], ['c']],
  ])('%s', async (_, change, cards, placed, unplaced) => {
    const project = useProjectStore();
    const { list, dock } = mountBoth();
    change(project);
    await flushPromises();
    expectShown(list, dock, cards, placed, unplaced);
  });

  it('edits in turn, with a second floor: a floor change, two scenes in one tick, the other floor shown', async () => {
    const project = useProjectStore();
    project.updateSettings({ floorPlans: [...project.settings.floorPlans!, { id: 'f2', name: 'Floor 2' }] });
    const { list, dock } = mountBoth();
    await flushPromises();
    const steps: [() => void, string[], string[], string[]][] = [
      [() => project.updateScene('b', { floorPlanId: 'f2' }), ['a:A', 'c:C', 'b:B'], ['a:A'], ['b', 'c']],
      [
        () => {
          project.updateScene('c', { mapPosition: { x: 0.9, y: 0.1 } });
          project.updateScene('a', { mapPosition: undefined });
        },
        ['a:A', 'c:C', 'b:B'],
        ['c:C'],
        ['a', 'b'],
      ],
      [() => project.setActiveFloorPlan('f2'), ['a:A', 'c:C', 'b:B'], ['b:B'], ['a', 'c']],
    ];
    for (const [change, cards, placed, unplaced] of steps) {
      change();
      await flushPromises();
      expectShown(list, dock, cards, placed, unplaced);
    }
  });

  it('a replaced document (as undo loads one) shows its scenes, also one removed and back under the same id', async () => {
    const project = useProjectStore();
    const { list, dock } = mountBoth();
    const before = JSON.parse(project.toFileJson()) as ProjectFile;
    project.updateScene('a', { title: 'Changed' });
    project.removeScene('c');
    await flushPromises();
    expect(shown(list, dock).cards).toEqual(['a:Changed', 'b:B']);
    project.loadFile(before);
    await flushPromises();
    expect(shown(list, dock)).toEqual({ cards: ['a:A', 'b:B', 'c:C'], placed: ['a:A', 'b:B'], unplaced: ['c'], markers: ['a:A', 'b:B'] });
  });

  it('selection reaches the card, the row and the marker', async () => {
    const { list, dock } = mountBoth();
    useSelectionStore().selectScene('b');
    await flushPromises();
    expect(list.findAll('.scene-card.active').map((c) => c.attributes('data-scene-id'))).toEqual(['b']);
    expect(dock.findAll('.placed-row.selected').map((c) => c.attributes('data-scene-id'))).toEqual(['b']);
    expect(dock.findAll('.marker.selected').map((c) => c.attributes('data-marker-id'))).toEqual(['b']);
  });

  it('the marks move with each selection and leave the scene that had them', async () => {
    const { list, dock } = mountBoth();
    const selection = useSelectionStore();
    const marks = () => ({
      card: list.findAll('.scene-card.active').map((c) => c.attributes('data-scene-id')),
      row: dock.findAll('.placed-row.selected').map((c) => c.attributes('data-scene-id')),
      marker: dock.findAll('.marker.selected').map((c) => c.attributes('data-marker-id')),
    });
    const steps: [string, () => void, { card: string[]; row: string[]; marker: string[] }][] = [
      ['b', () => selection.selectScene('b'), { card: ['b'], row: ['b'], marker: ['b'] }],
      ['a after b', () => selection.selectScene('a'), { card: ['a'], row: ['a'], marker: ['a'] }],
      ['an unplaced scene', () => selection.selectScene('c'), { card: ['c'], row: [], marker: [] }],
      ['the tour', () => selection.selectTour(), { card: [], row: [], marker: [] }],
      ['b again', () => selection.selectScene('b'), { card: ['b'], row: ['b'], marker: ['b'] }],
      ['nothing', () => selection.clear(), { card: [], row: [], marker: [] }],
    ];
    for (const [step, select, expected] of steps) {
      select();
      await flushPromises();
      expect(marks(), step).toEqual(expected);
    }
  });

  it('a plain click after a multi-selection marks the clicked card only', async () => {
    const { list } = mountBoth();
    const card = (id: string) => list.find(`.scene-card[data-scene-id="${id}"]`);
    const marked = (cls: string) => list.findAll(`.scene-card.${cls}`).map((c) => c.attributes('data-scene-id'));
    await card('a').trigger('click');
    await card('c').trigger('click', { shiftKey: true });
    expect([marked('multi'), marked('active')]).toEqual([['a', 'b', 'c'], []]);
    await card('b').trigger('click');
    expect([marked('multi'), marked('active')]).toEqual([[], ['b']]);
    await card('a').trigger('click');
    expect([marked('multi'), marked('active')]).toEqual([[], ['a']]);
  });
});
