import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, removeFakeHost, type FakeHost } from '../project/testing/fakeHost';
import { exportedPathMapper, previewScene, previewSettings } from './preview';
import type { Scene } from '../project/types';

vi.mock('./runtimeBundle', () => ({ loadRuntimeBundleJs: async () => 'RUNTIME' }));

const known = new Map([
  ['p1', { fileName: 'Hall 1.JPG' }],
  ['t1', { fileName: 'thumb.png' }],
  ['n1', { fileName: 'voice.mp3' }],
]);
const map = exportedPathMapper((id) => known.get(id));

const scene = (over: Partial<Scene> = {}): Scene => ({ id: 's', title: 'S', initialView: { hlookat: 0, vlookat: 0, fov: 90 } as never, hotspots: [], ...over });

describe('a scene as the preview serves it', () => {
  it.each([
    ['a known panorama gets its exported path', scene({ source: { url: 'asset:p1', previewUrl: 'x' } }), { source: { url: 'images/p1_Hall_1.JPG' } }],
    ['cube faces are mapped face by face', scene({ source: { url: { front: 'asset:p1', back: 'https://x/b.jpg' } } }), { source: { url: { front: 'images/p1_Hall_1.JPG', back: 'https://x/b.jpg' } } }],
    ['an unknown asset keeps its reference', scene({ source: { url: 'asset:gone' } }), { source: { url: 'asset:gone' } }],
    ['its own thumbnail is mapped', scene({ source: { url: 'asset:p1' }, thumbnail: 'asset:t1' }), { thumbnail: 'images/t1_thumb.png' }],
    ['pitch survives, mosaics do not', scene({ data: { panoEdit: { roll: 0, pitch: 5, mosaics: [{ id: 'm' }] }, note: 1 } }), { data: { panoEdit: { roll: 0, pitch: 5 }, note: 1 } }],
    ['a level panorama carries no panoEdit', scene({ data: { panoEdit: { roll: 0, pitch: 0, mosaics: [{ id: 'm' }] } } }), { data: {} }],
  ])('%s', (_name, input, expected) => {
    const out = previewScene(input, map);
    expect(out).toMatchObject(expected);
    expect(out.source).not.toHaveProperty('previewUrl');
    expect(out.source).not.toHaveProperty('mobileUrl');
  });

  it('has no thumbnail when the scene has none (no generated ones)', () => {
    expect(previewScene(scene({ source: { url: 'asset:p1' } }), map)).not.toHaveProperty('thumbnail');
  });

  it('maps narration and floor-plan images in the settings', () => {
    const out = previewSettings({ floorPlans: [{ id: 'f', name: 'F', image: 'asset:t1' }], guidedTours: [{ id: 'g', steps: [{ narrationUrl: 'asset:n1' }, { narrationUrl: '' }] }] }, map);
    expect(out.floorPlans![0].image).toBe('images/t1_thumb.png');
    expect(out.guidedTours![0].steps).toEqual([{ narrationUrl: 'images/n1_voice.mp3' }, {}]);
  });
});

