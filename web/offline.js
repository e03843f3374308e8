// SPDX-License-Identifier: MIT
// The page without a network: the service worker beside this module (its
// folder is the worker's scope) keeps the page's files. A browser or an
// origin without service workers (a page opened as a file, a plain-HTTP
// address other than localhost) keeps the page as it is: it then simply
// needs the server on every visit.
//
// A new build's worker waits while a page of the old one is open (the old
// build's files stay the page's until then): `offer` is called, once, with a
// function that asks it to take over; every page of the old build then
// reloads into the new one, whose files the new worker has whole.

// How often an open page asks the server whether its worker is still the
// newest, when it comes back into view (an app kept open for days).
const CHECK_EVERY_MS = 60 * 60 * 1000;

export function keepForOffline(offer) {
  let container;
  try {
    if (!("serviceWorker" in navigator)) {
      return;
    }
    container = navigator.serviceWorker;
  } catch {
    // navigator.serviceWorker itself may throw where storage is denied.
    return;
  }
  // A page that has had a worker and gets another has its build replaced
  // under it (the old build's cache is gone): it reloads into the new one.
  // A page that had none gets none (no worker takes a page it did not load).
  let controlled = container.controller !== null;
  let reloading = false;
  container.addEventListener("controllerchange", () => {
    if (controlled && !reloading) {
      reloading = true;
      location.reload();
    }
    controlled = true;
  });
  let offered = false;
  const waiting = (registration) => {
    if (offered || !registration.waiting || container.controller === null) {
      return;
    }
    offered = true;
    offer(() => {
      if (registration.waiting) {
        registration.waiting.postMessage("take-over");
      } else {
        location.reload();
      }
    });
  };
  let registered;
  try {
    registered = container.register(new URL("service_worker.js", import.meta.url));
  } catch {
    // Some engines throw at once rather than reject.
    return;
  }
  registered
    .then((registration) => {
      // A worker that is installing now (found at this page's load) or
      // later (found by a check) is offered once it waits.
      const watch = (worker) =>
        worker?.addEventListener("statechange", () => {
          if (worker.state === "installed") {
            waiting(registration);
          }
        });
      watch(registration.installing);
      registration.addEventListener("updatefound", () => watch(registration.installing));
      waiting(registration);
      let checked = Date.now();
      document.addEventListener("visibilitychange", () => {
        if (document.visibilityState === "visible" && Date.now() - checked > CHECK_EVERY_MS) {
          checked = Date.now();
          registration.update().catch(() => {});
        }
      });
    })
    .catch(() => {});
}
