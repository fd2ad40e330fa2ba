import { describe, expect, it } from 'vitest';
import { newLabelHotspot } from '../project/document';
import type { Hotspot, Scene } from '../project/types';
import { resolveHotspotAssets, toRuntimeScene, type RuntimeSceneOptions } from './runtimeScene';

const resolve = (u: string) => (u.startsWith('asset:') ? `blob:${u.slice(6)}` : u);

function scene(extra: Partial<Scene> = {}): Scene {
  return { id: 's1', title: 'Hall', initialView: { hlookat: 0, vlookat: 0, fov: 75 }, hotspots: [], source: { url: 'asset:pano' }, ...extra };
}

describe('toRuntimeScene', () => {
  it.each([
    ['a text reference', 'asset:pano', 'blob:pano'],
    ['an address', 'https://example.test/p.jpg', 'https://example.test/p.jpg'],
    [
      'cube faces',
      { px: 'asset:a', nx: 'asset:b', py: 'x.png', ny: 'asset:d', pz: 'asset:e', nz: 'asset:f' },
      { px: 'blob:a', nx: 'blob:b', py: 'x.png', ny: 'blob:d', pz: 'blob:e', nz: 'blob:f' },
    ],
  ])('resolves the source url of %s and leaves the record alone', (_, url, expected) => {
    const s = scene({ source: { url, mediaType: 'image' } });
    const before = JSON.stringify(s);
    const out = toRuntimeScene(s, resolve);
    expect(out.source.url).toEqual(expected);
    expect(out.source.mediaType).toBe('image');
    expect(JSON.stringify(s)).toBe(before);
  });

  it('resolves date variants, with and without their own thumbnail', () => {
    const out = toRuntimeScene(
      scene({
        dateVariants: [
          { id: 'dv_1', date: '2024-05-01', source: { url: 'asset:v1' }, thumbnail: 'asset:t1' },
          { id: 'dv_2', date: '2023-01-02', source: { url: { px: 'asset:a', nx: 'b' } } },
        ],
      }),
      resolve,
    );
    expect(out.dateVariants).toEqual([
      { id: 'dv_1', date: '2024-05-01', source: { url: 'blob:v1' }, thumbnail: 'blob:t1' },
      { id: 'dv_2', date: '2023-01-02', source: { url: { px: 'blob:a', nx: 'b' } } },
    ]);
  });

  const media = {
    bgm: { url: 'asset:music', volume: 0.4 },
    nadirPatch: { url: 'asset:nadir', size: 0.2 },
    zenithPatch: { url: 'asset:zenith' },
    models: [{ id: 'mdl_1', url: 'asset:model', radius: 100 }],
  };

  it.each<[RuntimeSceneOptions, Record<string, string | undefined>]>([
    [{}, { thumbnail: 'blob:thumb', previewUrl: undefined, bgm: 'asset:music', model: 'asset:model' }],
    [{ lqip: true }, { thumbnail: 'blob:thumb', previewUrl: 'blob:thumb', bgm: 'asset:music', model: 'asset:model' }],
    [{ resolveMedia: true }, { thumbnail: 'blob:thumb', previewUrl: undefined, bgm: 'blob:music', model: 'blob:model' }],
    [{ lqip: true, resolveMedia: true }, { thumbnail: 'blob:thumb', previewUrl: 'blob:thumb', bgm: 'blob:music', model: 'blob:model' }],
  ])('options %j', (options, expected) => {
    const out = toRuntimeScene(scene({ thumbnail: 'asset:thumb', ...media }), resolve, options);
    expect(out.thumbnail).toBe(expected.thumbnail);
    expect(out.source.previewUrl).toBe(expected.previewUrl);
    expect(out.bgm).toEqual({ url: expected.bgm, volume: 0.4 });
    expect(out.models?.[0]).toEqual({ id: 'mdl_1', url: expected.model, radius: 100 });
    if (options.resolveMedia) {
      expect(out.nadirPatch).toEqual({ url: 'blob:nadir', size: 0.2 });
      expect(out.zenithPatch).toEqual({ url: 'blob:zenith' });
    }
  });

  it('without a thumbnail there is no preview, and absent media stay absent', () => {
    const out = toRuntimeScene(scene(), resolve, { lqip: true, resolveMedia: true });
    expect('thumbnail' in out).toBe(false);
    expect(out.source.previewUrl).toBeUndefined();
    for (const key of ['bgm', 'nadirPatch', 'zenithPatch', 'models']) expect(key in out, key).toBe(false);
  });

  it('copies hotspots, resolves their files, gives labels their element and keeps data as it is', () => {
    const plain: Hotspot = { id: 'h1', type: 'nav', position: { hlookat: 1, vlookat: 2 }, targetSceneId: 's2' };
    const label = newLabelHotspot('h2', { hlookat: 3, vlookat: 4 }, 'Hi');
    delete label.createElement;
    const clip: Hotspot = { id: 'h3', type: 'media', position: { hlookat: 0, vlookat: 0 }, src: 'asset:clip' };
    const data = { panoEdit: { roll: 10, pitch: 0, mosaics: [{ id: 'm_1' }] }, other: 1 };
    const s = scene({ hotspots: [plain, label, clip], data });
    const out = toRuntimeScene(s, resolve);
    const [a, b, c] = out.hotspots!;
    expect(a).toEqual(plain);
    expect(a).not.toBe(plain);
    expect(typeof b.createElement).toBe('function');
    expect(b.createElement!(b).textContent).toBe('Hi');
    expect(c.src).toBe('blob:clip');
    expect(out.data).toBe(data);
    a.position = { hlookat: 50, vlookat: 0 };
    expect(plain.position).toEqual({ hlookat: 1, vlookat: 2 });
  });
});

