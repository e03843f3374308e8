#!/usr/bin/env node
// SPDX-License-Identifier: MIT
// The web page in headless Chromium, played as a person plays it, against the
// native program in a real terminal (tmux, on a pseudo-terminal).
//
// Each end-to-end case's answers are typed key by key, each line once the
// screen has settled on its prompt; a line left without a line break, and the
// end of the case's input, are Ctrl-D. After every step the page's terminal
// rows must be the rows of the native program's terminal, and both must end
// with the same exit status. Then: Backspace and Ctrl-U editing, a paste of
// several answers, a million-digit paste, a paste of binary junk, keys typed
// ahead of the program, Ctrl-C, and "Empezar de nuevo" in the middle of a read.
// Throughout, the page must break no rule of its Content-Security-Policy, ask
// for nothing but its own files, and set no cookie and no storage.
//
// The page is served by `python3 -m http.server` on 127.0.0.1, started and
// stopped here. Each scenario leaves a screenshot (PNG) in the results folder,
// beside results.txt.
//
// Usage: page_test.mjs --page DIR --native PROGRAM --cases DIR --results DIR
//        [--only NAME]...
// With --only, just the scenarios whose names hold one of the NAMEs.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { parseArgs } from "node:util";
import { CHROMIUM_ARGS, startServer } from "./page_server.mjs";

const require = createRequire(new URL("../../web/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const { values: opts } = parseArgs({
  options: {
    page: { type: "string" },
    native: { type: "string" },
    cases: { type: "string" },
    results: { type: "string" },
    only: { type: "string", multiple: true },
    chromium: { type: "string", default: "/usr/bin/chromium" },
  },
});
for (const name of ["page", "native", "cases", "results"]) {
  if (!opts[name]) {
    console.error(`missing --${name}`);
    process.exit(2);
  }
}
mkdirSync(opts.results, { recursive: true });

const COLS = 80;
const ROWS = 24;
const PROMPTS = ["Tipo de conversion:", "Grados en Fahrenheit:", "Grados en Celcius:", "Continuar?:"];
// Generous: a loaded machine may be slow.
const STEP_TIMEOUT = 30000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// -- The native program in tmux ---------------------------------------------

let tmuxCount = 0;
const tmuxEnv = { ...process.env };
delete tmuxEnv.TMUX;

class NativeTerminal {
  constructor(program) {
    this.socket = `gradovert-web-test-${process.pid}-${tmuxCount}`;
    // The shell notes the program's exit status when it ends, then leaves
    // its screen as it is; it survives Ctrl-C, which reaches the program.
    this.statusFile = join(resolve(opts.results), `.status-${process.pid}-${tmuxCount++}`);
    rmSync(this.statusFile, { force: true });
    const shell = `trap : INT QUIT; '${program}'; echo $? > '${this.statusFile}'; exec sleep 100000`;
    this.tmux("new-session", "-d", "-x", String(COLS), "-y", String(ROWS), "-s", "g", shell,
      ";", "set-option", "-t", "g", "status", "off");
  }

  tmux(...args) {
    return execFileSync("tmux", ["-L", this.socket, "-f", "/dev/null", ...args], {
      env: tmuxEnv,
      encoding: "latin1",
      maxBuffer: 64 << 20,
      input: this.stdin ?? "",
    });
  }

  async rows() {
    const text = this.tmux("capture-pane", "-p", "-t", "g");
    return pad(text.split("\n").map((r) => r.trimEnd()));
  }

  async send(action) {
    if (action.type !== undefined) {
      if (action.type) this.tmux("send-keys", "-t", "g", "-l", "--", action.type);
    } else if (action.key) {
      const keys = {
        Enter: "Enter",
        Backspace: "BSpace",
        "Control+D": "C-d",
        "Control+U": "C-u",
        "Control+W": "C-w",
        "Control+R": "C-r",
        "Control+C": "C-c",
      };
      this.tmux("send-keys", "-t", "g", keys[action.key]);
    } else if (action.paste !== undefined) {
      this.stdin = action.paste;
      this.tmux("load-buffer", "-");
      this.stdin = undefined;
      this.tmux("paste-buffer", "-d", "-t", "g");
    }
  }

