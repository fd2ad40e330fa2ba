// The desktop export path against the real host: `exportTour` loaded from the front end's sources,
// its native choosers answered by the test, its file work done on disk, and every host command
// run by tl-invoke through the program's own dispatcher (its progress events replayed to the page).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { ROOT } from './lib/harness.mjs';

const FRONTEND = join(ROOT, 'frontend');
const BUILD = process.env.TRELLUNA_BUILD_DIR ?? join(ROOT, 'build');
const require = createRequire(join(FRONTEND, 'package.json'));
const work = mkdtempSync(join(tmpdir(), 'tl360-export-desktop-'));
const home = join(work, 'home');
const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache'), XDG_DATA_HOME: join(home, 'data') };

const listeners = new Map();
const answers = { save: null, open: null };
const hostCalls = [];
let onHostCall = null;

function runOnHost(cmd, args) {
  hostCalls.push({ cmd, args });
  const run = spawnSync(join(BUILD, 'tl-invoke'), [cmd], { input: JSON.stringify(args ?? {}), env, maxBuffer: 1 << 28 });
  const lines = run.stdout.toString().trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
  const last = lines.pop();
  for (const line of lines) for (const h of listeners.get(line.event) ?? []) h(line);
  if (run.status !== 0) throw last;
  return last;
}

const fsPlugin = {
  'plugin:path|join': (a) => join(...a.paths),
  'plugin:path|resolve_directory': () => join(home, 'cache'),
  'plugin:fs|mkdir': async (a) => {
    mkdirSync(a.path, { recursive: true });
    await onHostCall?.('mkdir');
  },
  'plugin:fs|write_file': (a) => void writeFileSync(a.path, Buffer.from(a.data, 'base64')),
  // The build reads the user's shape library; this home has none.
  'plugin:fs|exists': (a) => existsSync(a.path),
  'plugin:fs|remove': (a) => void rmSync(a.path, { recursive: !!a.options?.recursive, force: true }),
  'plugin:dialog|save': () => answers.save,
  'plugin:dialog|open': () => answers.open,
};

globalThis.window = globalThis;
globalThis.localStorage = { getItem: () => 'en', setItem() {}, removeItem() {} };
globalThis.__TRELLUNA_BRIDGE__ = {
  async invoke(cmd, args) {
    if (fsPlugin[cmd]) return fsPlugin[cmd](args);
    await onHostCall?.(cmd);
    return runOnHost(cmd, args);
  },
  listen(event, handler) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(handler);
    return () => listeners.get(event).delete(handler);
  },
};

let server;
let exportTour;
let progress;

before(async () => {
  mkdirSync(home, { recursive: true });
  const { createServer } = await import(pathToFileURL(require.resolve('vite')).href);
  server = await createServer({
    root: FRONTEND,
    configFile: join(FRONTEND, 'vite.config.ts'),
    logLevel: 'error',
    server: { middlewareMode: true, hmr: false, ws: false },
    appType: 'custom',
  });
  const pinia = await server.ssrLoadModule('pinia');
  pinia.setActivePinia(pinia.createPinia());
  ({ exportTour } = await server.ssrLoadModule('/export/exportTour.ts'));
  const project = (await server.ssrLoadModule('/stores/project.ts')).useProjectStore();
  const assets = (await server.ssrLoadModule('/stores/assets.ts')).useAssetStore();
  progress = (await server.ssrLoadModule('/stores/progress.ts')).useProgressStore();
  // Memory-only files, so the build writes them to its temporary folder for the host.
  assets.addFromBlob('p', 'Main Hall.jpg', 'image/jpeg', 'panorama', new Blob(['PANORAMA']));
  assets.addFromBlob('t', 'hall-thumb.png', 'image/png', 'thumbnail', new Blob(['THUMB']));
  project.meta = { ...project.meta, name: 'Desk tour' };
  project.scenes = [{ id: 's1', title: 'Hall', initialView: { yaw: 0, pitch: 0, fov: 90 }, hotspots: [], source: { url: 'asset:p' }, thumbnail: 'asset:t' }];
});

after(async () => {
  await server?.close();
  delete globalThis.__TRELLUNA_BRIDGE__;
  rmSync(work, { recursive: true, force: true });
});

// Settings under which the host copies the files as they are (no image work on these stand-ins).
const base = { language: 'en', maxImageSize: 0, jpegQuality: 100, generateMobileImages: false };
const zipNames = (file) =>
  JSON.parse(execFileSync('python3', ['-c', 'import sys,json,zipfile\nprint(json.dumps(zipfile.ZipFile(sys.argv[1]).namelist()))', file]).toString());
