#!/usr/bin/env node
// Project store at tour scale: one scene-title edit in a tour of 500 scenes × 20 hotspots against
// the same edit in a tour of 5, each timed as
//   mutation   the store action alone,
//   reactions  everything Vue runs for it afterwards, the mounted frame included (window title,
//              top bar, status bar counts and selection, the history's change subscription),
//   step       the undo step it leads to (history.flush),
// as medians of interleaved runs (5, 500, 5, 500, …), then the heap held by 50 undo steps after 50
// single-title edits against the heap of one document. Goal: each under 16 ms at 500 scenes and
// at most 3× the 5-scene figure; 50 steps under 2× one document.
// The front end is bundled by Vite in production mode and run under Node with happy-dom.
// Run: node bench/project-store.bench.mjs [runs]   (frontend/node_modules must be installed)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const frontend = join(here, '..', 'frontend');
const requireFront = createRequire(join(frontend, 'package.json'));

if (process.argv[2] === '--child') {
  // The page's globals come from happy-dom; they must exist before the bundle's modules load.
  const { Window } = await import(pathToFileURL(requireFront.resolve('happy-dom')).href);
  const window = new Window({ url: 'http://127.0.0.1/' });
  globalThis.window = window;
  for (let o = window; o && o !== Object.prototype; o = Object.getPrototypeOf(o)) {
    for (const key of Object.getOwnPropertyNames(o)) {
      if (key in globalThis || key === 'constructor') continue;
      const value = window[key];
      globalThis[key] = typeof value === 'function' && !/^[A-Z]/.test(key) ? value.bind(window) : value;
    }
  }
  const [, , , bundle, childRuns] = process.argv;
  process.argv = [process.argv[0], bundle, childRuns];
  await import(pathToFileURL(bundle).href);
  process.exit(0);
}
const runs = Number(process.argv[2] ?? 41);

const { build } = await import(pathToFileURL(requireFront.resolve('vite')).href);
const { default: vue } = await import(pathToFileURL(requireFront.resolve('@vitejs/plugin-vue')).href);

const out = mkdtempSync(join(tmpdir(), 'trelluna-store-bench-'));
try {
  await build({
    root: frontend,
    configFile: false,
    logLevel: 'error',
    mode: 'production',
    plugins: [vue()],
    resolve: { dedupe: ['vue', 'pinia', 'vue-i18n'] },
    build: {
      outDir: out,
      emptyOutDir: true,
      minify: false,
      target: 'es2022',
      lib: { entry: join(here, 'project-store.entry.ts'), formats: ['es'], fileName: () => 'store-bench.mjs' },
    },
  });
  execFileSync(process.execPath, ['--expose-gc', fileURLToPath(import.meta.url), '--child', join(out, 'store-bench.mjs'), String(runs)], {
    stdio: 'inherit',
  });
} finally {
  rmSync(out, { recursive: true, force: true });
}
