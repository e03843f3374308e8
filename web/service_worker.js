// SPDX-License-Identifier: MIT
// The page without a network: this worker keeps the page's own files in one
// cache and answers the page's requests for them from there. The build puts
// before this text BUILD (a hash of every file's hash) and FILES (each file's
// name beside this worker, with its SHA-256 in hex), so a build whose files
// differ is a worker whose bytes differ: the browser installs it, it fills a
// cache of its own, and once it is active the old cache goes.
//
// The worker's folder is its scope, wherever the page is served from; a cache
// is named after the build and that folder, so two copies of the page on one
// origin keep out of each other's way. Nothing else is cached or answered.
/* global BUILD, FILES */

const SCOPE = new URL("./", self.location.href).href;
const PREFIX = "gradovert-";
const CACHE = `${PREFIX}${BUILD} ${SCOPE}`;
const HASHES = new Map(FILES);

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");
}

// One file as this build has it, checked against its hash. The browser's
// HTTP cache holds most of them already, from the page's own load (index.html
// as the folder itself, the address the page is mostly opened at); only when
// what it gives is not this build's (a file of another build still fresh in
// it) is the server asked again, and then only the server's copy will do.
async function get(name, hash) {
  const url = new URL(name, SCOPE);
  const urls = name === "index.html" ? [new URL(SCOPE), url] : [url];
  let why = `${name} is not this build's`;
  for (const cache of ["default", "no-cache"]) {
    for (const from of urls) {
      const response = await fetch(from, { cache });
      if (!response.ok) {
        why = `${name}: HTTP ${response.status}`;
        continue;
      }
      if (hex(await crypto.subtle.digest("SHA-256", await response.clone().arrayBuffer())) === hash) {
        return response;
      }
    }
  }
  throw new Error(why);
}

// Every file as this build has it (a server half way through an update
// could send some files of another build); the cache is kept only when all
// of them are in it.
async function fill() {
  const cache = await caches.open(CACHE);
  try {
    await Promise.all(FILES.map(async ([name, hash]) => cache.put(new URL(name, SCOPE), await get(name, hash))));
  } catch (e) {
    await caches.delete(CACHE);
    throw e;
  }
}

self.addEventListener("install", (event) => {
  event.waitUntil(fill().then(() => self.skipWaiting()));
});

// The caches of this folder's other builds go.
self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names
            .filter((name) => name.startsWith(PREFIX) && name.endsWith(` ${SCOPE}`) && name !== CACHE)
            .map((name) => caches.delete(name)),
        ),
      )
      .then(() => self.clients.claim()),
  );
});

// The name of one of the page's files that a request asks for, or null; the
// folder itself is index.html.
function pageFile(request) {
  if (request.method !== "GET") {
    return null;
  }
  const url = new URL(request.url);
  url.hash = "";
  if (url.search || !url.href.startsWith(SCOPE)) {
    return null;
  }
  const name = url.href.slice(SCOPE.length) || "index.html";
  return HASHES.has(name) ? name : null;
}

self.addEventListener("fetch", (event) => {
  const name = pageFile(event.request);
  if (name === null) {
    return;
  }
  event.respondWith(
    caches
      .open(CACHE)
      .then((cache) => cache.match(new URL(name, SCOPE)))
      .then((cached) => cached || fetch(event.request)),
  );
});
