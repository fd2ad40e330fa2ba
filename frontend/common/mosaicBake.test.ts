import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, removeFakeHost, type FakeHost } from '../project/testing/fakeHost';
import type { Region } from '../runtime';

let host: FakeHost;
let bake: typeof import('./mosaicBake');

const region = (extra: Partial<Region> = {}): Region =>
  ({ id: 'm_1', kind: 'solid', strength: 16, lat: 0, lng: 0, widthDeg: 10, heightDeg: 10, ...extra }) as Region;
const BAKED = new Uint8Array([1, 2, 3]);

beforeEach(async () => {
  vi.resetModules();
  host = installFakeHost();
  host.files.set('/cache/src.jpg', new Uint8Array([9]));
  // The asset protocol serves the host's files.
  vi.stubGlobal('fetch', async (url: string) => {
    const file = host.files.get(decodeURIComponent(url.replace('asset://localhost/', '')));
    return file === undefined ? new Response(null, { status: 404 }) : new Response(file as BlobPart);
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  bake = await import('./mosaicBake');
});

afterEach(() => {
  removeFakeHost();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const tempFiles = () => [...host.files.keys()].filter((f) => f.includes('mosaic-bake-'));

describe('desktop bake', () => {
  it.each([
    ['image/png', 'png', 'image/png'],
    ['image/jpeg', 'jpg', 'image/jpeg'],
    ['image/webp', 'jpg', 'image/jpeg'],
    ['', 'jpg', 'image/jpeg'],
  ])('from a %s file: temporary .%s in the cache folder, read back, removed, Blob %s', async (type, ext, blobType) => {
    host.commands.bake_mosaics_to_file = (a) => {
      host.files.set(a.args.dstPath, BAKED);
      expect(tempFiles()).toHaveLength(1);
    };
    const out = await bake.mosaicBake(new Blob([new Uint8Array([9])], { type }), [region({ color: '#abc' })], '/cache/src.jpg');
    const [call] = host.callsOf('bake_mosaics_to_file');
    expect(call.args.dstPath).toMatch(new RegExp(`^/cache/mosaic-bake-[0-9a-z]+-[0-9a-z]{6}\\.${ext}$`));
    expect(call.args.srcPath).toBe('/cache/src.jpg');
    expect(call.args.mime).toBe(type || 'image/jpeg');
    expect(JSON.parse(call.args.regionsJson)[0].color).toBe('#aabbcc');
    expect(out.type).toBe(blobType);
    expect(new Uint8Array(await out.arrayBuffer())).toEqual(BAKED);
    expect(tempFiles()).toEqual([]);
    expect(host.callsOf('bake_mosaics')).toHaveLength(0);
  });

  it('falls back to the Base64 bake when the file bake fails, and removes the partial file', async () => {
    host.commands.bake_mosaics_to_file = (a) => {
      host.files.set(a.args.dstPath, new Uint8Array([0]));
      throw { message: 'disk full' };
    };
    host.commands.bake_mosaics = () => btoa(String.fromCharCode(...BAKED));
    const out = await bake.mosaicBake(new Blob([new Uint8Array([7, 8])], { type: 'image/png' }), [region({ color: '#12345680' })], '/cache/src.png');
    expect(tempFiles()).toEqual([]);
    const [call] = host.callsOf('bake_mosaics');
    expect(call.args).toMatchObject({ dataBase64: btoa('\x07\x08'), mime: 'image/png' });
    expect(JSON.parse(call.args.regionsJson)[0].color).toBe('#123456');
    expect(out.type).toBe('image/png');
    expect(new Uint8Array(await out.arrayBuffer())).toEqual(BAKED);
  });

  it('without a path bakes through Base64; a host failure rejects with its message', async () => {
    host.commands.bake_mosaics = () => btoa('x');
    const out = await bake.mosaicBake(new Blob([new Uint8Array([1])], { type: 'image/webp' }), [region()]);
    expect(out.type).toBe('image/jpeg');
    expect(host.callsOf('bake_mosaics_to_file')).toHaveLength(0);
    host.commands.bake_mosaics = () => {
      throw { message: 'regionsJson: negative blur strength' };
    };
    await expect(bake.mosaicBake(new Blob([new Uint8Array([1])]), [region()])).rejects.toThrow('regionsJson: negative blur strength');
  });

  it('mosaicBakeToFile gives true when the host wrote the file, false when it failed', async () => {
    host.commands.bake_mosaics_to_file = () => null;
    expect(await bake.mosaicBakeToFile('/cache/a.jpg', [region()], 'image/jpeg', '/cache/b.jpg')).toBe(true);
    host.commands.bake_mosaics_to_file = () => {
      throw { message: 'outside the cache folder' };
    };
    expect(await bake.mosaicBakeToFile('/cache/a.jpg', [region()], 'image/jpeg', '/tmp/b.jpg')).toBe(false);
  });
});

describe('browser', () => {
  it('mosaicBakeToFile is false at once', async () => {
    removeFakeHost();
    vi.resetModules();
    const b = await import('./mosaicBake');
    expect(await b.mosaicBakeToFile('/a.jpg', [region()], 'image/jpeg', '/b.jpg')).toBe(false);
  });
});
