import { defineConfig } from 'vitest/config';
import vue from '@vitejs/plugin-vue';
import { fileURLToPath } from 'node:url';
import { quietKnownWarnings } from './viteWarnings.ts';
import { pageScript } from './vitePageScript.ts';

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: './',
  plugins: [vue(), pageScript()],
  resolve: {
    alias: { '@': fileURLToPath(new URL('.', import.meta.url)) },
  },
  build: {
    outDir: 'dist',
    // The runtime is built into dist/runtime first (the app embeds it as text), so the app build
    // must not empty the folder; `npm run build` clears it before both.
    emptyOutDir: false,
    target: 'es2022',
    chunkSizeWarningLimit: 8000,
    rolldownOptions: { onwarn: quietKnownWarnings },
  },
  // The page's icon is the application icon of config/, outside this folder.
  server: { host: '127.0.0.1', port: 1420, strictPort: true, fs: { allow: ['.', '../config/icons'] } },
  test: {
    environment: 'happy-dom',
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    // Image decoding and mounted editors in happy-dom are slow on a busy machine; a hung test still
    // fails, only later.
    testTimeout: 30000,
  },
});
