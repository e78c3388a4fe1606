// The page's files of one build, kept by the browser once the page has been
// opened, so that it opens again with no network. BUILD and FILES are
// written above this by scripts/page_offline.py: BUILD changes with any of the
// files, which makes this script another, and the browser then takes the new
// build in the background, for the next time the page is opened.

const CACHE = `stickscope-${BUILD}`;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: "reload" }))))
    .then(() => self.skipWaiting()));
});

// The files of earlier builds are dropped once this build has taken over.
self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith("stickscope-") && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
