// Every class that a rule of ours can give a hotspot's element is one a project cannot put on it:
// read from each sheet the runtime, the exported page and the editor put on a page, so a rule added
// later with a name of its own fails here until the hotspot filter knows that name.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { compileStyle, parse } from 'vue/compiler-sfc';
import { LoadingScreen, SkinManager } from './runtime/bundle';
import { authorClassNames } from './runtime/core/authorClassNames';
import { buildSkinCss } from './export/skinCss';
import { buildHtmlTemplate } from './export/htmlTemplate';

const ROOT = dirname(fileURLToPath(import.meta.url));
// The demo pages and the browser tests' own pages are not the product's.
const NOT_PRODUCT = /(^|\/)(node_modules|dist|dist-runtime|e2e)\/|^runtime\/demo\//;
const SCOPE = 'data-v-scope';

function productFiles(ending: RegExp): string[] {
  return readdirSync(ROOT, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile() && ending.test(e.name))
    .map((e) => relative(ROOT, join(e.parentPath, e.name)).split(sep).join('/'))
    .filter((path) => !NOT_PRODUCT.test(path) && !/\.test\.ts$/.test(path));
}

/**
 * The classes of a sheet's selectors that can name a hotspot's element or an element around it.
 * In a scoped sheet that is what stands after the last compound bearing the component's scope
 * (a `:deep` part) or in a selector without it (`:global`): no runtime element bears a scope.
 */
function selectorClasses(css: string, scoped: boolean): string[] {
  const names: string[] = [];
  for (const m of css.replace(/\/\*[\s\S]*?\*\//g, '').matchAll(/([^{};]*)\{/g)) {
    if (m[1].trim().startsWith('@')) continue;
    for (const selector of m[1].split(',')) {
      let s = selector.replace(/"[^"]*"|'[^']*'/g, '""').replace(new RegExp(`\\[${SCOPE}\\]`, 'g'), '\0').replace(/\[[^\]]*\]/g, '[]');
      const mark = scoped ? s.lastIndexOf('\0') : -1;
      if (mark >= 0) {
        const rest = s.slice(mark + 1);
        const next = /[\s>+~]/.exec(rest);
        s = next ? rest.slice(next.index) : '';
      }
      for (const c of s.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)) names.push(c[1]);
    }
  }
  return names;
}

/** The editor's sheets: `.css` files and every component's style blocks, scoped ones compiled. */
function editorSheets(): { from: string; names: string[] }[] {
  const sheets: { from: string; names: string[] }[] = [];
  const scopedSources = new Set<string>();
  for (const file of productFiles(/\.vue$/)) {
    const { descriptor } = parse(readFileSync(join(ROOT, file), 'utf8'), { filename: file });
    for (const style of descriptor.styles) {
      const srcFile = style.src ? join(dirname(file), style.src).split(sep).join('/') : null;
      if (srcFile && style.scoped) scopedSources.add(srcFile);
      const source = srcFile ? readFileSync(join(ROOT, srcFile), 'utf8') : style.content;
      let css = source;
      if (style.scoped) {
        const compiled = compileStyle({ source, filename: file, id: SCOPE, scoped: true });
        expect(compiled.errors, file).toEqual([]);
        css = compiled.code;
      }
      sheets.push({ from: file, names: selectorClasses(css, !!style.scoped) });
    }
  }
  for (const file of productFiles(/\.css$/)) {
    if (!scopedSources.has(file)) sheets.push({ from: file, names: selectorClasses(readFileSync(join(ROOT, file), 'utf8'), false) });
  }
  return sheets;
}

/** The sheets the runtime and the exported page write, as they write them. */
function pageSheets(): { from: string; names: string[] }[] {
  const skin = new SkinManager();
  const loading = new LoadingScreen(document.createElement('div'));
  const runtime = [...document.querySelectorAll('style')].map((s) => s.textContent ?? '').join('\n');
  skin.dispose();
  loading.root.remove();
  const template = buildHtmlTemplate({ title: 't', language: 'en', passwordProtected: false, autoStart: true });
  const page = [...template.slice(0, template.indexOf('<script')).matchAll(/<style>([\s\S]*?)<\/style>/g)].map((m) => m[1]).join('\n');
  return [
    { from: 'the runtime', names: selectorClasses(runtime, false) },
    { from: 'export/skinCss.ts', names: selectorClasses(buildSkinCss({}), false) },
    { from: 'export/htmlTemplate.ts', names: selectorClasses(page, false) },
  ];
}

// The modules that put a sheet on a page, each read above through what it writes.
const SHEET_WRITERS = ['export/htmlTemplate.ts', 'runtime/components/skin/SkinManager.ts', 'runtime/guided/loading-screen.ts'];
const WRITES_SHEET = /createElement\(\s*['"`]style['"`]|<style[\s>]|insertRule\(|adoptedStyleSheets|replaceSync\(|new CSSStyleSheet/;

describe("a hotspot's class names", () => {
  const sheets = [...pageSheets(), ...editorSheets()];
  const found = new Map<string, string>();
  for (const { from, names } of sheets) for (const name of names) if (!found.has(name)) found.set(name, from);

  it('reads the rules of every kind of sheet', () => {
    expect(
      ['skyweavejs-lightbox', 'infocard-btn', 'skyweavejs-spinner', 'skyweavejs-floorplan', 'tl360-label-hotspot', 'dialog-box', 'menu-catcher', 'scene-ghost'].filter(
        (name) => !found.has(name),
      ),
    ).toEqual([]);
    // A scoped rule without :deep needs the component's scope on the element itself.
    expect(found.has('scene-grid')).toBe(false);
  });

  it('leave out every name our sheets style', () => {
    const kept = [...found].filter(([name]) => authorClassNames(name).length > 0).map(([name, from]) => `${name} (${from})`);
    expect(kept).toEqual([]);
  });

  it('are read from every module that writes a sheet', () => {
    const writers = [
      ...productFiles(/\.ts$/).filter((file) => WRITES_SHEET.test(readFileSync(join(ROOT, file), 'utf8'))),
      ...productFiles(/\.vue$/).filter((file) => {
        const { descriptor } = parse(readFileSync(join(ROOT, file), 'utf8'), { filename: file });
        return WRITES_SHEET.test(`${descriptor.script?.content ?? ''}${descriptor.scriptSetup?.content ?? ''}`);
      }),
    ];
    expect(writers.sort()).toEqual(SHEET_WRITERS);
  });
});
