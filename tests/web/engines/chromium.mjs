// SPDX-License-Identifier: MIT
// The browser test's driver for Chromium (Debian's /usr/bin/chromium,
// headless) through playwright-core. Beside what every driver offers
// (listed at the head of page_test.mjs), only Chromium gives: the
// JavaScript heap (`heap`), every request the page makes, to any host
// (`requests`), the context's cookies, a phone's emulation (touch,
// isMobile, a device scale factor) and the DevTools protocol for touch
// keyboards' input (`cdp`).
import { createRequire } from "node:module";
import { CHROMIUM_ARGS } from "../page_server.mjs";

const require = createRequire(new URL("../../../web/package.json", import.meta.url));
const { chromium } = require("playwright-core");

export async function launch({ executable = "/usr/bin/chromium" } = {}) {
  const browser = await chromium.launch({ executablePath: executable, args: CHROMIUM_ARGS });
  return {
    name: "chromium",
    close: () => browser.close(),
    async newPage({ width, height, phone = false }) {
      const context = await browser.newContext({
        viewport: { width, height },
        ...(phone ? { isMobile: true, hasTouch: true, deviceScaleFactor: 3 } : {}),
      });
      const page = await context.newPage();
      const requests = [];
      const errors = [];
      page.on("request", (r) => requests.push(`${r.method()} ${r.url()}`));
      page.on("pageerror", (e) => errors.push(e.message));
      return {
        errors,
        requests,
        async watch(fn) {
          await page.addInitScript(fn);
        },
        goto: (url) => page.goto(url),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        evaluateSource: (source) => page.evaluate(source),
        type: (ch) => page.keyboard.type(ch),
        press: (key) => page.keyboard.press(key),
        click: (selector) => page.click(selector),
        tap: (selector) => page.tap(selector),
        screenshot: (path) => page.screenshot({ path }),
        heap: () => page.evaluate(() => performance.memory.usedJSHeapSize),
        cookies: () => context.cookies(),
        cdp: () => context.newCDPSession(page),
        close: () => context.close(),
        crashed: (e) => String(e).includes("Target crashed"),
      };
    },
  };
}
