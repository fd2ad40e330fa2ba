import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { installFakeHost, removeFakeHost, type FakeHost } from '../project/testing/fakeHost';

async function load() {
  vi.resetModules();
  const pinia = await import('pinia');
  pinia.setActivePinia(pinia.createPinia());
  const a = await import('./assets');
  return {
    a,
    assets: a.useAssetStore(),
    project: (await import('./project')).useProjectStore(),
    history: (await import('./history')).useHistoryStore(),
  };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => {
  removeFakeHost();
  vi.useRealTimers();
});

describe('asset references', () => {
  it('resolves references and passes everything else through', async () => {
    const { a, assets } = await load();
    const rec = assets.addFromBlob('a_1', 'x.png', 'image/png', 'panorama', new Blob(['x']));
    expect(assets.resolveUrl('asset:a_1')).toBe(rec.blobUrl);
    for (const text of ['https://x/y.jpg', '', 'data:image/png;base64,AA', 'asset:', 'asset:gone']) {
      expect(assets.resolveUrl(text)).toBe(text);
    }
    expect([a.parseAssetRef('asset:a_1'), a.parseAssetRef('a_1'), a.parseAssetRef('asset:')]).toEqual(['a_1', null, '']);
    expect(a.assetRef('a_9')).toBe('asset:a_9');
  });

  it('does nothing with the cache in a browser', async () => {
    const { assets } = await load();
    expect([await assets.cleanupOrphans(), await assets.getCacheSize(), await assets.remapCacheDir('/x')]).toEqual([null, null, 0]);
  });
});

describe('desktop asset files', () => {
  let host: FakeHost;
  beforeEach(() => {
    host = installFakeHost();
  });

  it('caches a file under its id and sanitised name, twice for the same file', async () => {
    const { assets } = await load();
    const file = new File(['DATA'], 'パノラマ 1.mp4', { type: 'video/mp4' });
    const one = await assets.addFromFile(file);
    const two = await assets.addFromFile(file);
    expect(one.id).not.toBe(two.id);
    expect(one.filePath).toBe(`/cache/assets/${one.id}______1.mp4`);
    expect(one.fileName).toBe('パノラマ 1.mp4');
    expect(host.files.has(two.filePath!)).toBe(true);
    expect(await assets.addFromFile(new File(['other'], 'o.mp4'), 'media', one.id)).toBe(assets.get(one.id));
  });

  it('writes a large file in slices and removes the partial file when a slice fails', async () => {
    const { writeBlobInChunks } = await import('../project/platform');
    host.dirs.add('/cache');
    await writeBlobInChunks('/cache/big', new Blob(['0123456789']), 4);
    expect(new TextDecoder().decode(host.files.get('/cache/big') as Uint8Array)).toBe('0123456789');
    expect(host.callsOf('plugin:fs|write_file').map((c) => !!c.options?.append)).toEqual([false, true, true]);
    let n = 0;
    host.commands['plugin:fs|write_file'] = () => (n++ === 0 ? undefined : Promise.reject({ message: 'disk full' }));
    await expect(writeBlobInChunks('/cache/big', new Blob(['0123456789']), 4)).rejects.toEqual({ message: 'disk full' });
    expect(host.files.has('/cache/big')).toBe(false);
  });

  it('keeps the file of a removed asset while undo can bring its reference back', async () => {
    const { assets, project, history } = await load();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    history.init();
    host.files.set('/cache/assets/a_1_p.jpg', 'x');
    await assets.addFromPath('a_1', 'p.jpg', 'video/mp4', 'panorama', '/cache/assets/a_1_p.jpg');
    project.addScene({ id: 'S', source: { url: 'asset:a_1' } });
    await nextTick();
    vi.advanceTimersByTime(400);
    project.removeScene('S');
    assets.remove('a_1');
    await nextTick();
    vi.advanceTimersByTime(400);
    await Promise.resolve();
    expect(assets.get('a_1')).toBeUndefined();
    expect(host.callsOf('delete_asset_file')).toHaveLength(0);
    history.undo();
    expect(assets.resolveUrl('asset:a_1')).toMatch(/^asset:\/\//);
  });

  it('deletes the file at once when nothing refers to it, and logs a failed deletion', async () => {
    const { assets } = await load();
    host.files.set('/cache/assets/a_2_q.jpg', 'x');
    await assets.addFromPath('a_2', 'q.jpg', 'video/mp4', 'media', '/cache/assets/a_2_q.jpg');
    host.commands.delete_asset_file = () => Promise.reject({ message: 'busy' });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    assets.remove('a_2');
    expect(assets.get('a_2')).toBeUndefined();
    await tick();
    expect(host.callsOf('delete_asset_file')).toEqual([{ args: { filePath: '/cache/assets/a_2_q.jpg' } }]);
    expect(warn).toHaveBeenCalledWith('[assets] delete_asset_file failed:', { message: 'busy' });
  });

  it('re-points only the files a migration copied, and counts records inside a folder', async () => {
    const { assets } = await load();
    await assets.addFromPath('a_1', 'p.jpg', 'video/mp4', 'panorama', '/old/assets/a_1_p.jpg');
    await assets.addFromPath('a_2', 'q.jpg', 'video/mp4', 'panorama', '/old/assets/a_2_q.jpg');
    await assets.addFromPath('a_3', 'r.jpg', 'video/mp4', 'panorama', '/elsewhere/assets/a_3_r.jpg');
    assets.addFromBlob('a_4', 'm.png', 'image/png', 'media', new Blob(['m']));
    expect(assets.countFilesIn('/old')).toBe(2);
    expect(assets.countFilesIn('/ol')).toBe(0);
    const moved = await assets.remapCacheDir('/new', { oldDir: '/old', copiedNames: ['a_1_p.jpg'] });
    expect(moved).toBe(1);
    expect([assets.get('a_1')!.filePath, assets.get('a_2')!.filePath]).toEqual(['/new/assets/a_1_p.jpg', '/old/assets/a_2_q.jpg']);
    expect(await assets.remapCacheDir('/n2')).toBe(3);
    expect(assets.get('a_4')!.filePath).toBeUndefined();
  });
});
