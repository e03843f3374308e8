#!/usr/bin/env node
// SPDX-License-Identifier: MIT
// The web page as an app: it works without the server after one visit, a
// build whose files differ replaces its cache, and a server with the wrong
// type for .wasm still serves it, in headless Chromium and in headless
// Firefox; in Chromium also, Chromium finds it installable and 200 restarts
// in the middle of a read leave no old instance of the program behind (both
// need Chromium's DevTools protocol). Throughout, the page keeps exactly one
// cache of its own files and nothing else.
//
// Each scenario runs in a browser of its own with a fresh profile (not an
// incognito context, where Chromium never finds a page installable), served
// by tests/web/static_server.mjs on 127.0.0.1.
//
// Usage: app_test.mjs --page DIR --cmake CMAKE --results DIR [--engine chromium|firefox] [--only NAME]...
// --cmake runs web/service_worker.cmake to make the second build.
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, appendFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { launchFirefox, setViewport } from "./engines/firefox.mjs";
import { CHROMIUM_ARGS } from "./page_server.mjs";
import { PROMPTS, TEXTS } from "./dialogue_texts.mjs";
import { STEP_TIMEOUT, running, waitFor } from "./page_wait.mjs";
import { startStaticServer } from "./static_server.mjs";

const require = createRequire(new URL("../../web/package.json", import.meta.url));
const { chromium } = require("playwright-core");
const webSource = fileURLToPath(new URL("../../web/", import.meta.url));

const { values: opts } = parseArgs({
  options: {
    page: { type: "string" },
    cmake: { type: "string", default: "cmake" },
    results: { type: "string" },
    only: { type: "string", multiple: true },
    engine: { type: "string", default: "chromium" },
    chromium: { type: "string", default: "/usr/bin/chromium" },
    firefox: { type: "string", default: "/usr/bin/firefox-esr" },
  },
});
if (!["chromium", "firefox"].includes(opts.engine)) {
  console.error(`--engine: chromium or firefox, not ${opts.engine}`);
  process.exit(2);
}
for (const name of ["page", "results"]) {
  if (!opts[name]) {
    console.error(`missing --${name}`);
    process.exit(2);
  }
}
mkdirSync(opts.results, { recursive: true });
const pageDir = resolve(opts.page);
const scratch = mkdtempSync(join(tmpdir(), "gradovert-app-test-"));

// The page's files, as page_files.txt lists them; the worker keeps all but
// itself.
const PAGE_FILES = readFileSync(join(webSource, "page_files.txt"), "utf8")
  .split("\n")
  .filter((l) => /^[^# ]/.test(l))
  .map((l) => l.split(" ")[0]);
const KEPT = PAGE_FILES.filter((f) => f !== "service_worker.js").sort();

// -- The page ---------------------------------------------------------------------

async function rows(page) {
  return page.evaluate(() => [...document.querySelectorAll(".xterm-rows > div")].map((r) => r.textContent.trimEnd()));
}

async function waitForRow(page, start) {
  await waitFor(
    page,
    (s) => [...document.querySelectorAll(".xterm-rows > div")].some((r) => r.textContent.startsWith(s)),
    start,
    `a row starting "${start}"`,
  ).catch(async (e) => {
    throw new Error(`${e.message}\n${(await rows(page)).join("\n")}`);
  });
}

// The program running, at its first question.
async function started(page) {
  await running(page);
  await waitForRow(page, PROMPTS[0]);
}

// 212 degrees Fahrenheit are 100 degrees Celsius.
async function convert(page) {
  await page.focus(".xterm-helper-textarea");
  await page.keyboard.type("1");
  await page.keyboard.press("Enter");
  await waitForRow(page, PROMPTS[1]);
  await page.keyboard.type("212");
  await page.keyboard.press("Enter");
  await waitForRow(page, TEXTS.celsius_label + "100");
}

// The page controlled by its worker, with its cache filled.
async function offlineReady(page) {
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((r) => navigator.serviceWorker.addEventListener("controllerchange", r, { once: true }));
    }
  });
}

// A first visit: the page loaded, the program at its first question, the
// worker in control with its cache filled.
async function firstVisit(page, server) {
  await page.goto(server.url);
  await started(page);
  await offlineReady(page);
}

// Everything the page keeps: its caches with their files, and whatever else
// there is. It must be exactly one cache named "gradovert-...", holding the
// page's own files, and no cookie, web storage or database.
async function storage(page) {
  return page.evaluate(async () => {
    const caches_ = {};
    for (const name of await caches.keys()) {
      const cache = await caches.open(name);
      caches_[name] = (await cache.keys()).map((r) => r.url);
    }
    return {
      caches: caches_,
      cookie: document.cookie,
      local: localStorage.length,
      session: sessionStorage.length,
      databases: (await indexedDB.databases()).length,
    };
  });
}

