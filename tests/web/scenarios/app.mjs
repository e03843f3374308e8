// SPDX-License-Identifier: MIT
// The page as an app: it works without the server after one visit, a build
// whose files differ replaces its cache, a server with the wrong type for
// .wasm still serves it; Chromium finds it installable, and 200 restarts in
// the middle of a read leave no old instance of the program behind.
//
// A scenario here is { name, needs, serverOptions, watch, run(ctx) }:
// serverOptions go to startStaticServer (static_server.mjs: the .wasm's
// type, headers for every file), watch is a script for every document
// before the page's own; ctx is { page (the driver's, in a browser of its
// own with a fresh profile, nothing loaded yet), server (the static server,
// which can be stopped, started, pointed at another folder and given
// faults on paths, with a log of what it sent), report, kept (the names of
// the files the worker keeps), build(change) (a copy of the page changed by
// change(dir), with its worker written again) }.
import { appendFileSync } from "node:fs";
import { join } from "node:path";
import { PROMPTS, TEXTS } from "../dialogue_texts.mjs";
import { storage, storageProblems } from "../page_rules.mjs";
import { started, waitFor, waitForRow } from "../page_terminal.mjs";
import { STEP_TIMEOUT } from "../page_wait.mjs";

// A second build: the same page with a manual that differs.
export const MARK = "Segunda compilacion.\n";
export const secondBuild = (build) => build((dir) => appendFileSync(join(dir, "gradovert.txt"), MARK));

// 212 degrees Fahrenheit are 100 degrees Celsius.
export async function convert(page) {
  await page.focus(".xterm-helper-textarea");
  await page.type("1");
  await page.press("Enter");
  await waitForRow(page, PROMPTS[1]);
  await page.type("212");
  await page.press("Enter");
  await waitForRow(page, TEXTS.celsius_label + "100");
}

// The page's worker active, with its cache filled (its install is over).
// The page of the first visit stays without one: its next load is the
// worker's.
export const offlineReady = (page) =>
  waitFor(
    page,
    () => navigator.serviceWorker.getRegistration().then((r) => r?.active?.state === "activated"),
    null,
    "the worker active",
  );

// A first visit: the page loaded, the program at its first question, the
// worker active with its cache filled.
export async function firstVisit(page, server) {
  await page.goto(server.url);
  await started(page);
  await offlineReady(page);
}

// One cache of the page (or two while a new build's worker waits), each
// holding the files the worker keeps, and nothing else stored; the caches'
// names, the one of the build the page is served from first where it can
// be told (the other is the waiting worker's, made after it).
export async function checkCache({ page, server, report, kept }) {
  const state = await storage(page);
  const problems = storageProblems(state, { base: server.url, kept });
  if (problems.length) throw new Error(problems.join("\n"));
  const names = Object.keys(state.caches);
  report.push(
    `  ${names.length === 1 ? "one cache" : "two caches, a new build's worker waiting"}, ${JSON.stringify(names)}: ` +
      `the page's ${kept.length} files, nothing else stored`,
  );
  return names.length === 1 ? names[0] : names;
}

// `action` makes the page load anew (a click whose handler reloads it):
// until the document that was there is gone and the new one's program runs.
export async function reloadedBy(page, action) {
  await page.evaluate(() => {
    window.__before = true;
  });
  await action();
  for (const end = Date.now() + STEP_TIMEOUT; ; ) {
    // (An evaluate may meet the old document on its way out.)
    const before = await page.evaluate(() => window.__before === true).catch(() => true);
    if (!before) break;
    if (Date.now() > end) throw new Error("the page did not load anew");
    await new Promise((r) => setTimeout(r, 50));
  }
  await started(page);
}

// Every instance of the program the page makes, held weakly: made at once
// (new WebAssembly.Instance) or by a promise (WebAssembly.instantiate).
function holdInstances() {
  window.__instances = [];
  WebAssembly.Instance = new Proxy(WebAssembly.Instance, {
    construct(target, args, newTarget) {
      const instance = Reflect.construct(target, args, newTarget);
      window.__instances.push(new WeakRef(instance));
      return instance;
    },
  });
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function (...args) {
    return instantiate.apply(this, args).then((result) => {
      window.__instances.push(new WeakRef(result instanceof WebAssembly.Instance ? result : result.instance));
      return result;
    });
  };
}

