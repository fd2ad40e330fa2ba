// Shared set-up for the server tests: the export's own builders (bundled from the TypeScript
// sources), free loopback ports, temporary folders and the lookup of a server binary.
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { spawn } from 'node:child_process';
import { accessSync, chmodSync, constants, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const ROOT = resolve(fileURLToPath(new URL('../../..', import.meta.url)));
const require = createRequire(join(ROOT, 'frontend', 'package.json'));

/** A temporary folder that a server dropping to another user can still read. */
export function tempFolder(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  chmodSync(dir, 0o755);
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** Bundles TypeScript `entries` (absolute paths) into one script and returns its text. */
export async function importBundledSource(entries, { alias = {}, format = 'esm', name } = {}) {
  const { build } = await import(pathToFileURL(require.resolve('rolldown')).href);
  const out = tempFolder('trelluna-bundle-');
  try {
    const input = join(out.dir, 'entry.ts');
    writeFileSync(input, entries.map((e) => `export * from ${JSON.stringify(e)};`).join('\n'));
    const file = join(out.dir, 'bundle.mjs');
    await build({ input, platform: format === 'esm' ? 'node' : 'browser', resolve: { alias }, output: { file, format, name }, logLevel: 'silent' });
    return readFileSync(file, 'utf8');
  } finally {
    out.remove();
  }
}

/** Bundles TypeScript `entries` (absolute paths) into one module and imports it. */
export async function importBundled(entries, options = {}) {
  const source = await importBundledSource(entries, options);
  return import(`data:text/javascript;base64,${Buffer.from(source).toString('base64')}`);
}

/** The export's builders of the server files. */
export function exportBuilders() {
  return importBundled(['export/serverAuth.ts', 'export/serverAuthEdge.ts', 'export/readme.ts'].map((e) => join(ROOT, 'frontend', e)));
}

/** The first of `paths` that can be run, or null. */
export function findBinary(...paths) {
  for (const p of paths) {
    try {
      accessSync(p, constants.X_OK);
      return p;
    } catch {
      // not here
    }
  }
  return null;
}

/** A port on 127.0.0.1 that was free a moment ago. */
export function freePort() {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.once('error', fail);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
}

/** Waits until something accepts connections on the port (or the time runs out). */
export async function waitForPort(port, ms = 10000) {
  const { connect } = await import('node:net');
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const up = await new Promise((ok) => {
      const c = connect(port, '127.0.0.1', () => {
        c.destroy();
        ok(true);
      });
      c.once('error', () => ok(false));
    });
    if (up) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`nothing listens on 127.0.0.1:${port}`);
}

/** The Authorization header value of Basic credentials given as raw bytes. */
export function basic(user, password) {
  return `Basic ${Buffer.from(`${user}:${password}`, 'utf8').toString('base64')}`;
}

/** A process running as root must hand a server another user to drop to. */
export const RUNNING_AS_ROOT = typeof process.getuid === 'function' && process.getuid() === 0;

/** A small exported tour in `dir`: page, data, runtime, a style sheet and media of several kinds. */
export function writeTour(dir, extraFiles = []) {
  const files = {
    'index.html': '<!doctype html><title>tour</title>',
    'tour.json': '{"scenes":[]}',
    'skyweavejs.bundle.umd.js': 'var SkyweaveJS = {};',
    'style.css': 'body{}',
    'images/a1_hall.jpg': 'jpeg bytes',
    'images/a2_yard.webp': 'webp bytes',
    'media/clip.mp4': 'mp4 bytes',
    'fonts/face.woff2': 'font bytes',
  };
  for (const [path, content] of Object.entries(files)) writeNested(dir, path, content);
  for (const f of extraFiles) writeNested(dir, f.path, f.content);
}

/** The naming table an export publishes project files by: [sanitised name, published name]. */
export const PUBLISHED_NAMES = JSON.parse(readFileSync(join(ROOT, 'tests', 'fixtures', 'published-names.json'), 'utf8')).cases;

/**
 * Writes `images/a_<name>` for each name of the table, published and as it was, and returns the
 * published paths; `isDocumentType` tells the types a browser would run as a page of the site.
 */
export function writePublishedNames(dir) {
  for (const [name, published] of PUBLISHED_NAMES) {
    writeNested(dir, `images/a_${name}`, '<p>as it was</p>');
    writeNested(dir, `images/a_${published}`, '<p>published</p>');
  }
  return PUBLISHED_NAMES.map(([, published]) => `/images/a_${published}`);
}

/** Whether a response's type makes the browser run it as a document (a missing type is guessed at). */
export function isDocumentType(contentType) {
  const type = String(contentType ?? '').split(';')[0].trim().toLowerCase();
  if (type === 'image/svg+xml') return false; // a drawing: published only cleaned of script
  return type === '' || type === 'text/html' || type === 'text/xml' || type === 'application/xml' || type.endsWith('+xml');
}

function writeNested(dir, path, content) {
  const file = join(dir, path);
  mkdirSync(dirname(file), { recursive: true, mode: 0o755 });
  writeFileSync(file, content, { mode: 0o644 });
}

/** Runs a server in the foreground; `stop` ends it (by its own id) and resolves once it is gone. */
export function runServer(binary, args, { log }) {
  const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const exited = new Promise((ok) => child.once('exit', ok));
  return {
    output: () => output + (log ? safeRead(log) : ''),
    exited,
    stop: async () => {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

function safeRead(file) {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return '';
  }
}
