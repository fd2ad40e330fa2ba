import { describe, expect, it, vi } from 'vitest';
import { buildManifestFromSkin, buildPwaManifest, buildServiceWorker } from './pwa';

describe('buildPwaManifest', () => {
  it('writes the keys in order, indented by two spaces', () => {
    const text = buildPwaManifest({ name: 'Tour', themeColor: '#123' });
    expect(Object.keys(JSON.parse(text))).toEqual([
      'name',
      'short_name',
      'description',
      'start_url',
      'scope',
      'display',
      'orientation',
      'theme_color',
      'background_color',
      'icons',
    ]);
    expect(text).toContain('\n  "name": "Tour",');
    expect(JSON.parse(text)).toMatchObject({
      description: 'Virtual tour',
      start_url: './',
      scope: './',
      display: 'standalone',
      orientation: 'any',
      background_color: '#000000',
      icons: [],
    });
  });

  it.each([
    ['Fifteen chars!!', undefined, 'Fifteen char'],
    ['Short', undefined, 'Short'],
    ['', undefined, ''],
    ['A long project name', 'Mine', 'Mine'],
  ])('name %j with short name %j gives %j', (name, shortName, expected) => {
    const m = JSON.parse(buildPwaManifest({ name, shortName, themeColor: '#000' }));
    expect(m.name).toBe(name);
    expect(m.short_name).toBe(expected);
  });

  it('lists the icon twice with an address', () => {
    const m = JSON.parse(buildPwaManifest({ name: 'x', themeColor: '#000', iconUrl: 'icon.png' }));
    expect(m.icons).toEqual([
      { src: 'icon.png', sizes: '512x512', type: 'image/png', purpose: 'any' },
      { src: 'icon.png', sizes: '192x192', type: 'image/png', purpose: 'any' },
    ]);
  });
});

describe('buildManifestFromSkin', () => {
  it.each([
    [{ primary: '#ff0000' }, '#ff0000'],
    [{}, '#3a8a5c'],
    [undefined, '#3a8a5c'],
  ])('skin %j themes the app %s', (skin, colour) => {
    const m = JSON.parse(buildManifestFromSkin('Fifteen chars!!', skin));
    expect(m.theme_color).toBe(colour);
    expect(m.background_color).toBe('#000000');
    expect(m.short_name).toBe('Fifteen char');
    expect(m.icons).toEqual([]);
  });
});

/** Runs the worker script against a fake worker scope, cache store and network. */
function runWorker(script: string, network: Record<string, number>) {
  const listeners: Record<string, (e: unknown) => void> = {};
  const stores = new Map<string, Map<string, Response>>();
  const open = async (name: string) => {
    if (!stores.has(name)) stores.set(name, new Map());
    const store = stores.get(name)!;
    const key = (r: Request | string) => (typeof r === 'string' ? new URL(r, 'http://127.0.0.1/app/').href : r.url);
    return {
      addAll: async (urls: string[]) => urls.forEach((u) => store.set(key(u), new Response('page'))),
      put: async (r: Request | string, res: Response) => void store.set(key(r), res),
      match: async (r: Request | string) => store.get(key(r)),
    };
  };
  const caches = {
    open,
    keys: async () => [...stores.keys()],
    delete: async (name: string) => stores.delete(name),
  };
  // Addresses finish in the order of their delay.
  const fetchFn = vi.fn((r: Request | string) => {
    const url = typeof r === 'string' ? r : r.url;
    const status = network[url];
    return new Promise<Response>((ok, fail) =>
      setTimeout(() => (status ? ok(new Response(url, { status })) : fail(new TypeError('offline'))), status ? 20 - status / 100 : 5),
    );
  });
  const self = {
    location: new URL('http://127.0.0.1/app/sw.js'),
    addEventListener: (type: string, fn: (e: unknown) => void) => (listeners[type] = fn),
    skipWaiting: vi.fn(async () => {}),
    clients: { claim: vi.fn(async () => {}) },
  };
  new Function('self', 'caches', 'fetch', script)(self, caches, fetchFn);
  const dispatch = async (type: string, extra: object = {}) => {
    const waits: Promise<unknown>[] = [];
    let answer: Promise<Response> | undefined;
    listeners[type]({ ...extra, waitUntil: (p: Promise<unknown>) => waits.push(p), respondWith: (p: Promise<Response>) => (answer = p) });
    await Promise.all(waits);
    return answer;
  };
  return { self, stores, fetchFn, dispatch };
}

