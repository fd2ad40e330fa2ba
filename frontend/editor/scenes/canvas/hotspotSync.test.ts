import { describe, expect, it } from 'vitest';
import type { Hotspot } from '../../../runtime';
import { syncHotspots, type SyncableLayer } from './hotspotSync';

function fakeLayer(initial: Hotspot[]) {
  const map = new Map(initial.map((h) => [h.id, h]));
  const calls: string[] = [];
  const layer: SyncableLayer = {
    getAll: () => [...map.values()],
    get: (id) => map.get(id),
    add: (h) => {
      calls.push(`add ${h.id}`);
      map.set(h.id, h);
    },
    remove: (id) => {
      calls.push(`remove ${id}`);
      map.delete(id);
    },
    updatePosition: (id, p) => {
      calls.push(`move ${id}`);
      map.get(id)!.position = p;
    },
  };
  return { layer, map, calls };
}

const h = (id: string, extra: Partial<Hotspot> = {}): Hotspot => ({ id, type: 'info', title: id, position: { hlookat: 0, vlookat: 0 }, ...extra });

describe('hotspot synchronisation', () => {
  it.each<[string, Partial<Hotspot>, string[]]>([
    ['nothing changed', {}, []],
    ['a moved position', { position: { hlookat: 5, vlookat: 0 } }, ['move a']],
    ['a new title', { title: 'Hall' }, ['remove a', 'add a']],
    ['a new visual', { visual: { shape: 'pin' } }, ['remove a', 'add a']],
    ['label data', { data: { __tl360_kind: 'label', bold: true } }, ['remove a', 'add a']],
    ['a language entry', { i18n: { en: { title: 'x' } } }, ['remove a', 'add a']],
    ['a field that is not drawn', { targetSceneId: 'scene_x' }, []],
    ['card text', { content: '<p>Open</p>' }, []],
    ['card images and attachments', { images: ['asset:x'], attachments: [{ name: 'a.pdf' }] } as Partial<Hotspot>, []],
    ['card text and a position', { content: '<p>Open</p>', position: { hlookat: 5, vlookat: 0 } }, ['move a']],
  ])('%s', (_, change, expected) => {
    const { layer, map, calls } = fakeLayer([h('a', { url: 'https://old.example' })]);
    const next = h('a', change);
    syncHotspots(layer, [next], (x) => ({ ...x }));
    expect(calls).toEqual(expected);
    // What the marker does not draw is read from the copy when it is opened: it follows too.
    expect(map.get('a')).toEqual(next);
  });

  it('removes what the list lacks, adds what the layer lacks, and hands the runtime copies', () => {
    const { layer, map, calls } = fakeLayer([h('a'), h('gone')]);
    const list = [h('a'), h('new')];
    syncHotspots(layer, list, (x) => ({ ...x }));
    expect(calls).toEqual(['remove gone', 'add new']);
    expect([...map.keys()]).toEqual(['a', 'new']);
    expect(map.get('new')).not.toBe(list[1]);
  });
});

describe('hotspot synchronisation against the last pass', () => {
  // Each case starts from a layer synchronised with [a, b, c] and then brings it to `next`.
  const base = () => [h('a'), h('b'), h('c')];
  it.each<[string, (list: Hotspot[]) => Hotspot[], (layer: SyncableLayer) => void, string[], string[]]>([
    ['the same records', (l) => l, () => {}, [], []],
    ['a list copy with the same records', (l) => [...l], () => {}, [], []],
    ['one record replaced with a new title and position', (l) => [l[0], { ...l[1], title: 'B', position: { hlookat: 9, vlookat: 1 } }, l[2]], () => {}, ['b'], ['remove b', 'add b']],
    ['one record replaced with a new position', (l) => [l[0], l[1], { ...l[2], position: { hlookat: 3, vlookat: 0 } }], () => {}, ['c'], ['move c']],
    ['every record replaced (a whole document)', (l) => l.map((x) => ({ ...x, title: `${x.id}!` })), () => {}, ['a', 'b', 'c'], ['remove a', 'add a', 'remove b', 'add b', 'remove c', 'add c']],
    ['a runtime copy replaced behind the sync', (l) => l, (layer) => layer.add({ ...h('b'), title: 'stale' }), ['b'], ['remove b', 'add b']],
    ['a runtime copy taken away behind the sync', (l) => l, (layer) => layer.remove('a'), ['a'], ['add a']],
    ['an equal copy of a record in another place', (l) => [l[0], l[2], { ...l[1] }], () => {}, ['b'], []],
  ])('%s', (_, next, meddle, prepared, expected) => {
    const { layer, map, calls } = fakeLayer([]);
    const memo = new Map();
    const list = base();
    syncHotspots(layer, list, (x) => ({ ...x }), memo);
    meddle(layer);
    calls.length = 0;
    const seen: string[] = [];
    const after = next(list);
    syncHotspots(layer, after, (x) => (seen.push(x.id), { ...x }), memo);
    expect(seen).toEqual(prepared);
    expect(calls).toEqual(expected);
    for (const x of after) expect(map.get(x.id)).toMatchObject({ title: x.title, position: x.position });
  });
});