  async ended() {
    return existsSync(this.statusFile) && readFileSync(this.statusFile, "latin1").trim() !== "";
  }

  async exitStatus() {
    const code = Number(readFileSync(this.statusFile, "latin1").trim());
    return code > 128 ? `signal ${code - 128}` : `status ${code}`;
  }

  close() {
    try {
      this.tmux("kill-server");
    } catch {
      // already gone
    }
    rmSync(this.statusFile, { force: true });
  }
}

// -- The page in Chromium ---------------------------------------------------

class PageTerminal {
  constructor(page) {
    this.page = page;
  }

  async rows() {
    const rows = await this.page.$$eval(".xterm-rows > div", (divs) =>
      divs.map((d) => d.textContent.replace(/\u00a0/g, " ").trimEnd()),
    );
    return pad(rows);
  }

  async send(action) {
    const kb = this.page.keyboard;
    if (action.type !== undefined) {
      for (const ch of action.type) {
        if (ch === "\t") await kb.press("Tab");
        else await kb.type(ch);
      }
    } else if (action.key) {
      await kb.press(action.key);
    } else if (action.paste !== undefined) {
      await paste(this.page, action.paste);
    } else if (action.restart) {
      await this.page.click("#empezar");
      await this.page.waitForFunction(() => document.getElementById("estado").textContent.includes("en marcha"));
      await this.page.focus(".xterm-helper-textarea");
    }
  }

  async status() {
    return this.page.textContent("#estado");
  }

  async ended() {
    return (await this.status()).startsWith("El programa ha terminado");
  }

  async exitStatus() {
    const s = await this.status();
    let m = /con el estado (\d+)/.exec(s);
    if (m) return `status ${m[1]}`;
    m = /la señal (SIG\w+)/.exec(s);
    if (m) return `signal ${{ SIGINT: 2, SIGQUIT: 3 }[m[1]]}`;
    return `no end: ${s}`;
  }
}

// A paste as the browser delivers it to the terminal.
function paste(page, text) {
  return page.evaluate((data) => {
    const area = document.querySelector(".xterm-helper-textarea");
    const clip = new DataTransfer();
    clip.setData("text/plain", data);
    area.dispatchEvent(new ClipboardEvent("paste", { clipboardData: clip, bubbles: true, cancelable: true }));
  }, text);
}

function pad(rows) {
  const out = rows.slice(0, ROWS);
  while (out.length < ROWS) out.push("");
  return out;
}

function atPrompt(rows) {
  for (let i = rows.length - 1; i >= 0; i--) {
    if (rows[i] !== "") return PROMPTS.some((p) => rows[i].endsWith(p));
  }
  return false;
}

// Waits until the screen has settled: unchanged for a while, on a prompt or
// at the end of the program; a screen that shows no prompt (after an empty
// line, say) settles only after a longer quiet, unless only the echo of keys
// is awaited (`echoOnly`).
async function settle(term, echoOnly = false) {
  const start = Date.now();
  let last = await term.rows();
  let changed = Date.now();
  for (;;) {
    await sleep(25);
    const rows = await term.rows();
    if (rows.join("\n") !== last.join("\n")) {
      last = rows;
      changed = Date.now();
    }
    const quiet = Date.now() - changed;
    const done = echoOnly || atPrompt(last) || (await term.ended());
    if ((done && quiet >= 150) || quiet >= 800) return last;
    if (Date.now() - start > STEP_TIMEOUT) throw new Error("the screen never settled");
  }
}

// -- Scenarios ----------------------------------------------------------------

// The keys of a case's standard input: each line and Enter, a last line
// without a line break and Ctrl-D; the end of the input is Ctrl-D.
function keysOf(input) {
  const lines = input.split("\n");
  const last = lines.pop();
  const actions = [];
  for (const line of lines) {
    actions.push({ type: line }, { key: "Enter" });
  }
  if (last) actions.push({ type: last }, { key: "Control+D" });
  return actions;
}

