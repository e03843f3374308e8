// SPDX-License-Identifier: MIT
// The browser test's driver for Firefox (Debian's /usr/bin/firefox-esr,
// headless) through puppeteer-core over WebDriver BiDi. Each page is in a
// browser context of its own (no cookies or storage shared).
import { createRequire } from "node:module";

const require = createRequire(new URL("../../../web/package.json", import.meta.url));
const puppeteer = require("puppeteer-core");

// Headless Firefox itself, as puppeteer's Browser; with userDataDir, in that
// profile (new, or puppeteer's own temporary one without).
export function launchFirefox({ executable = "/usr/bin/firefox-esr", userDataDir } = {}) {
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
    },
  });
}

export async function launch({ executable = "/usr/bin/firefox-esr" } = {}) {
  const browser = await launchFirefox({ executable });
  return {
    name: "firefox",
    close: () => browser.close(),
    async newPage({ width, height }) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await setViewport(page, width, height);
      const errors = [];
      page.on("pageerror", (e) => errors.push(e.message));
      return {
        errors,
        async watch(fn) {
          await page.evaluateOnNewDocument(fn);
        },
        goto: (url) => page.goto(url),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        evaluateSource: (source) => page.evaluate(source),
        type: (ch) => page.keyboard.type(ch),
        async press(key) {
          const parts = key.split("+");
          const last = parts.pop();
          for (const m of parts) await page.keyboard.down(m);
          await page.keyboard.press(last.length === 1 ? last.toLowerCase() : last);
          for (const m of parts.reverse()) await page.keyboard.up(m);
        },
        click: (selector) => page.click(selector),
        screenshot: (path) => page.screenshot({ path }),
        close: () => context.close(),
        crashed: () => false,
      };
    },
  };
}

// The page's size. Beside BiDi's own browsingContext.setViewport, puppeteer
// sends emulation.setScreenOrientationOverride, which older Firefox ESR
// releases (Debian 12's 140) do not know; the size is set all the same, so
// there it is awaited instead.
export async function setViewport(page, width, height) {
  try {
    await page.setViewport({ width, height });
  } catch (e) {
    if (!/unknown command emulation\.setScreenOrientationOverride/.test(String(e.message))) throw e;
    await page.waitForFunction((w, h) => window.innerWidth === w && window.innerHeight === h, { timeout: 10000 }, width, height);
  }
}
