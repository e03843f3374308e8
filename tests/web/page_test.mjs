#!/usr/bin/env node
// SPDX-License-Identifier: MIT
// The web page in a browser, played as a person plays it, against the native
// program in a real terminal (tmux, on a pseudo-terminal). One list of
// scenarios, played in each engine asked for: Chromium, Firefox and WebKit,
// each through its thin driver in engines/ (what they offer: `newPage`
// gives goto, evaluate, evaluateSource, type, press, click, screenshot,
// watch, close, errors, crashed; Chromium's also tap, heap, cookies,
// requests and cdp). A scenario that needs what an engine's driver lacks
// names the engines it runs in.
//
// Each end-to-end case's answers are typed key by key, each line once the
// screen has settled on its prompt; a line left without a line break, and the
// end of the case's input, are Ctrl-D. After every step the page's terminal
// rows must be the rows of the native program's terminal, and both must end
// with the same exit status. Then: Backspace and Ctrl-U editing, a paste of
// several answers, a million-digit paste, a paste of binary junk, keys typed
// ahead of the program, Ctrl-C, and "Empezar de nuevo" in the middle of a read.
// Then the two pastes in a row, the page on a phone, the keyboard alone and
// axe-core's accessibility rules.
// Throughout, the page must break no rule of its Content-Security-Policy, ask
// for nothing but its own files, and keep nothing but its one cache.
//
// The page is served by `python3 -m http.server` on 127.0.0.1, started and
// stopped here. Each scenario leaves a screenshot (PNG) in the results folder
// of its engine (RESULTS/ENGINE/), beside results.txt.
//
// Usage: page_test.mjs --page DIR --native PROGRAM --cases DIR --results DIR
//        [--engine chromium|firefox|webkit]... [--only NAME]...
// Without --engine, Chromium alone. With --only, just the scenarios whose
// names hold one of the NAMEs.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { parseArgs } from "node:util";
import { PROMPTS, TEXTS, promptOf } from "./dialogue_texts.mjs";
import { startServer } from "./page_server.mjs";
import { STEP_TIMEOUT, running, waitFor } from "./page_wait.mjs";

const require = createRequire(new URL("../../web/package.json", import.meta.url));
const AXE_SOURCE = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const ENGINES = ["chromium", "firefox", "webkit"];

const { values: opts } = parseArgs({
  options: {
    page: { type: "string" },
    native: { type: "string" },
    cases: { type: "string" },
    results: { type: "string" },
    only: { type: "string", multiple: true },
    engine: { type: "string", multiple: true, default: ["chromium"] },
    chromium: { type: "string", default: "/usr/bin/chromium" },
    firefox: { type: "string", default: "/usr/bin/firefox-esr" },
    webkitdriver: { type: "string", default: "/usr/bin/WebKitWebDriver" },
  },
});
for (const e of opts.engine) {
  if (!ENGINES.includes(e)) {
    console.error(`--engine ${e}: not one of ${ENGINES.join(", ")}`);
    process.exit(2);
  }
}
for (const name of ["page", "native", "cases", "results"]) {
  if (!opts[name]) {
    console.error(`missing --${name}`);
    process.exit(2);
  }
}
mkdirSync(opts.results, { recursive: true });

const COLS = 80;
const ROWS = 24;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// -- The native program in tmux ---------------------------------------------

let tmuxCount = 0;
// A fixed environment: the caller's locale (one that is not installed, say,
// about which a shell would warn into the pane) and shell change nothing.
const tmuxEnv = {
  PATH: process.env.PATH ?? "/usr/bin:/bin",
  HOME: process.env.HOME ?? "/",
  TERM: "xterm-256color",
  SHELL: "/bin/sh",
  LC_ALL: "C.UTF-8",
};

