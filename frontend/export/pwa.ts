// The web-app manifest and service worker of a progressive-web-app export. Loaded on demand by the
// export for mode "pwa" only.
import type { SkinTheme } from '../runtime';

export interface PwaManifestOptions {
  name: string;
  shortName?: string;
  description?: string;
  themeColor: string;
  backgroundColor?: string;
  iconUrl?: string;
}

/** The manifest text, indented by two spaces, keys in the order browsers document them. */
export function buildPwaManifest(options: PwaManifestOptions): string {
  const icon = (sizes: string) => ({ src: options.iconUrl, sizes, type: 'image/png', purpose: 'any' });
  const manifest = {
    name: options.name,
    short_name: options.shortName || options.name.slice(0, 12),
    description: options.description || 'Virtual tour',
    start_url: './',
    scope: './',
    display: 'standalone',
    orientation: 'any',
    theme_color: options.themeColor,
    background_color: options.backgroundColor || '#000000',
    icons: options.iconUrl ? [icon('512x512'), icon('192x192')] : [],
  };
  return JSON.stringify(manifest, null, 2);
}

/** The manifest of an exported tour: themed by the skin's primary colour (the editor's default without one). */
export function buildManifestFromSkin(name: string, skin: SkinTheme | null | undefined, iconUrl?: string): string {
  return buildPwaManifest({
    name,
    themeColor: typeof skin?.primary === 'string' && skin.primary ? skin.primary : '#3a8a5c',
    backgroundColor: '#000000',
    iconUrl,
  });
}

/**
 * The service worker: precaches the page, answers same-origin GETs stale-while-revalidate and, on a
 * PRECACHE_ALL message, fetches every listed address into the cache, reporting progress on the port.
 * Each export passes its own version, so a redeployed tour drops the old cache on activation.
 */
export function buildServiceWorker(version = 'v1'): string {
  return `// Trelluna 360 PWA Service Worker
const CACHE_NAME = ${JSON.stringify(`trelluna360-tour-${version}`)};
const PRECACHE_URLS = ["./", "./index.html"];

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches.open(CACHE_NAME)
      .then((cache) => cache.addAll(PRECACHE_URLS))
      .then(() => self.skipWaiting())
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n !== CACHE_NAME).map((n) => caches.delete(n))))
      .then(() => self.clients.claim())
  );
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  if (new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CACHE_NAME).then((cache) =>
      cache.match(request).then((cached) => {
        const network = fetch(request)
          .then((response) => {
            if (response.ok) cache.put(request, response.clone()).catch(() => {});
            return response;
          })
          .catch(() => cached);
        return cached || network;
      })
    )
  );
});

self.addEventListener("message", (event) => {
  const data = event.data;
  if (!data || data.type !== "PRECACHE_ALL" || !Array.isArray(data.urls)) return;
  const port = event.ports && event.ports[0];
  const total = data.urls.length;
  let done = 0;
  const report = () => {
    done += 1;
    if (port) port.postMessage({ done, total });
  };
  event.waitUntil(
    caches.open(CACHE_NAME).then((cache) =>
      Promise.all(
        data.urls.map((url) =>
          fetch(url)
            .then((response) => (response.ok ? cache.put(url, response) : undefined))
            .catch(() => {})
            .then(report)
        )
      )
    )
  );
});
`;
}
