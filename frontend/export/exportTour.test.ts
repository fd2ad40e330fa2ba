import JSZip from 'jszip';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeHost, removeFakeHost, type FakeHost } from '../project/testing/fakeHost';
import type { ExportOptions } from './types';

vi.mock('../dist/runtime/skyweavejs.bundle.umd.js?raw', () => ({ default: 'window.SkyweaveJS={};' }));
vi.mock('../common/mosaicBake', () => ({ mosaicBake: async (b: Blob) => b, mosaicBakeToFile: async () => true }));

// The first import compiles the whole module graph; later reloads reuse it.
beforeAll(async () => {
  await Promise.all([import('./exportTour'), import('../stores/project')]);
}, 60_000);

afterEach(() => {
  removeFakeHost();
  vi.restoreAllMocks();
});

async function load(desktop: boolean, name = 'My tour') {
  vi.resetModules();
  const host: FakeHost | undefined = desktop ? installFakeHost() : undefined;
  const pinia = await import('pinia');
  pinia.setActivePinia(pinia.createPinia());
  const assets = (await import('../stores/assets')).useAssetStore();
  const project = (await import('../stores/project')).useProjectStore();
  const progress = (await import('../stores/progress')).useProgressStore();
  project.meta = { ...project.meta, name };
  // A memory-only panorama, so the desktop build writes it to its temporary folder.
  assets.addFromBlob('p', 'pano 1.JPG', 'image/jpeg', 'panorama', new Blob(['JPEGDATA'], { type: 'image/jpeg' }));
  project.scenes = [{ id: 's0', title: 'Hall', initialView: {}, hotspots: [], source: { url: 'asset:p' } }] as never;
  const mod = await import('./exportTour');
  return { mod, host, progress, project };
}

const options = (extra: Partial<ExportOptions> = {}): ExportOptions => ({ mode: 'webserver', language: 'en', ...extra });
const auth = { username: 'ann', password: 'secret' };

