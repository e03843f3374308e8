// SPDX-License-Identifier: MIT
// The browser tests' driver for Firefox (Debian's /usr/bin/firefox-esr,
// headless) through puppeteer-core over WebDriver BiDi. Beside what every
// driver gives (engines/index.mjs): page errors, a persistent profile,
// reload, launch preferences (Firefox's own, `prefs.firefox`), and a colour
// scheme (schemeBrowsers below). Each page of `launch` is in a browser
// context of its own (no cookies or storage shared).
import { createRequire } from "node:module";

const require = createRequire(new URL("../../../web/package.json", import.meta.url));
const puppeteer = require("puppeteer-core");

export const name = "firefox";
export const EXECUTABLE = "/usr/bin/firefox-esr";
export const offers = new Set(["pageErrors", "profile", "reload", "prefs", "colourScheme"]);

// Headless Firefox itself, as puppeteer's Browser; with userDataDir, in that
// profile (new, or puppeteer's own temporary one without).
function launchFirefox({ executable = EXECUTABLE, userDataDir, prefs = {} } = {}) {
  return puppeteer.launch({
    browser: "firefox",
    executablePath: executable,
    headless: true,
    userDataDir,
    // Nothing of this closed network is asked for: no updates, no
    // telemetry, no captive-portal or connectivity probes.
    extraPrefsFirefox: {
      "network.captive-portal-service.enabled": false,
      "network.connectivity-service.enabled": false,
      "app.update.disabledForTesting": true,
      "browser.safebrowsing.update.enabled": false,
      ...prefs.firefox,
    },
  });
}

function driven(page, close) {
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  return {
    errors: async () => errors,
    async watch(fn) {
      await page.evaluateOnNewDocument(fn);
    },
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    evaluateSource: (source) => page.evaluate(source),
    type: (text) => page.keyboard.type(text),
    async press(key) {
      const parts = key.split("+");
      const last = parts.pop();
      for (const m of parts) await page.keyboard.down(m);
      await page.keyboard.press(last.length === 1 ? last.toLowerCase() : last);
      for (const m of parts.reverse()) await page.keyboard.up(m);
    },
    click: (selector) => page.click(selector),
    focus: (selector) => page.focus(selector),
    screenshot: (path) => page.screenshot({ path }),
    close,
    crashed: () => false,
    ...sizing(page),
  };
}

// A page's colour scheme is a launch preference in Firefox:
// layout.css.prefers-color-scheme.content-override (0 dark, 1 light), the
// choice of its settings' "Website appearance". A page whose viewport asks
// for `colourScheme` gets a browser of that scheme, launched with the same
// preferences beside it the first time it is asked for and kept until
// close().
const SCHEME_OVERRIDE = { dark: 0, light: 1 };

function schemeBrowsers(executable, prefs = {}) {
  const browsers = new Map();
  return {
    browser(colourScheme) {
      if (!(colourScheme in SCHEME_OVERRIDE)) throw new Error(`no colour scheme ${colourScheme}`);
      if (!browsers.has(colourScheme)) {
        const firefox = { ...prefs.firefox, "layout.css.prefers-color-scheme.content-override": SCHEME_OVERRIDE[colourScheme] };
        browsers.set(colourScheme, launchFirefox({ executable, prefs: { ...prefs, firefox } }));
      }
      return browsers.get(colourScheme);
    },
    async close() {
      for (const b of browsers.values()) await (await b.catch(() => null))?.close();
      browsers.clear();
    },
  };
}

export async function launch({ executable = EXECUTABLE, prefs } = {}) {
  const launched = await launchFirefox({ executable, prefs });
  const schemes = schemeBrowsers(executable, prefs);
  return {
    async close() {
      await schemes.close();
      await launched.close();
    },
    async newPage({ width, height, colourScheme }) {
      const browser = colourScheme ? await schemes.browser(colourScheme) : launched;
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await setViewport(page, width, height);
      return driven(page, () => context.close());
    },
  };
}

// A browser on the profile folder `profile` and its one page; closing the
// page ends the browser.
export async function openProfile({ executable = EXECUTABLE, profile, prefs, viewport }) {
  const browser = await launchFirefox({ executable, userDataDir: profile, prefs });
  const page = (await browser.pages())[0] || (await browser.newPage());
  await setViewport(page, viewport.width, viewport.height);
  return driven(page, () => browser.close());
}

// The page's size. Beside BiDi's own browsingContext.setViewport, puppeteer
// sends emulation.setScreenOrientationOverride, which older releases do not
// know (Firefox ESR 140 did not; 153, Debian 12's firefox-esr today, does);
// the size is set all the same, so there it is awaited instead.
async function setViewport(page, width, height) {
  try {
    await page.setViewport({ width, height });
  } catch (e) {
    if (!/unknown command emulation\.setScreenOrientationOverride/.test(String(e.message))) throw e;
    // (Asked over and over: on a busy machine a wait in the page has been
    // seen to end without an answer.)
    const start = Date.now();
    while (!(await page.evaluate((w, h) => window.innerWidth === w && window.innerHeight === h, width, height))) {
      if (Date.now() - start > 30000) throw new Error(`the page not ${width} x ${height} after 30 s`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}

// The window resized ("resize"), as its viewport.
offers.add("resize");

function sizing(page) {
  return { resize: (width, height) => setViewport(page, width, height) };
}
