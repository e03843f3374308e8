// SPDX-License-Identifier: MIT
// The page as an app on a server or a network that lets it down, and while
// it is updated: an update whose install fails keeps the old build working
// offline, an update found while a tab is open waits for the visitor, the
// first worker leaves a page of another build alone, a server rolled back
// to the active build keeps its cache, a storage quota too small leaves the
// page working online with nothing half kept, and a failed first fetch of
// the program is said and tried again. Scenarios
// as in app.mjs (the same ctx); every fault put on the server is shown,
// from its log, to have been sent.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { started, status, waitFor } from "../page_terminal.mjs";
import { STEP_TIMEOUT } from "../page_wait.mjs";
import { sleep } from "../screens.mjs";
import { MARK, checkCache, convert, firstVisit, offlineReady, reloadedBy, secondBuild } from "./app.mjs";

// The log's entries since `from` that carried a fault; each of `wanted`
// (paths) among them, or an error.
function faultsSent(server, from, wanted) {
  const sent = server.log.slice(from).filter((r) => r.fault !== null);
  const missing = wanted.filter((path) => !sent.some((r) => r.path === path));
  if (missing.length) throw new Error(`never sent: the faults on ${missing.join(", ")}`);
  const lines = sent.map((r) => {
    const cc = r.headers["Cache-Control"];
    return `${r.fault} (${r.status}, ${r.body.length} bytes${r.dropped ? ", cut" : ""}${cc ? `, ${cc}` : ""})`;
  });
  // Each as often as it went.
  return [...new Set(lines)].map((l) => `${l}${lines.filter((x) => x === l).length > 1 ? ` x${lines.filter((x) => x === l).length}` : ""}`);
}

// The registration's workers, by state.
const workers = (page) =>
  page.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    return { installing: Boolean(r?.installing), waiting: Boolean(r?.waiting), active: Boolean(r?.active) };
  });

const manual = (page) => page.evaluate(() => fetch("gradovert.txt").then((r) => r.text()));

// The page's files as they are now, each name with its bytes' length, in
// every cache.
const cachedFiles = (page) =>
  page.evaluate(async () => {
    const out = {};
    for (const name of await caches.keys()) {
      const cache = await caches.open(name);
      out[name] = [];
      for (const request of await cache.keys()) {
        out[name].push(`${new URL(request.url).pathname} ${(await (await cache.match(request)).arrayBuffer()).byteLength}`);
      }
      out[name].sort();
    }
    return out;
  });

// A build whose worker alone differs: one statement added to its text.
const workerOnly = (build) => build(() => {}, { worker: (text) => `${text}\nself.addEventListener("error", () => {});\n` });

// A worker-only update whose install meets `faults` ([path, fault] pairs):
// the new worker never installs, the old build's cache stays as it was, and
// the page works offline from it.
function failedInstall(name, faults, serverOptions) {
  return {
    name,
    needs: ["profile", "reload"],
    serverOptions,
    async run(ctx) {
      const { page, server, report } = ctx;
      await firstVisit(page, server);
      await checkCache(ctx);
      const before = await cachedFiles(page);
      server.setDir(workerOnly(ctx.build));
      for (const [path, fault] of faults) server.fault(path, fault);
      const from = server.log.length;
      // The page comes from the old cache; the browser finds the new worker,
      // whose install meets the faults.
      await page.reload();
      await started(page);
      for (const end = Date.now() + STEP_TIMEOUT; ; ) {
        const w = await workers(page);
        const any = server.log.slice(from).some((r) => r.fault !== null);
        if (any && !w.installing) {
          if (w.waiting) throw new Error("the new worker installed in spite of the faults");
          break;
        }
        if (Date.now() > end) throw new Error(`no fault sent, or the install never ends: ${JSON.stringify(w)}`);
        await sleep(100);
      }
      const after = await cachedFiles(page);
      const changed =
        JSON.stringify(after) === JSON.stringify(before)
          ? null
          : `the old cache changed: ${JSON.stringify(Object.keys(before))} became ${JSON.stringify(after)}`;
      server.clearFaults();
      await server.stop();
      try {
        await page.reload();
        await started(page);
        await convert(page);
      } catch (e) {
        throw new Error(`offline, the old build does not work${changed ? ` (${changed})` : ""}: ${String(e.message).split("\n")[0]}`);
      }
      if (changed) throw new Error(changed);
      // Once the page's offline reload is shown, the faults' log, so that a
      // cache taken away is what such a run says first.
      const sent = faultsSent(
        server,
        from,
        faults.map(([path]) => path),
      );
      report.push(`  sent: ${sent.join("; ")}`);
      report.push("  the new worker never installed; the old cache as it was; server stopped: 212 F are 100 C");
    },
  };
}

