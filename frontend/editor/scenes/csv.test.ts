import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, removeFakeHost, type FakeHost } from '../../project/testing/fakeHost';
import { csvNumber, parseCsv, parseCsvText, resolveCsvPath } from './csv';

describe('CSV grammar', () => {
  it.each([
    ['a,b\r\nc,d\r\n', [['a', 'b'], ['c', 'd']]],
    ['a,b\nc,d', [['a', 'b'], ['c', 'd']]],
    ['a\n\n\nb\n', [['a'], ['b']]],
    // Quotes: commas, doubled quotes and line breaks inside; a quote may start mid-field; a lone CR is kept.
    ['"Hall, east ""A""\nwing",x', [['Hall, east "A"\nwing', 'x']]],
    ['ab"c,d"e,f', [['abc,de', 'f']]],
    ['"a\rb"', [['a\rb']]],
    // Nothing is trimmed; a line of commas or spaces is a row.
    [' a , b \n,,\n  \n', [[' a ', ' b '], ['', '', ''], ['  ']]],
    ['a,', [['a', '']]],
    ['', []],
    ['\r\n\n', []],
  ])('%j', (text, rows) => {
    expect(parseCsv(text)).toEqual(rows);
  });
});

describe('CSV columns and checks', () => {
  it.each([
    ['', [], [{ row: 0, message: 'empty CSV' }]],
    ['\n\n', [], [{ row: 0, message: 'empty CSV' }]],
    ['name,image_path\nA,a.jpg', [], [{ row: 1, message: 'CSV header must include "title" and "image_path"' }]],
    ['title,image_path\n', [], []],
  ])('%j', (text, rows, errors) => {
    expect(parseCsvText(text)).toEqual({ rows, errors });
  });

  it('finds columns by trimmed, case-blind header cells in any order, and numbers rows without blank lines', () => {
    const text = [' Title ,Map_X, IMAGE_PATH,map_y,Floor_Plan_ID,extra,title', 'Lobby , 0.25,/p/lobby.jpg ,0.5,  fp_1 ,?,ignored', '', ',,a.jpg', 'Hall,,  ', 'Roof,1,r.jpg,,,', ''].join('\r\n');
    const { rows, errors } = parseCsvText(text);
    expect(rows).toEqual([
      { title: 'Lobby', image_path: '/p/lobby.jpg', floor_plan_id: 'fp_1', map_x: 0.25, map_y: 0.5, _rawRow: 2 },
      { title: 'Roof', image_path: 'r.jpg', map_x: 1, _rawRow: 5 },
    ]);
    expect(errors).toEqual([
      { row: 3, message: 'missing title' },
      { row: 4, message: 'missing image_path' },
    ]);
  });

  it('a row missing both title and path reports the title, and short rows count missing cells as empty', () => {
    expect(parseCsvText('title,image_path\n,\nX').errors).toEqual([
      { row: 2, message: 'missing title' },
      { row: 3, message: 'missing image_path' },
    ]);
  });

  it.each([
    ['12', 12],
    [' -1.5e2 ', -150],
    ['0x1A', 26],
    ['0b11', 3],
    ['+7', 7],
    ['  ', 0],
    ['', undefined],
    [undefined, undefined],
    ['1,5', undefined],
    ['Infinity', undefined],
    ['12px', undefined],
  ])('number cell %j is %j', (cell, value) => {
    expect(csvNumber(cell)).toBe(value);
  });

  it.each([
    ['0', undefined],
    ['-10', undefined],
    ['90', 90],
  ])('initial_fov %s counts as %j', (fov, value) => {
    const [row] = parseCsvText(`title,image_path,initial_fov\nA,a.jpg,${fov}`).rows;
    expect(row.initial_fov).toBe(value);
  });
});

describe('image addresses in a browser', () => {
  const NOT_WEB = 'image_path must be an http(s) or relative address';
  it.each([
    ['https://cdn.example.com/p/a.jpg', null],
    ['http://example.com/a.jpg', null],
    ['pano/a.jpg', null],
    ['/tour/a.jpg', null],
    ['../a.jpg', null],
    ['javascript:alert(1)', NOT_WEB],
    ['JavaScript:alert(1)', NOT_WEB],
    ['"java\nscript:alert(1)"', NOT_WEB],
    ['data:image/png;base64,AAAA', NOT_WEB],
    ['file:///etc/passwd', NOT_WEB],
    ['blob:https://example.com/x', NOT_WEB],
    ['C:\\tour\\a.jpg', NOT_WEB],
  ])('%s', (cell, error) => {
    const browser = parseCsvText(`title,image_path\nA,${cell}`, true);
    expect(browser.errors).toEqual(error === null ? [] : [{ row: 2, message: error }]);
    expect(browser.rows).toHaveLength(error === null ? 1 : 0);
    // On the desktop the column holds file paths, which the file reading checks.
    if (!cell.startsWith('"')) expect(parseCsvText(`title,image_path\nA,${cell}`, false).errors).toEqual([]);
  });
});

describe('relative image paths', () => {
  it.each([
    ['pano/a.jpg', '/home/u/tour/list.csv', '/home/u/tour/pano/a.jpg'],
    ['./a.jpg', '/home/u/tour/list.csv', '/home/u/tour/a.jpg'],
    ['../shared/b.png', '/home/u/tour/list.csv', '/home/u/shared/b.png'],
    ['/abs/c.jpg', '/home/u/tour/list.csv', '/abs/c.jpg'],
    ['a.jpg', '/list.csv', '/a.jpg'],
    ['img\\d.jpg', 'C:\\Users\\u\\list.csv', 'C:\\Users\\u\\img\\d.jpg'],
    ['D:\\e.jpg', 'C:\\Users\\u\\list.csv', 'D:\\e.jpg'],
    ['pano/a.jpg', undefined, 'pano/a.jpg'],
  ])('%s beside %s is %s', (image, csv, resolved) => {
    expect(resolveCsvPath(image, csv)).toBe(resolved);
  });
});

