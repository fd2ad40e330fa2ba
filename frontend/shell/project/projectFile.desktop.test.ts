import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, removeFakeHost, type FakeHost } from '../../project/testing/fakeHost';

vi.mock('../../stores/media', async (orig) => ({
  ...(await orig<typeof import('../../stores/media')>()),
  generateThumbnail: vi.fn(async () => ({ blob: new Blob(['JPEG'], { type: 'image/jpeg' }), url: 'blob:x', width: 1, height: 1 })),
}));

let host: FakeHost;
let m: typeof import('./projectFile');
let stores: {
  project: ReturnType<typeof import('../../stores/project').useProjectStore>;
  assets: ReturnType<typeof import('../../stores/assets').useAssetStore>;
};
let recent: typeof import('../../stores/recent');

beforeEach(async () => {
  vi.resetModules();
  host = installFakeHost();
  host.commands.save_project = () => null;
  const pinia = await import('pinia');
  pinia.setActivePinia(pinia.createPinia());
  m = await import('./projectFile');
  recent = await import('../../stores/recent');
  stores = {
    project: (await import('../../stores/project')).useProjectStore(),
    assets: (await import('../../stores/assets')).useAssetStore(),
  };
  // No canvas runs here to report the first scene shown.
  vi.spyOn((await import('../../stores/progress')).useProgressStore(), 'awaitSceneReady').mockResolvedValue();
  vi.stubGlobal('fetch', vi.fn(async () => new Response(new Blob(['IMG']))));
});
afterEach(() => {
  removeFakeHost();
  vi.unstubAllGlobals();
});

const flush = () => new Promise((r) => setTimeout(r, 0));

async function cachedAsset(id: string, name: string, mime = 'image/jpeg') {
  host.files.set(`/cache/assets/${id}_${name}`, 'x');
  return stores.assets.addFromPath(id, name, mime, 'panorama', `/cache/assets/${id}_${name}`, 1);
}

