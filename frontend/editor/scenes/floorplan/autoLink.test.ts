import { describe, expect, it } from 'vitest';
import type { Hotspot, Scene } from '../../../project/types';
import { DEFAULT_AUTO_LINK_OPTIONS, applyAutoLinks, computeAutoLinks, normalizeAngle, type AutoLinkOptions } from './autoLink';

const opts = (o: Partial<AutoLinkOptions> = {}): AutoLinkOptions => ({ ...DEFAULT_AUTO_LINK_OPTIONS, ...o });
/** A scene at (x, y) pixels of a 1000 × 1000 map. */
const at = (id: string, x: number, y: number, extra: Partial<Scene> = {}): Scene =>
  ({ id, title: id.toUpperCase(), initialView: { hlookat: 0, vlookat: 0, fov: 75 }, hotspots: [], mapPosition: { x: x / 1000, y: y / 1000 }, ...extra }) as Scene;
const links = (scenes: Scene[], o?: Partial<AutoLinkOptions>) =>
  computeAutoLinks(scenes, 1000, 1000, opts(o)).map((l) => [l.from.id, l.to.id, +l.hlookat.toFixed(3)]);

describe('normalizeAngle', () => {
  it.each([
    [0, 0],
    [180, -180],
    [-180, -180],
    [190, -170],
    [-190, 170],
    [540, -180],
    [-180.4, 179.6],
    [179.6, 179.6],
  ])('%s → %s', (a, b) => expect(normalizeAngle(a)).toBeCloseTo(b, 9));
});

describe('computeAutoLinks', () => {
  it.each([
    ['same point: bearing 180 lies at −180', [at('a', 500, 500), at('b', 500, 500)], 'a', -180],
    ['right of a heading 90 lies straight ahead', [at('a', 500, 500, { mapHeading: 90 }), at('b', 600, 500)], 'a', 0],
    ['right of a heading −90 lies at −180', [at('a', 500, 500, { mapHeading: -90 }), at('b', 600, 500)], 'a', -180],
    ['above a lies at 0 with no heading', [at('a', 500, 500), at('b', 500, 100)], 'a', 0],
  ])('%s', (_name, scenes, from, hlookat) => {
    const l = computeAutoLinks(scenes, 1000, 1000, opts()).find((x) => x.from.id === from)!;
    expect(l.hlookat).toBeCloseTo(hlookat, 9);
  });

  it('keeps a neighbour at 494 px and drops one at 496 px (limit 0.35 of the diagonal)', () => {
    expect(links([at('a', 0, 0), at('b', 494, 0)])).toHaveLength(2);
    expect(links([at('a', 0, 0), at('b', 496, 0)])).toEqual([]);
    const [l] = computeAutoLinks([at('a', 0, 0), at('b', 494, 0)], 1000, 1000, opts());
    expect(l.mapAngle).toBeCloseTo(90, 9);
    expect(l.distance).toBeCloseTo(494 / Math.hypot(1000, 1000), 12);
  });

  const fan = () => {
    const r = (deg: number, d: number): [number, number] => [500 + d * Math.sin((deg * Math.PI) / 180), 500 - d * Math.cos((deg * Math.PI) / 180)];
    return [at('a', 500, 500), at('n0', ...r(0, 100)), at('n15', ...r(15, 150)), at('n40', ...r(40, 200))];
  };

  it('drops a direction within the dedup angle of a nearer link, keeps one at it or beyond', () => {
    expect(links(fan()).filter((l) => l[0] === 'a').map((l) => l[1])).toEqual(['n0', 'n40']);
    expect(links(fan(), { angleDedupDeg: 15 }).filter((l) => l[0] === 'a').map((l) => l[1])).toEqual(['n0', 'n15', 'n40']);
  });

  it('compares directions across the seam: −175 and 175 are 10 apart', () => {
    const r = (deg: number, d: number): [number, number] => [500 + d * Math.sin((deg * Math.PI) / 180), 500 - d * Math.cos((deg * Math.PI) / 180)];
    const scenes = [at('a', 500, 500), at('p', ...r(175, 100)), at('q', ...r(-175, 120))];
    expect(links(scenes).filter((l) => l[0] === 'a').map((l) => l[1])).toEqual(['p']);
  });

  // A cleared number field gives the empty text.
  it.each([0, -3, '' as unknown as number])('maxLinksPerScene %j still gives the nearest link', (max) => {
    expect(links(fan(), { maxLinksPerScene: max }).filter((l) => l[0] === 'a').map((l) => l[1])).toEqual(['n0']);
  });

  it('stops at maxLinksPerScene, keeps equal lengths in scene order, and ignores unplaced scenes', () => {
    const scenes = [at('a', 500, 500), at('e', 600, 500), at('w', 400, 500), at('n', 500, 400), at('s', 500, 600), { ...at('u', 0, 0), mapPosition: undefined }];
    expect(links(scenes, { maxLinksPerScene: 2 }).filter((l) => l[0] === 'a').map((l) => l[1])).toEqual(['e', 'w']);
    expect(links(scenes).some((l) => l[0] === 'u' || l[1] === 'u')).toBe(false);
  });
});