// The page's registration of its worker held until the test calls
// window.__register() (a page the worker controls registers at once, and
// a document without service workers, as about:blank, is left alone).
function holdRegistration() {
  if (!navigator.serviceWorker || navigator.serviceWorker.controller) return;
  const register = ServiceWorkerContainer.prototype.register;
  const held = new Promise((resolve) => {
    window.__register = resolve;
  });
  ServiceWorkerContainer.prototype.register = function (...args) {
    return held.then(() => register.apply(this, args));
  };
}

// Asks the browser to look for a new worker, and waits for the end of the
// install that finds (update() gives the registration once it has one
// installing); window.__waiting is then the worker that waits, or null.
async function installFound(page) {
  await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
  return waitFor(
    page,
    () =>
      navigator.serviceWorker.getRegistration().then((r) => {
        if (r.installing) return false;
        window.__waiting = r.waiting;
        return true;
      }),
    null,
    "the end of an install",
  );
}

// The rollback of a server: build X active, a newer build Y waiting, and the
// server back to X. The worker found then has X's bytes, and its cache's
// name is the live cache's. `missing` is a file taken out of the live cache
// beforehand, asked of the server with `fault`: the install that lacks it
// fails; the live cache stays, as it was, and the page works offline from
// it. With nothing missing, the install finds the live cache whole: it
// fetches none of the page's files and leaves the cache as it was.
function rollback(name, { missing = null, fault = null } = {}) {
  return {
    name,
    needs: ["profile", "reload"],
    // The worker's fetches reach the server (revalidated).
    serverOptions: { headers: { "Cache-Control": "no-cache" } },
    async run(ctx) {
      const { page, server, report } = ctx;
      const x = server.dir;
      await firstVisit(page, server);
      const live = await checkCache(ctx);
      await page.reload();
      await started(page);
      if (missing) {
        await page.evaluate(
          ([cache, path]) => caches.open(cache).then((c) => c.delete(new URL(path, location.href))),
          [live, missing.slice(1)],
        );
      }
      const before = (await cachedFiles(page))[live];
      server.setDir(secondBuild(ctx.build));
      await installFound(page);
      const y = await page.evaluate(() => {
        window.__y = window.__waiting;
        return window.__y !== null;
      });
      if (!y) throw new Error("the newer build's worker does not wait");
      server.setDir(x);
      if (missing) server.fault(missing, fault);
      const from = server.log.length;
      await installFound(page);
      const after = await cachedFiles(page);
      const waiting = await page.evaluate(() =>
        window.__waiting === null ? "none" : window.__waiting === window.__y ? "the newer build's" : "the rollback's",
      );
      const asked = server.log
        .slice(from)
        .filter((r) => r.path !== "/service_worker.js")
        .map((r) => `${r.path} ${r.status}`);
      if (!after[live]) throw new Error(`the live cache is gone: ${JSON.stringify(Object.keys(after))}`);
      if (JSON.stringify(after[live]) !== JSON.stringify(before)) {
        throw new Error(`the live cache changed: ${JSON.stringify(before)} became ${JSON.stringify(after[live])}`);
      }
      if (missing) {
        if (waiting !== "the newer build's") throw new Error(`waiting after the rollback's failed install: ${waiting}`);
        report.push(`  sent: ${faultsSent(server, from, [missing]).join("; ")}; the rollback's install failed`);
      } else {
        if (waiting !== "the rollback's") throw new Error(`waiting after the rollback: ${waiting}`);
        if (asked.length) throw new Error(`the rollback's install asked for ${asked.join(", ")}`);
        report.push("  the rollback's worker installed from the whole live cache, asking for none of its files");
      }
      server.clearFaults();
      await server.stop();
      await page.reload();
      await started(page);
      await convert(page);
      report.push(`  the live cache ${live} as it was; server stopped: 212 F are 100 C`);
    },
  };
}

// What the page asks of the visitor after a failed start.
const AGAIN = "Pulsa «Empezar de nuevo» para intentarlo otra vez.";

// A WebAssembly module that compiles, and imports a function "otra" from
// the module the page's program imports from (`dir`'s gradovert.wasm): as
// another build's program, whose imports this page does not give.
function foreignProgram(dir) {
  const [{ module }] = WebAssembly.Module.imports(new WebAssembly.Module(readFileSync(join(dir, "gradovert.wasm"))));
  const name = (text) => [text.length, ...Buffer.from(text)];
  const entry = [1, ...name(module), ...name("otra"), 0x00, 0x00];
  return Buffer.from([
    ...[0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00],
    // one type, () -> ()
    ...[0x01, 0x04, 0x01, 0x60, 0x00, 0x00],
    // one import, a function of that type
    ...[0x02, entry.length, ...entry],
  ]);
}