function showScreens(a, b) {
  const lines = [];
  for (let i = 0; i < ROWS; i++) {
    lines.push(`${a[i] === b[i] ? " " : "!"} ${JSON.stringify(a[i])}  |  ${JSON.stringify(b[i])}`);
  }
  return "native | page\n" + lines.join("\n");
}

// Plays `actions` on both terminals, comparing the screens after each step;
// Ctrl-D follows while the program still runs (the end of the input), and no
// key goes to a program that has ended. With `from`, only the rows from the
// first that begins with it are compared (a terminal under a flood of echo
// may drop some of it: Linux's echo buffer is bounded).
async function compare(native, web, actions, report, from) {
  const steps = [...actions];
  const part = (rows) => {
    if (from === undefined) return rows;
    const at = rows.findIndex((r) => r.startsWith(from));
    return at < 0 ? [] : rows.slice(at);
  };
  let i = 0;
  let [n, w] = await Promise.all([settle(native), settle(web)]);
  for (;;) {
    if (part(n).join("\n") !== part(w).join("\n")) {
      throw new Error(`screens differ after ${i} steps:\n${showScreens(n, w)}`);
    }
    const nEnded = await native.ended();
    if (nEnded !== (await web.ended())) throw new Error(`one program ended, the other not (native ended: ${nEnded})`);
    if (nEnded) break;
    if (i >= steps.length) {
      if (i > actions.length + 3) throw new Error("the program does not end on Ctrl-D");
      steps.push({ key: "Control+D" });
    }
    const action = steps[i++];
    await native.send(action);
    await web.send(action);
    // Keys without a line break ask only for their echo.
    const echoOnly = action.type !== undefined || (action.paste !== undefined && !action.paste.includes("\n"));
    [n, w] = await Promise.all([settle(native, echoOnly), settle(web, echoOnly)]);
  }
  if (from !== undefined && !w.some((r) => r.startsWith(from))) throw new Error(`no row begins with ${from}`);
  const ns = await native.exitStatus();
  const ws = await web.exitStatus();
  if (ns !== ws) throw new Error(`exit: native ${ns}, page ${ws}`);
  report.push(`  ${i} steps, same screens, ${ws}`);
  return w;
}

const SCENARIOS = [];

for (const name of readdirSync(opts.cases).sort()) {
  const dir = join(opts.cases, name);
  const input = join(dir, "in");
  if (!existsSync(input)) continue;
  SCENARIOS.push({
    name: `case_${name}`,
    run: (ctx) => compare(ctx.native(), ctx.web, keysOf(readFileSync(input, "latin1")), ctx.report),
  });
}

