// SPDX-License-Identifier: MIT
// The browser tests' runner: the command line, the engines asked for, one
// scenario after the other in each, a timeout and one retry, skips, and a
// summary line per engine. The tests (page_test.mjs, app_test.mjs) give it
// their scenarios and how to play one in an engine (a session); the drivers
// are in engines/, the scenarios in scenarios/.
//
// A scenario is { name, needs, run(ctx), ... }: `needs` lists the
// capabilities (engines/index.mjs) it cannot do without; in an engine whose
// driver lacks one, it is skipped and said so ("skipped: needs touch"); one
// with `onlyIn: ENGINE` is played in that engine alone and skipped in the
// others (the end-to-end cases spread over the engines on a small machine). The
// rest of it (what ctx holds, a viewport, a server's options) is the
// session's.
//
// A session is what open(engine, driver) gives: { play(scenario, attempt),
// probe(scenario), restart(), close() }; probe() opens a fresh page of the
// engine as the scenario has it and asks it something, and answers once
// the page has. play() answers { ok, report, crashed }, report being
// lines for the results (playOnPage() plays a scenario's body on a page and
// answers that); it hands every thing that must not outlive the
// attempt (a tmux server, a page, a browser) to attempt.onAbandon(fn).
// A scenario that has not ended after `timeout` has a page, an engine or a
// driver that hangs (WebKitWebDriver once stopped answering in the middle
// of a scenario on a busy machine): a fresh page of the same engine is
// opened (the session's probe(scenario)) while the hung one is still open.
// If the fresh page answers, it was the page that hung, and the scenario
// fails; if not, the engine hung: what the attempt left is ended, the
// session is restarted, and the scenario gets one more go; so does one
// whose page's renderer crashed (Chromium's has once died on a busy
// machine). A retry is said as one, with the first try's failure; a pass
// after it says so, each engine's summary line counts the retries, and each
// is written to the run's list of what it left out ($CI_LEFT_OUT, when
// set).
import { appendFileSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { parseArgs } from "node:util";
import { CAPABILITIES, ENGINES, loadDriver } from "./engines/index.mjs";
import { sleep } from "./screens.mjs";

export const SCENARIO_TIMEOUT = 240000;
// How long a fresh page has to answer after a hang.
const PROBE_TIMEOUT = 30000;

// The option that names each engine's program, when not its driver's own.
const EXECUTABLE_OPTION = { chromium: "chromium", firefox: "firefox", webkit: "webkitdriver" };

// The command line: `options` and `required` are the test's own, beside
// --results DIR, --engine NAME... (Chromium alone without), --only NAME...
// (the scenarios whose names hold one of the NAMEs) and --chromium,
// --firefox, --webkitdriver PROGRAM.
export function commandLine(options, required) {
  const { values: opts } = parseArgs({
    options: {
      ...options,
      results: { type: "string" },
      only: { type: "string", multiple: true },
      engine: { type: "string", multiple: true, default: ["chromium"] },
      ...Object.fromEntries(Object.values(EXECUTABLE_OPTION).map((o) => [o, { type: "string" }])),
    },
  });
  for (const e of opts.engine) {
    if (!ENGINES.includes(e)) usage(`--engine ${e}: not one of ${ENGINES.join(", ")}`);
  }
  for (const name of [...required, "results"]) {
    if (!opts[name]) usage(`missing --${name}`);
  }
  opts.executable = (engine) => opts[EXECUTABLE_OPTION[engine]];
  mkdirSync(opts.results, { recursive: true });
  return opts;
}

function usage(message) {
  console.error(message);
  process.exit(2);
}

// A page closed, or a browser ended, without waiting long for an engine
// that does not answer.
export const closeSoon = (close) => Promise.race([Promise.resolve().then(close).catch(() => {}), sleep(10000)]);

// One try of a scenario on its page, the same in every test: `body(report)`
// played, any error it throws a failure with its stack in the report; then,
// whatever happened, the page's screenshot taken (at `screenshot`) and
// `after()` run. Answers what a session's play() answers.
export async function playOnPage(page, screenshot, body, after) {
  const report = [];
  let ok = true;
  let crashed = false;
  try {
    await body(report);
  } catch (e) {
    ok = false;
    crashed = page.crashed(e);
    report.push(String(e.stack || e));
  } finally {
    await page.screenshot(screenshot).catch(() => {});
    await after();
  }
  return { ok, report, crashed };
}

class Attempt {
  constructor() {
    this.cleanups = [];
  }

  onAbandon(fn) {
    this.cleanups.push(fn);
  }

  async abandon() {
    for (const fn of this.cleanups.reverse()) await closeSoon(fn);
  }
}

async function bounded(session, scenario, timeout) {
  const attempt = new Attempt();
  let timer;
  const hung = new Promise((answer) => {
    timer = setTimeout(() => answer({ ok: false, hung: true, report: [`  no end after ${timeout / 1000} s`] }), timeout);
  });
  // A page that cannot even be opened fails the scenario, as any error does.
  const run = session.play(scenario, attempt).catch((e) => ({ ok: false, report: [String(e.stack || e)] }));
  const outcome = await Promise.race([run, hung]);
  clearTimeout(timer);
  if (outcome.hung) {
    // A fresh page of the engine, beside the one that hangs.
    const probe = Promise.resolve().then(() => session.probe(scenario)).then(() => true, () => false);
    outcome.pageHung = await Promise.race([probe, sleep(PROBE_TIMEOUT).then(() => false)]);
    outcome.report.push(
      outcome.pageHung ? "  a fresh page of the same engine answered: the page hung" : "  a fresh page of the same engine did not answer either",
    );
    // Nothing of the attempt is left running; the engine is started anew
    // before anything else runs.
    await attempt.abandon();
    await session.restart();
  }
  return outcome;
}

// Every --only name must be held by a scenario's name (checked before
// anything is started).
export function checkOnly(scenarios, only) {
  const unmatched = (only ?? []).filter((n) => !scenarios.some((s) => s.name.includes(n)));
  if (unmatched.length) usage(`--only ${unmatched.join(", ")}: no scenario's name holds it (${scenarios.map((s) => s.name).join(", ")})`);
}

// Plays `scenarios` in each of `engines`, through open(engine, driver)'s
// session, and writes each engine's lines to resultsFile(engine). With
// `verbose`, every scenario's report is printed, not only a failure's.
// Returns the exit status: 1 if one failed or none passed.
export async function runScenarios({ engines, scenarios, only, open, resultsFile, timeout = SCENARIO_TIMEOUT, verbose = false }) {
  checkOnly(scenarios, only);
  const total = { passed: 0, failed: 0, skipped: 0, retried: 0 };
  const summaries = [];
  for (const engine of engines) {
    const driver = await loadDriver(engine);
    const count = { passed: 0, failed: 0, skipped: 0, retried: 0 };
    const out = [];
    const start = Date.now();
    const session = await open(engine, driver);
    try {
      for (const scenario of scenarios) {
        if (only && !only.some((n) => scenario.name.includes(n))) continue;
        if (scenario.onlyIn && scenario.onlyIn !== engine) {
          count.skipped++;
          const line = `skip ${engine} ${scenario.name}: skipped: played in ${scenario.onlyIn} only on this run`;
          console.log(line);
          out.push(line);
          continue;
        }
        const lacking = (scenario.needs ?? []).filter((c) => !driver.offers.has(c));
        if (lacking.length) {
          count.skipped++;
          const line = `skip ${engine} ${scenario.name}: skipped: needs ${lacking.map((c) => CAPABILITIES[c]).join(", ")}`;
          console.log(line);
          out.push(line);
          continue;
        }
        const first = await bounded(session, scenario, timeout);
        let { ok, report } = first;
        let retried = false;
        if (!ok && (first.crashed || (first.hung && !first.pageHung))) {
          const why = first.hung ? "the engine did not answer; started again" : "the page's renderer crashed";
          const retry = `retry ${engine} ${scenario.name}: ${why}; the first try:`;
          console.log([retry, ...first.report].join("\n"));
          const again = await bounded(session, scenario, timeout);
          ok = again.ok;
          report = [retry, ...first.report, "  the retry:", ...again.report];
          retried = true;
          count.retried++;
          if (process.env.CI_LEFT_OUT) {
            appendFileSync(process.env.CI_LEFT_OUT, `${engine} ${scenario.name}: played twice (${why}), the retry ${ok ? "passed" : "failed"}\n`);
          }
        }
        count[ok ? "passed" : "failed"]++;
        const line = `${ok ? "ok  " : "FAIL"} ${engine} ${scenario.name}${retried ? ` (on its retry: ${ok ? "passed" : "failed"})` : ""}`;
        console.log(line);
        if (!ok || verbose) console.log(report.join("\n"));
        out.push(line, ...report);
      }
    } finally {
      await session.close();
    }
    const summary = `${engine}: ${count.passed} passed, ${count.failed} failed, ${count.skipped} skipped, ${count.retried} retried in ${Math.round((Date.now() - start) / 1000)} s`;
    out.push(summary);
    mkdirSync(dirname(resultsFile(engine)), { recursive: true });
    writeFileSync(resultsFile(engine), out.join("\n") + "\n");
    summaries.push(summary);
    for (const k of Object.keys(total)) total[k] += count[k];
  }
  for (const l of summaries) console.log(l);
  if (engines.length > 1) console.log(`${total.passed} passed, ${total.failed} failed, ${total.skipped} skipped, ${total.retried} retried`);
  return total.failed || !total.passed ? 1 : 0;
}
