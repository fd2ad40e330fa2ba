import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, removeFakeHost, type FakeHost } from '../project/testing/fakeHost';

// The sanitiser itself is checked in Chromium; happy-dom's parser drops the svg element.
vi.mock('../project/sanitize', () => ({ sanitizeShapeSvg: (svg: string) => (svg.startsWith('<svg') ? svg : null) }));

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
});
afterEach(() => removeFakeHost());

async function load() {
  vi.resetModules();
  const pinia = await import('pinia');
  pinia.setActivePinia(pinia.createPinia());
  return (await import('./library')).useLibraryStore();
}

const FILE = '/data/user-library.json';
const shape = (id: string) => ({ id, name: id, svg: '<svg viewBox="0 0 40 40"><circle r="5"/></svg>' });

describe('user library merge', () => {
  it('loads first, then appends only new ids and writes once', async () => {
    host.files.set(FILE, JSON.stringify({ customShapes: [shape('custom_a')], skinPresets: [] }));
    const lib = await load();
    await lib.mergeFromProjectData([shape('custom_a'), shape('custom_b')], [{ id: 'preset_1', name: 'P', skin: { primary: '#000' }, createdAt: 1 }]);
    const saved = JSON.parse(host.files.get(FILE) as string);
    expect(saved.customShapes.map((s: { id: string }) => s.id)).toEqual(['custom_a', 'custom_b']);
    expect(saved.skinPresets).toHaveLength(1);
    const writes = host.callsOf('plugin:fs|write_text_file').length;
    await lib.mergeFromProjectData([shape('custom_b')], []);
    expect(host.callsOf('plugin:fs|write_text_file').length).toBe(writes);
  });

  it('never replaces a library file it could not read', async () => {
    host.files.set(FILE, '{ broken');
    const lib = await load();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(lib.mergeFromProjectData([shape('custom_x')], [])).rejects.toThrow();
    expect(host.files.get(FILE)).toBe('{ broken');
  });
});

describe('skin presets', () => {
  const saved = () => JSON.parse(host.files.get(FILE) as string).skinPresets as { id: string; name: string; skin: object; createdAt: number }[];

  it('adds, renames and removes, writing the whole library each time', async () => {
    host.files.set(FILE, JSON.stringify({ customShapes: [shape('custom_a')], skinPresets: [] }));
    const lib = await load();
    await lib.refresh();
    const skin = { primary: '#111111', shapeStyle: 'capsule' };
    const first = await lib.addSkinPreset('  Ocean  ', skin);
    skin.primary = '#222222';
    const second = await lib.addSkinPreset('   ', {});
    expect(first).toMatchObject({ name: 'Ocean', skin: { primary: '#111111', shapeStyle: 'capsule' } });
    expect(first.id).toMatch(/^preset_[0-9a-z]+$/);
    expect(typeof first.createdAt).toBe('number');
    expect(second.name).toBe('Preset 2');
    expect(saved().map((p) => p.name)).toEqual(['Ocean', 'Preset 2']);
    expect(host.files.get(FILE)).toContain('\n  "customShapes"');

    await lib.renameSkinPreset(first.id, '  Sea ');
    await lib.renameSkinPreset(second.id, '   ');
    expect(saved().map((p) => p.name)).toEqual(['Sea', 'Preset 2']);
    await lib.removeSkinPreset(first.id);
    expect(saved().map((p) => p.id)).toEqual([second.id]);
    expect(JSON.parse(host.files.get(FILE) as string).customShapes).toHaveLength(1);
  });

  it('keeps a change for the session when the write fails, and never writes over an unreadable file', async () => {
    host.files.set(FILE, '{ broken');
    const lib = await load();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(lib.addSkinPreset('Mine', { primary: '#123456' })).rejects.toThrow();
    expect(lib.skinPresets.map((p) => p.name)).toEqual(['Mine']);
    expect(host.files.get(FILE)).toBe('{ broken');
  });
});