describe('buildServiceWorker', () => {
  it('names its cache after the version and starts with its comment line', () => {
    expect(buildServiceWorker().split('\n')[0]).toBe('// Trelluna 360 PWA Service Worker');
    expect(buildServiceWorker()).toContain('const CACHE_NAME = "trelluna360-tour-v1";');
    expect(buildServiceWorker('v2"x')).toContain('const CACHE_NAME = "trelluna360-tour-v2\\"x";');
  });

  it('precaches the page on install and drops the caches of other versions on activation', async () => {
    const old = runWorker(buildServiceWorker('old'), {});
    await old.dispatch('install');
    const w = runWorker(buildServiceWorker('new'), {});
    w.stores.set('trelluna360-tour-old', new Map());
    await w.dispatch('install');
    expect([...w.stores.get('trelluna360-tour-new')!.keys()]).toEqual(['http://127.0.0.1/app/', 'http://127.0.0.1/app/index.html']);
    expect(w.self.skipWaiting).toHaveBeenCalled();
    await w.dispatch('activate');
    expect([...w.stores.keys()]).toEqual(['trelluna360-tour-new']);
    expect(w.self.clients.claim).toHaveBeenCalled();
  });

  it('answers from the cache while refreshing it, and leaves foreign and non-GET requests alone', async () => {
    const url = 'http://127.0.0.1/app/images/a.jpg';
    const w = runWorker(buildServiceWorker(), { [url]: 200 });
    const first = await w.dispatch('fetch', { request: new Request(url) });
    expect(await first!.text()).toBe(url);
    await new Promise((r) => setTimeout(r, 0));
    expect(w.stores.get('trelluna360-tour-v1')!.has(url)).toBe(true);
    // Offline now: the cached answer still comes.
    const offline = runWorker(buildServiceWorker(), {});
    offline.stores.set('trelluna360-tour-v1', w.stores.get('trelluna360-tour-v1')!);
    expect(await (await offline.dispatch('fetch', { request: new Request(url) }))!.text()).toBe(url);
    expect(await w.dispatch('fetch', { request: new Request('https://elsewhere.example/x.js') })).toBeUndefined();
    expect(await w.dispatch('fetch', { request: new Request(url, { method: 'POST', body: 'x' }) })).toBeUndefined();
  });

  it('reports PRECACHE_ALL progress after every address, failed ones included, caching only the good', async () => {
    const [a, b, c] = ['http://127.0.0.1/app/a.jpg', 'http://127.0.0.1/app/b.jpg', 'http://127.0.0.1/app/c.jpg'];
    const w = runWorker(buildServiceWorker(), { [a]: 200, [c]: 200, [b]: 404 });
    const replies: unknown[] = [];
    const port = { postMessage: (m: unknown) => replies.push(m) };
    await w.dispatch('message', { data: { type: 'PRECACHE_ALL', urls: [a, b, c] }, ports: [port] });
    expect(replies).toEqual([
      { done: 1, total: 3 },
      { done: 2, total: 3 },
      { done: 3, total: 3 },
    ]);
    expect([...w.stores.get('trelluna360-tour-v1')!.keys()].sort()).toEqual([a, c]);

    const none: unknown[] = [];
    await w.dispatch('message', { data: { type: 'PRECACHE_ALL', urls: [] }, ports: [{ postMessage: (m: unknown) => none.push(m) }] });
    await w.dispatch('message', { data: { type: 'OTHER', urls: [a] }, ports: [] });
    expect(none).toEqual([]);
  });
});
