import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeHost, removeFakeHost, type FakeHost } from '../project/testing/fakeHost';

const bakes: { kind: string; regions: unknown[]; src?: string }[] = [];
let bakeFails = false;
let fileBakeFails = false;
vi.mock('../common/mosaicBake', () => ({
  mosaicBake: async (blob: Blob, regions: unknown[]) => {
    bakes.push({ kind: 'blob', regions });
    if (bakeFails) throw new Error('decoder broke');
    return new Blob(['baked:', blob], { type: blob.type });
  },
  mosaicBakeToFile: async (src: string, regions: unknown[]) => {
    bakes.push({ kind: 'file', regions, src });
    return !bakeFails && !fileBakeFails;
  },
}));

// The first import compiles the whole module graph; later reloads reuse it.
beforeAll(async () => {
  await Promise.all([import('./build'), import('../stores/project')]);
}, 60_000);

afterEach(() => {
  removeFakeHost();
  bakes.length = 0;
  bakeFails = false;
  fileBakeFails = false;
});

interface Setup {
  desktop?: boolean;
  assets?: Array<{ id: string; fileName: string; mime?: string; filePath?: string; blob?: boolean }>;
  scenes?: Record<string, unknown>[];
  settings?: Record<string, unknown>;
  skinLayout?: Record<string, unknown>;
  mobileSkinLayout?: Record<string, unknown> | null;
}

async function load(setup: Setup = {}) {
  vi.resetModules();
  let host: FakeHost | undefined;
  if (setup.desktop) {
    host = installFakeHost();
    host.commands.get_cache_dir_settings = () => ({ customDir: null, effectiveDir: '/cache', defaultDir: '/cache' });
  }
  const pinia = await import('pinia');
  pinia.setActivePinia(pinia.createPinia());
  const assets = (await import('../stores/assets')).useAssetStore();
  const project = (await import('../stores/project')).useProjectStore();
  for (const a of setup.assets ?? []) {
    const mime = a.mime ?? 'image/jpeg';
    if (a.blob !== false) assets.addFromBlob(a.id, a.fileName, mime, 'panorama', new Blob([`bytes of ${a.id}`], { type: mime }));
    else assets.assets.set(a.id, { id: a.id, type: 'panorama', fileName: a.fileName, mime, size: 1, blobUrl: `asset://x/${a.id}` });
    if (a.filePath) assets.assets.get(a.id)!.filePath = a.filePath;
  }
  project.scenes = (setup.scenes ?? []).map((s, i) => ({ id: `s${i}`, title: `Scene ${i}`, initialView: {}, hotspots: [], ...s })) as never;
  if (setup.settings) project.settings = { ...project.settings, ...setup.settings } as never;
  if (setup.skinLayout) project.skinLayout = setup.skinLayout as never;
  if (setup.mobileSkinLayout !== undefined) project.mobileSkinLayout = setup.mobileSkinLayout as never;
  const mod = await import('./build');
  return { mod, host, assets, project };
}

const pano = (id: string, extra: Record<string, unknown> = {}) => ({ source: { url: `asset:${id}` }, ...extra });
const tour = (r: { plainTourJson: string }) => JSON.parse(r.plainTourJson);
const never = () => false;

describe('scenes of the export', () => {
  it.each([
    ['no floor plans: every scene, in order', [], [{}, {}], ['s0', 's1']],
    ['floor plans: only the placed scenes', [{ id: 'f' }], [{ mapPosition: { x: 1, y: 1 } }, {}], ['s0']],
    ['floor plans and no scene at all', [{ id: 'f' }], [], []],
  ])('%s', async (_name, floorPlans, scenes, ids) => {
    const { mod } = await load({ scenes, settings: { floorPlans } });
    const r = await mod.build(false, 'en', never);
    expect(tour(r).scenes.map((s: { id: string }) => s.id)).toEqual(ids);
  });

  it('refuses floor plans with no placed scene, and exports no asset of an unplaced one', async () => {
    const { mod } = await load({ scenes: [pano('a')], settings: { floorPlans: [{ id: 'f' }] }, assets: [{ id: 'a', fileName: 'a.jpg' }] });
    await expect(mod.build(false, 'en', never)).rejects.toThrow(/no scenes have been placed on the map/);
    const placed = await load({
      scenes: [pano('a'), pano('b', { mapPosition: { x: 0, y: 0 } })],
      settings: { floorPlans: [{ id: 'f' }] },
      assets: [{ id: 'a', fileName: 'a.jpg' }, { id: 'b', fileName: 'b.jpg' }],
    });
    const r = await placed.mod.build(false, 'en', never);
    expect(r.assets.map((a) => a.id)).toEqual(['b']);
  });
});