describe('desktop saving', () => {
  it('asks for a target once, then overwrites; Save As asks again with the current path', async () => {
    host.saveAnswer = '/home/u/demo.trelluna';
    const first = await m.saveProject();
    expect(first).toEqual({ ok: true, path: '/home/u/demo.trelluna' });
    expect(host.callsOf('plugin:dialog|save')[0].defaultPath).toBe('tour.trelluna');
    await m.saveProject();
    expect(host.callsOf('plugin:dialog|save')).toHaveLength(1);
    host.saveAnswer = null;
    expect(await m.saveProject(true)).toEqual({ ok: false });
    expect(host.callsOf('plugin:dialog|save')[1].defaultPath).toBe('/home/u/demo.trelluna');
    expect(host.callsOf('save_project')).toHaveLength(2);
    m.clearCurrentFilePath();
    await m.saveProject();
    expect(host.callsOf('plugin:dialog|save')).toHaveLength(3);
  });

  it('sends the document, the cached files as sources and a thumbnail made once', async () => {
    const media = await import('../../stores/media');
    host.saveAnswer = '/p.trelluna';
    const pano = await cachedAsset('a_1', 'hall.jpg');
    stores.project.addScene({ id: 'A', source: { url: `asset:${pano.id}` }, thumbnail: `asset:${pano.id}` });
    await m.saveProject();
    await m.saveProject();
    const [args] = host.callsOf('save_project').map((c) => c.args);
    expect(args.path).toBe('/p.trelluna');
    expect(JSON.parse(args.projectJson).tour.scenes[0].id).toBe('A');
    expect(JSON.parse(args.projectJson).assets).toEqual([{ id: 'a_1', fileName: 'hall.jpg', type: 'panorama' }]);
    expect(args.assets).toEqual([]);
    expect(args.assetSources).toEqual([{ id: 'a_1', fileName: 'hall.jpg', sourcePath: '/cache/assets/a_1_hall.jpg' }]);
    expect(args.thumbnailBase64).toBe(btoa('JPEG'));
    expect(media.generateThumbnail).toHaveBeenCalledTimes(1);
    expect([...host.dirs].some((d) => d.includes('save-tmp-'))).toBe(false);
    await flush();
    const list = await recent.listRecentProjects();
    expect(list[0]).toMatchObject({ path: '/p.trelluna', thumbnailDataUrl: `data:image/jpeg;base64,${btoa('JPEG')}` });
  });

  it('writes in-memory assets to a temporary folder and removes it, also when the save fails', async () => {
    host.saveAnswer = '/p.trelluna';
    stores.assets.addFromBlob('a_mem', 'x y.png', 'image/png', 'media', new Blob(['PNG']));
    let seen: string[] = [];
    host.commands.save_project = (a) => {
      seen = (a.args.assetSources as { sourcePath: string }[]).map((s) => s.sourcePath);
      expect(host.files.has(seen[0])).toBe(true);
      return Promise.reject({ message: 'disk full' });
    };
    stores.project.addScene({});
    await expect(m.saveProject()).rejects.toEqual({ message: 'disk full' });
    expect(seen[0]).toMatch(/^\/cache\/save-tmp-\d+\/a_mem_x_y\.png$/);
    expect([...host.files.keys()].some((f) => f.includes('save-tmp-'))).toBe(false);
    expect(stores.project.dirty).toBe(true);
    expect(m.getCurrentFilePath()).toBeNull();
  });

  it('joins a save that is already running instead of starting another', async () => {
    host.saveAnswer = '/p.trelluna';
    let release!: () => void;
    host.commands.save_project = () => new Promise<null>((r) => (release = () => r(null)));
    const a = m.saveProject();
    const b = m.saveProject();
    const c = m.saveProject(true);
    await vi.waitFor(() => expect(host.callsOf('save_project')).toHaveLength(1));
    release();
    expect(await Promise.all([a, b, c])).toEqual([
      { ok: true, path: '/p.trelluna' },
      { ok: true, path: '/p.trelluna' },
      { ok: true, path: '/p.trelluna' },
    ]);
    expect(host.callsOf('save_project')).toHaveLength(1);
  });

  it.each([
    ['a scene added', () => stores.project.addScene({})],
    ['the name changed', () => stores.project.updateMeta({ name: 'Later' })],
  ])('stays unsaved when %s while the file is written', async (_what, change) => {
    host.saveAnswer = '/p.trelluna';
    let release!: () => void;
    host.commands.save_project = () => new Promise<null>((r) => (release = () => r(null)));
    stores.project.addScene({});
    const saving = m.saveProject();
    await vi.waitFor(() => expect(host.callsOf('save_project')).toHaveLength(1));
    change();
    release();
    expect(await saving).toEqual({ ok: true, path: '/p.trelluna' });
    expect(stores.project.dirty).toBe(true);
  });

  it('a save that ends after another project was opened leaves that project and its path alone', async () => {
    host.saveAnswer = '/A.trelluna';
    let release!: () => void;
    host.commands.save_project = () => new Promise<null>((r) => (release = () => r(null)));
    stores.project.addScene({});
    const saving = m.saveProject();
    await vi.waitFor(() => expect(host.callsOf('save_project')).toHaveLength(1));
    host.commands.load_project = () => ({ projectJson: JSON.stringify({ version: 1, tour: { scenes: [{ id: 'b' }] } }), assets: [] });
    await m.openProjectFromPath('/B.trelluna');
    stores.project.addScene({});
    release();
    await saving;
    expect(m.getCurrentFilePath()).toBe('/B.trelluna');
    expect(stores.project.dirty).toBe(true);
  });

  it('re-bases progress on the host total, ignores "done" and never moves backwards', async () => {
    const progressStore = (await import('../../stores/progress')).useProgressStore();
    host.saveAnswer = '/p.trelluna';
    const seen: [number, number][] = [];
    host.commands.save_project = () => {
      for (const [current, total] of [[10, 30], [30, 30], [20, 30]]) {
        host.emit('save-progress', { stage: 'writing', current, total, message: null });
        seen.push([progressStore.current, progressStore.total]);
      }
      host.emit('save-progress', { stage: 'done', current: 0, total: 99, message: null });
      seen.push([progressStore.current, progressStore.total]);
      return null;
    };
    await m.saveProject();
    expect(seen).toEqual([[10, 30], [30, 30], [30, 30], [30, 30]]);
  });
});

