// SPDX-License-Identifier: MIT
// The browser tests' driver for WebKit: WebKitGTK's MiniBrowser through
// WebKitWebDriver (Debian's webkit2gtk-driver) and selenium-webdriver. The
// MiniBrowser needs a display: without DISPLAY, the driver runs under
// xvfb-run. Each page is a WebDriver session of its own (a fresh browser,
// nothing shared). Beside what every driver gives (engines/index.mjs), it
// offers page errors, a colour scheme (MiniBrowser's dark mode:
// browserArgs below) and frame(selector): the commands that follow played
// in a frame of the page, as a window narrower than MiniBrowser's toolbar
// is played.
//
// WebKitWebDriver speaks classic WebDriver only (no BiDi): a script cannot
// run before the page's own, so the policy's violations (`watch`) and the
// page's errors (a listener of the page's "error" and "unhandledrejection"
// events, read by `errors`) are watched from the end of the load on.
import { spawn } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import { get } from "node:http";
import { createServer } from "node:net";
import { createRequire } from "node:module";

const require = createRequire(new URL("../../../web/package.json", import.meta.url));
const { Builder, By, Key } = require("selenium-webdriver");

export const name = "webkit";
export const EXECUTABLE = "/usr/bin/WebKitWebDriver";
export const offers = new Set(["pageErrors", "colourScheme"]);

const MINIBROWSER = ["4.1", "4.0", "6.0"]
  .map((v) => `/usr/lib/x86_64-linux-gnu/webkit2gtk-${v}/MiniBrowser`)
  .concat(["/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser"]);

const KEYS = { Enter: Key.ENTER, Backspace: Key.BACK_SPACE, Tab: Key.TAB, Escape: Key.ESCAPE, Control: Key.CONTROL, Shift: Key.SHIFT };

// In the page: its uncaught errors and unhandled rejections, kept.
function watchErrors() {
  window.__pageErrors = [];
  window.addEventListener("error", (e) => window.__pageErrors.push(e.message));
  window.addEventListener("unhandledrejection", (e) => window.__pageErrors.push(`unhandled rejection: ${e.reason}`));
}

function freePort() {
  return new Promise((resolvePort, reject) => {
    const s = createServer();
    s.on("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolvePort(port));
    });
  });
}

// MiniBrowser's arguments for a page whose viewport asks for `colourScheme`:
// --dark-mode (GTK's dark theme preferred, which WebKitGTK gives pages as
// prefers-color-scheme: dark), or nothing for "light".
function browserArgs({ colourScheme }) {
  if (colourScheme && colourScheme !== "dark" && colourScheme !== "light") throw new Error(`no colour scheme ${colourScheme}`);
  return ["--automation", ...(colourScheme === "dark" ? ["--dark-mode"] : [])];
}

// How long a new session may take (a MiniBrowser started and answering).
const SESSION_TIME = 30000;