describe('user library shapes', () => {
  const saved = () => JSON.parse(host.files.get(FILE) as string);

  it('adds with a trimmed name or "Shape n", renames unless blank, removes, saving each change', async () => {
    host.files.set(FILE, JSON.stringify({ customShapes: [shape('custom_a'), shape('custom_b'), shape('custom_c')] }));
    const lib = await load();
    await lib.refresh();
    expect(lib.skinPresets).toEqual([]);
    const added = await lib.addCustomShape('   ', '<svg/>');
    expect(added).toMatchObject({ name: 'Shape 4', svg: '<svg/>' });
    expect(added!.id).toMatch(/^custom_[0-9a-z]+$/);
    const named = await lib.addCustomShape('  Star ', '<svg/>');
    expect(named!.name).toBe('Star');
    await lib.renameCustomShape(named!.id, '   ');
    await lib.renameCustomShape('custom_a', ' Door ');
    await lib.removeCustomShape('custom_b');
    await lib.removeCustomShape('custom_none');
    expect(saved().customShapes.map((s: { name: string }) => s.name)).toEqual(['Door', 'custom_c', 'Shape 4', 'Star']);
    expect(Object.keys(saved())).toEqual(['customShapes', 'skinPresets']);
  });

  it('stores nothing when the cleaning refuses the markup', async () => {
    const lib = await load();
    await lib.refresh();
    expect(await lib.addCustomShape('x', '<html/>')).toBeNull();
    expect(lib.customShapes).toEqual([]);
    expect(host.callsOf('plugin:fs|write_text_file')).toHaveLength(0);
  });

  it('saves one after another in change order, each with the library as it was at its change', async () => {
    const lib = await load();
    await lib.refresh();
    const written: string[] = [];
    const delays = [40, 0, 10];
    host.commands['plugin:fs|write_text_file'] = async (a) => {
      await new Promise((r) => setTimeout(r, delays.shift() ?? 0));
      written.push(a.data as string);
      host.files.set(a.path as string, a.data as string);
    };
    const first = lib.addCustomShape('One', '<svg/>');
    const second = lib.addCustomShape('Two', '<svg/>');
    const third = lib.addCustomShape('Three', '<svg/>');
    await Promise.all([first, second, third]);
    expect(written.map((text) => JSON.parse(text).customShapes.map((s: { name: string }) => s.name))).toEqual([
      ['One'],
      ['One', 'Two'],
      ['One', 'Two', 'Three'],
    ]);
    expect(saved().customShapes).toHaveLength(3);
  });

  it('a failed save keeps the change in memory, shows an error toast, and later saves still run', async () => {
    const lib = await load();
    await lib.refresh();
    const { useToast } = await import('./toast');
    const toasts = useToast().toasts;
    toasts.splice(0);
    host.commands['plugin:fs|write_text_file'] = () => Promise.reject({ message: 'disk full' });
    await expect(lib.addCustomShape('One', '<svg/>')).rejects.toBeTruthy();
    expect(lib.customShapes.map((s) => s.name)).toEqual(['One']);
    expect(toasts.at(-1)).toMatchObject({ type: 'error' });
    expect(toasts.at(-1)!.message).toContain('disk full');
    delete host.commands['plugin:fs|write_text_file'];
    await lib.addCustomShape('Two', '<svg/>');
    expect(saved().customShapes.map((s: { name: string }) => s.name)).toEqual(['One', 'Two']);
  });

  it('refuses every change, with a toast, while the library file could not be read', async () => {
    host.files.set(FILE, '{ broken');
    const lib = await load();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await lib.refresh();
    for (const change of [() => lib.addCustomShape('x', '<svg/>'), () => lib.renameCustomShape('a', 'b'), () => lib.removeCustomShape('a')]) {
      await expect(change()).rejects.toThrow();
    }
    expect(host.files.get(FILE)).toBe('{ broken');
    expect(host.callsOf('plugin:fs|write_text_file')).toHaveLength(0);
  });
});