describe('resolveHotspotAssets', () => {
  it.each<[string, Hotspot, Partial<Hotspot> | null]>([
    ['media', { id: 'a', type: 'media', position: { hlookat: 0, vlookat: 0 }, src: 'asset:v' }, { src: 'blob:v' }],
    [
      'info with images and attachments',
      { id: 'b', type: 'info', position: { hlookat: 0, vlookat: 0 }, images: ['asset:i1', 'x.png'], attachments: [{ src: 'asset:doc', name: 'd.pdf' }] },
      { images: ['blob:i1', 'x.png'], attachments: [{ src: 'blob:doc', name: 'd.pdf' }] },
    ],
    ['info without media', { id: 'c', type: 'info', position: { hlookat: 0, vlookat: 0 }, content: '<p></p>' }, null],
    ['url', { id: 'd', type: 'url', position: { hlookat: 0, vlookat: 0 }, src: 'asset:x' }, null],
    [
      'rich-text images in content, title and language entries',
      {
        id: 'e',
        type: 'info',
        position: { hlookat: 0, vlookat: 0 },
        content: '<p>see asset:notes</p><img src="asset:pic" alt="p"><img src=\'asset:two\'>',
        titleHtml: '<p><img src="asset:logo"></p>',
        i18n: { en: { title: 'T', content: '<img alt="x" src="asset:en1">' }, fr: { title: 'plain' } },
      },
      {
        content: '<p>see asset:notes</p><img src="blob:pic" alt="p"><img src=\'blob:two\'>',
        titleHtml: '<p><img src="blob:logo"></p>',
        i18n: { en: { title: 'T', content: '<img alt="x" src="blob:en1">' }, fr: { title: 'plain' } },
      },
    ],
    ['a label with a plain rich title', { id: 'f', type: 'custom', position: { hlookat: 0, vlookat: 0 }, titleHtml: '<p>Hi</p>', i18n: { en: { titleHtml: '<p>Hi</p>' } } }, null],
  ])('%s', (_, hotspot, changed) => {
    const before = JSON.stringify(hotspot);
    const out = resolveHotspotAssets(hotspot, resolve);
    if (changed === null) expect(out).toBe(hotspot);
    else expect(out).toEqual({ ...hotspot, ...changed });
    expect(JSON.stringify(hotspot)).toBe(before);
  });

  it('escapes a resolved address that holds quotes', () => {
    const out = resolveHotspotAssets({ id: 'g', type: 'info', position: { hlookat: 0, vlookat: 0 }, content: '<img src="asset:q">' }, () => 'x" onerror="y');
    expect(out.content).toBe('<img src="x&quot; onerror=&quot;y">');
  });
});
