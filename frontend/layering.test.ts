// Imports point one way: host ← project ← stores ← common ← the shell's leaf parts ← export ← editor
// areas ← shell, and the runtime stands alone. Read from the import lines of every source file,
// tests included.
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const ROOT = dirname(fileURLToPath(import.meta.url));

const STATIC = /\bfrom\s*['"]([^'"]+)['"]|\bimport\s*['"]([^'"]+)['"]/g;
const DYNAMIC = /\bimport\s*\(\s*['"`]([^'"`$]+)['"`]\s*\)/g;
const GLOB = /\bimport\.meta\.glob\s*(?:<[^>]*>)?\s*\(\s*(\[[^\]]*\]|['"][^'"]+['"])/g;

/** `a/{b,c}/d` as `a/b/d` and `a/c/d`, so a pattern names each folder it can reach. */
function expandBraces(pattern: string): string[] {
  const m = /\{([^{}]*)\}/.exec(pattern);
  if (!m) return [pattern];
  return m[1].split(',').flatMap((part) => expandBraces(pattern.slice(0, m.index) + part + pattern.slice(m.index + m[0].length)));
}

/** The module specifiers a file's source names: static, re-export, dynamic and glob imports. */
function importedSpecifiers(source: string): string[] {
  const out: string[] = [];
  for (const m of source.matchAll(STATIC)) out.push(m[1] ?? m[2]);
  for (const m of source.matchAll(DYNAMIC)) out.push(m[1]);
  for (const m of source.matchAll(GLOB)) {
    for (const s of m[1].matchAll(/['"]([^'"]+)['"]/g)) {
      // A negated pattern takes files away; it reaches nothing.
      if (!s[1].startsWith('!')) out.push(...expandBraces(s[1]));
    }
  }
  return out;
}

/** The file or folder a specifier reaches, relative to the front end's root; null for a package. */
function target(file: string, spec: string): string | null {
  let abs: string;
  if (spec.startsWith('.')) abs = resolve(dirname(file), spec);
  else if (spec.startsWith('@/')) abs = resolve(ROOT, spec.slice(2));
  else if (spec.startsWith('/')) abs = resolve(ROOT, spec.slice(1));
  else return null;
  return relative(ROOT, abs).split(sep).join('/');
}

const SOURCE = /\.(ts|vue)$/;
const NOT_SOURCE = new Set(['node_modules', 'dist', 'dist-runtime']);

/** The source files under a folder (or the one file named), relative paths from the front end's root. */
function sourceFiles(place: string): string[] {
  const abs = join(ROOT, place);
  if (statSync(abs).isFile()) return [abs];
  return readdirSync(abs, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile() && SOURCE.test(e.name))
    .map((e) => join(e.parentPath, e.name));
}

/** Every source file of the front end, its packages and build output left out. */
function allSourceFiles(): string[] {
  return readdirSync(ROOT, { withFileTypes: true }).flatMap((e) => {
    if (e.isDirectory()) return NOT_SOURCE.has(e.name) ? [] : sourceFiles(e.name);
    return e.isFile() && SOURCE.test(e.name) ? [join(ROOT, e.name)] : [];
  });
}

/** The file a relative or rooted specifier names, as a bundler finds it; null for a package or a pattern. */
function targetFile(file: string, spec: string): string | null {
  const to = target(file, spec);
  if (to === null || to.includes('*')) return null;
  const abs = join(ROOT, to);
  for (const candidate of [abs, `${abs}.ts`, `${abs}.vue`, join(abs, 'index.ts')]) {
    if (existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  }
  return null;
}

/**
 * The circles of a graph of imports, each as `a → b → … → a`. A static import, a type import or a
 * re-export closes a circle; a dynamic `import()` is loaded later and does not.
 */
function importCircles(files: string[], specifiersOf: (source: string) => string[]): string[] {
  const edges = new Map<string, string[]>();
  for (const file of files) {
    const to = specifiersOf(readFileSync(file, 'utf8')).map((spec) => targetFile(file, spec));
    edges.set(file, to.filter((t): t is string => t !== null));
  }
  const circles: string[] = [];
  const state = new Map<string, 'open' | 'done'>();
  const path: string[] = [];
  const visit = (file: string): void => {
    state.set(file, 'open');
    path.push(file);
    for (const next of edges.get(file) ?? []) {
      if (state.get(next) === 'open') {
        circles.push([...path.slice(path.indexOf(next)), next].map((f) => relative(ROOT, f).split(sep).join('/')).join(' → '));
      } else if (!state.has(next)) visit(next);
    }
    path.pop();
    state.set(file, 'done');
  };
  for (const file of edges.keys()) if (!state.has(file)) visit(file);
  return circles;
}

/** The specifiers a file loads when it is loaded itself: static imports and re-exports, not `import()`. */
function staticSpecifiers(source: string): string[] {
  return [...source.matchAll(STATIC)].map((m) => m[1] ?? m[2]);
}

/** Each import of a file under `place` whose target `forbidden` refuses, as `file → specifier`. */
function offending(place: string, forbidden: (to: string) => boolean): string[] {
  const found: string[] = [];
  for (const file of sourceFiles(place)) {
    for (const spec of importedSpecifiers(readFileSync(file, 'utf8'))) {
      const to = target(file, spec);
      if (to !== null && forbidden(to)) found.push(`${relative(ROOT, file)} → ${spec}`);
    }
  }
  return found;
}

const inside = (to: string, folder: string) => to === folder || to.startsWith(`${folder}/`);

// The shell's parts that the export and the editing areas use: leaf controls and layout pieces,
// the slot registry, the dialog focus trap and the byte count. A path names one
// of these as a folder, a file, or a file without its extension.
const SHELL_LEAVES = ['shell/controls', 'shell/layout', 'shell/slots', 'shell/useDialogFocus', 'shell/assets/formatBytes'];
const isShellLeaf = (path: string) => SHELL_LEAVES.some((leaf) => inside(path, leaf) || path.startsWith(`${leaf}.`));

/** The layers, lowest first; a path belongs to the first one that holds it. */
const LAYERS: { name: string; holds: (path: string) => boolean }[] = [
  { name: 'host', holds: (p) => inside(p, 'host') },
  { name: 'project', holds: (p) => inside(p, 'project') },
  { name: 'stores', holds: (p) => inside(p, 'stores') },
  { name: 'common', holds: (p) => inside(p, 'common') },
  { name: "the shell's leaf parts", holds: isShellLeaf },
  { name: 'export', holds: (p) => inside(p, 'export') },
  { name: 'editor areas', holds: (p) => inside(p, 'editor') },
  { name: 'shell', holds: (p) => inside(p, 'shell') },
];
const layerOf = (path: string) => LAYERS.findIndex((l) => l.holds(path));

// The slot registry finds the areas' components by file name and loads each on first use: its
// patterns reach every layer by design.
const REACHES_UP = new Set(['shell/slots.ts']);

/** Each import of a layered file that reaches a higher layer, as `file → specifier`. */
function upwardImports(files: string[]): string[] {
  const found: string[] = [];
  for (const file of files) {
    const from = relative(ROOT, file).split(sep).join('/');
    const own = layerOf(from);
    if (own < 0 || REACHES_UP.has(from)) continue;
    for (const spec of importedSpecifiers(readFileSync(file, 'utf8'))) {
      const to = target(file, spec);
      if (to !== null && layerOf(to) > own) found.push(`${from} → ${spec}`);
    }
  }
  return found;
}

describe('import layering', () => {
  it('reads every kind of import line', () => {
    const source = [
      "import { a,",
      "  b } from '../shell/core';",
      "import type { T } from './types';",
      "export * from '../stores/x';",
      "import './side.css';",
      "import { ref } from 'vue';",
      "const m = await import('@/shell/slots');",
      "import.meta.glob<{ default: unknown }>(['../{shell,stores}/*.ts', '!../shell/*.test.ts'], { eager: true });",
    ].join('\n');
    expect(importedSpecifiers(source).sort()).toEqual(
      ['../shell/core', './types', '../stores/x', './side.css', 'vue', '@/shell/slots', '../shell/*.ts', '../stores/*.ts'].sort(),
    );
  });

  it.each(['stores', 'project', 'host', 'runtime'])('nothing under %s/ imports from shell/', (folder) => {
    expect(offending(folder, (to) => inside(to, 'shell'))).toEqual([]);
  });

  it('the runtime imports nothing outside itself but packages', () => {
    expect(offending('runtime', (to) => !inside(to, 'runtime'))).toEqual([]);
  });

  it('the export reaches no editing area, and common/ nothing above it', () => {
    expect(offending('export', (to) => inside(to, 'editor'))).toEqual([]);
    expect(offending('common', (to) => ['editor', 'export', 'shell'].some((f) => inside(to, f)))).toEqual([]);
  });

  it('no layer imports from a layer above it', () => {
    expect(upwardImports(allSourceFiles())).toEqual([]);
  });

  it('finds an import that reaches a higher layer, and none that reaches down or stays level', () => {
    const dirs = ['common', 'shell/controls', 'export'].map((folder) => relative(ROOT, mkdtempSync(join(ROOT, folder, '.layering-'))));
    try {
      writeFileSync(join(ROOT, dirs[0], 'a.ts'), "import { x } from '../../shell/controls/colors';\nimport '../../stores/project';");
      writeFileSync(join(ROOT, dirs[1], 'b.vue'), "import X from '../../../export/ExportDialog.vue';\nimport { f } from '../../useDialogFocus';");
      writeFileSync(join(ROOT, dirs[2], 'c.ts'), "import { s } from '../../shell/slots';\nconst lazy = () => import('@/editor/scenes');");
      expect(upwardImports(dirs.flatMap(sourceFiles))).toEqual([
        `${dirs[0]}/a.ts → ../../shell/controls/colors`,
        `${dirs[1]}/b.vue → ../../../export/ExportDialog.vue`,
        `${dirs[2]}/c.ts → @/editor/scenes`,
      ]);
    } finally {
      for (const dir of dirs) rmSync(join(ROOT, dir), { recursive: true, force: true });
    }
  });

  it("the frame's platform module wraps the host and hands on nothing of an area", () => {
    expect(offending('shell/platform.ts', (to) => !inside(to, 'host'))).toEqual([]);
  });

  it('finds a circle of imports, and a dynamic import closes none', () => {
    const dir = mkdtempSync(join(ROOT, '.layering-'));
    try {
      writeFileSync(join(dir, 'a.ts'), "import { b } from './b';\nexport const lazy = () => import('./c');");
      writeFileSync(join(dir, 'b.ts'), "export { a } from './index';");
      writeFileSync(join(dir, 'index.ts'), "export * from './a';");
      writeFileSync(join(dir, 'c.ts'), "import type { A } from './a';");
      const name = relative(ROOT, dir);
      expect(importCircles(sourceFiles(name), staticSpecifiers)).toEqual([`${name}/a.ts → ${name}/b.ts → ${name}/index.ts → ${name}/a.ts`]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('no module imports itself back through others', () => {
    expect(importCircles(allSourceFiles(), staticSpecifiers)).toEqual([]);
  });
});
