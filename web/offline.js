// SPDX-License-Identifier: MIT
// The page without a network: the service worker beside this module (its
// folder is the worker's scope) keeps the page's files. A browser or an
// origin without service workers (a page opened as a file, a plain-HTTP
// address other than localhost) keeps the page as it is: it then simply
// needs the server on every visit.
export function keepForOffline() {
  try {
    if ("serviceWorker" in navigator) {
      navigator.serviceWorker.register(new URL("service_worker.js", import.meta.url)).catch(() => {});
    }
  } catch {
    // navigator.serviceWorker itself may throw where storage is denied, and
    // some engines throw at once rather than reject.
  }
}
