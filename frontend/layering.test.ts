// Imports point one way: host ← project ← stores ← editor areas ← shell, and the runtime stands
// alone. Read from the import lines of every source file, tests included.
import { readdirSync, readFileSync } from 'node:fs';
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

function sourceFiles(folder: string): string[] {
  return readdirSync(join(ROOT, folder), { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile() && /\.(ts|vue)$/.test(e.name))
    .map((e) => join(e.parentPath, e.name));
}

/** Each import of a file under `folder` whose target `forbidden` refuses, as `file → specifier`. */
function offending(folder: string, forbidden: (to: string) => boolean): string[] {
  const found: string[] = [];
  for (const file of sourceFiles(folder)) {
    for (const spec of importedSpecifiers(readFileSync(file, 'utf8'))) {
      const to = target(file, spec);
      if (to !== null && forbidden(to)) found.push(`${relative(ROOT, file)} → ${spec}`);
    }
  }
  return found;
}

const inside = (to: string, folder: string) => to === folder || to.startsWith(`${folder}/`);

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
});