describe('importing rows', () => {
  let host: FakeHost | null = null;
  afterEach(() => {
    removeFakeHost();
    vi.restoreAllMocks();
    host = null;
  });

  async function load(desktop: boolean) {
    if (desktop) {
      host = installFakeHost();
      host.commands['plugin:fs|read_file'] = (a) => {
        const v = host!.files.get(a.path);
        if (v === undefined) return Promise.reject({ message: `failed to open ${a.path}: No such file or directory` });
        return btoa(String.fromCharCode(...(typeof v === 'string' ? new TextEncoder().encode(v) : v)));
      };
    }
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    // This DOM decodes no media: a video reports its failure as a browser would.
    vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(function (this: HTMLMediaElement) {
      queueMicrotask(() => this.dispatchEvent(new Event('error')));
    });
    vi.resetModules();
    const pinia = await import('pinia');
    pinia.setActivePinia(pinia.createPinia());
    const csv = await import('./csv');
    return {
      csv,
      project: (await import('../../stores/project')).useProjectStore(),
      assets: (await import('../../stores/assets')).useAssetStore(),
      selection: (await import('../../stores/selection')).useSelectionStore(),
    };
  }

  const TABLE = [
    'title,image_path,floor_plan_id,map_x,map_y,map_heading,initial_hlookat,initial_vlookat,initial_fov',
    'Lobby,pano/lobby.jpg,fp_1,0.2,0.4,90,,,',
    'Gone,/tour/missing.jpg,,,,,,,',
    'Notes,/tour/notes.txt,,,,,,,',
    'Walk,/tour/walk.MP4,,0.5,,,10,,',
    'Key,/home/u/.ssh/id_rsa,,,,,,,',
  ].join('\n');

  it('desktop: reads each file beside the table, fails missing and non-picture files, keeps going', async () => {
    const { csv, project, assets, selection } = await load(true);
    host!.files.set('/tour/pano/lobby.jpg', new Uint8Array([1, 2, 3]));
    host!.files.set('/tour/notes.txt', 'hello');
    host!.files.set('/tour/walk.MP4', new Uint8Array([4, 5]));
    host!.files.set('/home/u/.ssh/id_rsa', 'secret');
    const progress: unknown[] = [];
    const { rows } = csv.parseCsvText(TABLE);
    const result = await csv.importCsvRows(rows, (p) => progress.push(p), { csvPath: '/tour/list.csv' });

    expect(result.added).toBe(2);
    expect(result.failed).toEqual([
      { row: 3, title: 'Gone', reason: 'read failed: failed to open /tour/missing.jpg: No such file or directory' },
      { row: 4, title: 'Notes', reason: 'read failed: unsupported file type' },
      { row: 6, title: 'Key', reason: 'read failed: unsupported file type' },
    ]);
    expect(progress).toEqual(rows.map((r, i) => ({ current: i + 1, total: 5, title: r.title })));
    // Refused files are never read.
    const read = host!.callsOf('plugin:fs|read_file').map((a) => a.path);
    expect(read).toEqual(['/tour/pano/lobby.jpg', '/tour/missing.jpg', '/tour/walk.MP4']);

    const [lobby, walk] = project.scenes;
    const lobbyAsset = assets.get(String(lobby.source?.url).slice('asset:'.length))!;
    expect([lobbyAsset.fileName, lobbyAsset.mime, lobbyAsset.type, lobbyAsset.size]).toEqual(['lobby.jpg', 'image/jpeg', 'panorama', 3]);
    expect(lobby).toMatchObject({
      title: 'Lobby',
      floorPlanId: 'fp_1',
      mapPosition: { x: 0.2, y: 0.4 },
      mapHeading: 90,
      initialView: { hlookat: 0, vlookat: 0, fov: 75 },
    });
    // Only one map coordinate: no position; one view field: the others default.
    expect(walk.mapPosition).toBeUndefined();
    expect(walk.source?.mediaType).toBe('video');
    expect(walk.initialView).toEqual({ hlookat: 10, vlookat: 0, fov: 75 });
    expect(assets.get(String(walk.source?.url).slice('asset:'.length))?.mime).toBe('video/mp4');
    expect(selection.sceneId).toBe(walk.id);
  });

  it('browser: paths are the panorama URLs as written, and nothing is read', async () => {
    const { csv, project, assets, selection } = await load(false);
    const { rows } = csv.parseCsvText(TABLE);
    const result = await csv.importCsvRows(rows);
    expect(result).toEqual({ added: 5, failed: [] });
    expect(project.scenes.map((s) => s.source?.url)).toEqual(['pano/lobby.jpg', '/tour/missing.jpg', '/tour/notes.txt', '/tour/walk.MP4', '/home/u/.ssh/id_rsa']);
    expect(project.scenes.map((s) => s.thumbnail)).toEqual([undefined, undefined, undefined, undefined, undefined]);
    expect(assets.assets.size).toBe(0);
    expect(selection.sceneId).toBe(project.scenes[4].id);
  });

  it('a failure to add a scene records the row with the error text and selects nothing', async () => {
    const { csv, project, selection } = await load(false);
    project.addScene = () => {
      throw new Error('store refused');
    };
    const result = await csv.importCsvRows(csv.parseCsvText('title,image_path\nA,a.jpg').rows);
    expect(result).toEqual({ added: 0, failed: [{ row: 2, title: 'A', reason: 'store refused' }] });
    expect(selection.sceneId).toBeNull();
  });
});
