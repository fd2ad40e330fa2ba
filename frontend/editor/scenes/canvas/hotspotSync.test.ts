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
  ])('%s', (_, change, expected) => {
    const { layer, calls } = fakeLayer([h('a')]);
    syncHotspots(layer, [h('a', change)], (x) => ({ ...x }));
    expect(calls).toEqual(expected);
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
