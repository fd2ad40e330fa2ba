// Builds the exported page's start-up script (export/page/main.ts) into self-contained function
// expressions, one per page variant, and serves them as the module "virtual:tl360-page-script".
// The variant flags are fixed at build time so that a page carries only the code it runs.
import type { Plugin } from 'vite';
import { build } from 'rolldown';
import { fileURLToPath } from 'node:url';

const ID = 'virtual:tl360-page-script';
const RESOLVED = '\0' + ID;
const entry = fileURLToPath(new URL('./export/page/main.ts', import.meta.url));
const pageDir = fileURLToPath(new URL('./export/page/', import.meta.url));
const mobileRules = fileURLToPath(new URL('./export/mobileRules.ts', import.meta.url));

async function buildVariant(pwa: boolean, autoStart: boolean): Promise<{ code: string; files: string[] }> {
  const out = await build({
    input: entry,
    write: false,
    logLevel: 'silent',
    platform: 'browser',
    transform: { define: { __TL360_PWA__: String(pwa), __TL360_AUTOSTART__: String(autoStart) }, target: 'es2020' },
    output: { format: 'iife', minify: true, sourcemap: false },
  });
  const chunk = out.output.find((o) => o.type === 'chunk');
  if (!chunk || chunk.type !== 'chunk') throw new Error('page script build produced no chunk');
  // Inline in a script element: no closing tag may appear anywhere in the text.
  const code = chunk.code.trim().replace(/;$/, '').replace(/<\/(script)/gi, '<\\/$1');
  return { code, files: chunk.moduleIds.filter((m) => !m.startsWith('\0')) };
}

export function pageScript(): Plugin {
  return {
    name: 'tl360-page-script',
    resolveId(id) {
      return id === ID ? RESOLVED : null;
    },
    async load(id) {
      if (id !== RESOLVED) return null;
      const variants: Record<string, string> = {};
      for (const pwa of [false, true]) {
        for (const autoStart of [false, true]) {
          const { code, files } = await buildVariant(pwa, autoStart);
          for (const f of files) this.addWatchFile(f);
          variants[`${pwa ? 'pwa' : 'web'}-${autoStart ? 'start' : 'idle'}`] = code;
        }
      }
      return `export default ${JSON.stringify(variants)};`;
    },
    handleHotUpdate({ file, server }) {
      if (file.startsWith(pageDir) || file === mobileRules) {
        const mod = server.moduleGraph.getModuleById(RESOLVED);
        if (mod) server.moduleGraph.invalidateModule(mod);
      }
    },
  };
}
