import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Hotspot, ProjectFile, Scene } from '../project/types';
import { useProjectStore } from './project';

const nav = (id: string, target: string, title = 'go'): Hotspot => ({
  id,
  type: 'nav',
  position: { hlookat: 0, vlookat: 0 },
  targetSceneId: target,
  title,
});

function doc(extra: Record<string, unknown> = {}, tour: Record<string, unknown> = {}): Record<string, unknown> {
  return { version: 1, meta: { id: 'p', name: 'P', createdAt: 'c', updatedAt: 'u', studioVersion: '0.0.9' }, tour: { scenes: [], ...tour }, ...extra };
}

beforeEach(() => {
  setActivePinia(createPinia());
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-01-01T00:00:00.000Z'));
});
afterEach(() => vi.useRealTimers());

describe('a new project', () => {
  it('serialises to the documented defaults', () => {
    const p = useProjectStore();
    const text = p.toFileJson();
    const d = JSON.parse(text) as ProjectFile;
    expect(text.split('\n')[1]).toBe('  "version": 1,');
    expect(Object.keys(d)).toEqual(['version', 'meta', 'tour', 'skin', 'skinLayout', 'mobileSkinLayout', 'snapshots', 'editor']);
    expect(Object.keys(d.meta)).toEqual(['id', 'name', 'createdAt', 'updatedAt', 'studioVersion']);
    expect(d.meta).toMatchObject({ studioVersion: '0.1.0', createdAt: '2026-01-01T00:00:00.000Z' });
    expect(d.tour).toEqual({
      scenes: [],
      settings: { transition: 'fade', transitionDuration: 500, transitionEasing: 'ease', transitionColor: '#000000', autoRotate: false },
    });
    expect(d.skin).toEqual({ primary: '#3a8a5c', primaryHover: '#4ba370', accent: '#ff5252' });
    expect(d).toMatchObject({ skinLayout: {}, mobileSkinLayout: null, snapshots: [], editor: { snapAngle: 0, autoplayPreview: false } });
    expect(p.dirty).toBe(false);
  });
});

describe('the untitled name', () => {
  it('follows the interface language until the user changes the project', async () => {
    const { setLocale } = await import('../i18n');
    setLocale('en');
    const p = useProjectStore();
    p.reset();
    expect(p.meta.name).toBe('Untitled tour');
    setLocale('ja');
    expect(p.relabelUntitled('Untitled tour')).toBe(true);
    expect(p.meta.name).toBe('無題のツアー');
    expect(p.dirty).toBe(false);

    p.updateMeta({ name: '無題のツアー' });
    setLocale('en');
    expect(p.relabelUntitled('無題のツアー')).toBe(false);
    p.markSaved();
    p.updateMeta({ name: 'Lobby' });
    p.markSaved();
    expect(p.relabelUntitled('無題のツアー')).toBe(false);
    expect(p.meta.name).toBe('Lobby');
  });
});

