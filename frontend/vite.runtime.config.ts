// The viewer runtime's own builds, from one source: an ES module for the editor and the one-file
// UMD script that exported tours load (or inline) with every dependency inside.
import { defineConfig, type Plugin, type UserConfig } from 'vite';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('.', import.meta.url));
const outDir = fileURLToPath(new URL('./dist/runtime', import.meta.url));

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
    define: { 'process.env.NODE_ENV': JSON.stringify('production') },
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
      rollupOptions: umd ? { output: { exports: 'named', intro: "'use strict';" } } : { external: [/^three($|\/)/, 'dompurify'] },
    },
  };
}

export default defineConfig(({ mode }) => build(mode === 'module' ? 'module' : 'umd'));
