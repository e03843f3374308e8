// SPDX-License-Identifier: MIT
// The browser tests' driver for Chromium (Debian's /usr/bin/chromium,
// headless) through playwright-core. What every driver gives is said in
// engines/index.mjs; beside it, Chromium offers everything a scenario may
// need: a phone's emulation (touch, isMobile, a device scale factor), the
// DevTools protocol (a touch keyboard's input, the page's metrics and
// manifest), the JavaScript heap, every request the page makes to any host
// and the context's cookies, page errors, a persistent profile, reload,
// launch preferences (`exposeGc`: the page's gc()), and a page's colours
// (a colour scheme, forced colours: emulatedColours below).
import { createRequire } from "node:module";

const require = createRequire(new URL("../../../web/package.json", import.meta.url));
const { chromium } = require("playwright-core");

export const name = "chromium";
export const EXECUTABLE = "/usr/bin/chromium";
export const offers = new Set(["touch", "cdp", "heap", "requests", "pageErrors", "profile", "reload", "prefs", "colourScheme", "forcedColours"]);

// Chromium's flags for a quiet headless run (Playwright adds --headless, and
// --no-sandbox where it runs as root).
export const CHROMIUM_ARGS = [
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

const argsOf = ({ exposeGc = false } = {}) => [...CHROMIUM_ARGS, ...(exposeGc ? ["--js-flags=--expose-gc"] : [])];

// One page of playwright's and its context, as the tests drive it;
// `requests` holds "METHOD URL" of every request of `source` (the page, or
// the whole context with its workers).
function driven(page, context, source, close) {
  const requests = [];
  const errors = [];
  source.on("request", (r) => requests.push(`${r.method()} ${r.url()}`));
  page.on("pageerror", (e) => errors.push(e.message));
  return {
    requests,
    errors: async () => errors,
    async watch(fn) {
      await page.addInitScript(fn);
    },
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    evaluateSource: (source) => page.evaluate(source),
    type: (text) => page.keyboard.type(text),
    press: (key) => page.keyboard.press(key),
    click: (selector) => page.click(selector),
    focus: (selector) => page.focus(selector),
    tap: (selector) => page.tap(selector),
    screenshot: (path) => page.screenshot({ path }),
    heap: () => page.evaluate(() => performance.memory.usedJSHeapSize),
    cookies: () => context.cookies(),
    cdp: () => context.newCDPSession(page),
    close,
    crashed: (e) => String(e).includes("Target crashed"),
    ...sizing(page, context),
  };
}

// A page's size, zoom and text size as a visitor changes them: the window
// resized ("resize"); the browser's zoom ("zoom"), as Chromium lays a page
// out at a zoom of `factor` (the page's CSS pixels as many fewer, each of
// `factor` device pixels: the DevTools protocol's device metrics); the
// browser's default font size in CSS px ("fontSize", Page.setFontSizes:
// for the page's documents from then on, so a reload takes it). Both last
// as long as the page.
for (const o of ["resize", "zoom", "fontSize"]) offers.add(o);

function sizing(page, context) {
  let session = null;
  const cdp = async () => (session ??= await context.newCDPSession(page));
  return {
    resize: (width, height) => page.setViewportSize({ width, height }),
    async zoom(factor) {
      const { width, height } = page.viewportSize();
      await (await cdp()).send("Emulation.setDeviceMetricsOverride", {
        width: Math.round(width / factor),
        height: Math.round(height / factor),
        deviceScaleFactor: factor,
        mobile: false,
      });
    },
    defaultFontSize: async (px) => (await cdp()).send("Page.setFontSizes", { fontSizes: { standard: px } }),
  };
}

// The colours a page's viewport asks for, before anything is loaded in it:
// `colourScheme` ("light" or "dark") as prefers-color-scheme and
// `forcedColours` (true) as forced-colors: active, through the DevTools
// protocol's Emulation.setEmulatedMedia (Chromium then draws the page in
// its forced colours too). The session that sets them lives as long as the
// page: the emulation ends with it.
async function emulatedColours(context, page, { colourScheme, forcedColours }) {
  const features = [];
  if (colourScheme) features.push({ name: "prefers-color-scheme", value: colourScheme });
  if (forcedColours) features.push({ name: "forced-colors", value: "active" });
  if (!features.length) return;
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setEmulatedMedia", { features });
}

// A browser whose every page is in a context of its own (nothing shared).
export async function launch({ executable = EXECUTABLE, prefs } = {}) {
  const browser = await chromium.launch({ executablePath: executable, args: argsOf(prefs) });
  return {
    close: () => browser.close(),
    async newPage({ width, height, phone = false, ...colours }) {
      const context = await browser.newContext({
        viewport: { width, height },
        ...(phone ? { isMobile: true, hasTouch: true, deviceScaleFactor: 3 } : {}),
      });
      const page = await context.newPage();
      await emulatedColours(context, page, colours);
      return driven(page, context, page, () => context.close());
    },
  };
}

// A browser on the profile folder `profile` (not an incognito context,
// where Chromium never finds a page installable) and its one page; closing
// the page ends the browser.
export async function openProfile({ executable = EXECUTABLE, profile, prefs, viewport }) {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: executable,
    args: argsOf(prefs),
    viewport: { width: viewport.width, height: viewport.height },
  });
  const page = context.pages()[0] || (await context.newPage());
  return driven(page, context, context, () => context.close());
}