describe('loading documents', () => {
  it.each([
    ['version 2', { version: 2 }, 'Unsupported project file version: 2'],
    ['version as text', { version: '1' }, 'Unsupported project file version: 1'],
    ['no version', { version: undefined }, 'Unsupported project file version: undefined'],
  ])('refuses %s and changes nothing', (_n, patch, message) => {
    const p = useProjectStore();
    p.addScene({ title: 'keep' });
    expect(() => p.loadFile({ ...doc(), ...patch })).toThrow(message);
    expect(p.scenes.map((s) => s.title)).toEqual(['keep']);
  });

  it('refuses a document without a scene list and leaves the project as it was', () => {
    const p = useProjectStore();
    p.updateMeta({ name: 'mine' });
    expect(() => p.loadFile({ version: 1, meta: { name: 'other' }, tour: {} })).toThrow();
    expect(p.meta.name).toBe('mine');
  });

  it('refuses a document that is no object and leaves the project as it was', () => {
    const p = useProjectStore();
    p.addScene({ title: 'keep' });
    for (const input of [null, [doc()], 'text']) expect(() => p.loadFile(input)).toThrow('Invalid project file');
    expect(p.scenes.map((s) => s.title)).toEqual(['keep']);
    expect(p.dirty).toBe(true);
  });

  it('leaves out entries of the wrong shape, and the project works with what is left', () => {
    const p = useProjectStore();
    p.loadFile(
      doc({ skinLayout: { widgets: [null, { id: 'w', type: 'image', imageAsset: 'asset:w' }] } }, {
        scenes: [null, 5, 's', { id: 'A', title: 'A', hotspots: [null, 3, { id: 5 }, nav('h', 'A')] }],
        settings: { floorPlans: [7, { id: 'f', name: 'F' }] },
      }),
    );
    expect(p.scenes.map((s) => s.id)).toEqual(['A']);
    expect(p.scenes[0].hotspots.map((h) => h.id)).toEqual(['h']);
    expect(p.hotspotCount).toBe(1);
    expect([...p.collectAssetUsage().keys()]).toEqual(['w']);
    expect(JSON.parse(p.toFileJson()).tour.settings.floorPlans).toEqual([{ id: 'f', name: 'F' }]);
  });

  it('fills defaults for missing keys and drops unknown ones', () => {
    const p = useProjectStore();
    p.addScene({});
    p.loadFile(doc({ skin: { primary: '#111' }, bogus: 1 }, { settings: { transition: 'none' } }));
    expect(p.dirty).toBe(false);
    expect(p.settings).toMatchObject({ transition: 'none', transitionDuration: 500, autoRotate: false });
    expect(p.skin).toEqual({ primary: '#111', primaryHover: '#4ba370', accent: '#ff5252' });
    expect(p.skinLayout).toEqual({});
    expect(p.mobileSkinLayout).toBeNull();
    expect(p.snapshots).toEqual([]);
    expect(p.editorPrefs).toEqual({});
    expect(p.meta.studioVersion).toBe('0.0.9');
    expect(JSON.parse(p.toFileJson()).bogus).toBeUndefined();
  });

  it('turns a legacy single floor plan into one floor', () => {
    const p = useProjectStore();
    const scenes = [
      { id: 'a', title: 'A', mapPosition: { x: 1, y: 2 } },
      { id: 'b', title: 'B' },
      { id: 'c', title: 'C', mapPosition: { x: 1, y: 2 }, floorPlanId: 'other' },
    ];
    p.loadFile(doc({}, { scenes, settings: { floorPlan: 'asset:a_fp' } }));
    const floors = p.settings.floorPlans!;
    expect(floors).toHaveLength(1);
    expect(floors[0]).toMatchObject({ name: 'フロア 1', image: 'asset:a_fp' });
    expect(floors[0].id).toMatch(/^fp_[0-9a-z]{1,6}$/);
    expect(p.settings.activeFloorPlanId).toBe(floors[0].id);
    expect('floorPlan' in p.settings).toBe(false);
    expect(p.scenes.map((s) => s.floorPlanId)).toEqual([floors[0].id, undefined, 'other']);

    p.loadFile(doc({}, { scenes: [], settings: { floorPlan: 'asset:x', floorPlans: [{ id: 'f', name: 'F' }] } }));
    expect(p.settings.floorPlan).toBe('asset:x');
  });

  it('normalises label hotspots as it loads', () => {
    const p = useProjectStore();
    const lbl = { id: 'l', type: 'custom', position: { hlookat: 0, vlookat: 0 }, title: 'A<b', data: { __tl360_kind: 'label' } };
    p.loadFile(doc({}, { scenes: [{ id: 's', title: 'S', hotspots: [lbl] }, { id: 't', title: 'T' }] }));
    expect(p.scenes[0].hotspots[0]).toMatchObject({ title: '', titleHtml: '<p>A&lt;b</p>' });
    expect('hotspots' in p.scenes[1]).toBe(false);
  });

  it('writes mobileSkinLayout null for saving and leaves it out for the history', () => {
    const p = useProjectStore();
    expect(JSON.parse(p.toFileJson())).toHaveProperty('mobileSkinLayout', null);
    expect(JSON.parse(JSON.stringify(p.toFile()))).not.toHaveProperty('mobileSkinLayout');
    p.loadFile(JSON.parse(JSON.stringify(p.toFile())));
    expect(p.mobileSkinLayout).toBeNull();
  });
});