const tempFolders = () => readdirSync(join(home, 'cache'), { recursive: false }).filter((n) => String(n).startsWith('export-tmp-'));

describe('desktop export through the host', { skip: !existsSync(join(BUILD, 'tl-invoke')) && 'tl-invoke is not built' }, () => {
  test('a folder gets the tour, then its extra files, the access-control kit in the second call', async () => {
    const out = join(work, 'site');
    mkdirSync(out);
    answers.open = out;
    // The host's progress events reach the display: seen on the way, after the store's own handler.
    const seen = [];
    const events = listeners.get('export_progress') ?? new Set();
    listeners.set('export_progress', events);
    const spy = () => seen.push([progress.label, progress.total]);
    const realAdd = events.add.bind(events);
    events.add = (h) => (realAdd(h), events.delete(spy), realAdd(spy));
    hostCalls.length = 0;
    const result = await exportTour({ mode: 'webserver', ...base, serverAuth: { username: 'ann', password: 'secret' } });
    assert.deepEqual(result, { ok: true, path: out });
    assert.ok(seen.some(([label, total]) => label === 'Writing files' && total > 0), JSON.stringify(seen));
    for (const f of ['index.html', 'tour.json', 'skyweavejs.bundle.umd.js', 'images/p_Main_Hall.jpg', 'README.txt', '.htaccess', 'server-auth/.htpasswd'])
      assert.ok(existsSync(join(out, f)), f);
    assert.equal(readFileSync(join(out, 'images/p_Main_Hall.jpg'), 'utf8'), 'PANORAMA');
    assert.match(readFileSync(join(out, '.htaccess'), 'utf8'), /AuthType Basic/);
    assert.deepEqual(hostCalls.map((c) => c.cmd).filter((c) => c !== 'get_cache_dir_settings'), ['cancel_export_reset', 'export_tour', 'write_extra_files', 'write_extra_files']);
    const tour = JSON.parse(readFileSync(join(out, 'tour.json'), 'utf8'));
    assert.equal(tour.scenes[0].thumbnail, 'images/t_hall-thumb.png');
    assert.deepEqual(tempFolders(), []);
    assert.equal(progress.active, false);
  });

  test('an archive, a viewer package and a single file, each as the chooser named it', async () => {
    const cases = [
      [{ zipOutput: true }, 'tour.zip', ['README.txt', '.htaccess']],
      [{ zipOutput: true, viewerPackage: true }, 'tour.tltour', null],
      [{ mode: 'singlefile', zipOutput: true }, 'tour.html', null],
    ];
    for (const [extra, name, extras] of cases) {
      const file = join(work, name);
      answers.save = file;
      const result = await exportTour({ mode: 'webserver', ...base, ...extra });
      assert.deepEqual(result, { ok: true, path: file }, name);
      assert.ok(statSync(file).size > 1000, name);
      if (extras) {
        const names = zipNames(file);
        for (const n of ['index.html', 'tour.json', 'images/p_Main_Hall.jpg', ...extras]) assert.ok(names.includes(n), `${name}: ${n}`);
      }
    }
    const page = readFileSync(join(work, 'tour.html'), 'utf8');
    assert.ok(page.includes(`data:image/jpeg;base64,${Buffer.from('PANORAMA').toString('base64')}`));
    assert.deepEqual(tempFolders(), []);
  });

  test('a cancel keeps the previous export as it was', async () => {
    const file = join(work, 'kept.zip');
    answers.save = file;
    assert.equal((await exportTour({ mode: 'webserver', ...base, zipOutput: true })).ok, true);
    const before = readFileSync(file);
    const exportsBefore = hostCalls.filter((c) => c.cmd === 'export_tour').length - 1;
    // The user cancels while the build prepares the files (tl-invoke runs each command in a
    // process of its own, so a cancel cannot reach a running export_tour here).
    onHostCall = async (cmd) => {
      if (cmd === 'mkdir') await progress.requestCancel();
    };
    try {
      assert.deepEqual(await exportTour({ mode: 'webserver', ...base, zipOutput: true }), { ok: false });
    } finally {
      onHostCall = null;
    }
    assert.deepEqual(readFileSync(file), before);
    assert.deepEqual(tempFolders(), []);
    assert.equal(hostCalls.filter((c) => c.cmd === 'export_tour').length, 1 + exportsBefore);
  });
});
