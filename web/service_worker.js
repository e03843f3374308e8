// SPDX-License-Identifier: MIT
// The page without a network: this worker keeps the page's own files in a
// cache of its own and answers the page's requests for them from there. The
// build puts before this text BUILD and FILES (each file's name beside this
// worker, with its SHA-256 in hex). BUILD is a hash of every file's hash and
// of this text itself as the build minified it, so a change of any file or of
// the worker alone (its source, or the minifier that made it) is a worker
// whose bytes differ, which the browser installs, with a cache of another
// name.
//
// What keeps a page that works:
// - An install fills only its own build's cache, and when that fails it
//   deletes the cache only if it made it. A cache of this build that is
//   there before the install is not its own: the live one, when the server
//   has gone back to the build that is active while a newer one waits
//   (these same bytes installed once more), or one a fill cut short left.
//   Only the files it lacks go into it (none, when it is whole), and it
//   stays whatever happens.
// - A new build's worker waits until no page of the old one is open, or
//   until a page asks it to take over (the page offers that to the visitor).
//   The old build's cache goes only once the new worker is active: until
//   then an open page gets its own build's files.
// - No worker takes a page that it did not load: the page that registers
//   the folder's first worker may be of another build than the server now
//   has. Its next load is the worker's.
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

// The files of this build that a cache lacks. A file goes in only once its
// bytes are checked, so a cache that lacks none is whole; one that lacks
// some is what a fill cut short left (the browser closed during an
// install).
async function lacking(cache) {
  const held = new Set((await cache.keys()).map((request) => request.url));
  return FILES.filter(([name]) => !held.has(new URL(name, SCOPE).href));
}

// Every file as this build has it (a server half way through an update
// could send some files of another build), into this build's cache and no
// other. A cache this install made is kept only when all of them are in it;
// one that was there before it is never deleted by it.
async function fill() {
  const made = !(await caches.has(CACHE));
  const cache = await caches.open(CACHE);
  // Every file's fetch and put settled before the cache goes, so that none
  // is still on its way into it.
  const results = await Promise.allSettled(
    (await lacking(cache)).map(async ([name, hash]) => cache.put(new URL(name, SCOPE), await get(name, hash))),
  );
  const failed = results.find((result) => result.status === "rejected");
  if (failed) {
    if (made) {
      await caches.delete(CACHE);
    }
    throw failed.reason;
  }
}

self.addEventListener("install", (event) => {
  event.waitUntil(fill());
});

// A page offering the visitor this build asks for it; the old worker's
// pages then reload into it.
self.addEventListener("message", (event) => {
  if (event.data === "take-over") {
    self.skipWaiting();
  }
});

// Active: the caches of this folder's other builds go.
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
      ),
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
  // From this build's cache only (caches.match makes no cache that is not
  // there), or else from the network.
  event.respondWith(
    caches.match(new URL(name, SCOPE), { cacheName: CACHE }).then((cached) => cached || fetch(event.request)),
  );
});