describe('target and extra files', () => {
  it.each([
    [{ mode: 'singlefile', zipOutput: true }, 'tour.html', 'HTML'],
    [{ zipOutput: true, viewerPackage: true }, 'tour.tltour', 'Trelluna 360 Viewer Package'],
    [{ zipOutput: true }, 'tour.zip', 'ZIP'],
    [{}, undefined, undefined],
  ] as const)('%o asks for %s', async (extra, defaultPath, filterName) => {
    const { mod } = await load(false);
    const target = mod.exportTarget(options(extra as Partial<ExportOptions>));
    expect(target?.defaultPath).toBe(defaultPath);
    expect(target?.filterName).toBe(filterName);
  });

  it.each([
    ['folder, pwa', { mode: 'pwa' }, ['README.txt', 'manifest.json', 'sw.js'], []],
    ['folder, pwa, auth', { mode: 'pwa', serverAuth: auth }, ['README.txt', 'manifest.json', 'sw.js'], ['kit', '.htaccess+auth']],
    ['folder, webserver', {}, ['README.txt', '.htaccess'], []],
    ['zip, webserver', { zipOutput: true }, ['README.txt', '.htaccess'], []],
    ['zip, webserver, auth', { zipOutput: true, serverAuth: auth }, ['README.txt', 'kit', '.htaccess+auth'], []],
  ] as const)('%s', async (_name, extra, first, second) => {
    const { mod } = await load(false);
    const built = { pwaExtras: { manifestJson: '{}', serviceWorkerJs: 'sw' } } as never;
    const files = await mod.extraFilesFor(built, options(extra as Partial<ExportOptions>));
    // The seven kit files stand as one name here; their content is the kit builder's.
    const names = (list: { path: string; content: string }[]) =>
      list
        .map((f) => (f.path.startsWith('server-auth/') ? 'kit' : f.path === '.htaccess' && f.content.includes('AuthType Basic') ? '.htaccess+auth' : f.path))
        .filter((n, i, all) => n !== 'kit' || all[i - 1] !== 'kit');
    expect(names(files.first)).toEqual(first);
    expect(names(files.second)).toEqual(second);
    expect([...files.first, ...files.second].filter((f) => f.path.startsWith('server-auth/'))).toHaveLength('serverAuth' in extra ? 7 : 0);
    const combined = [...files.first, ...files.second].find((f) => f.content.includes('AuthType Basic'));
    if (combined) expect(combined.content).toMatch(/[^\n]\n\n# /);
  });
});

describe('outcome of a failure', () => {
  it.each([
    ['the host cancellation', { message: 'export cancelled by user' }, false, true],
    ['any error once the flag is set', new Error('disk full'), true, true],
    ['another error naming a cancel folder', { message: 'failed to read asset a from /home/u/cancel/x.jpg' }, false, false],
    ['a plain text error', 'Cancelled?', false, false],
  ])('%s', async (_name, err, flag, cancelled) => {
    const { mod } = await load(false);
    expect(mod.isCancellation(err, flag)).toBe(cancelled);
  });
});

describe('desktop export', () => {
  function hostExport(host: FakeHost, onCall?: () => Promise<unknown> | unknown) {
    host.commands.export_tour = async (a) => {
      await onCall?.();
      return a.args.outputPath;
    };
    host.commands.write_extra_files = () => null;
    host.commands.cancel_export = () => null;
    host.commands.cancel_export_reset = () => null;
  }
  const tempDirs = (host: FakeHost) => [...host.dirs].filter((d) => d.includes('export-tmp-'));

  it('sends the arguments, mirrors the host progress and writes the folder extras in two calls', async () => {
    const { mod, host, progress } = await load(true);
    const seen: Array<[string, number, number, string, boolean]> = [];
    hostExport(host!, () => {
      for (const [stage, current, total] of [['processing', 0, 0], ['processing', 5, 12], ['processing', 12, 12], ['writing', 1, 3], ['oddity', 2, 3]] as const) {
        host!.emit('export_progress', { stage, current, total, message: `f${current}` });
        seen.push([progress.label, progress.current, progress.total, progress.name, progress.cancelHandler !== null]);
      }
    });
    host!.openAnswer = '/out/site';
    const heard: number[] = [];
    const result = await mod.exportTour(options({ serverAuth: auth, maxImageSize: 4096 }), (p) => heard.push(p.total));
    expect(result).toEqual({ ok: true, path: '/out/site' });
    expect(heard).toEqual([0, 12, 12, 3, 3]);
    // Totals 0, 12, 12, 3: the display restarts at 12 and at 3, each time with the cancel action.
    expect(seen).toEqual([
      ['Processing images', 0, 0, 'f0', true],
      ['Processing images', 5, 12, 'f5', true],
      ['Processing images', 12, 12, 'f12', true],
      ['Writing files', 1, 3, 'f1', true],
      ['Exporting', 2, 3, 'f2', true],
    ]);
    const [args] = host!.callsOf('export_tour').map((a) => a.args);
    expect(args).toMatchObject({
      outputPath: '/out/site',
      mode: 'webserver',
      threeJs: '',
      assets: [],
      maxImageSize: 4096,
      jpegQuality: 85,
      imageFormat: 'jpeg',
      zipOutput: false,
      exportThreads: 0,
      generateMobileImages: true,
      mobileImageMaxSize: 2048,
      mobileImageQuality: 70,
      panoramaAssetIds: ['p'],
      thumbnailNeededAssetIds: ['p'],
      extraFiles: [],
      viewerPackage: false,
      runtimeJs: 'window.SkyweaveJS={};',
    });
    expect(args).not.toHaveProperty('password');
    expect(args.assetSources).toEqual([{ id: 'p', fileName: 'pano 1.JPG', sourcePath: expect.stringMatching(/export-tmp-\d+\/p_pano_1\.JPG$/) }]);
    expect(JSON.parse(args.tourJson).scenes[0].source.mobileUrl).toBe('images/p_mobile_pano_1.JPG');
    const writes = host!.callsOf('write_extra_files').map((a) => a.args.extraFiles.map((f: { path: string }) => f.path));
    expect(writes[0]).toEqual(['README.txt']);
    expect(writes[1].at(-1)).toBe('.htaccess');
    expect(writes[1]).toHaveLength(8);
    expect(host!.callsOf('cancel_export_reset')).toHaveLength(1);
    expect(tempDirs(host!)).toEqual([]);
    expect(progress.active).toBe(false);
  });

  it('a single file sends no extra files and no mobile images, the password goes to the host', async () => {
    const { mod, host } = await load(true);
    hostExport(host!);
    host!.saveAnswer = '/out/t.html';
    expect(await mod.exportTour(options({ mode: 'singlefile', zipOutput: true, password: 'pw' }))).toEqual({ ok: true, path: '/out/t.html' });
    const [args] = host!.callsOf('export_tour').map((a) => a.args);
    expect(args).toMatchObject({ mode: 'singlefile', password: 'pw', extraFiles: [], generateMobileImages: false, thumbnailNeededAssetIds: [] });
    expect(JSON.parse(args.tourJson).scenes).toHaveLength(1);
    expect(host!.callsOf('write_extra_files')).toEqual([]);
  });

  it.each([
    ['a dismissed chooser', null, undefined],
    ['the cancel action', '/out/t.zip', 'cancel'],
    ['the host cancelling', '/out/t.zip', 'host'],
  ] as const)('%s gives a cancelled result and leaves no temporary folder', async (_name, answer, how) => {
    const { mod, host, progress } = await load(true);
    hostExport(host!, async () => {
      if (how === 'cancel') await progress.requestCancel();
      if (how) throw { message: 'export cancelled by user' };
    });
    host!.saveAnswer = answer;
    expect(await mod.exportTour(options({ zipOutput: true }))).toEqual({ ok: false });
    if (how === 'cancel') expect(host!.callsOf('cancel_export')).toHaveLength(1);
    expect(tempDirs(host!)).toEqual([]);
    expect(progress.active).toBe(false);
  });

  it('passes a host failure on, and a failed kit write names what is at stake', async () => {
    const { mod, host } = await load(true);
    hostExport(host!, () => Promise.reject({ message: 'failed to read asset p from /x/cancel/p.jpg' }));
    host!.saveAnswer = '/out/t.zip';
    await expect(mod.exportTour(options({ zipOutput: true }))).rejects.toEqual({ message: 'failed to read asset p from /x/cancel/p.jpg' });

    const second = await load(true);
    hostExport(second.host!);
    second.host!.openAnswer = '/out/site';
    let n = 0;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    second.host!.commands.write_extra_files = () => {
      n += 1;
      throw { message: n === 1 ? 'readme refused' : 'disk full' };
    };
    await expect(second.mod.exportTour(options({ serverAuth: auth }))).rejects.toThrow(
      /^Failed to write the server authentication config files\..* \(disk full\)$/s,
    );
    expect(warn.mock.calls.some((c) => String(c[0]).startsWith('[export] README/.htaccess/PWA extras'))).toBe(true);
    expect(tempDirs(second.host!)).toEqual([]);
  });
});

/** [name, method] of every central-directory entry: 0 stored, 8 deflated. */
function zipMethods(bytes: Uint8Array): Array<[string, number]> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out: Array<[string, number]> = [];
  for (let i = 0; i + 46 <= bytes.length; i++) {
    if (view.getUint32(i, true) !== 0x02014b50) continue;
    const nameLength = view.getUint16(i + 28, true);
    out.push([new TextDecoder().decode(bytes.subarray(i + 46, i + 46 + nameLength)), view.getUint16(i + 10, true)]);
    i += 45 + nameLength;
  }
  return out;
}

