// SPDX-License-Identifier: MIT
// The page as an app on a server or a network that lets it down, and while
// it is updated: an update whose install fails keeps the old build working
// offline, an update found while a tab is open waits for the visitor, a
// storage quota too small leaves the page working online with nothing half
// kept, and a failed first fetch of the program is tried again. Scenarios
// as in app.mjs (the same ctx); every fault put on the server is shown,
// from its log, to have been sent.
import { join } from "node:path";
import { started, status, waitFor } from "../page_terminal.mjs";
import { STEP_TIMEOUT } from "../page_wait.mjs";
import { sleep } from "../screens.mjs";
import { MARK, checkCache, convert, firstVisit, reloadedBy, secondBuild } from "./app.mjs";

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
    // The first two requests for the program refused (the page's preload
    // and its fetch may both ask): the status line says so; "Empezar de
    // nuevo" fetches it again, and it runs.
    name: "failed_first_fetch_of_the_program_then_restart",
    needs: ["profile"],
    async run({ page, server, report }) {
      server.fault("/gradovert.wasm", { status: 503 });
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
      if (failure.includes("en marcha")) throw new Error("the program started in spite of the fault");
      const sent = faultsSent(server, 0, ["/gradovert.wasm"]);
      server.clearFaults();
      await page.click("#empezar");
      await started(page);
      await convert(page);
      const ok = server.log.filter((r) => r.path === "/gradovert.wasm" && r.status === 200);
      if (!ok.length) throw new Error("the program was never fetched again");
      report.push(`  sent: ${sent.join("; ")}; the status line: "${failure}"`);
      report.push("  Empezar de nuevo: fetched again, 212 F are 100 C");
    },
  },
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