function checkStorage(state, base, report) {
  const names = Object.keys(state.caches);
  if (names.length !== 1 || !names[0].startsWith("gradovert-")) {
    throw new Error(`caches: ${JSON.stringify(names)}`);
  }
  const files = state.caches[names[0]].map((u) => u.slice(base.length)).sort();
  if (JSON.stringify(files) !== JSON.stringify(KEPT)) {
    throw new Error(`the cache holds ${files.join(" ")}, not ${KEPT.join(" ")}`);
  }
  if (state.cookie || state.local || state.session || state.databases) {
    throw new Error(`stored something else: ${JSON.stringify({ ...state, caches: undefined })}`);
  }
  report.push(`  one cache, ${JSON.stringify(names[0])}: the page's ${files.length} files, nothing else stored`);
  return names[0];
}

// The second build: the same page with a manual that differs, and its worker
// written again by the build's own script.
function secondBuild() {
  const dir = join(scratch, "second-build");
  cpSync(pageDir, dir, { recursive: true });
  appendFileSync(join(dir, "gradovert.txt"), "Segunda compilacion.\n");
  execFileSync(opts.cmake, [
    `-DDIR=${dir}`,
    `-DFILES=${KEPT.join(";")}`,
    `-DSOURCE=${join(webSource, "service_worker.js")}`,
    `-DOUTPUT=${join(dir, "service_worker.js")}`,
    "-P",
    join(webSource, "service_worker.cmake"),
  ]);
  return dir;
}

// -- Scenarios --------------------------------------------------------------------

const SCENARIOS = [
  {
    name: "offline_reload",
    async run({ page, server, report }) {
      await firstVisit(page, server);
      checkStorage(await storage(page), server.url, report);
      // The worker takes what the page has loaded already from the browser's
      // cache: no file's bytes come twice in a first visit ("/" is index.html).
      const sent = server.log.filter((r) => r.status === 200).map((r) => (r.path === "/" ? "/index.html" : r.path));
      const twice = sent.filter((path, i) => sent.indexOf(path) !== i);
      if (twice.length) throw new Error(`sent in full twice in a first visit: ${twice.join(", ")}`);
      report.push(`  a first visit: ${server.log.length} responses, each file's bytes once`);
      await server.stop();
      await page.reload();
      await started(page);
      await convert(page);
      const manual = await page.evaluate(() => fetch("gradovert.txt").then((r) => r.text()));
      if (!manual.includes("GRADOVERT")) throw new Error(`the manual offline: ${manual.slice(0, 200)}`);
      report.push("  server stopped, page reloaded: 212 F are 100 C, the manual is there");
    },
  },
  {
    name: "second_build_replaces_the_cache",
    async run({ page, server, report }) {
      await firstVisit(page, server);
      const first = checkStorage(await storage(page), server.url, report);
      server.setDir(secondBuild());
      // The page comes from the old cache; the browser finds the new worker,
      // which waits while the page is open: the page offers it, and its
      // button reloads the page into it.
      await page.reload();
      await started(page);
      await waitFor(page, () => document.querySelector("#aviso button") !== null, null, "the notice of a new version");
      await Promise.all([page.waitForNavigation(), page.click("#aviso button")]);
      await started(page);
      await page.evaluate(
        async ([old, timeout]) => {
          for (const end = Date.now() + timeout; Date.now() < end; ) {
            const names = await caches.keys();
            if (names.length === 1 && names[0] !== old) return;
            await new Promise((r) => setTimeout(r, 100));
          }
          throw new Error(`the caches stay ${JSON.stringify(await caches.keys())}`);
        },
        [first, STEP_TIMEOUT],
      );
      const second = checkStorage(await storage(page), server.url, report);
      await server.stop();
      await page.reload();
      await started(page);
      const manual = await page.evaluate(() => fetch("gradovert.txt").then((r) => r.text()));
      if (!manual.endsWith("Segunda compilacion.\n")) throw new Error("the new build's manual is not served");
      await convert(page);
      report.push(`  ${first} replaced by ${second}; offline, the new build's files`);
    },
  },
  {
    name: "installable",
    chromiumOnly: true,
    async run({ page, server, report }) {
      await firstVisit(page, server);
      const cdp = await page.context().newCDPSession(page);
      const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
      if (installabilityErrors.length) throw new Error(`installability: ${JSON.stringify(installabilityErrors)}`);
      const manifest = await cdp.send("Page.getAppManifest");
      if (manifest.errors.length) throw new Error(`manifest: ${JSON.stringify(manifest.errors)}`);
      const parsed = JSON.parse(manifest.data);
      if (parsed.display !== "standalone" || parsed.lang !== "es") throw new Error(manifest.data);
      report.push(`  no installability error; manifest "${parsed.short_name}", ${parsed.icons.length} icons`);
    },
  },
  {
    name: "wasm_with_a_wrong_content_type",
    serverOptions: { wasmType: "application/octet-stream" },
    async run({ page, server, report }) {
      await page.goto(server.url);
      await started(page);
      await convert(page);
      const types = server.log.filter((r) => r.path.endsWith(".wasm") && r.status === 200);
      if (!types.length) throw new Error("gradovert.wasm was not fetched");
      report.push("  gradovert.wasm sent as application/octet-stream: compiled from its bytes, 212 F are 100 C");
    },
  },
  {
    name: "restarts_in_the_middle_of_a_read",
    chromiumOnly: true,
    async run({ page, server, report }) {
      await firstVisit(page, server);
      const cdp = await page.context().newCDPSession(page);
      await cdp.send("Performance.enable");
      const measure = async () => {
        await page.evaluate(() => {
          gc();
          gc();
        });
        const { metrics } = await cdp.send("Performance.getMetrics");
        const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
        const alive = await page.evaluate(() => window.__instances.filter((w) => w.deref()).length);
        return { heap: m.JSHeapUsedSize, nodes: m.Nodes, alive, made: await page.evaluate(() => window.__instances.length) };
      };
      const figures = [];
      for (let i = 1; i <= 200; i++) {
        // In the read of the temperature, with a few digits typed.
        await page.focus(".xterm-helper-textarea");
        await page.keyboard.type("1");
        await page.keyboard.press("Enter");
        await waitForRow(page, PROMPTS[1]);
        await page.keyboard.type("21");
        await page.click("#empezar");
        await started(page);
        if (i % 50 === 0) figures.push({ restarts: i, ...(await measure()) });
      }
      for (const f of figures) {
        report.push(
          `  after ${f.restarts} restarts: JS heap ${(f.heap / 1048576).toFixed(2)} MiB, ${f.nodes} DOM nodes, ` +
            `${f.alive} of ${f.made} instances alive`,
        );
      }
      const last = figures[figures.length - 1];
      const half = figures[1];
      // The running instance, and at most the one before it on its way out.
      if (last.alive > 2) throw new Error(`${last.alive} instances of the program still alive`);
      if (last.made < 200) throw new Error(`only ${last.made} instances made`);
      // Level: the second hundred restarts add less than 512 KiB and no node.
      if (last.heap - half.heap > 512 * 1024) throw new Error("the heap grows with restarts");
      if (last.nodes - half.nodes > 50) throw new Error("the DOM grows with restarts");
      await convert(page);
    },
  },
];

