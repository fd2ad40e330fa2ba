// The viewer runtime's own builds, from one source: an ES module for the editor and the one-file
// UMD script that exported tours load (or inline) with every dependency inside.
import { defineConfig, type Plugin, type UserConfig } from 'vite';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { quietKnownWarnings } from './viteWarnings.ts';

const root = fileURLToPath(new URL('.', import.meta.url));
const outDir = fileURLToPath(new URL('./dist/runtime', import.meta.url));
// The application icon, which exported pages show as theirs (runtime/pageIcon.ts).
const pageIcon = `data:image/png;base64,${readFileSync(new URL('../config/icons/32x32.png', import.meta.url)).toString('base64')}`;

/** A script inlined into a page must not contain a closing script tag anywhere. */
function noClosingScriptTag(): Plugin {
  return {
    name: 'skyweavejs-no-closing-script-tag',
    generateBundle(_options, bundle) {
      for (const chunk of Object.values(bundle)) {
        if (chunk.type === 'chunk') chunk.code = chunk.code.replace(/<\/(script)/gi, '<\\/$1');
      }
    },
  };
}

function build(kind: 'module' | 'umd'): UserConfig {
  const umd = kind === 'umd';
  return {
    root,
    publicDir: false,
    logLevel: 'warn',
    resolve: { alias: { '@': root } },
    define: { 'process.env.NODE_ENV': JSON.stringify('production'), __SKYWEAVE_PAGE_ICON__: JSON.stringify(pageIcon) },
    plugins: [noClosingScriptTag()],
    build: {
      outDir,
      emptyOutDir: false,
      target: 'es2020',
      minify: true,
      sourcemap: false,
      copyPublicDir: false,
      chunkSizeWarningLimit: 4000,
      lib: umd
        ? { entry: 'runtime/bundle.ts', name: 'SkyweaveJS', formats: ['umd'], fileName: () => 'skyweavejs.bundle.umd.js' }
        : { entry: 'runtime/index.ts', formats: ['es'], fileName: () => 'skyweavejs.module.js' },
      rollupOptions: {
        onwarn: quietKnownWarnings,
        ...(umd ? { output: { exports: 'named', intro: "'use strict';" } } : { external: [/^three($|\/)/, 'dompurify'] }),
      },
    },
  };
}

export default defineConfig(({ mode }) => build(mode === 'module' ? 'module' : 'umd'));
