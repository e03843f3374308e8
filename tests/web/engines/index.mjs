// SPDX-License-Identifier: MIT
// The browser engines the tests drive, one driver module each beside this
// file. A driver module exports:
//   name          the engine's name, as --engine gives it
//   EXECUTABLE    the program it starts by default (the runner's --NAME
//                 option gives another)
//   offers        the set of CAPABILITIES it has, and nothing else
//   launch({ executable, prefs }) -> { newPage(viewport), close() }
//                 a browser whose every page is fresh (nothing shared);
//                 viewport is { width, height, phone, colourScheme,
//                 forcedColours } (phone: touch; colourScheme "light" or
//                 "dark" as prefers-color-scheme, with "colourScheme";
//                 forcedColours: forced-colors active, with
//                 "forcedColours"; each before the page loads)
//   openProfile({ executable, profile, prefs, viewport }) -> page
//                 (with "profile") a browser on a profile folder and its
//                 one page; closing the page ends the browser
// and every page has:
//   goto(url), evaluate(fn, arg), evaluateSource(text), watch(fn) (fn run
//   in every document, before the page's own scripts where the engine can),
//   type(text), press("Shift+Tab"), click(selector), focus(selector),
//   screenshot(path), errors() (the page's uncaught errors, with
//   "pageErrors"), close(), crashed(error) (whether the error is the
//   page's renderer dying)
// and, where the driver offers them: tap(selector) ("touch"), cdp() (a
// DevTools protocol session, "cdp"), heap() (bytes of JavaScript heap in
// use, "heap"), requests (every request the page made, "METHOD URL", to any
// host) and cookies() ("requests"), reload() ("reload"), and in WebKit
// frame(selector) (the commands that follow in a frame of the page; null:
// the page itself again); resize(width, height) (the window's inside,
// "resize"), zoom(factor) (the browser's zoom, "zoom") and
// defaultFontSize(px) (the browser's default font size, for the documents
// loaded after it, "fontSize"). "prefs" is what
// launch and openProfile take as `prefs`: { exposeGc } in Chromium (the
// page's gc()), { firefox: { pref: value } } in Firefox.

export const ENGINES = ["chromium", "firefox", "webkit"];

// A scenario's `needs`, each as the runner says what is lacking.
export const CAPABILITIES = {
  touch: "touch",
  cdp: "the DevTools protocol",
  heap: "the JavaScript heap",
  resize: "a window resized",
  zoom: "the browser's zoom",
  fontSize: "the browser's default font size",
  requests: "the page's requests",
  pageErrors: "the page's errors",
  profile: "a persistent profile",
  reload: "reload",
  prefs: "launch preferences",
  colourScheme: "a colour scheme asked for",
  forcedColours: "forced colours",
};

export const loadDriver = (engine) => import(`./${engine}.mjs`);