export const scenarios = () => [
  {
    name: "offline_reload",
    needs: ["profile", "reload"],
    async run(ctx) {
      const { page, server, report } = ctx;
      await firstVisit(page, server);
      await checkCache(ctx);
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
    // Every file sent fresh for an hour: the new worker's first fetch of the
    // changed manual gets the old one from the HTTP cache, and its second,
    // past that cache, the new one from the server.
    name: "second_build_replaces_the_cache",
    needs: ["profile", "reload"],
    serverOptions: { headers: { "Cache-Control": "max-age=3600" } },
    async run(ctx) {
      const { page, server, report } = ctx;
      await firstVisit(page, server);
      const first = await checkCache(ctx);
      // The same page with a manual that differs.
      server.setDir(secondBuild(ctx.build));
      const from = server.log.length;
      // The page comes from the old cache; the browser finds the new worker,
      // which waits while the page is open: the page offers it, and its
      // button reloads the page into it.
      await page.reload();
      await started(page);
      await waitFor(page, () => document.querySelector("#aviso button") !== null, null, "the notice of a new version");
      // The manual asked of the server once, as a revalidation of the
      // HTTP cache's old copy (the worker's second fetch), and sent anew.
      const asked = server.log.slice(from).filter((r) => r.path === "/gradovert.txt");
      const again = asked.filter((r) => r.status === 200 && r.body.toString().endsWith(MARK));
      if (asked.length !== 1 || again.length !== 1 || !again[0].request["if-none-match"]) {
        throw new Error(`the manual asked of the server: ${JSON.stringify(asked.map((r) => [r.status, r.request]))}`);
      }
      report.push(`  the new worker's second fetch of the manual revalidated the old copy (${again[0].request["cache-control"]}) and got the new one`);
      await reloadedBy(page, () => page.click("#aviso button"));
      await waitFor(
        page,
        (old) => caches.keys().then((names) => names.length === 1 && names[0] !== old),
        first,
        "the old build's cache replaced by the new one's",
      );
      const second = await checkCache(ctx);
      await server.stop();
      await page.reload();
      await started(page);
      const manual = await page.evaluate(() => fetch("gradovert.txt").then((r) => r.text()));
      if (!manual.endsWith(MARK)) throw new Error("the new build's manual is not served");
      await convert(page);
      report.push(`  ${first} replaced by ${second}; offline, the new build's files`);
    },
  },
  {
    name: "installable",
    needs: ["profile", "cdp"],
    async run({ page, server, report }) {
      await firstVisit(page, server);
      const cdp = await page.cdp();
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
    needs: ["profile"],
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
    // The DevTools protocol's metrics, and gc() by a launch preference.
    needs: ["profile", "cdp", "prefs"],
    watch: holdInstances,
    async run({ page, server, report }) {
      await firstVisit(page, server);
      const cdp = await page.cdp();
      await cdp.send("Performance.enable");
      // After forced collections, once the count of DOM nodes holds from one
      // to the next: a count taken at once has been hundreds of nodes above
      // the page's own on a loaded machine (Blink counts a node until it is
      // swept, which may come after the collection).
      const measure = async () => {
        let m = {};
        let collections = 0;
        while (collections++ < 50) {
          await page.evaluate(() => {
            gc();
            gc();
          });
          const { metrics } = await cdp.send("Performance.getMetrics");
          const before = m.Nodes;
          m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
          if (m.Nodes === before) break;
          await new Promise((r) => setTimeout(r, 100));
        }
        const alive = await page.evaluate(() => window.__instances.filter((w) => w.deref()).length);
        const made = await page.evaluate(() => window.__instances.length);
        return { heap: m.JSHeapUsedSize, nodes: m.Nodes, collections, alive, made };
      };
      const figures = [];
      for (let i = 1; i <= 200; i++) {
        // In the read of the temperature, with a few digits typed.
        await page.focus(".xterm-helper-textarea");
        await page.type("1");
        await page.press("Enter");
        await waitForRow(page, PROMPTS[1]);
        await page.type("21");
        await page.click("#empezar");
        await started(page);
        if (i % 50 === 0) figures.push({ restarts: i, ...(await measure()) });
      }
      for (const f of figures) {
        report.push(
          `  after ${f.restarts} restarts: JS heap ${(f.heap / 1048576).toFixed(2)} MiB, ` +
            `${f.nodes} DOM nodes (held after ${f.collections} collections), ` +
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