async function until(ready, what, ms = 20000) {
  const start = Date.now();
  while (!(await ready())) {
    if (Date.now() - start > ms) throw new Error(`${what} did not start`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export async function launch({ executable = EXECUTABLE, browser } = {}) {
  const binary = browser ?? MINIBROWSER.find((p) => existsSync(p));
  if (!binary) throw new Error("no MiniBrowser of WebKitGTK found");
  const port = await freePort();
  const command = [executable, `--port=${port}`];
  const argv = process.env.DISPLAY ? command : ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", ...command];
  let log = "";
  // In a process group of its own, ended as one (xvfb-run, Xvfb, the driver).
  const driverProcess = spawn(argv[0], argv.slice(1), { detached: true, stdio: ["ignore", "pipe", "pipe"] });
  driverProcess.stdout.on("data", (d) => (log += d));
  driverProcess.stderr.on("data", (d) => (log += d));
  const url = `http://127.0.0.1:${port}`;
  await until(async () => {
    if (driverProcess.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${log}`);
    return new Promise((answer) =>
      get(`${url}/status`, (res) => {
        res.resume();
        answer(res.statusCode === 200);
      }).on("error", () => answer(false)),
    );
  }, "WebKitWebDriver");
  const stop = () => {
    try {
      process.kill(-driverProcess.pid, "SIGTERM");
    } catch {
      // gone already
    }
  };
  // Also when the test ends without closing the browser (an uncaught error).
  process.on("exit", stop);
  return {
    close: stop,
    async newPage({ width, height, phone = false, ...colours }) {
      // On a busy machine a new session now and then never answers: the
      // driver waits for a MiniBrowser that never comes (no page of ours is
      // there yet). That session is left, and one more asked for.
      let driver = null;
      for (let attempt = 1; !driver; attempt++) {
        const session = new Builder()
          .usingServer(url)
          .withCapabilities({
            browserName: "MiniBrowser",
            "webkitgtk:browserOptions": { binary, args: browserArgs(colours) },
          })
          .build();
        let timer;
        const late = new Promise((answer) => (timer = setTimeout(() => answer(null), SESSION_TIME)));
        driver = await Promise.race([session, late]);
        clearTimeout(timer);
        if (!driver) Promise.resolve(session).catch(() => {});
        if (!driver && attempt >= 2) throw new Error(`no WebKit session in ${SESSION_TIME / 1000} s, twice`);
      }
      await driver.manage().window().setRect({ x: 0, y: 0, width, height });
      if (phone) {
        // The window's size holds its toolbar: grown by as much, so that its
        // inside is the phone's (never narrower than the toolbar, though:
        // the scenario checks innerWidth).
        const inner = await driver.executeScript("return [innerWidth, innerHeight]");
        await driver.manage().window().setRect({ x: 0, y: 0, width: 2 * width - inner[0], height: 2 * height - inner[1] });
      }
      const actions = () => driver.actions({ async: true });
      let watcher = null;
      const evaluate = (fn, arg) => driver.executeScript(`return (${fn}).apply(null, arguments)`, arg);
      return {
        errors: () => evaluate(() => window.__pageErrors ?? ["the page's errors were not watched"]),
        async watch(fn) {
          watcher = fn;
        },
        async goto(pageUrl) {
          await driver.get(pageUrl);
          await evaluate(watchErrors);
          if (watcher) await evaluate(watcher);
        },
        evaluate,
        evaluateSource: (source) => driver.executeScript(source),
        type: (text) => actions().sendKeys(text === "\t" ? Key.TAB : text).perform(),
        focus: (selector) => evaluate((s) => document.querySelector(s).focus(), selector),
        async press(key) {
          const parts = key.split("+").map((k) => KEYS[k] ?? k.toLowerCase());
          let a = actions();
          for (const k of parts) a = a.keyDown(k);
          for (const k of parts.reverse()) a = a.keyUp(k);
          await a.perform();
        },
        click: async (selector) => (await driver.findElement(By.css(selector))).click(),
        // Every command from now on in the frame `selector` finds (null: the
        // page itself again).
        frame: async (selector) =>
          selector ? driver.switchTo().frame(await driver.findElement(By.css(selector))) : driver.switchTo().defaultContent(),
        async screenshot(path) {
          // WebKitWebDriver takes the last frame drawn: two frames first, so
          // that a change of focus or text just made is on it.
          await driver.executeAsyncScript(
            "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
          );
          writeFileSync(path, Buffer.from(await driver.takeScreenshot(), "base64"));
        },
        close: () => driver.quit(),
        crashed: () => false,
        ...sizing(driver),
      };
    },
  };
}

// The window resized ("resize"): its inside made `width` x `height`, the
// window grown by its toolbar as a phone's is in newPage.
offers.add("resize");

function sizing(driver) {
  return {
    async resize(width, height) {
      const [w, h] = await driver.executeScript("return [innerWidth, innerHeight]");
      const rect = await driver.manage().window().getRect();
      await driver.manage().window().setRect({ x: 0, y: 0, width: rect.width + width - w, height: rect.height + height - h });
    },
  };
}
