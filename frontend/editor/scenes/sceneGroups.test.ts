import { beforeEach, describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import type { Scene } from '../../project/types';
import { useHistoryStore } from '../../stores/history';
import { useProjectStore } from '../../stores/project';
import { applyDragEnd, buildGroups, clickSelection, hotspotBadges, rangeBetween, visibleOrder, type SceneGroup } from './sceneGroups';

const NAMES = { unassigned: 'Unassigned', scenes: 'Scenes' };
const FLOORS = [
  { id: 'fp_a', name: 'Ground' },
  { id: 'fp_b', name: 'Upper' },
];

function scene(id: string, extra: Partial<Scene> = {}): Scene {
  return { id, title: id, initialView: { hlookat: 0, vlookat: 0, fov: 75 }, hotspots: [], ...extra };
}

describe('scene groups', () => {
  it('is one group named Scenes without floors, else unassigned first (also empty) then each floor', () => {
    const scenes = [scene('s1'), scene('s2', { floorPlanId: 'fp_b' }), scene('s3', { floorPlanId: 'fp_gone' }), scene('s4', { floorPlanId: 'fp_a' })];
    expect(buildGroups(scenes, undefined, NAMES)).toEqual([{ key: '_unassigned', name: 'Scenes', sceneIds: ['s1', 's2', 's3', 's4'] }]);
    expect(buildGroups(scenes, FLOORS, NAMES).map((g) => [g.name, g.sceneIds])).toEqual([
      ['Unassigned', ['s1', 's3']],
      ['Ground', ['s4']],
      ['Upper', ['s2']],
    ]);
    expect(buildGroups([scene('s2', { floorPlanId: 'fp_b' })], FLOORS, NAMES)[0].sceneIds).toEqual([]);
  });

  it('ranges run over expanded groups only, in either direction', () => {
    const groups = buildGroups(
      [scene('a'), scene('b', { floorPlanId: 'fp_a' }), scene('c', { floorPlanId: 'fp_a' }), scene('d', { floorPlanId: 'fp_b' })],
      FLOORS,
      NAMES,
    );
    const order = visibleOrder(groups, { fp_a: true });
    expect(order).toEqual(['a', 'd']);
    expect(rangeBetween(order, 'd', 'a')).toEqual(['a', 'd']);
    expect(rangeBetween(visibleOrder(groups, {}), 'a', 'c')).toEqual(['a', 'b', 'c']);
  });

  it('badges count the four types in fixed order; labels count in no badge', () => {
    const h = (type: string) => ({ id: type + Math.random(), type, position: { hlookat: 0, vlookat: 0 } });
    const s = scene('x', { hotspots: [h('media'), h('nav'), h('nav'), h('custom'), h('nav'), h('info')] });
    expect(hotspotBadges(s)).toEqual([
      { type: 'nav', count: 3 },
      { type: 'info', count: 1 },
      { type: 'media', count: 1 },
    ]);
  });
});

describe('the end of a drag', () => {
  beforeEach(() => setActivePinia(createPinia()));

  function setUp() {
    const project = useProjectStore();
    const history = useHistoryStore();
    history.init();
    for (const fp of FLOORS) project.updateSettings({ floorPlans: [...(project.settings.floorPlans ?? []), fp] });
    project.addScene({ id: 'g1', floorPlanId: 'fp_a', mapPosition: { x: 0.2, y: 0.3 }, mapHeading: 40 });
    project.addScene({ id: 'u1' });
    project.addScene({ id: 'g2', floorPlanId: 'fp_a', mapPosition: { x: 0.5, y: 0.5 }, mapHeading: 10 });
    project.addScene({ id: 'lost', floorPlanId: 'fp_gone', mapPosition: { x: 0.1, y: 0.1 } });
    history.flush();
    const groups = (): SceneGroup[] => buildGroups(project.scenes, project.settings.floorPlans, NAMES);
    const ids = () => project.scenes.map((s) => s.id);
    const end = (gs: SceneGroup[]) => applyDragEnd(gs, project, () => history.flush());
    return { project, history, groups, ids, end };
  }

  it('moving within a floor changes only the order, and brings the groups into floor order', () => {
    const { project, history, groups, ids, end } = setUp();
    const gs = groups();
    gs[1].sceneIds.reverse(); // g2 before g1
    end(gs);
    expect(ids()).toEqual(['u1', 'lost', 'g2', 'g1']);
    expect(project.getScene('g1')).toMatchObject({ floorPlanId: 'fp_a', mapPosition: { x: 0.2, y: 0.3 }, mapHeading: 40 });
    // The unknown floor id is dropped with its map place at the first drag that ends.
    expect(project.getScene('lost')?.floorPlanId).toBeUndefined();
    expect(project.getScene('lost')?.mapPosition).toBeUndefined();
    expect(history.undoStack.length).toBe(2);
  });

  it('moving to another floor drops the map place; the whole drag is one undo step', () => {
    const { project, history, groups, ids, end } = setUp();
    const gs = groups();
    gs[1].sceneIds = ['g2'];
    gs[2].sceneIds = ['g1'];
    end(gs);
    expect(ids()).toEqual(['u1', 'lost', 'g2', 'g1']);
    const g1 = project.getScene('g1')!;
    expect([g1.floorPlanId, g1.mapPosition, g1.mapHeading]).toEqual(['fp_b', undefined, undefined]);
    expect(project.getScene('g2')?.mapHeading).toBe(10);
    const steps = history.undoStack.length;
    history.undo();
    expect(ids()).toEqual(['g1', 'u1', 'g2', 'lost']);
    expect(project.getScene('g1')?.floorPlanId).toBe('fp_a');
    expect(history.undoStack.length).toBe(steps - 1);
  });

  it('a drag that changes nothing writes nothing', () => {
    const project = useProjectStore();
    project.addScene({ id: 'a' });
    project.addScene({ id: 'b' });
    const revision = project.revision;
    let flushed = 0;
    applyDragEnd(buildGroups(project.scenes, undefined, NAMES), project, () => flushed++);
    expect([project.revision, flushed]).toEqual([revision, 1]);
  });
});

describe('card clicks', () => {
  const order = ['a', 'b', 'c', 'd'];
  const none = { toggle: false, range: false };

  it('Ctrl toggles and moves the anchor, Shift takes the range and keeps it, a plain click selects the scene', () => {
    let s = { ids: new Set<string>(), anchor: null as string | null };
    const click = (id: string, mods = none) => {
      const r = clickSelection(s, id, mods, order);
      s = r;
      return [[...r.ids], r.anchor, r.selectMain];
    };
    expect(click('c', { toggle: false, range: true })).toEqual([[], 'c', true]); // no anchor yet: a plain click
    expect(click('b', { toggle: true, range: false })).toEqual([['b'], 'b', false]);
    expect(click('d', { toggle: true, range: false })).toEqual([['b', 'd'], 'd', false]);
    expect(click('d', { toggle: true, range: false })).toEqual([['b'], 'd', false]);
    expect(click('a', { toggle: false, range: true })).toEqual([['a', 'b', 'c', 'd'], 'd', false]);
    expect(click('b')).toEqual([[], 'b', true]);
  });
});