describe('browser export', () => {
  const download = () => {
    const got: { name: string; blob: Blob }[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => {
      got.push({ name: '', blob: b as Blob });
      return 'blob:x';
    });
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      got[got.length - 1].name = this.download;
    });
    return got;
  };

  it.each([
    ['an archive', 'webserver', 100],
    ['a single file', 'singlefile', 0],
  ] as const)('%s shows the page assembling it as a stage of its own', async (_name, mode, total) => {
    const { mod, progress } = await load(false);
    download();
    const seen: Array<[string, number, number]> = [];
    progress.$subscribe(() => seen.push([progress.label, progress.current, progress.total]), { flush: 'sync' });
    await mod.exportTour(options({ mode }));
    // The last state before the display closes: the stage, and for an archive its percentage run to the end.
    expect(seen.filter(([label]) => label === 'Writing files').at(-1)).toEqual(['Writing files', total, total]);
  });

  it('writes the archive entries in order, images stored and text deflated', async () => {
    const { mod } = await load(false, '');
    const got = download();
    const result = await mod.exportTour(options({ mode: 'pwa', serverAuth: auth, includeEmbedSnippet: true }));
    expect(result).toEqual({ ok: true, path: 'tour.zip' });
    expect(got.map((g) => g.name)).toEqual(['tour.zip']);
    const zip = await JSZip.loadAsync(await got[0].blob.arrayBuffer());
    const names = Object.keys(zip.files);
    expect(names.slice(0, 8)).toEqual([
      'images/p_pano_1.JPG',
      'tour.json',
      'skyweavejs.bundle.umd.js',
      'index.html',
      'manifest.json',
      'sw.js',
      'README.txt',
      '.htaccess',
    ]);
    expect(names.filter((n) => n.startsWith('server-auth/'))).toHaveLength(7);
    expect(names.at(-1)).toBe('embed.html');
    expect(await zip.file('images/p_pano_1.JPG')!.async('string')).toBe('JPEGDATA');
    const methods = zipMethods(new Uint8Array(await got[0].blob.arrayBuffer()));
    expect(new Map(methods).get('images/p_pano_1.JPG')).toBe(0);
    for (const [name, method] of methods) if (!name.startsWith('images/')) expect(method).toBe(8);
    const html = await zip.file('index.html')!.async('string');
    expect(html).toContain('<script src="skyweavejs.bundle.umd.js"></script>');
    for (const p of ['{{TOUR_JSON}}', '{{SKIN_CSS}}', '{{RUNTIME_TAG}}']) expect(html).not.toContain(p);
    expect(await zip.file('.htaccess')!.async('string')).toContain('AuthType Basic');
  });

  it('downloads one page holding the images, and the runtime inline', async () => {
    const { mod } = await load(false);
    const got = download();
    expect(await mod.exportTour(options({ mode: 'singlefile' }))).toEqual({ ok: true, path: 'My tour.html' });
    expect(got[0].blob.type).toBe('text/html');
    const page = await got[0].blob.text();
    expect(page).toContain(`data:image/jpeg;base64,${btoa('JPEGDATA')}`);
    expect(page).toContain('<script>window.SkyweaveJS={};</script>');
    expect(page).not.toContain('images/p_');
  });
});