describe('previewInBrowser', () => {
  let host: FakeHost;
  let m: typeof import('./preview');
  let project: ReturnType<typeof import('../stores/project').useProjectStore>;
  let assets: ReturnType<typeof import('../stores/assets').useAssetStore>;

  beforeEach(async () => {
    vi.resetModules();
    host = installFakeHost();
    host.commands.export_tour = (a) => a.args.outputPath;
    host.commands.start_preview_server = () => ({ url: 'http://127.0.0.1:4321/', port: 4321 });
    host.commands['plugin:shell|open'] = () => null;
    const pinia = await import('pinia');
    pinia.setActivePinia(pinia.createPinia());
    m = await import('./preview');
    project = (await import('../stores/project')).useProjectStore();
    assets = (await import('../stores/assets')).useAssetStore();
    vi.stubGlobal('fetch', vi.fn(async () => new Response(new Blob(['IMG']))));
    await assets.addFromPath('p1', 'hall.jpg', 'image/jpeg', 'panorama', '/cache/p1_hall.jpg', 10);
    assets.addFromBlob('m1', 'memo.png', 'image/png', 'media', new Blob(['PNG']));
    project.scenes = [scene({ source: { url: 'asset:p1' }, hotspots: [{ id: 'h', type: 'media', src: 'asset:m1' } as never] })];
  });
  afterEach(() => {
    removeFakeHost();
    vi.unstubAllGlobals();
  });

  const previewDirs = () => [...host.dirs].filter((d) => /^\/cache\/preview-tmp-\d+$/.test(d));

  it('writes a web-server export into a preview folder, serves it and opens its address', async () => {
    let sourcesAtExport: string[] = [];
    host.commands.export_tour = (a) => {
      sourcesAtExport = a.args.assetSources.map((s: { sourcePath: string }) => s.sourcePath).filter((p: string) => host.files.has(p));
      return a.args.outputPath;
    };
    const info = await m.previewInBrowser('en');
    expect(info).toEqual({ url: 'http://127.0.0.1:4321/', port: 4321 });
    const [dir] = previewDirs();
    const [{ args }] = host.callsOf('export_tour');
    expect(args).toMatchObject({ outputPath: dir, mode: 'webserver', runtimeJs: 'RUNTIME', threeJs: '', assets: [], maxImageSize: 8192, jpegQuality: 85, imageFormat: 'jpeg' });
    expect(args.assetSources).toEqual([
      { id: 'p1', fileName: 'hall.jpg', sourcePath: '/cache/p1_hall.jpg' },
      { id: 'm1', fileName: 'memo.png', sourcePath: `${dir}/_assets-src/m1_memo.png` },
    ]);
    // Written for the export, and gone before the folder is served: nothing of it stands there.
    expect(sourcesAtExport).toEqual([`${dir}/_assets-src/m1_memo.png`]);
    expect([...host.files.keys()].filter((f) => f.includes('_assets-src'))).toEqual([]);
    const tour = JSON.parse(args.tourJson);
    expect(tour.scenes[0].source.url).toBe('images/p1_hall.jpg');
    expect(tour.scenes[0].hotspots[0].src).toBe('images/m1_memo.png');
    expect(tour).not.toHaveProperty('mobileSkinLayout');
    expect(host.callsOf('start_preview_server')).toEqual([{ args: { sourceDir: dir, tempDir: dir } }]);
    expect(host.callsOf('plugin:shell|open')[0].path).toBe('http://127.0.0.1:4321/');
  });

  it('removes its folder when it fails before the server has taken it', async () => {
    host.commands.export_tour = () => Promise.reject({ message: 'disk full' });
    await expect(m.previewInBrowser('ja')).rejects.toThrow('disk full');
    expect(host.callsOf('plugin:fs|mkdir').length).toBeGreaterThan(0);
    expect(previewDirs()).toEqual([]);
    expect(host.callsOf('start_preview_server')).toEqual([]);
  });

  it('leaves the folder to the server once it serves it', async () => {
    host.commands['plugin:shell|open'] = () => Promise.reject({ message: 'no browser' });
    await expect(m.previewInBrowser('ja')).rejects.toThrow('no browser');
    expect(previewDirs()).toHaveLength(1);
  });

  it('serves no link to a scene the floor plan leaves out', async () => {
    project.settings = { floorPlans: [{ id: 'f', name: 'F' }], startScene: 'b', guidedTours: [{ id: 'g', name: 'G', steps: [{ sceneId: 'b' }, { sceneId: 'a' }] }] } as never;
    project.scenes = [
      scene({ id: 'a', source: { url: 'asset:p1' }, floorPlanId: 'f', mapPosition: { x: 0.5, y: 0.5 }, hotspots: [{ id: 'n', type: 'nav', targetSceneId: 'b', position: { hlookat: 0, vlookat: 0 } } as never] }),
      scene({ id: 'b', source: { url: 'asset:p1' } }),
    ];
    await m.previewInBrowser('en');
    const tour = JSON.parse(host.callsOf('export_tour')[0].args.tourJson);
    expect(tour.scenes.map((s: { id: string }) => s.id)).toEqual(['a']);
    expect(JSON.stringify(tour)).not.toContain('"b"');
  });

  it('refuses, as the export does, floor plans without a placed scene', async () => {
    project.settings = { floorPlans: [{ id: 'f', name: 'F' }] };
    await expect(m.previewInBrowser('en')).rejects.toThrow();
    expect(host.callsOf('plugin:fs|mkdir')).toEqual([]);
    expect(host.callsOf('export_tour')).toEqual([]);
  });

  it('refuses a project without scenes', async () => {
    project.scenes = [];
    await expect(m.previewInBrowser('en')).rejects.toThrow('no scenes to preview');
  });
});