// Every request for the program meets `fault` (or `fault(the page's
// folder)`) until the failure is on the status line, whose words must be
// `words` (its sentences); then the fault goes, and "Empezar de nuevo"
// starts the program.
function failedStart(name, fault, words) {
  return {
    name,
    needs: ["profile"],
    async run({ page, server, report }) {
      server.fault("/gradovert.wasm", typeof fault === "function" ? fault(server.dir) : fault);
      await page.goto(server.url);
      const failure = await waitFor(
        page,
        () => {
          const s = document.getElementById("estado").textContent;
          return !s.startsWith("Cargando") && s;
        },
        null,
        "a failed start",
      );
      if (failure !== words.join(" ")) throw new Error(`the status line: "${failure}", not "${words.join(" ")}"`);
      const sent = faultsSent(server, 0, ["/gradovert.wasm"]);
      server.clearFaults();
      const from = server.log.length;
      await page.click("#empezar");
      await started(page);
      await convert(page);
      const ok = server.log.slice(from).filter((r) => r.path === "/gradovert.wasm" && r.status === 200);
      if (!ok.length) throw new Error("the program was never fetched again");
      report.push(`  sent: ${sent.join("; ")}; the status line: "${failure}"`);
      report.push("  Empezar de nuevo: fetched again, 212 F are 100 C");
    },
  };
}

