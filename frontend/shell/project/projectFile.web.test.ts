import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { crc32 } from 'node:zlib';
import JSZip from 'jszip';
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildRows } from '../assets/assetRows';
import { useAssetStore } from '../../stores/assets';
import { useHistoryStore } from '../../stores/history';
import { useProgressStore } from '../../stores/progress';
import { useProjectStore } from '../../stores/project';
import { useToast } from '../../stores/toast';
import { setLocale } from '../../i18n';
import { buildWebArchive, openProjectWeb, readWebArchive, saveProject, splitAssetEntry } from './projectFile';

// happy-dom loads no images; a decoded size is all the asset store asks of them.
class LoadedImage {
  naturalWidth = 64;
  naturalHeight = 32;
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  set src(_v: string) {
    queueMicrotask(() => this.onload?.());
  }
}

let downloads: { name: string; blob: Blob }[];

beforeEach(() => {
  setActivePinia(createPinia());
  // No canvas runs here to report the first scene shown.
  vi.spyOn(useProgressStore(), 'awaitSceneReady').mockResolvedValue();
  vi.stubGlobal('Image', LoadedImage);
  downloads = [];
  const blobs = new Map<string, Blob>();
  const create = URL.createObjectURL.bind(URL);
  vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => {
    const url = create(b as Blob);
    blobs.set(url, b as Blob);
    return url;
  });
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push({ name: this.download, blob: blobs.get(this.href)! });
  });
});
afterEach(() => vi.restoreAllMocks());

async function sampleProject() {
  const project = useProjectStore();
  const assets = useAssetStore();
  const pano = await assets.addFromFile(new File(['PANO-BYTES'], 'パノラマ 1.jpg', { type: 'image/jpeg' }));
  const music = await assets.addFromFile(new File(['MUSIC'], 'walk.mp3', { type: 'audio/mpeg' }), 'media');
  const thumb = await assets.addFromFile(new File(['THUMB'], 'パノラマ 1_thumb.jpg', { type: 'image/jpeg' }), 'thumbnail');
  project.updateMeta({ name: 'Demo' });
  project.addScene({ id: 'A', title: 'Hall', source: { url: `asset:${pano.id}` }, thumbnail: `asset:${thumb.id}` });
  project.addScene({ id: 'B', title: 'Yard' });
  project.updateScene('B', { bgm: { url: `asset:${music.id}` } });
  project.createSnapshot('v1', 'first');
  return { pano, music, thumb };
}