describe('scenes left out by the floor plans', () => {
  // The hall is placed, the attic is not: every pointer at the attic must go with it.
  async function withUnplacedAttic(desktop: boolean) {
    const loaded = await load(desktop);
    const { project } = loaded;
    const nav = (id: string, target: string) => ({ id, type: 'nav', position: { hlookat: 0, vlookat: 0 }, targetSceneId: target });
    project.scenes = [
      { id: 's0', title: 'Hall', initialView: {}, source: { url: 'asset:p' }, mapPosition: { x: 1, y: 1 }, hotspots: [nav('h1', 's1'), nav('h2', 's2')] },
      { id: 's1', title: 'Attic', initialView: {}, source: { url: 'asset:p' }, hotspots: [nav('h3', 's0')] },
      { id: 's2', title: 'Yard', initialView: {}, source: { url: 'asset:p' }, mapPosition: { x: 2, y: 2 }, hotspots: [] },
    ] as never;
    project.settings = {
      ...project.settings,
      startScene: 's1',
      floorPlans: [{ id: 'f', name: 'Ground' }],
      guidedTours: [
        { id: 'g1', steps: [{ sceneId: 's0' }, { sceneId: 's1' }, { sceneId: 's2' }] },
        { id: 'g2', steps: [{ sceneId: 's1' }] },
      ],
    } as never;
    const goAttic = { id: 'w1', type: 'button', onClick: { action: 'navigate', targetSceneId: 's1' } };
    const goYard = { id: 'w2', type: 'button', onClick: { action: 'navigate', targetSceneId: 's2' } };
    project.skinLayout = { widgets: [goAttic, goYard] } as never;
    project.mobileSkinLayout = { portrait: { widgets: [goAttic] }, landscape: {}, landscapeSameAsPortrait: true } as never;
    return loaded;
  }

  async function writtenTour(desktop: boolean) {
    const { mod, host } = await withUnplacedAttic(desktop);
    if (host) {
      host.commands.export_tour = async (a) => a.args.outputPath;
      host.commands.write_extra_files = () => null;
      host.commands.cancel_export_reset = () => null;
      host.saveAnswer = '/out/t.zip';
      const result = await mod.exportTour(options({ zipOutput: true }));
      return { result, tour: JSON.parse(host.callsOf('export_tour')[0].args.tourJson) };
    }
    let zip: Blob | undefined;
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => {
      zip = b as Blob;
      return 'blob:x';
    });
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    const result = await mod.exportTour(options());
    const files = await JSZip.loadAsync(await zip!.arrayBuffer());
    return { result, tour: JSON.parse(await files.file('tour.json')!.async('string')) };
  }

  it.each([
    ['desktop', true],
    ['browser', false],
  ])('%s: the outcome names them with the reason, and no link of the written tour leads to them', async (_name, desktop) => {
    const { result, tour } = await writtenTour(desktop);
    expect(result.leftOut).toEqual([{ id: 's1', title: 'Attic', reason: 'leftOutNotOnMap' }]);
    expect(tour.scenes.map((s: { id: string }) => s.id)).toEqual(['s0', 's2']);
    expect(tour.scenes[0].hotspots.map((h: { id: string }) => h.id)).toEqual(['h2']);
    expect(tour.settings.startScene).toBeUndefined();
    expect(tour.settings.guidedTours).toEqual([{ id: 'g1', steps: [{ sceneId: 's0' }, { sceneId: 's2' }] }]);
    expect(tour.skinLayout.widgets.map((w: { onClick: unknown }) => w.onClick)).toEqual([
      { action: 'none' },
      { action: 'navigate', targetSceneId: 's2' },
    ]);
    expect(tour.mobileSkinLayout.portrait.widgets[0].onClick).toEqual({ action: 'none' });
    expect(JSON.stringify(tour)).not.toContain('"s1"');
  });
});
