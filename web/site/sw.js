// The page's service worker: it keeps the site, so that a visit without the network still
// starts the program, and it never serves an old build while the network answers.
//
// Every request goes to the network first, and what comes back is kept; only when the network
// does not answer does the kept copy serve. The site's files are kept at once when the worker
// is installed. A new build has a new version below (make web writes it from the files), so
// its worker is installed anew and drops what the one before kept.
'use strict';

const kVersion = '@SITE_VERSION@';
const kCache = `veltrane-${kVersion}`;
const kFiles = [@SITE_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    // Asked again of the server (it answers "not modified" for what the browser holds).
    await cache.addAll(kFiles.map((file) => new Request(file, {cache: 'no-cache'})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('veltrane-') && name !== kCache) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    try {
      const response = await fetch(request);
      if (response.ok && response.type === 'basic') await cache.put(request, response.clone());
      return response;
    } catch (failure) {
      const kept = await cache.match(request, {ignoreSearch: true});
      if (kept) return kept;
      throw failure;
    }
  })());
});