SCENARIOS.push(
  {
    name: "backspace_and_ctrl_u",
    run: (ctx) =>
      compare(
        ctx.native(),
        ctx.web,
        [
          { type: "5" }, { key: "Backspace" }, { type: "1" }, { key: "Enter" },
          { type: "2122" }, { key: "Backspace" }, { type: "x" }, { key: "Backspace" }, { key: "Enter" },
          { type: "1 junk" }, { key: "Control+U" }, { type: "9" }, { key: "Enter" },
        ],
        ctx.report,
      ),
  },
  {
    name: "tab_ctrl_w_ctrl_r_and_ctrl_d_in_a_line",
    run: (ctx) =>
      compare(
        ctx.native(),
        ctx.web,
        [
          { type: "ab\tc" }, { key: "Backspace" }, { key: "Backspace" }, { key: "Control+W" },
          { type: "1" }, { key: "Enter" },
          { type: "x\t y" }, { key: "Control+W" }, { key: "Control+R" }, { key: "Control+W" }, { key: "Control+W" },
          { type: "21" }, { key: "Control+D" }, { type: "2" }, { key: "Enter" },
          { type: "9" }, { key: "Enter" },
        ],
        ctx.report,
      ),
  },
  {
    name: "paste_of_several_answers",
    run: (ctx) => compare(ctx.native(), ctx.web, [{ paste: "1 212 1 2 100 9\n" }], ctx.report),
  },
  {
    name: "million_digit_paste",
    run: async (ctx) => {
      const heapBefore = await heap(ctx.page);
      const digits = "1" + "0".repeat(999999);
      const w = await compare(
        ctx.native(),
        ctx.web,
        [{ type: "1" }, { key: "Enter" }, { paste: digits }, { key: "Enter" }],
        ctx.report,
        "En Celsius es: ",
      );
      await responsive(ctx);
      const grown = (await heap(ctx.page)) - heapBefore;
      ctx.report.push(`  JS heap grew by ${(grown / 1048576).toFixed(1)} MiB`);
      if (grown > 64 * 1048576) throw new Error(`the JS heap grew by ${grown} bytes`);
      const echoed = w.filter((r) => /^0{80}$/.test(r)).length;
      if (echoed < 10) throw new Error(`only ${echoed} full rows of echoed digits`);
    },
  },
  {
    name: "binary_junk_then_restart",
    run: async (ctx) => {
      // Characters from U+0000 to U+00FF in a fixed pseudo-random order, all
      // but Ctrl-C, Ctrl-\\ and Ctrl-Z, which would end the run at once: the
      // rest reaches the program's reads.
      let seed = 12345;
      let junk = "";
      while (junk.length < 65536) {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        const code = seed >> 23;
        if (code !== 0x03 && code !== 0x1c && code !== 0x1a) junk += String.fromCharCode(code);
      }
      await settle(ctx.web);
      const heapBefore = await heap(ctx.page);
      await paste(ctx.page, junk);
      await settle(ctx.web);
      await responsive(ctx);
      const grown = (await heap(ctx.page)) - heapBefore;
      if (grown > 64 * 1048576) throw new Error(`the JS heap grew by ${grown} bytes`);
      ctx.report.push(`  after the junk: ${await ctx.web.status()}`);
      await ctx.page.screenshot({ path: join(opts.results, "binary_junk_then_restart-junk.png") });
      await ctx.web.send({ restart: true });
      await compare(ctx.native(), ctx.web, keysOf("1\n212\n9\n"), ctx.report);
    },
  },
  {
    name: "restart_in_the_middle_of_a_read",
    run: async (ctx) => {
      const web = ctx.web;
      await settle(web);
      for (const a of [{ type: "1" }, { key: "Enter" }, { type: "21" }]) await web.send(a);
      await settle(web);
      await web.send({ restart: true });
      // Nothing of the old run: a fresh screen, and the "21" typed into the
      // old run's read is not read by the new one.
      await compare(ctx.native(), web, keysOf("1\n2\n9\n"), ctx.report);
    },
  },
  {
    name: "keys_typed_while_the_program_works",
    run: async (ctx) => {
      const web = ctx.web;
      await settle(web);
      // Everything at once, without waiting for any prompt.
      for (const line of ["1", "212", "1", "2", "100", "9"]) {
        await ctx.page.keyboard.type(line);
        await ctx.page.keyboard.press("Enter");
      }
      await ctx.page.waitForFunction(() => document.getElementById("estado").textContent.startsWith("El programa ha terminado"));
      // The first result has left the screen by now.
      const text = (await settle(web)).join("\n");
      for (const want of ["Grados en Celcius: 100", "En Fahrenheit es: 212", "Continuar?: 9"]) {
        if (!text.includes(want)) throw new Error(`no "${want}" on the screen:\n${text}`);
      }
      const status = await web.exitStatus();
      if (status !== "status 0") throw new Error(status);
      ctx.report.push(`  both results on the screen, ${status}`);
    },
  },
  {
    name: "ctrl_c_in_a_read",
    run: (ctx) =>
      compare(ctx.native(), ctx.web, [{ type: "1" }, { key: "Enter" }, { type: "21" }, { key: "Control+C" }], ctx.report),
  },
);

async function heap(page) {
  return page.evaluate(() => performance.memory.usedJSHeapSize);
}

