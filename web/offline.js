// SPDX-License-Identifier: MIT
// The page without a network: once it has loaded, the service worker beside
// this module (its folder is the worker's scope) keeps the page's files. A
// browser or an origin without service workers (a page opened as a file, a
// plain-HTTP address other than localhost) keeps the page as it is: it then
// simply needs the server on every visit.
try {
  if ("serviceWorker" in navigator) {
    addEventListener("load", () => {
      try {
        navigator.serviceWorker.register(new URL("service_worker.js", import.meta.url)).catch(() => {});
      } catch {
        // Refused at once (some engines throw rather than reject).
      }
    });
  }
} catch {
  // navigator.serviceWorker itself may throw where storage is denied.
}
