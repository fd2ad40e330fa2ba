// The runtime's one-file build as text, for exported pages. It is read from the runtime build
// (which `npm run build` makes before the app) and loaded on first use only, so the editor's
// start-up does not carry a second copy of the viewer.
const bundle = import.meta.glob<string>('../dist/runtime/skyweavejs.bundle.umd.js', { query: '?raw', import: 'default' });

let loading: Promise<string> | null = null;

export function loadRuntimeBundleJs(): Promise<string> {
  const load = Object.values(bundle)[0];
  if (!load) return Promise.reject(new Error('the viewer runtime was not built before the editor (run npm run build)'));
  loading ??= load().catch((err: unknown) => {
    loading = null;
    throw err;
  });
  return loading;
}