describe('runtime form of the scenes', () => {
  const assets = [
    { id: 'p', fileName: 'Foto 1.JPG', filePath: '/cache/assets/p_Foto_1.JPG' },
    { id: 'v', fileName: 'clip.mp4', mime: 'video/mp4', filePath: '/cache/assets/v_clip.mp4' },
    { id: 't', fileName: 'thumb.png', filePath: '/cache/assets/t_thumb.png' },
  ];
  const scenes = [
    pano('p', { data: { panoEdit: { roll: 0, pitch: 5, mosaics: [] }, other: 1 } }),
    pano('v', { source: { url: 'asset:v', mediaType: 'video' }, thumbnail: 'asset:t', data: { panoEdit: { roll: 0, pitch: 0, mosaics: [] } } }),
    { source: { url: { front: 'asset:p', back: 'https://x/b.jpg' } } },
    pano('gone'),
  ];

  it.each([
    // desktop, singleFile, mobile → thumbnail of the image scene, mobile path of the image scene
    ['desktop folder', true, false, true, 'images/p_thumb_Foto_1.JPG', 'images/p_mobile_Foto_1.JPG', ['p']],
    ['desktop single file', true, true, false, undefined, undefined, []],
    ['browser', false, false, false, undefined, undefined, []],
  ])('%s', async (_name, desktop, singleFile, mobile, thumb, mobileUrl, needed) => {
    const { mod } = await load({ desktop, assets, scenes });
    const r = await mod.build(desktop, 'en', never, '', false, singleFile, mobile);
    const [image, video, cube, missing] = tour(r).scenes;
    expect(image.source.url).toBe('images/p_Foto_1.JPG');
    expect(image.thumbnail).toBe(thumb);
    expect(image.source.previewUrl).toBe(thumb);
    expect(image.source.mobileUrl).toBe(mobileUrl);
    expect(r.thumbnailNeededAssetIds).toEqual(needed);
    expect(r.panoramaAssetIds).toEqual(mobile ? ['p', 'v', 'gone'] : []);
    // A video never gets names the host will not write; its own thumbnail is kept.
    expect(video.source.mobileUrl).toBeUndefined();
    expect(video.thumbnail).toBe('images/t_thumb.png');
    expect(video.source.previewUrl).toBe('images/t_thumb.png');
    // Pano-edit values: only a real tilt survives, without the mosaics; other data stays.
    expect(image.data).toEqual({ panoEdit: { roll: 0, pitch: 5 }, other: 1 });
    expect(video.data).toEqual({});
    expect(cube.source.url).toEqual({ front: 'images/p_Foto_1.JPG', back: 'https://x/b.jpg' });
    expect(missing.source.url).toBe('asset:gone');
    expect(r.missingAssets).toEqual(['asset:gone']);
  });

  it('maps the fixed places, rich text and the mobile widgets, and exports their files', async () => {
    const ids = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n'];
    const { mod } = await load({
      assets: ids.map((id) => ({ id, fileName: `${id}.png` })),
      scenes: [
        {
          source: { url: 'asset:a' },
          mapPosition: { x: 0, y: 0 },
          thumbnail: 'asset:b',
          bgm: { url: 'asset:c' },
          nadirPatch: { url: 'asset:d' },
          models: [{ url: 'asset:e' }],
          dateVariants: [{ id: 'dv', source: { url: 'asset:f' }, thumbnail: 'asset:g' }],
          hotspots: [
            { id: 'h1', type: 'media', src: 'asset:h' },
            { id: 'h2', type: 'info', images: ['asset:i'], attachments: [{ src: 'asset:j' }], content: '<p><img src="asset:k"> text</p>' },
          ],
        },
      ],
      settings: { floorPlan: 'asset:l', floorPlans: [{ id: 'f1', image: 'asset:m' }] },
      skinLayout: { widgets: [{ id: 'w', type: 'image', imageAsset: 'asset:n' }] },
      mobileSkinLayout: { portrait: { widgets: [{ id: 'mw', type: 'image', imageAsset: 'asset:b' }] }, landscape: {}, landscapeSameAsPortrait: true },
    });
    const r = await mod.build(false, 'en', never);
    expect(r.plainTourJson).not.toContain('asset:');
    const doc = tour(r);
    expect(doc.scenes[0].hotspots[1].content).toBe('<p><img src="images/k_k.png"> text</p>');
    expect(doc.mobileSkinLayout.portrait.widgets[0].imageAsset).toBe('images/b_b.png');
    expect(doc.settings.floorPlans[0].image).toBe('images/m_m.png');
    expect(r.assets.map((a) => a.id).sort()).toEqual(ids);
    expect(atob(r.assets[0].dataBase64)).toBe('bytes of a');
  });
});