/** A store over a plain scene list that writes immutably, as the project store does. */
function fakeStore(scenes: Scene[]) {
  const state = { scenes };
  return {
    state,
    addHotspot(id: string, h: Hotspot) {
      state.scenes = state.scenes.map((s) => (s.id === id ? { ...s, hotspots: [...s.hotspots, h] } : s));
    },
    removeHotspot(id: string, hid: string) {
      state.scenes = state.scenes.map((s) => (s.id === id ? { ...s, hotspots: s.hotspots.filter((h) => h.id !== hid) } : s));
    },
  };
}

const nav = (id: string, target: string, auto = false): Hotspot => ({ id, type: 'nav', position: { hlookat: 0, vlookat: 0 }, targetSceneId: target, ...(auto ? { data: { autoLink: true } } : {}) });

describe('applyAutoLinks', () => {
  const floorScenes = () => [
    at('a', 500, 500, { floorPlanId: 'f1', hotspots: [nav('m', 'b'), nav('x', 'c', true)] }),
    at('b', 600, 500, { title: '' }),
    at('c', 500, 400, { floorPlanId: 'f1' }),
    at('d', 510, 500, { floorPlanId: 'f2' }),
  ];

  it('writes an arrow hotspot per new link and skips targets already reached', () => {
    const scenes = floorScenes();
    const store = fakeStore(scenes);
    const onFloor = scenes.slice(0, 3);
    const result = applyAutoLinks(scenes, computeAutoLinks(onFloor, 1000, 1000, opts()), opts(), store, 'f1', 'f1');
    // a→b (manual) and a→c (auto) exist; b→a, b→c, c→a, c→b are new.
    expect([result.added, result.skipped, result.removed]).toEqual([4, 2, 0]);
    const fromB = store.state.scenes.find((s) => s.id === 'b')!.hotspots;
    expect(fromB[0]).toMatchObject({ type: 'nav', title: 'A', targetSceneId: 'a', position: { hlookat: -90, vlookat: 0 }, data: { autoLink: true }, visual: { shape: 'arrow' } });
    expect(fromB[0].id).toMatch(/^hs_[0-9a-z]+$/);
    const cToB = store.state.scenes.find((s) => s.id === 'c')!.hotspots.find((h) => h.targetSceneId === 'b')!;
    expect(cToB.title).toBe('');
    expect(cToB.position.hlookat).toBe(135);
  });

  it('a second run in keep mode adds nothing', () => {
    const store = fakeStore(floorScenes());
    const run = () => {
      const onFloor = store.state.scenes.slice(0, 3);
      return applyAutoLinks(store.state.scenes, computeAutoLinks(onFloor, 1000, 1000, opts()), opts(), store, 'f1', 'f1');
    };
    run();
    expect(run()).toMatchObject({ added: 0, skipped: 6, removed: 0 });
  });

  it.each([
    ['replace-auto', 1, 5, 1, ['b manual', 'c auto']],
    ['clear-all', 2, 6, 0, ['b auto', 'c auto']],
  ] as const)('%s removes %s and adds %s, skipping %s', (mode, removed, added, skipped, aNav) => {
    const scenes = floorScenes();
    const store = fakeStore(scenes);
    const o = opts({ existingMode: mode });
    const result = applyAutoLinks(scenes, computeAutoLinks(scenes.slice(0, 3), 1000, 1000, o), o, store, 'f1', 'f1');
    expect([result.removed, result.added, result.skipped]).toEqual([removed, added, skipped]);
    const a = store.state.scenes.find((s) => s.id === 'a')!;
    expect(a.hotspots.map((h) => `${h.targetSceneId} ${h.data?.autoLink ? 'auto' : 'manual'}`).sort()).toEqual(aNav);
  });

  it('skips a link whose source is not on the floor and leaves other floors alone', () => {
    const scenes = floorScenes();
    const store = fakeStore(scenes);
    const o = opts({ existingMode: 'clear-all' });
    const result = applyAutoLinks(scenes, computeAutoLinks([scenes[3], scenes[0]], 1000, 1000, o), o, store, 'f1', 'f1');
    expect(result).toMatchObject({ added: 1, skipped: 1, removed: 2 });
    expect(store.state.scenes.find((s) => s.id === 'd')!.hotspots).toEqual([]);
  });
});
