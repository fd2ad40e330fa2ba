import { describe, expect, it, vi } from 'vitest';
import { BoxGeometry, Group, Mesh, MeshBasicMaterial, Scene, type Object3D } from 'three';
import { PatchManager, resolvePatch } from './patches';
import { ModelManager, placeModel } from './models';

describe('patches', () => {
  it.each([
    [{ size: 2 }, { radius: 500, opacity: 1 }],
    [{ size: 0.01 }, { radius: 25, opacity: 1 }],
    [{}, { radius: 150, opacity: 1 }],
    [{ opacity: 0 }, { radius: 150, opacity: 0 }],
    [{ opacity: 0.5, size: 0 }, { radius: 25, opacity: 0.5 }],
  ])('%j is drawn as %j', (config, expected) => {
    expect(resolvePatch(config)).toMatchObject(expected);
  });

  it('builds nadir and zenith discs under the parent and replaces them on every call', () => {
    const scene = new Scene();
    const patches = new PatchManager(scene);
    const sphere = new Group();
    scene.add(sphere);
    patches.setParent(sphere);
    patches.setPatches({ opacity: 0 }, {});
    const { nadir, zenith } = patches.getPatches();
    expect(nadir!.parent).toBe(sphere);
    expect(nadir!.position.y).toBeCloseTo(-475);
    expect(zenith!.position.y).toBeCloseTo(475);
    expect((nadir!.material as MeshBasicMaterial).opacity).toBe(0);
    patches.setParent(null);
    expect(nadir!.parent).toBe(scene);
    patches.setPatches(null, null);
    expect(patches.getPatches()).toEqual({ nadir: null, zenith: null });
    expect(scene.children).toEqual([sphere]);
  });
});

describe('models', () => {
  const boxOf = (size: number): Object3D => {
    const g = new Group();
    g.add(new Mesh(new BoxGeometry(size, size / 2, size / 4)));
    return g;
  };

  it('fits each model to 40 units and places it on its direction; zeros are kept', async () => {
    const scene = new Scene();
    const models = new ModelManager(scene, async (url) => (url === 'empty' ? new Group() : boxOf(200)));
    await models.setModels([
      { id: 'mdl_a', url: 'box', position: { hlookat: 90, vlookat: 0 }, scale: 2 },
      { id: 'mdl_b', url: 'empty', scale: 0, radius: 0 },
    ]);
    const a = models.getModel('mdl_a')!;
    expect(a.scale.x).toBeCloseTo(0.2 * 2);
    expect(a.position.x).toBeCloseTo(0);
    expect(a.position.z).toBeCloseTo(100);
    const b = models.getModel('mdl_b')!;
    expect(b.scale.x).toBe(0);
    expect(b.position.length()).toBe(0);
    models.updateModelPosition('mdl_a', { hlookat: 0, vlookat: 90 });
    expect(a.position.y).toBeCloseTo(100);
    models.updateModelPosition('mdl_none', { hlookat: 0, vlookat: 0 });
  });

  it('tells of a model that arrives late, moves or goes (the view is drawn on such news only)', async () => {
    const onChange = vi.fn();
    let arrive: (o: Object3D) => void = () => undefined;
    const models = new ModelManager(new Scene(), () => new Promise((resolve) => (arrive = resolve)), onChange);
    const loading = models.setModels([{ id: 'mdl_a', url: 'a' }]);
    onChange.mockClear();
    arrive(boxOf(10));
    await loading;
    expect(onChange).toHaveBeenCalledTimes(1);
    models.updateModelPosition('mdl_a', { hlookat: 10, vlookat: 0 });
    models.updateModelPosition('mdl_none', { hlookat: 10, vlookat: 0 });
    expect(onChange).toHaveBeenCalledTimes(2);
    models.clear();
    expect(onChange).toHaveBeenCalledTimes(3);
  });

  it('only the second of two quick lists is shown, whatever the order of arrival; failures are skipped', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const scene = new Scene();
    const waiting: Record<string, (o: Object3D) => void> = {};
    const models = new ModelManager(scene, (url) =>
      url === 'broken' ? Promise.reject(new Error('404')) : new Promise((resolve) => (waiting[url] = resolve)),
    );
    const first = models.setModels([{ id: 'mdl_old', url: 'old' }]);
    const second = models.setModels([{ id: 'mdl_new', url: 'new' }, { id: 'mdl_bad', url: 'broken' }]);
    waiting.new(boxOf(10));
    await Promise.resolve();
    waiting.old(boxOf(10));
    await Promise.all([first, second]);
    expect(models.getModelIds()).toEqual(['mdl_new']);
    expect(warn).toHaveBeenCalledWith('[skyweavejs] GLTF load failed:', 'broken', expect.any(Error));
    warn.mockRestore();
  });

  it('placeModel uses the camera direction convention', () => {
    const g = new Group();
    g.userData = { fit: 1 };
    placeModel(g, { id: 'x', url: '', position: { hlookat: 180, vlookat: 0 }, radius: 50 });
    expect(g.position.x).toBeCloseTo(-50);
  });
});
