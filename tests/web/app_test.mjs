#!/usr/bin/env node
// SPDX-License-Identifier: MIT
// The web page as an app (scenarios/app.mjs): it works without the server
// after one visit, a build whose files differ replaces its cache, and a
// server with the wrong type for .wasm still serves it, in headless
// Chromium and in headless Firefox; in Chromium also, Chromium finds it
// installable and 200 restarts in the middle of a read leave no old
// instance of the program behind (both need Chromium's DevTools protocol).
// On a server or a network that lets it down, and while it is updated
// (scenarios/app_updates_and_faults.mjs): a worker-only update whose
// install fails keeps the old build working offline, an update found by an
// open page waits for its notice's button, the first worker takes no page
// of another build, a server rolled back keeps the live cache, a failed
// start (an error status, wrong bytes, a program cut short or of another
// build) is said and tried again, in both; a storage quota too small leaves the
// page working online with nothing kept, in Chromium. Throughout, the page
// keeps one cache of its own files (two while a new build's worker waits)
// and nothing else, breaks no rule of its policy, throws no error and asks
// no other host for anything (page_rules.mjs). Played by runner.mjs
// through the drivers of engines/.
//
// Each scenario runs in a browser of its own with a fresh profile (not an
// incognito context, where Chromium never finds a page installable), served
// by tests/web/static_server.mjs on 127.0.0.1.
//
// Usage: app_test.mjs --page DIR --cmake CMAKE --results DIR [--engine chromium|firefox]... [--only NAME]...
//        [--chromium PROGRAM] [--firefox PROGRAM]
// --cmake runs web/page_files.cmake for the page's files and
// web/service_worker.cmake to write a changed build's worker again.
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pageFiles, WEB_SOURCE } from "./page_files.mjs";
import { errorProblems, policyProblems, requestProblems, watchPolicy } from "./page_rules.mjs";
import { checkOnly, closeSoon, commandLine, playOnPage, runScenarios } from "./runner.mjs";
import * as app from "./scenarios/app.mjs";
import * as updatesAndFaults from "./scenarios/app_updates_and_faults.mjs";
import { startStaticServer } from "./static_server.mjs";

const opts = commandLine({ page: { type: "string" }, cmake: { type: "string", default: "cmake" } }, ["page"]);
const scenarios = () => [...app.scenarios(), ...updatesAndFaults.scenarios()];
checkOnly(scenarios(), opts.only);
const pageDir = resolve(opts.page);
const scratch = mkdtempSync(join(tmpdir(), "gradovert-app-test-"));

// The worker keeps all of the page's files but itself.
const KEPT = pageFiles(opts.cmake).filter((f) => f !== "service_worker.js");

// A copy of the page changed by change(dir), its worker written again by
// the build's own script from the worker's source, or from worker(its text).
let builds = 0;
function build(change, { worker = null } = {}) {
  const dir = join(scratch, `build-${++builds}`);
  cpSync(pageDir, dir, { recursive: true });
  change(dir);
  let source = join(WEB_SOURCE, "service_worker.js");
  if (worker) {
    const changed = join(scratch, `service_worker-${builds}.js`);
    writeFileSync(changed, worker(readFileSync(source, "utf8")));
    source = changed;
  }
  execFileSync(opts.cmake, [
    `-DDIR=${dir}`,
    `-DFILES=${KEPT.join(";")}`,
    `-DSOURCE=${source}`,
    `-DOUTPUT=${join(dir, "service_worker.js")}`,
    "-P",
    join(WEB_SOURCE, "service_worker.cmake"),
  ]);
  return dir;
}

// Every scenario in a browser of its own, on a fresh profile, with a server
// of its own.
function appSession(engine, driver) {
  return {
    async play(scenario, attempt) {
      const server = await startStaticServer(pageDir, scenario.serverOptions);
      attempt.onAbandon(() => server.stop());
      const profile = mkdtempSync(join(scratch, "profile-"));
      const page = await driver.openProfile({
        executable: opts.executable(engine),
        profile,
        prefs: { exposeGc: true },
        viewport: { width: 900, height: 760 },
      });
      attempt.onAbandon(() => page.close());
      if (scenario.watch) await page.watch(scenario.watch);
      await page.watch(watchPolicy);
      return playOnPage(
        page,
        join(opts.results, `app_${engine}_${scenario.name}.png`),
        async (report) => {
          await scenario.run({ page, server, report, kept: KEPT, build });
          const problems = [...(await policyProblems(page)), ...(await errorProblems(page)), ...requestProblems(page, server.url)];
          if (problems.length) throw new Error(problems.join("\n"));
        },
        async () => {
          await page.close();
          await server.stop();
        },
      );
    },
    // Each scenario's browser is its own: a fresh one of the engine.
    async probe() {
      const browser = await driver.launch({ executable: opts.executable(engine) });
      try {
        await (await browser.newPage({ width: 400, height: 300 })).evaluate(() => 1 + 1);
      } finally {
        await closeSoon(() => browser.close());
      }
    },
    restart: async () => {},
    close: async () => {},
  };
}

let status = 1;
try {
  status = await runScenarios({
    engines: opts.engine,
    scenarios: scenarios(),
    only: opts.only,
    open: appSession,
    resultsFile: (engine) => join(opts.results, `app-results-${engine}.txt`),
    verbose: true,
  });
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(status);