describe('every mutation marks the project dirty and stamps updatedAt', () => {
  function prepared() {
    const p = useProjectStore();
    p.addScene({ id: 'A', hotspots: [nav('h1', 'B'), { id: 'h2', type: 'info', position: { hlookat: 10, vlookat: 0 } }] });
    p.addScene({ id: 'B', dateVariants: [] as never });
    p.addDateVariant('A', { id: 'dv1' });
    p.addMosaic('A', { id: 'm1' });
    p.addFloorPlan('F1');
    p.addWidget({ id: 'w1', type: 'image' });
    p.createSnapshot('s');
    p.markSaved();
    return p;
  }
  const actions: [string, (p: ReturnType<typeof useProjectStore>) => unknown][] = [
    ['addScene', (p) => p.addScene({})],
    ['removeScene', (p) => p.removeScene('B')],
    ['reorderScenes', (p) => p.reorderScenes(['B', 'A'])],
    ['reassignFloors', (p) => p.reassignFloors([{ id: 'A', floorPlanId: 'x' }])],
    ['reorderFloorPlans', (p) => p.reorderFloorPlans([])],
    ['updateScene', (p) => p.updateScene('A', { title: 'n' })],
    ['addDateVariant', (p) => p.addDateVariant('A', {})],
    ['updateDateVariant', (p) => p.updateDateVariant('A', 'dv1', { x: 1 })],
    ['removeDateVariant', (p) => p.removeDateVariant('A', 'nope')],
    ['addHotspot', (p) => p.addHotspot('A', nav('h3', 'A'))],
    ['removeHotspot', (p) => p.removeHotspot('A', 'nope')],
    ['updateHotspot', (p) => p.updateHotspot('A', 'h1', { title: 'x' })],
    ['updatePanoEdit', (p) => p.updatePanoEdit('A', { roll: 2 })],
    ['addMosaic', (p) => p.addMosaic('A', { id: 'm2' })],
    ['updateMosaic', (p) => p.updateMosaic('A', 'm1', { k: 1 })],
    ['removeMosaic', (p) => p.removeMosaic('A', 'nope')],
    ['removeHotspots', (p) => p.removeHotspots('A', ['h1'])],
    ['duplicateHotspots', (p) => p.duplicateHotspots('A', ['h1'])],
    ['copyHotspotsToScene', (p) => p.copyHotspotsToScene('A', ['h1'], 'B')],
    ['applyVisualToHotspots', (p) => p.applyVisualToHotspots('A', ['h1'], { size: 2 })],
    ['updateSkin', (p) => p.updateSkin({ accent: '#000' })],
    ['updateSkinLayout', (p) => p.updateSkinLayout({ k: 1 })],
    ['addWidget', (p) => p.addWidget({ id: 'w2', type: 'text' })],
    ['updateWidget', (p) => p.updateWidget('w1', { k: 1 })],
    ['removeWidget', (p) => p.removeWidget('w1')],
    ['initMobileSkinLayout', (p) => p.initMobileSkinLayout()],
    ['updateMobileOrientationLayout', (p) => p.updateMobileOrientationLayout('portrait', { k: 1 })],
    ['setMobileLandscapeSameAsPortrait', (p) => p.setMobileLandscapeSameAsPortrait(true)],
    ['clearMobileSkinLayout', (p) => p.clearMobileSkinLayout()],
    ['applySkinFromPreset', (p) => p.applySkinFromPreset({ primary: '#fff' })],
    ['createSnapshot', (p) => p.createSnapshot('x')],
    ['removeSnapshot', (p) => p.removeSnapshot('nope')],
    ['renameSnapshot', (p) => p.renameSnapshot(p.snapshots[0].id, '   ')],
    ['applySnapshot', (p) => p.applySnapshot(p.snapshots[0].id)],
    ['updateSettings', (p) => p.updateSettings({ autoRotate: true })],
    ['updateMeta', (p) => p.updateMeta({ author: 'me' })],
    ['addFloorPlan', (p) => p.addFloorPlan('F2')],
    ['updateFloorPlan', (p) => p.updateFloorPlan(p.settings.floorPlans![0].id, { name: 'x' })],
    ['removeFloorPlan', (p) => p.removeFloorPlan('nope')],
    ['setActiveFloorPlan', (p) => p.setActiveFloorPlan('x')],
  ];
  it.each(actions)('%s', (_name, act) => {
    const p = prepared();
    vi.setSystemTime(new Date('2026-02-02T00:00:00.000Z'));
    act(p);
    expect(p.dirty).toBe(true);
    expect(p.meta.updatedAt).toBe('2026-02-02T00:00:00.000Z');
  });

  it.each([
    ['updateScene of an unknown scene', (p: ReturnType<typeof useProjectStore>) => p.updateScene('zz', { title: 'x' })],
    ['removeHotspots of nothing', (p: ReturnType<typeof useProjectStore>) => p.removeHotspots('A', ['zz'])],
    ['reassignFloors with no change', (p: ReturnType<typeof useProjectStore>) => p.reassignFloors([{ id: 'A' }])],
    ['initMobileSkinLayout twice', (p: ReturnType<typeof useProjectStore>) => (p.initMobileSkinLayout(), p.markSaved(), p.initMobileSkinLayout())],
  ])('but %s leaves it clean', (_name, act) => {
    const p = prepared();
    act(p);
    expect(p.dirty).toBe(false);
  });
});