describe('custom shapes', () => {
  const star = { id: 'custom_star', name: 'Star', svg: '<svg viewBox="0 0 10 10"><path d="M5 0 6 4 10 4 7 6 8 10 5 7 2 10 3 6 0 4 4 4z"/></svg>' };
  const ring = { id: 'custom_ring', name: 'Ring', svg: '<svg viewBox="0 0 10 10"><circle cx="5" cy="5" r="4"/></svg>' };
  const unused = { id: 'custom_unused', name: 'Unused', svg: '<svg viewBox="0 0 4 4"><rect width="4" height="4"/></svg>' };

  it('the tour carries the library shapes its hotspots draw, by their own shape or the skin default, and no others', async () => {
    const { mod, project } = await load({
      scenes: [
        { title: 'Hall', hotspots: [{ id: 'a', type: 'nav', visual: { shape: 'custom_star' } }, { id: 'b', type: 'info', visual: { shape: 'custom_gone' } }] },
        { title: 'Yard', hotspots: [{ id: 'c', type: 'info' }, { id: 'd', type: 'url', visual: { shape: 'custom_star', size: 50 } }] },
      ],
    });
    project.skin = { ...project.skin, defaultHotspotStyle: { shape: 'custom_ring' } };
    const library = (await import('../stores/library')).useLibraryStore();
    library.customShapes = [unused, ring, star];
    library.loaded = true;
    const r = await mod.build(false, 'en', never);
    expect(tour(r).customShapes).toEqual([
      { id: 'custom_star', svg: star.svg },
      { id: 'custom_ring', svg: ring.svg },
    ]);
  });
});

describe('collectReferencedAssetIds', () => {
  it('finds the ten places, rich text and mobile widgets, and nothing that is not a reference', async () => {
    const { mod } = await load();
    const scenes = [
      {
        id: 's',
        source: { url: { front: 'asset:f1', back: 'asset:f2' } },
        thumbnail: 'asset:t',
        bgm: { url: 'asset:bgm' },
        nadirPatch: { url: 'asset:n' },
        zenithPatch: { url: 'asset:z' },
        models: [{ url: 'asset:m' }],
        dateVariants: [{ source: { url: 'asset:dv' }, thumbnail: 'asset:dvt' }],
        hotspots: [
          { id: 'a', type: 'media', src: 'asset:media' },
          { id: 'b', type: 'info', images: ['asset:img'], attachments: [{ src: 'asset:att' }], content: 'x <img src="asset:rich">' },
          { id: 'c', type: 'url', url: 'https://asset.example/' },
        ],
      },
    ];
    const settings = { floorPlan: 'asset:legacy', floorPlans: [{ image: 'asset:fp' }], guidedTours: [{ steps: [{ narrationUrl: 'asset:nar' }] }] };
    const found = mod.collectReferencedAssetIds(scenes as never, settings as never, { widgets: [{ id: 'w', type: 'image', imageAsset: 'asset:w' }] }, {
      portrait: { widgets: [{ type: 'image', imageAsset: 'asset:mw' }] },
    } as never);
    expect([...found].sort()).toEqual(
      ['f1', 'f2', 't', 'bgm', 'n', 'z', 'm', 'dv', 'dvt', 'media', 'img', 'att', 'rich', 'legacy', 'fp', 'nar', 'w', 'mw'].sort(),
    );
  });
});