describe('browser saving and opening', () => {
  it('downloads an archive that opens with the same scenes, snapshots and assets', async () => {
    const { pano, music, thumb } = await sampleProject();
    const rows = () => buildRows(useAssetStore().assets.values(), useProjectStore().collectAssetUsage()).map(({ blobUrl: _, ...r }) => r);
    const rowsBefore = rows();
    const result = await saveProject();
    expect(result).toEqual({ ok: true, path: 'Demo.trelluna' });
    expect(useProjectStore().dirty).toBe(false);
    expect(downloads.map((d) => d.name)).toEqual(['Demo.trelluna']);

    const zip = await JSZip.loadAsync(await downloads[0].blob.arrayBuffer());
    expect(Object.keys(zip.files)).toEqual([
      'project.json',
      'assets/',
      `assets/${pano.id}/`,
      `assets/${pano.id}/_____1.jpg`,
      `assets/${music.id}/`,
      `assets/${music.id}/walk.mp3`,
      `assets/${thumb.id}/`,
      `assets/${thumb.id}/_____1_thumb.jpg`,
    ]);
    // Entries are stored, not compressed: the document text stands in the archive as it is.
    expect(new TextDecoder('latin1').decode(await downloads[0].blob.arrayBuffer())).toContain('"version": 1');

    setActivePinia(createPinia());
    vi.spyOn(useProgressStore(), 'awaitSceneReady').mockResolvedValue();
    const file = new File([downloads[0].blob], 'Demo.trelluna');
    expect(await openProjectWeb(file)).toBe(true);
    const project = useProjectStore();
    const assets = useAssetStore();
    expect(project.meta.name).toBe('Demo');
    expect(project.scenes.map((s) => s.title)).toEqual(['Hall', 'Yard']);
    expect(project.snapshots[0]).toMatchObject({ name: 'v1', description: 'first' });
    expect(project.dirty).toBe(false);
    const reopened = assets.get(pano.id)!;
    // Name, role and pixel size come back from the document: the archive holds only the bytes
    // under a sanitised name.
    expect(reopened).toMatchObject({ fileName: 'パノラマ 1.jpg', mime: 'image/jpeg', type: 'panorama', width: 64, height: 32 });
    expect(rows()).toEqual(rowsBefore);
    expect(assets.get(music.id)).toMatchObject({ mime: 'audio/mpeg', type: 'media' });
    expect(await assets.getBlob(pano.id)!.text()).toBe('PANO-BYTES');
    expect(assets.resolveUrl(project.scenes[0].source!.url as string)).toMatch(/^blob:/);
    expect(useHistoryStore().canUndo).toBe(false);
  });

  it('names the download "tour" when the project has no name', async () => {
    useProjectStore().updateMeta({ name: '' });
    expect((await saveProject()).path).toBe('tour.trelluna');
  });

  it('opens an archive written by the host: thumbnail ignored, deflated entries read', async () => {
    const zip = new JSZip();
    zip.file('project.json', JSON.stringify({ version: 1, meta: { name: 'Host' }, tour: { scenes: [{ id: 's', title: 'S' }] } }), { compression: 'DEFLATE' });
    zip.file('thumbnail.jpg', 'JPEG');
    zip.file('assets/a_1/pano.webp', 'W', { compression: 'DEFLATE' });
    zip.file('assets/a_2_x.jpg', 'X');
    zip.file('assets/_x.jpg', 'Y');
    const read = await readWebArchive(await zip.generateAsync({ type: 'blob' }));
    expect(read!.files.map(({ id, fileName, mime }) => [id, fileName, mime])).toEqual([
      ['a_1', 'pano.webp', 'image/webp'],
      ['a', '2_x.jpg', 'image/jpeg'],
      ['_x.jpg', '_x.jpg', 'image/jpeg'],
    ]);
  });

  it('saves an asset whose id names no folder so that the archive opens again with it', async () => {
    const zip = new JSZip();
    zip.file('project.json', JSON.stringify({ version: 1, meta: { name: 'Odd' }, tour: { scenes: [] } }));
    zip.file('assets/._x.jpg', 'X');
    expect(await openProjectWeb(new File([await zip.generateAsync({ type: 'blob' })], 'p.trelluna'))).toBe(true);
    expect(useAssetStore().get('.')?.fileName).toBe('x.jpg');
    await saveProject();
    const saved = await JSZip.loadAsync(await downloads.at(-1)!.blob.arrayBuffer());
    expect(Object.keys(saved.files)).toContain('assets/._x.jpg');
    expect(await openProjectWeb(new File([downloads.at(-1)!.blob], 'Odd.trelluna'))).toBe(true);
    expect(useAssetStore().get('.')?.fileName).toBe('x.jpg');
  });

  it('takes from the document only asset descriptions that hold up, else the archive name and MIME role', async () => {
    const zip = new JSZip();
    const assets = [
      { id: 'a_1', fileName: 'Grand Hall.jpg', type: 'floorplan', width: 10, height: 5 },
      { id: 'a_2', fileName: 'x.jpg', type: '<b>bold</b>' },
      { id: 'a_3', fileName: '', type: 'media' },
      { id: 'a_4', fileName: 'y.jpg', type: 'thumbnail', width: -1, height: 5 },
    ];
    zip.file('project.json', JSON.stringify({ version: 1, tour: { scenes: [] }, assets }));
    for (const a of assets) zip.file(`assets/${a.id}/entry.jpg`, 'J');
    expect(await openProjectWeb(new File([await zip.generateAsync({ type: 'blob' })], 'p.trelluna'))).toBe(true);
    await Promise.resolve();
    const seen = [...useAssetStore().assets.values()].map(({ id, fileName, type, width, height }) => [id, fileName, type, width, height]);
    expect(seen).toEqual([
      ['a_1', 'Grand Hall.jpg', 'floorplan', 10, 5],
      ['a_2', 'entry.jpg', 'panorama', 64, 32],
      ['a_3', 'entry.jpg', 'panorama', 64, 32],
      ['a_4', 'y.jpg', 'thumbnail', 64, 32],
    ]);
  });

  it.each([
    ['a_1/file_name.jpg', 'a_1', 'file_name.jpg'],
    ['a_1_x.jpg', 'a', '1_x.jpg'],
    ['_x.jpg', '_x.jpg', '_x.jpg'],
    ['plain', 'plain', 'plain'],
  ])('splits the entry %s', (rest, id, fileName) => {
    expect(splitAssetEntry(rest)).toEqual({ id, fileName });
  });

  async function archiveFile(name: string, entries: Record<string, string>): Promise<File> {
    const zip = new JSZip();
    for (const [entry, text] of Object.entries(entries)) zip.file(entry, text);
    return new File([await zip.generateAsync({ type: 'blob' })], name);
  }

  /** JSZip's bytes of an archive, changed record by record as a writer of odd archives would write them. */
  class RawArchive {
    private constructor(private bytes: Uint8Array<ArrayBuffer>) {}

    static async of(entries: Record<string, string>, compression: 'STORE' | 'DEFLATE' = 'STORE'): Promise<RawArchive> {
      const zip = new JSZip();
      for (const [name, text] of Object.entries(entries)) zip.file(name, text, { createFolders: false });
      return new RawArchive(new Uint8Array(await zip.generateAsync({ type: 'arraybuffer', compression })));
    }

    private get view(): DataView {
      return new DataView(this.bytes.buffer, this.bytes.byteOffset, this.bytes.byteLength);
    }

    /** Where the directory record and the local header of the entry named `name` start. */
    private at(name: string): { central: number; local: number } {
      const view = this.view;
      // JSZip writes no archive comment: the end record is the last 22 bytes.
      for (let at = view.getUint32(this.bytes.length - 6, true); view.getUint32(at, true) === 0x02014b50; ) {
        const nameLength = view.getUint16(at + 28, true);
        if (String.fromCharCode(...this.bytes.subarray(at + 46, at + 46 + nameLength)) === name) return { central: at, local: view.getUint32(at + 42, true) };
        at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
      }
      throw new Error(`no entry ${name}`);
    }

    /** Gives the entry another name of the same length, in both its headers or in its local header only. */
    rename(name: string, to: string | number[], where: 'both' | 'local' = 'both'): this {
      const bytes = typeof to === 'string' ? new TextEncoder().encode(to) : Uint8Array.from(to);
      const { central, local } = this.at(name);
      this.bytes.set(bytes, local + 30);
      if (where === 'both') this.bytes.set(bytes, central + 46);
      return this;
    }

    /** The system the entry says it was made by and its external attributes. */
    attributes(name: string, system: number, attributes: number): this {
      const { central } = this.at(name);
      this.bytes[central + 5] = system;
      this.view.setUint32(central + 38, attributes >>> 0, true);
      return this;
    }

    declareSize(name: string, size: number): this {
      this.view.setUint32(this.at(name).central + 24, size, true);
      return this;
    }

    /** Adds a Unicode path field naming the entry `unicodeName` to its directory record. */
    unicodePath(name: string, unicodeName: string): this {
      const text = new TextEncoder().encode(unicodeName);
      const field = new Uint8Array(9 + text.length);
      const f = new DataView(field.buffer);
      f.setUint16(0, 0x7075, true);
      f.setUint16(2, 5 + text.length, true);
      field[4] = 1;
      f.setUint32(5, crc32(new TextEncoder().encode(name)), true);
      field.set(text, 9);
      const { central } = this.at(name);
      const old = this.view;
      const extraLength = old.getUint16(central + 30, true);
      const at = central + 46 + old.getUint16(central + 28, true) + extraLength;
      const grown = new Uint8Array(this.bytes.length + field.length);
      grown.set(this.bytes.subarray(0, at));
      grown.set(field, at);
      grown.set(this.bytes.subarray(at), at + field.length);
      const view = new DataView(grown.buffer);
      view.setUint16(central + 30, extraLength + field.length, true);
      view.setUint32(grown.length - 10, old.getUint32(this.bytes.length - 10, true) + field.length, true);
      this.bytes = grown;
      return this;
    }

    file(): File {
      return new File([this.bytes], 'bad.trelluna');
    }
  }

  const projectText = (name: string) => JSON.stringify({ version: 1, meta: { name }, tour: { scenes: [] } });

  /** A project archive holding the given entries besides its project.json, as JSZip writes their names. */
  const archive = async (entries: Record<string, string>) => (await RawArchive.of({ 'project.json': projectText('One'), ...entries })).file();

  /** An archive holding two entries, the second one a project of its own, renamed after writing. */
  const twoDocuments = async (second: string, to: string | number[], where: 'both' | 'local' = 'both') =>
    (await RawArchive.of({ 'project.json': projectText('One'), [second]: projectText('Two') })).rename(second, to, where).file();

  // A deflated archive whose central directory declares the given inflated sizes.
  async function declaringArchive(declared: Record<string, number>): Promise<File> {
    const entries: Record<string, string> = { 'project.json': JSON.stringify({ version: 1, tour: { scenes: [] } }) };
    for (const entry of Object.keys(declared)) entries[entry] = 'q'.repeat(1 << 20);
    const raw = await RawArchive.of(entries, 'DEFLATE');
    for (const [entry, size] of Object.entries(declared)) raw.declareSize(entry, size);
    return raw.file();
  }
  const bomb = [
    'it holds data that would unpack to far more than it declares, or to more than 1000 times its stored size (a compression bomb).',
    '宣言されたサイズを大きく超えるか、格納サイズの 1000 倍を超えて展開されるデータを含んでいます (圧縮爆弾)。',
  ] as const;

  const refused: [string, () => Promise<File>, string, string][] = [
    ['a compression bomb', () => declaringArchive({ 'assets/a_1/q.txt': 0xf0000000 }), ...bomb],
    ['a bomb split over entries under the floor', () => declaringArchive({ 'assets/a_1/q.txt': 48 << 20, 'assets/a_2/q.txt': 48 << 20 }), ...bomb],
    ['an entry inflating past its declared size', () => declaringArchive({ 'assets/a_1/q.txt': 1000 }), ...bomb],
    [
      'a document nested 60 000 lists deep',
      () => archiveFile('bad.trelluna', { 'project.json': `{"version":1,"tour":{"scenes":[{"id":"s","data":${'['.repeat(60000)}${']'.repeat(60000)}}]}}` }),
      'its contents are nested deeper than any project this editor writes.',
      '内容の入れ子が、このエディタが書き出すどのプロジェクトよりも深くなっています。',
    ],
    [
      'a version written as text',
      () => archiveFile('bad.trelluna', { 'project.json': JSON.stringify({ version: '1', tour: { scenes: [] } }) }),
      'its project format version is given as "1", which is not a version number.',
      'プロジェクト形式のバージョンが "1" と記されており、バージョン番号になっていません。',
    ],
    ...(
      [
        ['two entries named project.json', () => twoDocuments('project!json', 'project.json'), 'project.json'],
      ] as const
    ).map(([name, file, entry]): [string, () => Promise<File>, string, string] => [
      `an archive with ${name}`,
      file,
      `the archive holds more than one entry named "${entry}".`,
      `アーカイブに「${entry}」という名前の項目が複数あります。`,
    ]),
    ...(
      [
        // The archive library resolves these names to project.json, assets/a_1/p.jpg and folder assets/a_1/.
        ['project.json and ./project.json', () => archive({ './project.json': projectText('Two') }), './project.json'],
        ['./project.json alone', async () => (await RawArchive.of({ './project.json': projectText('One') })).file(), './project.json'],
        ['an asset named with and without ./ inside', () => archive({ 'assets/a_1/p.jpg': 'A', 'assets/a_1/./p.jpg': 'B' }), 'assets/a_1/./p.jpg'],
        ['an asset named with a doubled slash', () => archive({ 'assets//a_1/p.jpg': 'B' }), 'assets//a_1/p.jpg'],
        ['an asset named with /. at the end', () => archive({ 'assets/a_1/p.jpg/.': 'B' }), 'assets/a_1/p.jpg/.'],
        ["a folder's doubled trailing slash", () => archive({ 'assets/a_1//': '' }), 'assets/a_1//'],
        ['a NUL byte in a name', () => archive({ 'assets/a_1/p\0.jpg': 'A' }), 'assets/a_1/p\\u0000.jpg'],
        ['a name that is not UTF-8', () => twoDocuments('assets/a_1/caf?.jpg', [...new TextEncoder().encode('assets/a_1/caf'), 0xe9, ...new TextEncoder().encode('.jpg')]), 'assets/a_1/caf\ufffd.jpg'],
        ['an overlong "." that lenient decoders read as project.json', () => twoDocuments('project..json', [...new TextEncoder().encode('project'), 0xc0, 0xae, ...new TextEncoder().encode('json')]), 'project\ufffd\ufffdjson'],
        ['a local header naming project.json again', () => twoDocuments('project!json', 'project.json', 'local'), 'project!json'],
        [
          'a Unicode path field naming project.json again',
          async () => (await RawArchive.of({ 'project.json': projectText('One'), 'other.json': projectText('Two') })).unicodePath('other.json', 'project.json').file(),
          'other.json',
        ],
        ['a backslash in a name', () => archive({ 'assets\\a_1\\p.jpg': 'A' }), 'assets\\a_1\\p.jpg'],
      ] as const
    ).map(([name, file, entry]): [string, () => Promise<File>, string, string] => [
      `an archive with ${name}`,
      file,
      `the archive holds an entry named "${entry}", which is not a safe, unambiguous file name.`,
      `アーカイブに「${entry}」という、安全で紛れのないファイル名ではない項目があります。`,
    ]),
    // The archive library takes these files for the folders "project.json/" and "assets/a_1/p.jpg/".
    ...(
      [
        ['project.json', 'the MS-DOS folder attribute', 0, 0x10],
        ['project.json', 'a Unix folder mode', 3, 0o40755 << 16],
        ['project.json', 'a folder mode written on OS X', 19, 0o40755 << 16],
        ['assets/a_1/p.jpg', 'the MS-DOS folder attribute', 0, 0x10],
        ['assets/a_1/p.jpg', 'a Unix folder mode', 3, 0o40755 << 16],
      ] as const
    ).map(([entry, name, system, attributes]): [string, () => Promise<File>, string, string] => [
      `${entry} carrying ${name}`,
      async () => (await RawArchive.of({ 'project.json': projectText('One'), 'assets/a_1/p.jpg': 'A' })).attributes(entry, system, attributes).file(),
      `the archive holds an entry "${entry}" that is marked as a folder but named as a file.`,
      `アーカイブの項目「${entry}」は、ファイルの名前なのにフォルダーとして記されています。`,
    ]),
    [
      'a file of version 2',
      () => archiveFile('bad.trelluna', { 'project.json': JSON.stringify({ version: 2, tour: { scenes: [] } }) }),
      'it was saved in project format version 2, which this editor cannot read.',
      'プロジェクト形式のバージョン 2 で保存されており、このエディタでは読み込めません。',
    ],
    [
      'a document that is no object',
      () => archiveFile('bad.trelluna', { 'project.json': '[1, 2]' }),
      'it is not a Trelluna 360 project file.',
      'Trelluna 360 のプロジェクトファイルではありません。',
    ],
    [
      'a document that is no JSON',
      () => archiveFile('bad.trelluna', { 'project.json': '{"version": 1,' }),
      'it is not a Trelluna 360 project file.',
      'Trelluna 360 のプロジェクトファイルではありません。',
    ],
    [
      'a scene list that is no list',
      () => archiveFile('bad.trelluna', { 'project.json': JSON.stringify({ version: 1, tour: { scenes: { a: 1 } } }) }),
      'its scene list is missing or is not a list.',
      'シーン一覧がないか、一覧の形になっていません。',
    ],
    [
      'an archive without project.json',
      () => archiveFile('bad.trelluna', { 'other.txt': 'x' }),
      'the archive holds no project.json (the file may be damaged).',
      'project.json が見つかりません (壊れたファイル?)',
    ],
    ['a file that is no archive', async () => new File(['hello'], 'bad.trelluna'), 'it is not a Trelluna 360 project file.', 'Trelluna 360 のプロジェクトファイルではありません。'],
  ];

  it.each(refused)('refuses %s, keeping the open project with its unsaved changes', async (_name, file, en, ja) => {
    const first = await archiveFile('first.trelluna', {
      'project.json': JSON.stringify({ version: 1, meta: { name: 'First' }, tour: { scenes: [{ id: 'A', title: 'Hall', source: { url: 'asset:a_1' } }] } }),
      'assets/a_1/hall.jpg': 'J',
    });
    expect(await openProjectWeb(first)).toBe(true);
    const project = useProjectStore();
    const history = useHistoryStore();
    history.init();
    project.addScene({ id: 'unsaved', title: 'Unsaved' });
    history.commit();
    for (const [locale, expected] of [
      ['en', `Could not open "bad.trelluna": ${en}`],
      ['ja', `「bad.trelluna」を開けませんでした: ${ja}`],
    ] as const) {
      setLocale(locale);
      await expect(openProjectWeb(await file())).rejects.toThrow(expect.objectContaining({ name: 'ProjectOpenError', message: expected }));
    }
    setLocale('en');
    expect(project.meta.name).toBe('First');
    expect(project.scenes.map((s) => s.id)).toEqual(['A', 'unsaved']);
    expect(project.dirty).toBe(true);
    expect([...useAssetStore().assets.keys()]).toEqual(['a_1']);
    expect(history.canUndo).toBe(true);
  });

  it('opens a project with entries that are no records and names once what it left out and which files are missing', async () => {
    const warn = vi.spyOn(useToast(), 'warning');
    const file = await archiveFile('odd.trelluna', {
      'project.json': JSON.stringify({
        version: 1,
        tour: {
          scenes: [null, { id: 'A', title: 'Hall', source: { url: 'asset:a_1' }, bgm: { url: 'asset:a_9' }, hotspots: [null, 3, { id: 5 }] }],
          settings: { floorPlans: [{ id: 'f', image: 'asset:a_8' }] },
        },
        skinLayout: { widgets: [{ id: 'w' }] },
        assets: [{ id: 'a_9', fileName: 'walk.mp3', type: 'media' }],
      }),
      'assets/a_1/hall.jpg': 'J',
    });
    expect(await openProjectWeb(file)).toBe(true);
    expect(useProjectStore().scenes.map((s) => [s.id, s.hotspots])).toEqual([['A', []]]);
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      '"odd.trelluna" was opened, but entries that were not in the expected form were left out: 1 scene(s), 3 hotspot(s).',
      '"odd.trelluna" refers to files that are not in it: a_8, walk.mp3.',
    ]);
  });

  it('carries records with odd fields through open, undo, save and a second open as they stand', async () => {
    const fixture = JSON.parse(readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../../tests/fixtures/odd-records.json'), 'utf8'));
    const records = (doc: typeof fixture) => ({
      hotspots: doc.tour.scenes[0].hotspots,
      models: doc.tour.scenes[0].models,
      floorPlans: doc.tour.settings.floorPlans,
      widgets: doc.skinLayout.widgets,
    });
    const warn = vi.spyOn(useToast(), 'warning');
    expect(await openProjectWeb(await archiveFile('odd.trelluna', { 'project.json': JSON.stringify(fixture) }))).toBe(true);
    expect(warn.mock.calls.map((c) => c[0]).filter((m) => m.includes('left out'))).toEqual([]);
    const history = useHistoryStore();
    history.init();
    const project = useProjectStore();
    project.updateHotspot('s_hall', 'hs_text', { title: 'Edited' });
    history.commit();
    history.undo();
    await saveProject();
    const saved = JSON.parse(await (await JSZip.loadAsync(await downloads[0].blob.arrayBuffer())).file('project.json')!.async('string'));
    expect(records(saved)).toEqual(records(fixture));
    expect(await openProjectWeb(new File([downloads[0].blob], 'again.trelluna'))).toBe(true);
    expect(records(JSON.parse(project.toFileJson()))).toEqual(records(fixture));
  });

  it('builds the archive only from assets held in memory', async () => {
    await sampleProject();
    const zip = await buildWebArchive('{}');
    expect(Object.keys(zip.files).filter((n) => !n.endsWith('/'))).toHaveLength(4);
  });
});