describe('scene rules', () => {
  it('keeps the start scene and titles new scenes by count', () => {
    const p = useProjectStore();
    const a = p.addScene({ id: 'A' });
    p.addScene({ id: 'B' });
    expect(p.settings.startScene).toBe('A');
    expect(p.addScene({}).title).toBe('Scene 3');
    expect(a.initialView).toEqual({ hlookat: 0, vlookat: 0, fov: 75 });
    const kept = p.addScene({ floorPlanId: 'f', mapHeading: 30, bgm: { url: 'x' } } as Partial<Scene>);
    expect(kept).toMatchObject({ floorPlanId: 'f', mapHeading: 30 });
    expect('bgm' in kept).toBe(false);
  });

  it('moves the start scene and clears dangling targets when a scene goes', () => {
    const p = useProjectStore();
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    p.addScene({ id: 'A' });
    p.addScene({ id: 'B', hotspots: [nav('b1', 'A', 'to A')] });
    p.addScene({ id: 'C', hotspots: [nav('c1', 'A'), nav('c2', 'B')] });
    p.removeScene('A');
    expect(p.settings.startScene).toBe('B');
    expect(p.scenes[0].hotspots[0]).toMatchObject({ targetSceneId: '', title: 'to A' });
    expect(p.scenes[1].hotspots.map((h) => h.targetSceneId)).toEqual(['', 'B']);
    expect(info).toHaveBeenCalledWith('[studio] Cleared 2 dangling nav reference(s) to removed scene "A"');
    p.removeScene('B');
    p.removeScene('C');
    expect('startScene' in p.settings).toBe(false);
  });

  it('keeps the scenes and floors a reorder does not name', () => {
    const p = useProjectStore();
    for (const id of ['A', 'B', 'C']) p.addScene({ id });
    p.reorderScenes(['C', 'A', 'nope']);
    expect(p.scenes.map((s) => s.id)).toEqual(['C', 'A', 'B']);
    const f1 = p.addFloorPlan('F1');
    const f2 = p.addFloorPlan('F2');
    const f3 = p.addFloorPlan('F3');
    p.reorderFloorPlans([f3.id, f1.id]);
    expect(p.settings.floorPlans!.map((f) => f.id)).toEqual([f3.id, f1.id, f2.id]);
    expect(p.scenes.every((s) => s.floorPlanId === f1.id)).toBe(true);
  });

  it('renames navigation hotspots that point at a renamed scene', () => {
    const p = useProjectStore();
    p.addScene({ id: 'A', hotspots: [nav('self', 'A', 'custom')] });
    p.addScene({ id: 'B', hotspots: [nav('b', 'A', 'other')] });
    p.updateScene('A', { title: 'Lobby' });
    expect(p.scenes.flatMap((s) => s.hotspots.map((h) => h.title))).toEqual(['Lobby', 'Lobby']);
  });

  it.each([
    [358, 87, 3, 89],
    [-10, -20, -5, -15],
  ])('duplicates a hotspot at %d/%d to %d/%d', (h, v, h2, v2) => {
    const p = useProjectStore();
    p.addScene({ id: 'A', hotspots: [{ id: 'x', type: 'info', position: { hlookat: h, vlookat: v } }] });
    const [id] = p.duplicateHotspots('A', ['x']);
    expect(id).toMatch(/^h_/);
    expect(p.scenes[0].hotspots[1].position).toEqual({ hlookat: h2, vlookat: v2 });
  });

  it('removes the only floor with its key and the placement of its scenes', () => {
    const p = useProjectStore();
    const f = p.addFloorPlan('F', 'asset:a');
    p.addScene({ id: 'A', floorPlanId: f.id, mapPosition: { x: 1, y: 1 }, mapHeading: 9 });
    p.removeFloorPlan(f.id);
    expect('floorPlans' in p.settings || 'activeFloorPlanId' in p.settings).toBe(false);
    expect(Object.keys(p.scenes[0])).not.toEqual(expect.arrayContaining(['floorPlanId']));
    expect('mapPosition' in p.scenes[0] || 'mapHeading' in p.scenes[0]).toBe(false);
  });

  it('throws for a date variant on an unknown scene', () => {
    expect(() => useProjectStore().addDateVariant('nope', {})).toThrow('scene not found');
  });

  it('resets to a fresh clean project', () => {
    const p = useProjectStore();
    const oldId = p.meta.id;
    p.addScene({});
    p.updateSkin({ primary: '#000' });
    vi.advanceTimersByTime(5);
    p.reset();
    expect(p.meta.id).not.toBe(oldId);
    expect([p.scenes.length, p.dirty, p.skin.primary]).toEqual([0, false, '#3a8a5c']);
    expect(p.editorPrefs).toEqual({ snapAngle: 0, autoplayPreview: false });
  });
});