describe('host file names', () => {
  it.each([
    ['Foto 1.JPG', 'jpeg', 'images/a_1_Foto_1.jpg'],
    ['pano.jpg', 'jpeg', 'images/a_1_pano.jpg'],
    ['plan.png', 'jpeg', 'images/a_1_plan.jpg'],
    ['clip.mp4', 'jpeg', 'images/a_1_clip.mp4'],
    ['pano.jpg', 'webp', 'images/a_1_pano.webp'],
    ['pano.tar.png', 'jpeg', 'images/a_1_pano.tar.jpg'],
  ])('%s as %s → %s', async (name, imageFormat, path) => {
    const { mod } = await load();
    expect(mod.hostMainPath('a_1', name, { maxImageSize: 0, jpegQuality: 85, imageFormat })).toBe(path);
  });

  it('keeps the name when nothing asks for re-encoding', async () => {
    const { mod } = await load();
    expect(mod.hostMainPath('a', 'plan.png', { maxImageSize: 0, jpegQuality: 100, imageFormat: 'jpeg' })).toBe('images/a_plan.png');
  });
});

describe('preload address', () => {
  const preloadOf = (html: string) => /<link rel="preload"[^>]*href="([^"]*)"/.exec(html)?.[1];

  it.each([
    ['desktop names the re-encoded file', true, 'pano.png', '', 's0', 'images/p_pano.jpg'],
    ['browser names the stored file', false, 'pano.png', '', 's0', 'images/p_pano.png'],
    ['a password gives none', false, 'pano.png', 'pw', 's0', undefined],
    ['a video start scene gives none', false, 'clip.mp4', '', 's0', undefined],
    ['the start scene is chosen by the settings', false, 'pano.png', '', 's1', 'images/q_other.jpg'],
  ])('%s', async (_name, desktop, fileName, password, startScene, href) => {
    const { mod } = await load({
      desktop,
      assets: [
        { id: 'p', fileName, mime: fileName.endsWith('mp4') ? 'video/mp4' : 'image/png' },
        { id: 'q', fileName: 'other.jpg' },
      ],
      scenes: [pano('p'), pano('q')],
      settings: { startScene },
    });
    const r = await mod.build(desktop, 'en', never, password, false, false, false, {
      hostImages: desktop ? { maxImageSize: 8192, jpegQuality: 85, imageFormat: 'jpeg' } : undefined,
    });
    expect(preloadOf(r.htmlTemplate)).toBe(href);
    if (password) {
      expect(JSON.parse(r.tourJson)).toMatchObject({ encrypted: true, iterations: 250000, v: 1 });
      expect(tour(r).scenes).toHaveLength(2);
    } else expect(r.tourJson).toBe(r.plainTourJson);
  });
});

