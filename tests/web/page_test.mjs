#!/usr/bin/env node
// SPDX-License-Identifier: MIT
// The web page in a browser, played as a person plays it, against the native
// program in a real terminal (tmux, on a pseudo-terminal): the scenarios of
// scenarios/ (the end-to-end cases, editing and pastes, the phone, a
// keyboard's text and the keys after it in order, the keyboard alone and a
// screen reader, the visitor's colours), played by runner.mjs in each engine
// asked for: Chromium, Firefox and WebKit, each through its driver in
// engines/. Each scenario has a fresh page of its own (nothing shared with
// the others); after it, the page must have broken no rule of its
// Content-Security-Policy, asked for nothing but its own files, thrown no
// error and kept nothing but its one cache (page_rules.mjs).
//
// A scenario here is { name, needs, viewport, prefs, watch, run(ctx) } (prefs:
// an engine's launch preferences, by its name, for a browser of their own;
// watch: a script, or its source, for every document, before the page's
// own), ctx being
// { page (the driver's), web (the page's terminal, page_terminal.mjs),
// native() (a fresh native terminal, native_terminal.mjs, ended with the
// scenario), report (lines for the results), results (the engine's
// folder) }; the page is loaded, the program running and the terminal
// focused when run() starts (with `starts: false`, only loaded: the
// program's start is the scenario's to wait for).
//
// The page is served by `python3 -m http.server` on 127.0.0.1, started and
// stopped here. Each scenario leaves a screenshot (PNG) in the results folder
// of its engine (RESULTS/ENGINE/), beside results.txt.
//
// Usage: page_test.mjs --page DIR --native PROGRAM --cases DIR --results DIR
//        [--engine chromium|firefox|webkit]... [--only NAME]...
//        [--chromium PROGRAM] [--firefox PROGRAM] [--webkitdriver PROGRAM]
// Without --engine, Chromium alone. With --only, just the scenarios whose
// names hold one of the NAMEs; a NAME that no scenario's name holds is an
// error. With GRADOVERT_WEB_SPREAD_CASES=1 in the environment (CI on fewer
// than 4 processors), each end-to-end case is played in one engine only.
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { NativeTerminal } from "./native_terminal.mjs";
import { errorProblems, policyProblems, requestProblems, storage, storageProblems, watchPolicy } from "./page_rules.mjs";
import { startServer } from "./page_server.mjs";
import { PageTerminal, focusTerminal, running } from "./page_terminal.mjs";
import { checkOnly, closeSoon, commandLine, playOnPage, runScenarios } from "./runner.mjs";
import { sleep } from "./screens.mjs";
import * as endToEnd from "./scenarios/end_to_end.mjs";
import * as editing from "./scenarios/editing_and_pastes.mjs";
import * as phone from "./scenarios/phone.mjs";
import * as keyboard from "./scenarios/keyboard_and_reader.mjs";
import * as keypad from "./scenarios/keypad.mjs";
import * as reading from "./scenarios/reading.mjs";
import * as inputOrder from "./scenarios/input_order.mjs";
import * as colours from "./scenarios/colours.mjs";

const opts = commandLine({ page: { type: "string" }, native: { type: "string" }, cases: { type: "string" } }, ["page", "native", "cases"]);

const SCENARIOS = [
  ...endToEnd.scenarios({ cases: opts.cases, spread: process.env.GRADOVERT_WEB_SPREAD_CASES === "1" }),
  ...editing.scenarios(),
  ...phone.scenarios(),
  ...keypad.scenarios(),
  ...reading.scenarios(),
  ...inputOrder.scenarios(),
  ...keyboard.scenarios(),
  ...colours.scenarios(),
];

// The page's rules after a scenario. The server sees every request in every
// engine (each must be a GET of a file it has); Chromium's driver also sees
// requests to any other host, and the context's cookies.
async function pageRuleProblems(ctx, driver, server, seenBefore) {
  const { page } = ctx;
  const problems = requestProblems(page, server.url);
  await sleep(100);
  const served = server.requests.slice(seenBefore);
  for (const r of served) {
    if (!/^GET \S+ (200|304)$/.test(r)) problems.push(`the server answered ${r}`);
  }
  if (!served.some((r) => r.startsWith("GET / "))) problems.push(`the server saw no request for the page: ${served.join(", ")}`);
  ctx.report.push(`  the server answered ${served.length} requests`);
  problems.push(...(await policyProblems(page)), ...storageProblems(await storage(page)));
  if (driver.offers.has("pageErrors")) problems.push(...(await errorProblems(page)));
  else ctx.report.push(`  the page's errors: not watched in ${driver.name}`);
  return problems;
}

// One engine's session: its browser, started again after a hang, and a
// fresh page for every scenario.
async function pageSession(engine, driver, server) {
  const results = join(opts.results, engine);
  mkdirSync(results, { recursive: true });
  const launch = (prefs) => driver.launch({ executable: opts.executable(engine), prefs });
  let browser = await launch();
  // A scenario's launch preferences for this engine (`prefs[engine]`, where
  // the driver takes them) get a browser of their own, kept for the
  // scenarios that ask the same.
  const others = new Map();
  const browserFor = async (scenario) => {
    const prefs = scenario.prefs?.[engine];
    if (!prefs || !driver.offers.has("prefs")) return browser;
    const key = JSON.stringify(prefs);
    if (!others.has(key)) others.set(key, await launch(prefs));
    return others.get(key);
  };
  const closeOthers = async () => {
    for (const b of others.values()) await closeSoon(() => b.close());
    others.clear();
  };
  return {
    async play(scenario, attempt) {
      const page = await (await browserFor(scenario)).newPage(scenario.viewport ?? { width: 900, height: 760 });
      attempt.onAbandon(() => page.close());
      if (scenario.watch) await page.watch(scenario.watch);
      await page.watch(watchPolicy);
      let native = null;
      const seenBefore = server.requests.length;
      return playOnPage(
        page,
        join(results, `${scenario.name}.png`),
        async (report) => {
          const ctx = {
            engine,
            page,
            web: new PageTerminal(page, { touch: !!scenario.viewport?.phone && driver.offers.has("touch") }),
            native: () => {
              native = new NativeTerminal(opts.native, opts.results);
              attempt.onAbandon(() => native.close());
              return native;
            },
            report,
            results,
          };
          await page.goto(server.url);
          if (scenario.starts !== false) {
            await running(page);
            await focusTerminal(page);
          }
          await scenario.run(ctx);
          const problems = await pageRuleProblems(ctx, driver, server, seenBefore);
          if (problems.length) throw new Error(problems.join("\n"));
        },
        async () => {
          if (native) native.close();
          await page.close().catch(() => {});
        },
      );
    },
    async probe(scenario) {
      const page = await (await browserFor(scenario)).newPage({ width: 400, height: 300 });
      try {
        await page.evaluate(() => 1 + 1);
      } finally {
        await closeSoon(() => page.close());
      }
    },
    async restart() {
      await closeOthers();
      await closeSoon(() => browser.close());
      browser = await launch();
    },
    async close() {
      await closeOthers();
      await browser.close();
    },
  };
}

checkOnly(SCENARIOS, opts.only);
const server = await startServer(resolve(opts.page));
let status = 1;
try {
  status = await runScenarios({
    engines: opts.engine,
    scenarios: SCENARIOS,
    only: opts.only,
    open: (engine, driver) => pageSession(engine, driver, server),
    resultsFile: (engine) => join(opts.results, engine, "results.txt"),
  });
} finally {
  server.stop();
}
console.log(`screenshots and results.txt in ${resolve(opts.results)}/ENGINE`);
process.exit(status);
