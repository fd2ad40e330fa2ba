import { describe, expect, it } from 'vitest';
import type { Scene } from '../project/types';
import { buildTarget, changedSceneIds, preparedLayout, sceneMenuOptions, sceneTourKey } from './tourBuild';

describe('the scene a build shows', () => {
  const ids = ['s1', 's2', 's3'];
  it.each([
    ['the remembered scene', 's2', 's3', 's1', 's2'],
    ['the selection when the remembered scene is gone', 'gone', 's3', 's1', 's3'],
    ['the start scene', null, null, 's2', 's2'],
    ['the first scene', null, 'gone', 'gone', 's1'],
  ])('%s', (_, remembered, selected, start, expected) => {
    expect(buildTarget(ids, remembered, selected, start)).toBe(expected);
  });
  it('none without scenes', () => expect(buildTarget([], 'a', 'b', 'c')).toBeNull());
});

describe('scene changes the tour manager follows', () => {
  const scene = (extra: Partial<Scene> = {}): Scene => ({ id: 's1', title: 'A', initialView: { hlookat: 0, vlookat: 0, fov: 75 }, hotspots: [], ...extra });
  it.each<[string, Partial<Scene>, boolean]>([
    ['title', { title: 'B' }, true],
    ['initial view', { initialView: { hlookat: 10, vlookat: 0, fov: 75 } }, true],
    ['map heading', { mapHeading: 90 }, true],
    ['map position', { mapPosition: { x: 0.5, y: 0.5 } }, true],
    ['date variants', { dateVariants: [{ id: 'dv_1', source: { url: 'x' } }] }, true],
    ['hotspots', { hotspots: [{ id: 'h', type: 'info', position: { hlookat: 0, vlookat: 0 } }] }, false],
    ['mosaics', { data: { panoEdit: { roll: 0, pitch: 0, mosaics: [{ id: 'm' }] } } }, false],
  ])('%s', (_, change, counts) => {
    const before = new Map([['s1', sceneTourKey(scene())]]);
    const after = new Map([['s1', sceneTourKey(scene(change))]]);
    expect(changedSceneIds(before, after)).toEqual(counts ? ['s1'] : []);
  });
  it('a new scene counts as changed', () => {
    expect(changedSceneIds(new Map(), new Map([['s9', 'k']]))).toEqual(['s9']);
  });
});

describe('layout of the canvas', () => {
  it('resolves image widgets and hides the scene menu, leaving the project record alone', () => {
    const layout = {
      sceneMenu: { visible: true, width: 300 },
      widgets: [
        { id: 'w1', type: 'image', imageAsset: 'asset:logo' },
        { id: 'w2', type: 'text', imageAsset: 'asset:logo' },
        { id: 'w3', type: 'image', imageAsset: 'https://x/y.png' },
      ],
    };
    const out = preparedLayout(layout, (u) => (u.startsWith('asset:') ? 'blob:logo' : u));
    expect(out.sceneMenu).toEqual({ visible: false, width: 300 });
    expect(out.widgets!.map((w) => w.imageAsset)).toEqual(['blob:logo', 'asset:logo', 'https://x/y.png']);
    expect(layout.sceneMenu.visible).toBe(true);
    expect(layout.widgets[0].imageAsset).toBe('asset:logo');
  });

  it('scene menu defaults and the layout options over them', () => {
    expect(sceneMenuOptions({}, {})).toEqual({ floorPlans: [], visible: false, edge: 'left', defaultOpen: false, width: 240, showThumbnails: true, groupByFloor: true });
    expect(
      sceneMenuOptions({ floorPlans: [{ id: 'fp_1', name: 'F' }] }, { sceneMenu: { edge: 'right', width: 320, showThumbnails: false, visible: true } }),
    ).toMatchObject({ floorPlans: [{ id: 'fp_1', name: 'F' }], visible: false, edge: 'right', width: 320, showThumbnails: false, groupByFloor: true });
  });
});
