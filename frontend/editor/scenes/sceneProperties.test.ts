import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { useAssetStore, type AssetRecord } from '../../stores/assets';
import { useProjectStore } from '../../stores/project';
import { useToast } from '../../stores/toast';
import {
  addModel,
  deleteMusic,
  mergedRecord,
  pickMusic,
  pickPatchImage,
  replaceVariantImage,
  savedInitialView,
  sortedVariants,
  sourceWithStereo,
  sourceWithVideoOption,
  writeMusic,
} from './sceneProperties';

const t = (key: string) => key;
const file = (name: string) => new File(['x'], name);

describe('scene property values', () => {
  it('saves the live view rounded, without wrapping hlookat', () => {
    expect(savedInitialView({ hlookat: 540.27, vlookat: -12.349, fov: 74.6 })).toEqual({ hlookat: 540.3, vlookat: -12.3, fov: 75 });
  });

  it.each([
    [undefined, { size: 0.5 }, undefined],
    [{ url: 'asset:a' }, { size: 0.5 }, { url: 'asset:a', size: 0.5 }],
    [{ url: 'asset:a', size: 0.4 }, { url: '' }, undefined],
    [undefined, { url: 'asset:b' }, { url: 'asset:b' }],
  ])('%o with %o is %o', (current, changes, result) => {
    expect(mergedRecord(current, changes)).toEqual(result);
  });

  it('stereo "none" removes only the layout; a video option keeps the others', () => {
    const source = { url: 'asset:a', mediaType: 'video', stereoLayout: 'top-bottom', videoOptions: { loop: false } };
    expect(sourceWithStereo(source, 'none')).toEqual({ url: 'asset:a', mediaType: 'video', videoOptions: { loop: false } });
    expect(sourceWithVideoOption(source, 'muted', false).videoOptions).toEqual({ loop: false, muted: false });
  });

  it('lists variants by date, leaving the stored order', () => {
    const list = [
      { id: 'a', date: '2023-05-01' },
      { id: 'b', date: '2021-12-24' },
    ];
    expect(sortedVariants(list).map((v) => v.id)).toEqual(['b', 'a']);
    expect(list.map((v) => v.id)).toEqual(['a', 'b']);
  });
});

describe('scene files', () => {
  let project: ReturnType<typeof useProjectStore>;
  let assets: ReturnType<typeof useAssetStore>;
  let n = 0;

  beforeEach(() => {
    setActivePinia(createPinia());
    project = useProjectStore();
    assets = useAssetStore();
    assets.addFromFile = vi.fn(async (f: File, type = 'panorama') => ({ id: `a_${++n}`, type, fileName: f.name }) as AssetRecord);
    assets.remove = vi.fn();
    useToast().toasts.splice(0);
    project.addScene({ id: 's' });
  });

  const scene = () => project.getScene('s')!;

  it('a new patch image replaces the old asset only after it is stored, keeping size and rotation', async () => {
    project.updateScene('s', { nadirPatch: { url: 'asset:old', size: 0.5, rotation: 30 } });
    await pickPatchImage('s', 'nadirPatch', file('logo.PNG'), t);
    expect(scene().nadirPatch).toEqual({ url: `asset:a_${n}`, size: 0.5, rotation: 30 });
    expect(assets.remove).toHaveBeenCalledWith('old');
  });

  it('a .tiff patch is refused with a toast and changes nothing', async () => {
    project.updateScene('s', { zenithPatch: { url: 'asset:old' } });
    await pickPatchImage('s', 'zenithPatch', file('logo.tiff'), t);
    expect(scene().zenithPatch).toEqual({ url: 'asset:old' });
    expect(assets.addFromFile).not.toHaveBeenCalled();
    expect(useToast().toasts.map((x) => [x.type, x.message])).toEqual([['error', 'imageImport.unsupportedFormat']]);
  });

  it.each([
    ['patch', () => pickPatchImage('s', 'nadirPatch', file('a.jpg'), t), 1],
    ['music', () => pickMusic('s', file('a.mp3')), 0],
    ['model', () => addModel('s', file('a.glb')), 0],
    ['variant image', () => replaceVariantImage('s', project.getScene('s')!.dateVariants![0], file('b.jpg'), t), 1],
  ])('a failed %s store changes nothing and keeps the old asset', async (_what, run, toasts) => {
    project.updateScene('s', { nadirPatch: { url: 'asset:p' }, bgm: { url: 'asset:m', volume: 0.2 } });
    project.addDateVariant('s', { id: 'dv', date: '2024-01-01', source: { url: 'asset:v' } });
    const before = JSON.stringify(scene());
    assets.addFromFile = vi.fn(async () => {
      throw new Error('disk full');
    });
    const log = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    await run();
    expect(JSON.stringify(scene())).toBe(before);
    expect(assets.remove).not.toHaveBeenCalled();
    expect(useToast().toasts.length).toBe(toasts);
    expect(log.mock.calls.length + err.mock.calls.length).toBe(1);
    log.mockRestore();
    err.mockRestore();
  });

  it('music keeps its settings over a new file and goes whole when deleted; a new file starts from defaults', async () => {
    project.updateScene('s', { bgm: { url: 'asset:m', volume: 0.2, loop: false } });
    await pickMusic('s', file('b.mp3'));
    expect(scene().bgm).toEqual({ url: `asset:a_${n}`, volume: 0.2, loop: false });
    deleteMusic('s');
    expect(scene().bgm).toBeUndefined();
    expect(JSON.parse(JSON.stringify(scene()))).not.toHaveProperty('bgm');
    writeMusic('s', { volume: 0.9 }); // no file: nothing is stored
    expect(scene().bgm).toBeUndefined();
    await pickMusic('s', file('c.mp3'));
    expect(scene().bgm).toEqual({ url: `asset:a_${n}` });
  });

  it('a model is added with its defaults', async () => {
    await addModel('s', file('chair.glb'));
    expect(scene().models).toEqual([
      { id: expect.stringMatching(/^mdl_/), url: `asset:a_${n}`, label: 'chair.glb', position: { hlookat: 0, vlookat: 0 }, radius: 100, scale: 1 },
    ]);
  });
});