describe('snapshots', () => {
  it('captures, names, applies and renames', () => {
    const p = useProjectStore();
    p.addScene({ id: 'A' });
    p.createSnapshot('one');
    p.createSnapshot('two', 'd');
    const s3 = p.createSnapshot('   ');
    expect(s3.name).toBe('Snapshot 3');
    expect(s3.id).toMatch(/^snap_/);
    p.addScene({ id: 'B' });
    expect(p.snapshots[0].data.scenes).toHaveLength(1);
    p.updateMeta({ name: 'kept' });
    p.initMobileSkinLayout();
    p.applySnapshot(p.snapshots[0].id);
    expect(p.scenes.map((s) => s.id)).toEqual(['A']);
    expect([p.meta.name, p.mobileSkinLayout !== null, p.snapshots.length]).toEqual(['kept', true, 3]);
    p.renameSnapshot(p.snapshots[1].id, '  new ');
    p.renameSnapshot(p.snapshots[0].id, '   ');
    expect(p.snapshots.map((s) => s.name)).toEqual(['one', 'new', 'Snapshot 3']);
  });
});

describe('asset usage', () => {
  it('finds every place that refers to a file, in order', () => {
    const p = useProjectStore();
    p.loadFile(
      doc(
        {
          skinLayout: { widgets: [{ id: 'w', type: 'image', imageAsset: 'asset:widget' }] },
          mobileSkinLayout: { portrait: { widgets: [{ id: 'm', type: 'image', imageAsset: 'asset:mobile' }] }, landscape: {}, landscapeSameAsPortrait: true },
          snapshots: [{ id: 'snap', name: 's', createdAt: '', data: { scenes: [{ id: 'old', source: { url: 'asset:snap' } }], settings: {}, skin: {} } }],
        },
        {
          scenes: [
            {
              id: 'A',
              title: 'Hall',
              source: { url: 'asset:pano' },
              thumbnail: 'asset:thumb',
              bgm: { url: 'asset:bgm' },
              dateVariants: [{ id: 'd', source: { url: 'asset:variant' } }],
              hotspots: [
                { id: 'm', type: 'media', title: 'M', src: 'asset:media', position: { hlookat: 0, vlookat: 0 } },
                { id: 'i', type: 'info', title: 'I', images: ['asset:img'], attachments: [{ src: 'asset:att' }], data: { html: '<p><img src="asset:rich"></p>' }, position: { hlookat: 0, vlookat: 0 } },
              ],
            },
            { id: 'C', title: '', source: { url: { front: 'asset:f1', back: 'asset:f2' } } },
          ],
          settings: { floorPlans: [{ id: 'f', name: 'F', image: 'asset:floor' }], guidedTours: [{ id: 'g', steps: [{ narrationUrl: 'asset:voice' }] }] },
        },
      ),
    );
    const usage = p.collectAssetUsage();
    expect([...usage.keys()]).toEqual([
      'pano', 'thumb', 'media', 'img', 'att', 'f1', 'f2', 'floor', 'bgm', 'variant', 'voice', 'widget', 'rich', 'mobile', 'snap',
    ]);
    expect(usage.get('f1')![0]).toEqual({ kind: 'scene-cubemap', sceneId: 'C', sceneTitle: '' });
    expect(usage.get('media')![0]).toMatchObject({ kind: 'hotspot-media', sceneId: 'A', hotspotId: 'm', hotspotTitle: 'M' });
    expect(usage.get('floor')![0]).toEqual({ kind: 'floorplan', floorPlanId: 'f', floorPlanName: 'F' });
    expect(usage.get('rich')![0]).toMatchObject({ kind: 'rich-text', sceneId: 'A' });
    expect(usage.get('snap')![0].kind).toBe('snapshot');
    expect(Array.from(usage.values()).every((list) => list.length === 1)).toBe(true);
  });
});