// Every instance of the program the page makes, held weakly.
function holdInstances() {
  window.__instances = [];
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function (...args) {
    return instantiate.apply(this, args).then((result) => {
      window.__instances.push(new WeakRef(result instanceof WebAssembly.Instance ? result : result.instance));
      return result;
    });
  };
}

// A browser of the engine with a fresh profile and its one page, and a
// script run in every document before the page's own.
async function openBrowser(profile, foreign, serverUrl) {
  if (opts.engine === "chromium") {
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: opts.chromium,
      args: [...CHROMIUM_ARGS, "--js-flags=--expose-gc"],
      viewport: { width: 900, height: 760 },
    });
    context.on("request", (r) => {
      if (!r.url().startsWith(serverUrl)) foreign.push(r.url());
    });
    const page = context.pages()[0] || (await context.newPage());
    return { page, atEveryDocument: (fn) => page.addInitScript(fn), close: () => context.close() };
  }
  // Firefox's requests are the server log's to show: all of them are the
  // page's, since nothing else is served.
  const browser = await launchFirefox({ executable: opts.firefox, userDataDir: profile });
  const page = (await browser.pages())[0] || (await browser.newPage());
  await setViewport(page, 900, 760);
  return { page, atEveryDocument: (fn) => page.evaluateOnNewDocument(fn), close: () => browser.close() };
}

async function play(scenario) {
  const server = await startStaticServer(pageDir, scenario.serverOptions);
  const profile = mkdtempSync(join(scratch, "profile-"));
  const errors = [];
  const foreign = [];
  const browser = await openBrowser(profile, foreign, server.url);
  const page = browser.page;
  page.on("pageerror", (e) => errors.push(e.message));
  if (scenario.chromiumOnly) await browser.atEveryDocument(holdInstances);
  await browser.atEveryDocument(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) =>
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
  });
  const report = [];
  let ok = true;
  try {
    await scenario.run({ page, server, report });
    const violations = await page.evaluate(() => window.__violations);
    const problems = [
      ...violations.map((v) => `policy violation: ${v}`),
      ...errors.map((e) => `page error: ${e}`),
      ...foreign.map((u) => `request for ${u}`),
    ];
    if (problems.length) throw new Error(problems.join("\n"));
  } catch (e) {
    ok = false;
    report.push(String(e.stack || e));
  } finally {
    await page.screenshot({ path: join(opts.results, `app_${opts.engine}_${scenario.name}.png`) }).catch(() => {});
    await browser.close();
    await server.stop();
  }
  return { ok, report };
}

let passed = 0;
let failed = 0;
const results = [];
try {
  for (const scenario of SCENARIOS) {
    if (opts.only && !opts.only.some((n) => scenario.name.includes(n))) continue;
    if (scenario.chromiumOnly && opts.engine !== "chromium") continue;
    const { ok, report } = await play(scenario);
    if (ok) passed++;
    else failed++;
    const line = `${ok ? "ok  " : "FAIL"} ${scenario.name}`;
    console.log([line, ...report].join("\n"));
    results.push(line, ...report);
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
const summary = `${passed} passed, ${failed} failed`;
results.push(summary);
writeFileSync(join(opts.results, `app-results-${opts.engine}.txt`), results.join("\n") + "\n");
console.log(summary);
process.exit(failed || !passed ? 1 : 0);