describe('desktop opening', () => {
  it('adopts the extracted files, loads the document and remembers the path', async () => {
    host.openAnswer = '/home/u/demo.trelluna';
    host.commands.load_project = () => ({
      projectJson: JSON.stringify({
        version: 1,
        meta: { name: 'Opened' },
        tour: { scenes: [{ id: 's', title: 'S', source: { url: 'asset:a_1' }, thumbnail: 'asset:a_3' }] },
        assets: [{ id: 'a_3', fileName: 'Hall Ü_thumb.jpg', type: 'thumbnail', width: 320, height: 160 }],
      }),
      assets: [
        { id: 'a_1', fileName: 'p.jpg', mime: 'image/jpeg', sourcePath: '/cache/assets/a_1_p.jpg', fileSize: 5 },
        { id: 'a_3', fileName: 'Hall___thumb.jpg', mime: 'image/jpeg', sourcePath: '/cache/assets/a_3_Hall___thumb.jpg', fileSize: 7 },
        { id: 'a_2', fileName: 'v.mp4', mime: 'video/mp4', sourcePath: '/cache/assets/a_2_v.mp4' },
      ],
    });
    stores.project.addScene({ id: 'old' });
    expect(await m.openProject()).toBe(true);
    expect(host.callsOf('load_project')[0]).toEqual({ path: '/home/u/demo.trelluna' });
    expect(stores.project.scenes.map((s) => s.id)).toEqual(['s']);
    expect(stores.assets.get('a_1')).toMatchObject({ type: 'panorama', size: 5, filePath: '/cache/assets/a_1_p.jpg' });
    expect(stores.assets.get('a_2')).toMatchObject({ type: 'media', size: 0 });
    // The name, role and pixel size the document remembers win over the archive's sanitised name.
    expect(stores.assets.get('a_3')).toMatchObject({ fileName: 'Hall Ü_thumb.jpg', type: 'thumbnail', size: 7, width: 320, height: 160 });
    expect(stores.assets.resolveUrl('asset:a_1')).toBe(`asset://localhost/${encodeURIComponent('/cache/assets/a_1_p.jpg')}`);
    expect(m.getCurrentFilePath()).toBe('/home/u/demo.trelluna');
    await flush();
    expect(host.callsOf('cleanup_asset_cache')[0]).toEqual({ args: { activeIds: ['a_1', 'a_3', 'a_2'] } });
    expect((await recent.listRecentProjects())[0]).toMatchObject({ path: '/home/u/demo.trelluna', name: 'Opened' });
  });

  it.each<[string, () => unknown, string, string]>([
    [
      'a file of version 2',
      () => ({ projectJson: JSON.stringify({ version: 2, tour: { scenes: [] } }), assets: [] }),
      'it was saved in project format version 2, which this editor cannot read.',
      'プロジェクト形式のバージョン 2 で保存されており、このエディタでは読み込めません。',
    ],
    [
      'a document nested 60 000 lists deep',
      () => ({ projectJson: `{"version":1,"tour":{"scenes":[{"id":"s","data":${'['.repeat(60000)}${']'.repeat(60000)}}]}}`, assets: [] }),
      'its contents are nested deeper than any project this editor writes.',
      '内容の入れ子が、このエディタが書き出すどのプロジェクトよりも深くなっています。',
    ],
    ['a document that is no object', () => ({ projectJson: 'null', assets: [] }), 'it is not a Trelluna 360 project file.', 'Trelluna 360 のプロジェクトファイルではありません。'],
    [
      'a scene list that is no list',
      () => ({ projectJson: JSON.stringify({ version: 1, tour: { scenes: 'many' } }), assets: [] }),
      'its scene list is missing or is not a list.',
      'シーン一覧がないか、一覧の形になっていません。',
    ],
    [
      'an archive without project.json',
      () => Promise.reject({ message: 'project.json not found in archive' }),
      'the archive holds no project.json (the file may be damaged).',
      'project.json が見つかりません (壊れたファイル?)',
    ],
    ['a file the host cannot read', () => Promise.reject({ message: 'failed to open /x' }), 'failed to open /x', 'failed to open /x'],
    ...[
      'invalid Zip archive: entry "assets/a_1/q.txt" would inflate to 4026531840 bytes from 1042 stored bytes, more than 1000 times the stored size: refused as a compression bomb',
      'invalid Zip archive: entry "assets/a_1/q.txt" holds more data than its declared size',
    ].map((message): [string, () => unknown, string, string] => [
      `a compression bomb (${message})`,
      () => Promise.reject({ message }),
      'it holds data that would unpack to far more than it declares, or to more than 1000 times its stored size (a compression bomb).',
      '宣言されたサイズを大きく超えるか、格納サイズの 1000 倍を超えて展開されるデータを含んでいます (圧縮爆弾)。',
    ]),
    ...[
      ['invalid Zip archive: duplicate entry name "project.json"', 'project.json'],
    ].map(([message, name]): [string, () => unknown, string, string] => [
      `two entries of one name (${message})`,
      () => Promise.reject({ message }),
      `the archive holds more than one entry named "${name}".`,
      `アーカイブに「${name}」という名前の項目が複数あります。`,
    ]),
    ...[
      ['invalid Zip archive: unsafe entry name "assets/a_1/p\0.jpg"', 'assets/a_1/p\\u0000.jpg'],
      ['invalid Zip archive: unsafe entry name "project!json" (named "project.json" in its local header)', 'project!json'],
      ['invalid Zip archive: unsafe entry name "other.json" (named "project.json" in its Unicode path field)', 'other.json'],
    ].map(([message, name]): [string, () => unknown, string, string] => [
      `an unsafe entry name (${message})`,
      () => Promise.reject({ message }),
      `the archive holds an entry named "${name}", which is not a safe, unambiguous file name.`,
      `アーカイブに「${name}」という、安全で紛れのないファイル名ではない項目があります。`,
    ]),
    ...['project.json', 'assets/a_1/p.jpg'].map((name): [string, () => unknown, string, string] => [
      `${name} marked as a folder`,
      () => Promise.reject({ message: `invalid Zip archive: entry "${name}" is marked as a folder but named as a file` }),
      `the archive holds an entry "${name}" that is marked as a folder but named as a file.`,
      `アーカイブの項目「${name}」は、ファイルの名前なのにフォルダーとして記されています。`,
    ]),
  ])('refuses %s, keeping the open project, its path and its history', async (_name, answer, en, ja) => {
    host.commands.load_project = () => ({
      projectJson: JSON.stringify({ version: 1, meta: { name: 'First' }, tour: { scenes: [{ id: 'A', source: { url: 'asset:a_1' } }] } }),
      assets: [{ id: 'a_1', fileName: 'p.jpg', mime: 'image/jpeg', sourcePath: '/cache/assets/a_1_p.jpg', fileSize: 5 }],
    });
    expect(await m.openProjectFromPath('/home/u/first.trelluna')).toBe(true);
    const history = (await import('../../stores/history')).useHistoryStore();
    history.init();
    stores.project.addScene({ id: 'unsaved' });
    history.commit();
    host.commands.load_project = answer as never;
    const { setLocale } = await import('../../i18n');
    for (const [locale, expected] of [
      ['en', `Could not open "bad.trelluna": ${en}`],
      ['ja', `「bad.trelluna」を開けませんでした: ${ja}`],
    ] as const) {
      setLocale(locale);
      await expect(m.openProjectFromPath('/home/u/bad.trelluna')).rejects.toThrow(expect.objectContaining({ message: expected }));
    }
    setLocale('en');
    expect(stores.project.scenes.map((s) => s.id)).toEqual(['A', 'unsaved']);
    expect(stores.project.dirty).toBe(true);
    expect(stores.assets.get('a_1')).toBeDefined();
    expect(m.getCurrentFilePath()).toBe('/home/u/first.trelluna');
    expect(history.canUndo).toBe(true);
  });

  it('returns false when the dialog gives nothing or several files', async () => {
    host.openAnswer = null;
    expect(await m.openProjectDesktop()).toBe(false);
    host.openAnswer = ['/a', '/b'];
    expect(await m.openProjectDesktop()).toBe(false);
  });
});