class NativeTerminal {
  constructor(program) {
    this.socket = `gradovert-web-test-${process.pid}-${tmuxCount}`;
    // The shell notes the program's exit status when it ends, then leaves
    // its screen as it is; it survives Ctrl-C, which reaches the program.
    this.statusFile = join(resolve(opts.results), `.status-${process.pid}-${tmuxCount++}`);
    rmSync(this.statusFile, { force: true });
    const shell = `trap : INT QUIT; '${program}'; echo $? > '${this.statusFile}'; exec sleep 100000`;
    this.tmux("new-session", "-d", "-x", String(COLS), "-y", String(ROWS), "-s", "g", "/bin/sh", "-c", shell,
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
      for (const text of [action.paste].flat()) {
        this.stdin = text;
        this.tmux("load-buffer", "-");
        this.stdin = undefined;
        this.tmux("paste-buffer", "-d", "-t", "g");
      }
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

// -- The page, in any engine -------------------------------------------------

const status = (page) => page.evaluate(() => document.getElementById("estado").textContent);

const focusTerminal = (page) => page.evaluate(() => document.querySelector(".xterm-helper-textarea").focus());

class PageTerminal {
  constructor(page) {
    this.page = page;
  }

  async rows() {
    const rows = await this.page.evaluate(() =>
      [...document.querySelectorAll(".xterm-rows > div")].map((d) => d.textContent.replace(/\u00a0/g, " ").trimEnd()),
    );
    return pad(rows);
  }

  // `via` says how a phone sends the same keys: "insertText" and "compose"
  // (a touch keyboard's text and composition, through the DevTools
  // protocol), "keyrow" (the page's row of keys).
  async send(action) {
    const page = this.page;
    if (action.via === "insertText") {
      await (await this.cdp()).send("Input.insertText", { text: action.type });
    } else if (action.via === "compose") {
      // As Android's keyboards send a word: a composition that grows, then
      // its text committed.
      const cdp = await this.cdp();
      for (let n = 1; n <= action.type.length; n++) {
        const text = action.type.slice(0, n);
        await cdp.send("Input.imeSetComposition", { text, selectionStart: n, selectionEnd: n });
      }
      await cdp.send("Input.insertText", { text: action.type });
    } else if (action.via === "keyrow") {
      const label = { "Control+D": "Ctrl-D", "Control+C": "Ctrl-C", Tab: "Tab" }[action.key];
      await page.tap(`#teclas button[data-tecla]:has-text("${label}")`);
    } else if (action.type !== undefined) {
      for (const ch of action.type) {
        if (ch === "\t") await page.press("Tab");
        else await page.type(ch);
      }
    } else if (action.key) {
      await page.press(action.key);
    } else if (action.paste !== undefined) {
      await paste(page, action.paste);
    } else if (action.restart) {
      await page.click("#empezar");
      await running(page);
      await focusTerminal(page);
    }
  }

  async cdp() {
    this.session ??= await this.page.cdp();
    return this.session;
  }

  status() {
    return status(this.page);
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

// A paste as the browser delivers it to the terminal; several texts are
// pasted one after the other in one task, so that the program cannot read
// in between.
function paste(page, text) {
  return page.evaluate((texts) => {
    const area = document.querySelector(".xterm-helper-textarea");
    for (const data of texts) {
      const clip = new DataTransfer();
      clip.setData("text/plain", data);
      const event = new ClipboardEvent("paste", { clipboardData: clip, bubbles: true, cancelable: true });
      // Firefox's constructor gives the event an empty clipboard of its own
      // instead: the event then carries the text as its own property.
      if (event.clipboardData?.getData("text/plain") !== data) Object.defineProperty(event, "clipboardData", { value: clip });
      area.dispatchEvent(event);
    }
  }, [text].flat());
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
// last that holds it are compared, that row from `from` on (a terminal under
// a flood of keys may drop or place elsewhere some of their echo: Linux's
// echo buffer is bounded, and keys wait for room in its input buffer).
async function compare(native, web, actions, report, from) {
  const steps = [...actions];
  const part = (rows) => {
    if (from === undefined) return rows;
    const at = rows.findLastIndex((r) => r.includes(from));
    return at < 0 ? [] : [rows[at].slice(rows[at].indexOf(from)), ...rows.slice(at + 1)];
  };
  let i = 0;
  let [n, w] = await Promise.all([settle(native), settle(web)]);
  const differ = () => part(n).join("\n") !== part(w).join("\n");
  for (;;) {
    // A loaded machine may pause a terminal's drawing for longer than a
    // settled screen's quiet: a few more looks before the screens differ.
    for (let look = 0; look < 3 && differ(); look++) {
      await sleep(1000);
      [n, w] = await Promise.all([settle(native), settle(web)]);
    }
    if (differ()) throw new Error(`screens differ after ${i} steps:\n${showScreens(n, w)}`);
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
    const echoOnly = action.type !== undefined || (action.paste !== undefined && ![action.paste].flat().join("").includes("\n"));
    [n, w] = await Promise.all([settle(native, echoOnly), settle(web, echoOnly)]);
  }
  if (from !== undefined && !w.some((r) => r.includes(from))) throw new Error(`no row holds ${from}`);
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
      const heapBefore = await heap(ctx);
      const digits = "1" + "0".repeat(999999);
      const w = await compare(
        ctx.native(),
        ctx.web,
        [{ type: "1" }, { key: "Enter" }, { paste: digits }, { key: "Enter" }],
        ctx.report,
        TEXTS.celsius_label,
      );
      await responsive(ctx);
      heapGrowth(ctx, heapBefore, await heap(ctx));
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
      const heapBefore = await heap(ctx);
      await paste(ctx.page, junk);
      await settle(ctx.web);
      await responsive(ctx);
      heapGrowth(ctx, heapBefore, await heap(ctx));
      ctx.report.push(`  after the junk: ${await ctx.web.status()}`);
      await ctx.page.screenshot(join(ctx.results, "binary_junk_then_restart-junk.png"));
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
        for (const ch of line) await ctx.page.type(ch);
        await ctx.page.press("Enter");
      }
      await waitFor(ctx.page, () => document.getElementById("estado").textContent.startsWith("El programa ha terminado"), null, "the end");
      // The first result has left the screen by now.
      const text = (await settle(web)).join("\n");
      for (const want of [
        promptOf(TEXTS.celsius_prompt) + "100",
        TEXTS.fahrenheit_label + "212",
        promptOf(TEXTS.continue_question) + "9",
      ]) {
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

// Two pastes in a row, the first larger than the 4096 bytes of input that
// wait for the program: the second's keys must come after the first's. The
// first's 700 conversions of 32 degrees (0 in Celsius) and the second's 212
// (100 in Celsius) end on "100" and the status of a "9" at the continue
// question. (On this page the program resumes inside the line discipline's
// hand-over of a line, so the first paste is read to its end before the
// second is dispatched; the order of held keys is tried alone by the line
// discipline's node test.)
SCENARIOS.push({
  name: "two_pastes_in_a_row",
  run: (ctx) =>
    compare(ctx.native(), ctx.web, [{ paste: ["1\n" + "32\n1\n1\n".repeat(700), "212\n9\n"] }], ctx.report, TEXTS.celsius_label),
});

// The page on a phone, upright and sideways (Chromium's emulation: touch,
// isMobile, so that the viewport tag counts, and a device scale factor).
for (const [width, height] of [[390, 844], [844, 390]]) {
  SCENARIOS.push({
    name: `phone_${width}x${height}`,
    engines: ["chromium"],
    viewport: { width, height, phone: true },
    run: async (ctx) => {
      const page = ctx.page;
      await settle(ctx.web);
      // All 80 columns inside the screen, and nothing scrolls sideways.
      const fit = await page.evaluate(() => {
        const out = [];
        const wide = (name, el) => {
          if (el && el.scrollWidth > el.clientWidth) out.push(`${name}: scrollWidth ${el.scrollWidth} > clientWidth ${el.clientWidth}`);
        };
        wide("the page", document.documentElement);
        wide("the body", document.body);
        for (const sel of ["#terminal", ".xterm", ".xterm-viewport", ".xterm-screen"]) wide(sel, document.querySelector(sel));
        const screen = document.querySelector(".xterm-screen").getBoundingClientRect();
        const box = document.getElementById("terminal").getBoundingClientRect();
        if (screen.left < 0 || screen.right > window.innerWidth) out.push(`the terminal spans ${screen.left} to ${screen.right} of ${window.innerWidth} px`);
        if (screen.left < box.left - 0.5 || screen.right > box.right + 0.5) out.push(`the terminal spans ${screen.left} to ${screen.right}, its box ${box.left} to ${box.right}`);
        const row = document.querySelector(".xterm-rows > div");
        return { out, font: getComputedStyle(row).fontSize, width: screen.width };
      });
      if (fit.out.length) throw new Error(fit.out.join("\n"));
      ctx.report.push(`  80 columns in ${fit.width.toFixed(0)} px, font ${fit.font}`);
      // A tap on the terminal gives it the focus (the phone's keyboard).
      await page.evaluate(() => document.activeElement?.blur());
      await page.tap("#terminal");
      const focused = await page.evaluate(() => document.activeElement?.classList.contains("xterm-helper-textarea"));
      if (!focused) throw new Error("a tap on the terminal does not focus it");
      // A touch keyboard's text and composition; the key row's Ctrl-D ends
      // the input at the continue question.
      await compare(
        ctx.native(),
        ctx.web,
        [
          { type: "1", via: "insertText" }, { key: "Enter" },
          { type: "212", via: "compose" }, { key: "Enter" },
          { key: "Control+D", via: "keyrow" },
        ],
        ctx.report,
      );
    },
  });
}

// Where a focus is seen: an outline or a shadow drawn for :focus-visible.
function focusShown() {
  const el = document.activeElement;
  const style = getComputedStyle(el);
  const outline = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0;
  return {
    id: el.id || el.className || el.tagName,
    tag: el.tagName,
    shown: outline || style.boxShadow !== "none",
    visible: el.matches(":focus-visible"),
  };
}

// The keyboard alone: from the load, Escape leaves the terminal, Tab reaches
// "Empezar de nuevo" and Enter on it starts a fresh run; every control is
// reached by Tab, its focus seen; the page says how, in Spanish.
SCENARIOS.push({
  name: "keyboard_alone",
  run: async (ctx) => {
    const page = ctx.page;
    await settle(ctx.web);
    const texts = await page.evaluate(() => ({
      help: document.getElementById("ayuda-teclado")?.textContent.trim(),
      label: document.querySelector(".xterm-helper-textarea").getAttribute("aria-label"),
    }));
    if (texts.help !== "Para salir del terminal con el teclado, pulsa Escape y luego Tab.") {
      throw new Error(`the line by the terminal: ${JSON.stringify(texts.help)}`);
    }
    if (texts.label !== "Entrada del terminal") throw new Error(`the terminal's input is labelled ${JSON.stringify(texts.label)}`);
    for (const ch of "1") await page.type(ch);
    await page.press("Escape");
    const out = await page.evaluate(focusShown);
    if (out.id !== "terminal" || !out.shown) throw new Error(`Escape leaves the focus on ${JSON.stringify(out)}`);
    if ((await ctx.web.rows()).some((r) => r.includes("^["))) throw new Error("Escape reached the program");
    await page.press("Tab");
    const button = await page.evaluate(focusShown);
    if (button.id !== "empezar" || !button.shown) throw new Error(`Tab after Escape went to ${JSON.stringify(button)}`);
    await page.screenshot(join(ctx.results, "keyboard_alone-empezar.png"));
    // Every control of the page, one Tab after the other.
    const controls = await page.evaluate(() =>
      [...document.querySelectorAll("a[href], button, input, select, textarea, [tabindex]")]
        .filter((el) => el.tabIndex >= 0 && !el.disabled && el.getClientRects().length && !el.closest(".xterm"))
        .map((el) => el.id || el.className || el.tagName),
    );
    const reached = new Map();
    // (Not past the last: Tab would leave the document for the browser's
    // own controls.)
    for (let n = 0; n < controls.length; n++) {
      if (n > 0) await page.press("Tab");
      const f = await page.evaluate(focusShown);
      reached.set(f.id, f);
    }
    const problems = [];
    for (const c of controls) {
      const f = reached.get(c);
      if (!f) problems.push(`${c} not reached by Tab`);
      else if (!f.shown && f.tag !== "TEXTAREA") problems.push(`${c} shows no focus`);
    }
    if (problems.length) throw new Error(`${problems.join("; ")} (reached: ${[...reached.keys()].join(", ")})`);
    ctx.report.push(`  Escape, Tab: #empezar; Tab reaches ${controls.join(", ")}`);
    // Shift-Tab from the first control goes back into the terminal; Escape,
    // Tab and Enter there start a fresh run.
    for (let n = 0; n < controls.length + 3 && (await page.evaluate(() => document.activeElement.id)) !== "empezar"; n++) {
      await page.press("Shift+Tab");
    }
    await page.press("Shift+Tab");
    const back = await page.evaluate(focusShown);
    if (!/xterm-helper-textarea/.test(back.id)) throw new Error(`Shift-Tab from #empezar went to ${JSON.stringify(back)}`);
    await page.press("Escape");
    await page.press("Tab");
    const again = await page.evaluate(focusShown);
    if (again.id !== "empezar") throw new Error(`Escape and Tab from the terminal went to ${JSON.stringify(again)}`);
    await page.press("Enter");
    // The fresh run's screen has not the old run's answer.
    await waitFor(
      page,
      (answered) => ![...document.querySelectorAll(".xterm-rows > div")].some((d) => d.textContent.includes(answered)),
      promptOf(TEXTS.menu) + "1",
      "a fresh run after Enter on #empezar",
    );
    await running(page);
    await focusTerminal(page);
    await compare(ctx.native(), ctx.web, keysOf("1\n212\n9\n"), ctx.report);
  },
});

// axe-core's rules of WCAG 2.1, A and AA, at the load and after a
// conversion, with the screen-reader mode off and on; in that mode the
// result is read from xterm.js's accessibility tree.
async function axe(ctx, when) {
  const page = ctx.page;
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluateSource(AXE_SOURCE);
  const found = await page.evaluate(async () => {
    const r = await window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] } });
    return r.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
  if (found.length) throw new Error(`axe-core, ${when}:\n  ${found.join("\n  ")}`);
  ctx.report.push(`  axe-core: nothing ${when}`);
}

const readerTree = (page) => page.evaluate(() => document.querySelector(".xterm-accessibility-tree")?.textContent ?? "");

async function readerMode(ctx, on) {
  await ctx.page.click("#lector");
  const got = await waitFor(ctx.page, (want) => !!document.querySelector(".xterm-accessibility-tree") === want, on, `screen-reader mode ${on ? "on" : "off"}`, 5000);
  await focusTerminal(ctx.page);
  return got;
}

SCENARIOS.push({
  name: "axe_and_screen_reader",
  run: async (ctx) => {
    const page = ctx.page;
    await settle(ctx.web);
    await axe(ctx, "at the load");
    await readerMode(ctx, true);
    await axe(ctx, "at the load, screen-reader mode on");
    await readerMode(ctx, false);
    const native = ctx.native();
    const steps = [{ type: "1" }, { key: "Enter" }, { type: "212" }, { key: "Enter" }];
    for (const a of steps) {
      await native.send(a);
      await ctx.web.send(a);
      await Promise.all([settle(native), settle(ctx.web)]);
    }
    if ((await native.rows()).join("\n") !== (await ctx.web.rows()).join("\n")) {
      throw new Error(`screens differ:\n${showScreens(await native.rows(), await ctx.web.rows())}`);
    }
    await axe(ctx, "after a conversion");
    await readerMode(ctx, true);
    await axe(ctx, "after a conversion, screen-reader mode on");
    // A conversion made in the mode: 32 degrees Fahrenheit are 0 Celsius.
    for (const a of [{ type: "1" }, { key: "Enter" }, { type: "1" }, { key: "Enter" }, { type: "32" }, { key: "Enter" }]) {
      await ctx.web.send(a);
      await settle(ctx.web);
    }
    await waitFor(page, (result) => new RegExp(result + "(?!\\d)").test(document.querySelector(".xterm-accessibility-tree")?.textContent ?? ""), TEXTS.celsius_label + "0",
      "the result in the accessibility tree", 5000).catch(async (e) => {
      throw new Error(`${e.message}: ${JSON.stringify((await readerTree(page)).slice(-400))}`);
    });
    await axe(ctx, "after a conversion in screen-reader mode");
    ctx.report.push("  the result read from the accessibility tree");
  },
});

// The JavaScript heap, where the engine's driver can measure it (Chromium).
async function heap(ctx) {
  return ctx.page.heap ? ctx.page.heap() : null;
}

function heapGrowth(ctx, before, after) {
  if (before === null) return;
  const grown = after - before;
  ctx.report.push(`  JS heap grew by ${(grown / 1048576).toFixed(1)} MiB`);
  if (grown > 64 * 1048576) throw new Error(`the JS heap grew by ${grown} bytes`);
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
  await waitFor(ctx.page, () => document.querySelector(".xterm-accessibility-tree")?.textContent.trim(), null, "rows", 5000).catch(
    async () => {
      throw new Error(`screen-reader mode shows no rows: ${JSON.stringify(await tree())}`);
    },
  );
  await ctx.page.click("#lector");
  if ((await tree()) !== null) throw new Error("screen-reader mode stays on");
  ctx.report.push(`  a frame drawn ${took} ms after asking; screen-reader mode on and off`);
}

// -- Main -----------------------------------------------------------------------

// What the page may break: it must ask for nothing but its own files, break
// no rule of its policy, and keep nothing but at most one Cache Storage
// cache of its own ("gradovert-..."). The server sees every request in every
// engine (each must be a GET of a file it has); Chromium's driver also sees
// requests to any other host, and the context's cookies.
async function checkPageRules(ctx, server, seenBefore) {
  const { page } = ctx;
  const problems = [];
  for (const r of page.requests ?? []) {
    if (!r.startsWith("GET " + server.url)) problems.push(`request ${r}`);
  }
  await sleep(100);
  const served = server.requests.slice(seenBefore);
  for (const r of served) {
    if (!/^GET \S+ (200|304)$/.test(r)) problems.push(`the server answered ${r}`);
  }
  if (!served.some((r) => r.startsWith("GET / "))) problems.push(`the server saw no request for the page: ${served.join(", ")}`);
  ctx.report.push(`  the server answered ${served.length} requests`);
  const state = await page.evaluate(async () => ({
    violations: window.__violations,
    cookie: document.cookie,
    local: localStorage.length,
    session: sessionStorage.length,
    databases: indexedDB.databases ? (await indexedDB.databases()).length : 0,
    caches: await caches.keys(),
  }));
  if (state.violations.length) problems.push(`policy violations: ${state.violations.join("; ")}`);
  const otherCaches = state.caches.filter((c) => !c.startsWith("gradovert-"));
  if (state.cookie || state.local || state.session || state.databases || otherCaches.length || state.caches.length > 1) {
    problems.push(`stored something: ${JSON.stringify(state)}`);
  }
  if (page.cookies) {
    const cookies = await page.cookies();
    if (cookies.length) problems.push(`cookies: ${JSON.stringify(cookies)}`);
  }
  return problems;
}

function watchPolicy() {
  window.__violations = [];
  document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
}

// One scenario in a fresh page of its own (nothing shared with the others);
// its screenshot is left in the engine's results folder.
async function play(browser, server, scenario, results) {
  const page = await browser.newPage(scenario.viewport ?? { width: 900, height: 760 });
  await page.watch(watchPolicy);
  let native = null;
  const report = [];
  const ctx = {
    page,
    web: new PageTerminal(page),
    native: () => (native = new NativeTerminal(opts.native)),
    report,
    results,
  };
  const seenBefore = server.requests.length;
  let ok = true;
  let crashed = false;
  try {
    await page.goto(server.url);
    await running(page);
    await focusTerminal(page);
    await scenario.run(ctx);
    const problems = await checkPageRules(ctx, server, seenBefore);
    problems.push(...page.errors.map((e) => `page error: ${e}`));
    if (problems.length) throw new Error(problems.join("\n"));
  } catch (e) {
    ok = false;
    crashed = page.crashed(e);
    report.push(String(e.stack || e));
  } finally {
    await page.screenshot(join(results, `${scenario.name}.png`)).catch(() => {});
    if (native) native.close();
    await page.close().catch(() => {});
  }
  return { ok, report, crashed };
}

// A scenario that has not ended after this long is taken for an engine or a
// driver that hangs (WebKitWebDriver once stopped answering in the middle of
// a scenario on a busy machine): its engine is started again and the
// scenario gets one more go, said in the results.
const SCENARIO_TIMEOUT = 240000;

async function playBounded(browser, server, scenario, results) {
  let timer;
  const hung = new Promise((answer) => {
    timer = setTimeout(
      () => answer({ ok: false, hung: true, report: [`  no end after ${SCENARIO_TIMEOUT / 1000} s`] }),
      SCENARIO_TIMEOUT,
    );
  });
  // A page that cannot even be opened fails the scenario, as any error does.
  const run = play(browser, server, scenario, results).catch((e) => ({ ok: false, report: [String(e.stack || e)] }));
  const outcome = await Promise.race([run, hung]);
  clearTimeout(timer);
  return outcome;
}

async function playEngine(engine, server, lines) {
  const results = join(opts.results, engine);
  mkdirSync(results, { recursive: true });
  const { launch } = await import(`./engines/${engine}.mjs`);
  const executable = { chromium: opts.chromium, firefox: opts.firefox, webkit: opts.webkitdriver }[engine];
  const start = Date.now();
  let browser = await launch({ executable });
  let passed = 0;
  let failed = 0;
  const out = [];
  try {
    for (const scenario of SCENARIOS) {
      if (opts.only && !opts.only.some((n) => scenario.name.includes(n))) continue;
      if (scenario.engines && !scenario.engines.includes(engine)) continue;
      // A hung engine is ended and started anew before anything else runs.
      const fresh = async (outcome) => {
        if (outcome.hung) {
          await Promise.race([Promise.resolve().then(() => browser.close()).catch(() => {}), sleep(10000)]);
          browser = await launch({ executable });
        }
        return outcome;
      };
      let { ok, report, crashed, hung } = await fresh(await playBounded(browser, server, scenario, results));
      if (!ok && (crashed || hung)) {
        // Chromium's renderer has once died on a busy machine: one more go,
        // said in the results.
        const again = await fresh(await playBounded(browser, server, scenario, results));
        ok = again.ok;
        report = [
          hung ? "  the engine did not answer; started again, run again:" : "  the page's renderer crashed; run again:",
          ...report,
          ...again.report,
        ];
      }
      if (ok) passed++;
      else failed++;
      const line = `${ok ? "ok  " : "FAIL"} ${engine} ${scenario.name}`;
      console.log(line);
      if (!ok) console.log(report.join("\n"));
      out.push(line, ...report);
    }
  } finally {
    await browser.close();
  }
  const summary = `${engine}: ${passed} of ${passed + failed} scenarios passed in ${Math.round((Date.now() - start) / 1000)} s`;
  out.push(summary);
  writeFileSync(join(results, "results.txt"), out.join("\n") + "\n");
  lines.push(summary);
  return { passed, failed };
}

async function main() {
  mkdirSync(opts.results, { recursive: true });
  const server = await startServer(resolve(opts.page));
  let passed = 0;
  let failed = 0;
  const lines = [];
  try {
    for (const engine of opts.engine) {
      const r = await playEngine(engine, server, lines);
      passed += r.passed;
      failed += r.failed;
    }
  } finally {
    server.stop();
  }
  for (const l of lines) console.log(l);
  console.log(`${passed} passed, ${failed} failed`);
  console.log(`screenshots and results.txt in ${resolve(opts.results)}/ENGINE`);
  process.exit(failed || !passed ? 1 : 0);
}

await main();