export const scenarios = () => [
  // Files that only the worker fetches, each with its own fault: every file
  // is sent "no-cache", so that the new worker's fetches reach the server
  // (revalidated) rather than the HTTP cache's first-visit copies.
  failedInstall(
    "worker_only_update_fails_on_files_only_the_worker_fetches",
    [
      ["/gradovert.txt", { status: 404 }],
      ["/icon-512.png", { bytes: "not this build's icon" }],
      ["/xterm-LICENSE.txt", { drop: true }],
    ],
    { headers: { "Cache-Control": "no-cache" } },
  ),
  // A file the page itself loads, kept by no cache of the browser's
  // ("no-store" on every file from the first visit on), whose bytes are
  // another build's.
  failedInstall("worker_only_update_fails_on_a_no_store_file", [["/gradovert.js", { bytes: "export default function () {}\n" }]], {
    headers: { "Cache-Control": "no-store" },
  }),
  {
    // The new build found by the page while it is open (as it does when it
    // comes back into view): the notice, the page's own build until the
    // visitor takes the new one, then the new build whole, also offline.
    name: "update_while_a_tab_is_open",
    needs: ["profile", "reload"],
    serverOptions: { headers: { "Cache-Control": "no-cache" } },
    async run(ctx) {
      const { page, server, report } = ctx;
      await firstVisit(page, server);
      const first = await checkCache(ctx);
      // A visit after the first: the page is the worker's.
      await page.reload();
      await started(page);
      const own = await manual(page);
      server.setDir(secondBuild(ctx.build));
      await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
      const notice = await waitFor(
        page,
        () => document.querySelector("#aviso button") !== null && document.getElementById("aviso").textContent,
        null,
        "the notice of a new version",
      );
      if (!notice.includes("Hay una versión nueva")) throw new Error(`the notice: ${notice}`);
      if (!(await status(page)).includes("en marcha")) throw new Error(`the status line: ${await status(page)}`);
      const waiting = await checkCache(ctx);
      if (!Array.isArray(waiting) || !waiting.includes(first)) throw new Error(`while the update waits: ${JSON.stringify(waiting)}`);
      // Until the visitor takes it, the page's own build: its manual, and its
      // program on a restart.
      if ((await manual(page)) !== own) throw new Error("the open page got the new build's manual");
      await page.click("#empezar");
      await started(page);
      await convert(page);
      report.push(`  the notice "${notice}"; the page's own files while the new build waits, a restart runs`);
      await reloadedBy(page, () => page.click("#aviso button"));
      if (!(await manual(page)).endsWith(MARK)) throw new Error("after the notice's button: not the new build's manual");
      await waitFor(page, (old) => caches.keys().then((names) => !names.includes(old)), first, "the old build's cache gone");
      const second = await checkCache(ctx);
      await server.stop();
      await page.reload();
      await started(page);
      await convert(page);
      if (!(await manual(page)).endsWith(MARK)) throw new Error("offline: not the new build's manual");
      report.push(`  the button: the new build, ${JSON.stringify(second)} whole; offline, its files, 212 F are 100 C`);
    },
  },
  {
    // The page of build X loaded, and the server switched to build Y before
    // the page registers the folder's first worker: Y's worker leaves the X
    // page alone (its fetches would be Y's); its next load is Y's, offline
    // too.
    name: "first_worker_takes_no_page_of_another_build",
    needs: ["profile", "reload"],
    watch: holdRegistration,
    async run(ctx) {
      const { page, server, report } = ctx;
      await page.goto(server.url);
      await started(page);
      server.setDir(secondBuild(ctx.build));
      await page.evaluate(() => window.__register());
      await offlineReady(page);
      const taken = await page.evaluate(() => navigator.serviceWorker.controller?.scriptURL ?? null);
      if (taken) throw new Error(`the new build's worker took the open page of the old one (${taken})`);
      await checkCache(ctx);
      await server.stop();
      await page.reload();
      await started(page);
      if (!(await page.evaluate(() => navigator.serviceWorker.controller !== null))) throw new Error("the next load is not the worker's");
      if (!(await manual(page)).endsWith(MARK)) throw new Error("offline: not the new build's manual");
      await convert(page);
      report.push("  the worker of the build the server switched to left the open page alone; reloaded offline, its build");
    },
  },
  rollback("rollback_keeps_the_whole_live_cache"),
  rollback("rollback_install_that_fails_keeps_the_live_cache", { missing: "/gradovert.txt", fault: { status: 404 } }),
  // A program that does not come, or not whole, or not this page's: the
  // status line says why in the visitor's words; once the server sends it
  // as it is, "Empezar de nuevo" fetches it again, and it runs.
  failedStart("failed_first_fetch_of_the_program_then_restart", { status: 503 }, [
    "El servidor no ha enviado el programa (ha respondido con el código 503).",
    AGAIN,
  ]),
  failedStart("program_with_wrong_bytes_then_restart", { bytes: "not a program" }, [
    "El programa ha llegado dañado o incompleto.",
    AGAIN,
  ]),
  failedStart("program_cut_short_then_restart", { drop: true }, [
    "No se ha podido descargar el programa: no hay conexión o se ha cortado.",
    AGAIN,
  ]),
  // A program whose imports this page does not have, as another build's.
  failedStart("program_of_another_build_then_restart", (dir) => ({ bytes: foreignProgram(dir) }), [
    "El programa descargado es de otra versión de la página: hay que recargar la página.",
  ]),
  {
    // An origin whose storage quota is far below the page's files: the
    // worker's writes are refused, the page works online, no cache is left.
    name: "storage_quota_too_small",
    needs: ["profile", "cdp"],
    async run({ page, server, report }) {
      const cdp = await page.cdp();
      const origin = server.url.replace(/\/$/, "");
      await cdp.send("Storage.overrideQuotaForOrigin", { origin, quotaSize: 64 * 1024 });
      await page.goto(server.url);
      await started(page);
      await convert(page);
      // The worker's install over (it has asked for a file that only it
      // fetches), and failed.
      for (const end = Date.now() + STEP_TIMEOUT; ; ) {
        const w = await workers(page);
        if (server.log.some((r) => r.path === "/xterm-LICENSE.txt") && !w.installing && !w.waiting) {
          if (w.active) throw new Error("the worker installed with a quota of 64 KiB");
          break;
        }
        if (Date.now() > end) throw new Error(`the install never ends: ${JSON.stringify(w)}`);
        await sleep(100);
      }
      // A write of twice the quota is refused, as the worker's were
      // (navigator.storage.estimate() does not show the override).
      const refused = await page.evaluate(async () => {
        const cache = await caches.open("probe");
        try {
          await cache.put("probe", new Response(new Uint8Array(128 * 1024)));
          return null;
        } catch (e) {
          return e.name;
        } finally {
          await caches.delete("probe");
        }
      });
      if (refused !== "QuotaExceededError") throw new Error(`a write of 128 KiB: ${refused ?? "kept"}`);
      const left = await page.evaluate(() => caches.keys());
      if (left.length) throw new Error(`left: ${JSON.stringify(left)}`);
      await page.click("#empezar");
      await started(page);
      await convert(page);
      report.push(
        `  a quota of 64 KiB: a 128 KiB write refused (${refused}), the worker never installed, no cache left; ` +
          "online, 212 F are 100 C, and again after a restart",
      );
    },
  },
];