// The page answers at once, and its button and checkbox still work.
async function responsive(ctx) {
  const start = Date.now();
  await ctx.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  const took = Date.now() - start;
  if (took > 2000) throw new Error(`the page took ${took} ms to draw a frame`);
  // The checkbox turns xterm.js's screen-reader mode on and off: its
  // accessibility tree holds the rows as text.
  const tree = () => ctx.page.evaluate(() => document.querySelector(".xterm-accessibility-tree")?.textContent ?? null);
  await ctx.page.click("#lector");
  await ctx.page
    .waitForFunction(() => document.querySelector(".xterm-accessibility-tree")?.textContent.trim(), null, { timeout: 5000 })
    .catch(async () => {
      throw new Error(`screen-reader mode shows no rows: ${JSON.stringify(await tree())}`);
    });
  await ctx.page.click("#lector");
  if ((await tree()) !== null) throw new Error("screen-reader mode stays on");
  ctx.report.push(`  a frame drawn ${took} ms after asking; screen-reader mode on and off`);
}

// -- Main -----------------------------------------------------------------------

// What the page may break: it must ask for nothing but its own files, break
// no rule of its policy, and keep nothing.
async function checkPageRules(page, origin, requests) {
  const problems = [];
  for (const r of requests) {
    if (!r.startsWith("GET " + origin)) problems.push(`request ${r}`);
  }
  const state = await page.evaluate(async () => ({
    violations: window.__violations,
    cookie: document.cookie,
    local: localStorage.length,
    session: sessionStorage.length,
    databases: (await indexedDB.databases()).length,
  }));
  if (state.violations.length) problems.push(`policy violations: ${state.violations.join("; ")}`);
  if (state.cookie || state.local || state.session || state.databases) {
    problems.push(`stored something: ${JSON.stringify(state)}`);
  }
  const cookies = await page.context().cookies();
  if (cookies.length) problems.push(`cookies: ${JSON.stringify(cookies)}`);
  return problems;
}

// One scenario in a fresh browser context; its screenshot is left in the
// results folder.
async function play(browser, server, scenario) {
  const context = await browser.newContext({ viewport: { width: 900, height: 760 } });
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  page.on("request", (r) => requests.push(`${r.method()} ${r.url()}`));
  page.on("pageerror", (e) => errors.push(e.message));
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) =>
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
  });
  let native = null;
  const report = [];
  const ctx = {
    page,
    web: new PageTerminal(page),
    native: () => (native = new NativeTerminal(opts.native)),
    report,
  };
  let ok = true;
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => document.getElementById("estado").textContent.includes("en marcha"));
    await page.focus(".xterm-helper-textarea");
    await scenario.run(ctx);
    const problems = await checkPageRules(page, server.url, requests);
    problems.push(...errors.map((e) => `page error: ${e}`));
    if (problems.length) throw new Error(problems.join("\n"));
  } catch (e) {
    ok = false;
    report.push(String(e.stack || e));
  } finally {
    await page.screenshot({ path: join(opts.results, `${scenario.name}.png`) }).catch(() => {});
    if (native) native.close();
    await context.close();
  }
  return { ok, report };
}

async function main() {
  const server = await startServer(resolve(opts.page));
  const browser = await chromium.launch({
    executablePath: opts.chromium,
    args: CHROMIUM_ARGS,
  });
  const results = [];
  let passed = 0;
  let failed = 0;
  try {
    for (const scenario of SCENARIOS) {
      if (opts.only && !opts.only.some((n) => scenario.name.includes(n))) continue;
      let { ok, report } = await play(browser, server, scenario);
      if (!ok && report.some((r) => r.includes("Target crashed"))) {
        // Chromium's renderer has once died on a busy machine: one more go,
        // said in the results.
        const again = await play(browser, server, scenario);
        ok = again.ok;
        report = ["  the page's renderer crashed; run again:", ...again.report];
      }
      if (ok) passed++;
      else failed++;
      const line = `${ok ? "ok  " : "FAIL"} ${scenario.name}`;
      console.log(line);
      if (!ok) console.log(report.join("\n"));
      results.push(line, ...report);
    }
  } finally {
    await browser.close();
    server.stop();
  }
  const summary = `${passed} passed, ${failed} failed`;
  results.push(summary);
  writeFileSync(join(opts.results, "results.txt"), results.join("\n") + "\n");
  console.log(summary);
  console.log(`screenshots and results.txt in ${resolve(opts.results)}`);
  process.exit(failed || !passed ? 1 : 0);
}

await main();
