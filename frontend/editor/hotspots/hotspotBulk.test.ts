import { describe, expect, it } from 'vitest';
import type { Hotspot, Scene } from '../../project/types';
import { bulkChanges, bulkRows, destinationScenes, selectedByScene, shownRows, shownTitle, toggleShown } from './hotspotBulk';

const at = { hlookat: 0, vlookat: 0 };
const hs = (id: string, type = 'info', extra: Partial<Hotspot> = {}): Hotspot => ({ id, type, position: at, ...extra });
const scenes: Scene[] = [
  { id: 's1', title: 'Hall', hotspots: [hs('a', 'nav'), hs('b', 'info')] } as Scene,
  { id: 's2', title: '', floorPlanId: 'f2', hotspots: [hs('c', 'url'), hs('d', 'custom', { data: { __tl360_kind: 'label' } })] } as Scene,
  { id: 's3', title: 'Yard', hotspots: [] } as unknown as Scene,
];
const rows = bulkRows(scenes, 'f1');
const ALL = new Set(['nav', 'info', 'url', 'media', 'custom']);

describe('bulk rows', () => {
  it('lists every hotspot with its scene title (else id) and floor (else the first floor)', () => {
    expect(rows.map((r) => [r.hotspot.id, r.sceneTitle, r.floor])).toEqual([
      ['a', 'Hall', 'f1'],
      ['b', 'Hall', 'f1'],
      ['c', 's2', 'f2'],
      ['d', 's2', 'f2'],
    ]);
  });

  it.each<[string, Parameters<typeof shownRows>[1], string[]]>([
    ['current scene', { scene: 'current', floor: 'all', types: ALL, currentSceneId: 's2' }, ['c', 'd']],
    ['current with none selected', { scene: 'current', floor: 'all', types: ALL, currentSceneId: null }, []],
    ['one scene by id', { scene: 's1', floor: 'all', types: ALL, currentSceneId: 's2' }, ['a', 'b']],
    ['all scenes on the first floor', { scene: 'all', floor: 'f1', types: ALL, currentSceneId: null }, ['a', 'b']],
    ['type filter', { scene: 'all', floor: 'all', types: new Set(['url', 'custom']), currentSceneId: null }, ['c', 'd']],
  ])('filter: %s', (_n, f, ids) => {
    expect(shownRows(rows, f).map((r) => r.hotspot.id)).toEqual(ids);
  });
});

describe('shown title', () => {
  it.each<[Partial<Hotspot>, string, unknown]>([
    [{ title: 'Go' }, 'info', { text: 'Go' }],
    [{ title: '', titleHtml: '<p> <b>Lobby</b> </p>' }, 'info', { text: 'Lobby' }],
    [{ titleHtml: '<p></p><img src=x onerror="window.__ran=1">' }, 'nav', { key: 'hotspotBulk.noTitle' }],
    [{ titleHtml: '<p></p>', data: { __tl360_kind: 'label' } }, 'custom', { key: 'hotspotBulk.unnamedLabel' }],
  ])('%o', (extra, type, out) => {
    expect(shownTitle(hs('x', type, extra))).toEqual(out);
  });
});

describe('selection', () => {
  it('the header box selects the shown rows, or unselects them when all are selected, leaving hidden ones', () => {
    const once = toggleShown(new Set(['c']), ['a', 'b']);
    expect([...once].sort()).toEqual(['a', 'b', 'c']);
    expect([...toggleShown(once, ['a', 'b'])]).toEqual(['c']);
    expect([...toggleShown(new Set(), [])]).toEqual([]);
  });

  it('groups hidden and shown selections by scene in project order', () => {
    expect([...selectedByScene(rows, new Set(['d', 'a', 'c']))]).toEqual([
      ['s1', ['a']],
      ['s2', ['c', 'd']],
    ]);
  });
});

describe('destinations', () => {
  it.each<[string, string[], string[]]>([
    ['all', ['f1', 'f2'], ['s1', 's2', 's3']],
    ['f1', ['f1', 'f2'], ['s1', 's3']],
    ['f2', ['f2'], ['s1', 's2', 's3']],
  ])('floor %s with floors %j', (floor, floors, ids) => {
    expect(destinationScenes(scenes, floor, floors).map((s) => s.id)).toEqual(ids);
  });
});

describe('apply', () => {
  it.each<[Parameters<typeof bulkChanges>[0], unknown]>([
    [{ size: '' }, { visual: {}, label: {} }],
    [{ size: '', iconColor: '#ffffff' }, { visual: { iconColor: '#ffffff' }, label: {} }],
    [{ size: '0' }, { visual: { size: 0 }, label: {} }],
    [
      { size: ' 48 ', shape: 'pin', animation: 'none', titlePosition: 'hidden', titleBackground: '#000000' },
      { visual: { size: 48, shape: 'pin', animation: 'none' }, label: { titlePosition: 'hidden', titleBackground: '#000000' } },
    ],
  ])('%o', (style, out) => {
    expect(bulkChanges(style)).toEqual(out);
  });
});