describe('mosaic baking', () => {
  const region = (id: string) => ({ id, kind: 'solid', strength: 1, color: '#ff0000', lat: 0, lng: 0, widthDeg: 10, heightDeg: 10 });
  const withMosaics = (url: unknown, ...ids: string[]) => ({ source: { url }, data: { panoEdit: { roll: 0, pitch: 0, mosaics: ids.map(region) } } });

  it('bakes the regions of scenes sharing a panorama together, in scene order, into one file', async () => {
    const { mod, host } = await load({
      desktop: true,
      assets: [{ id: 'p', fileName: 'p.jpg', filePath: '/cache/assets/p_p.jpg' }],
      scenes: [withMosaics('asset:p', 'r1'), withMosaics('asset:p', 'r2', 'r3')],
    });
    const r = await mod.build(true, 'en', never);
    expect(bakes).toHaveLength(1);
    expect(bakes[0].regions.map((x) => (x as { id: string }).id)).toEqual(['r1', 'r2', 'r3']);
    expect(r.assetSources).toEqual([{ id: 'p', fileName: 'p.jpg', sourcePath: `${r.tempDir}/p_p.jpg` }]);
    expect(r.tempDir).toMatch(/^\/cache\/export-tmp-\d+$/);
    expect(host!.dirs.has(r.tempDir!)).toBe(true);
  });

  it('falls back from the file bake to a blob bake written to the temporary folder', async () => {
    const { mod, host } = await load({ desktop: true, assets: [{ id: 'p', fileName: 'p.jpg', filePath: '/cache/assets/p_p.jpg' }], scenes: [withMosaics('asset:p', 'r1')] });
    const fetchSpy = vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(new Blob(['pixels'])));
    fileBakeFails = true;
    const r = await mod.build(true, 'en', never);
    const written = host!.files.get(`${r.tempDir}/p_p.jpg`) as Uint8Array;
    expect(new TextDecoder().decode(written)).toBe('baked:pixels');
    fetchSpy.mockRestore();
  });

  it.each([
    ['a failing bake', 'asset:p', /"Scene 0".*decoder broke/],
    ['cube faces', { front: 'asset:p' }, /"Scene 0".*cube faces/],
    ['a web address', 'https://x/p.jpg', /"Scene 0"/],
  ])('%s stops the export and removes the temporary folder', async (_name, url, message) => {
    const { mod, host } = await load({ desktop: true, assets: [{ id: 'p', fileName: 'p.jpg', filePath: '/cache/assets/p_p.jpg' }], scenes: [withMosaics(url, 'r1')] });
    bakeFails = true;
    const fetchSpy = vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(new Blob(['pixels'])));
    await expect(mod.build(true, 'en', never)).rejects.toThrow(message);
    expect([...host!.dirs].filter((d) => d.includes('export-tmp-'))).toEqual([]);
    fetchSpy.mockRestore();
  });

  it('stops at the next check once cancelled', async () => {
    const { mod, host } = await load({ desktop: true, assets: [{ id: 'p', fileName: 'p.jpg', filePath: '/x/p.jpg' }], scenes: [withMosaics('asset:p', 'r1')] });
    await expect(mod.build(true, 'en', () => true)).rejects.toMatchObject({ name: 'ExportCancelledError', message: 'export cancelled' });
    expect(bakes).toEqual([]);
    expect([...host!.dirs].filter((d) => d.includes('export-tmp-'))).toEqual([]);
  });
});

describe('desktop asset list', () => {
  it('passes cached files by path, writes memory-only ones to the temporary folder, lists those with neither', async () => {
    const { mod, host } = await load({
      desktop: true,
      assets: [
        { id: 'm', fileName: 'mem file.png' },
        { id: 'c', fileName: 'c.jpg', filePath: '/cache/assets/c_c.jpg', blob: false },
        { id: 'x', fileName: 'lost.jpg', blob: false },
      ],
      scenes: [pano('m'), pano('c'), pano('x')],
    });
    const r = await mod.build(true, 'en', never);
    expect(r.assetSources).toEqual([
      { id: 'c', fileName: 'c.jpg', sourcePath: '/cache/assets/c_c.jpg' },
      { id: 'm', fileName: 'mem file.png', sourcePath: `${r.tempDir}/m_mem_file.png` },
    ]);
    expect(host!.files.has(`${r.tempDir}/m_mem_file.png`)).toBe(true);
    expect(r.missingAssets).toEqual(['lost.jpg']);
    expect(r.assets).toEqual([]);
  });
});
