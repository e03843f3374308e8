#!/usr/bin/env node
// SPDX-License-Identifier: MIT
// The web page's cost to a visitor, against a floor: a page that loads the
// same xterm.mjs and xterm.css, opens the same terminal and writes the
// native program's welcome screen into it in one go, with no program. The
// floor's text is the native program's own output up to its first question.
//
// Time: from the start of the navigation to the first prompt on the screen
// (a MutationObserver sees the row appear), in headless Chromium, each load
// in a fresh browser context (no cache, no service worker), the page and the
// floor alternating, at normal speed and with the CPU slowed 4 times (CDP
// Emulation.setCPUThrottlingRate, as Lighthouse's mobile profile does).
// Medians and the page's ratio to the floor.
//
// Bytes: one first visit of the page, until its service worker's cache
// holds every file of the page but the worker itself; every response the
// server sent during it, its headers as they went and its body gzip -9
// compressed (as a server that compresses would send it).
//
// Both served by tests/web/static_server.mjs on 127.0.0.1. Not a test: it
// prints figures.
//
// Where the time goes: with --trace DIR, one more load of each at 4x under
// Chromium's tracing (kept as DIR/page.json and DIR/floor.json), and the
// split of the renderer's main thread from the HTML's arrival to the first
// prompt: parsing, scripts, WebAssembly, callbacks (xterm.js's writes and
// the program), xterm.js's drawing, layout and paint, garbage collection,
// and the time it waited.
//
// Two pages against each other: with --against OTHER/web, the page and the
// other page (another build of it) alternate instead, with no floor, in four
// settings: the desktop size above and a phone emulated (390 x 844 CSS px,
// touch, isMobile, a device scale factor of 3), each at normal speed and at
// 4x. For each setting the two medians, their ranges and the ratio of the
// page to the other; and one first visit of each, each counted until its
// own worker holds every file of its own folder but the worker.
//
// Usage: node bench/web_page_bench.mjs BUILD/web NATIVE-GRADOVERT [LOADS] [--trace DIR]
//        node bench/web_page_bench.mjs BUILD/web NATIVE-GRADOVERT [LOADS] --against OTHER/web
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { gzipSync } from "node:zlib";
import { CHROMIUM_ARGS, EXECUTABLE as CHROMIUM } from "../tests/web/engines/chromium.mjs";
import { PROMPTS } from "../tests/web/dialogue_texts.mjs";
import { pageFiles } from "../tests/web/page_files.mjs";
import { startStaticServer } from "../tests/web/static_server.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const args = process.argv.slice(2);
const traceAt = args.indexOf("--trace");
const traceDir = traceAt >= 0 ? resolve(args.splice(traceAt, 2)[1]) : null;
const againstAt = args.indexOf("--against");
const against = againstAt >= 0 ? resolve(args.splice(againstAt, 2)[1]) : null;
const [dirArg, native, loadsArg] = args;
const loads = Number(loadsArg || 9);
if (!dirArg || !native || (againstAt >= 0 && !against) || (against && traceDir)) {
  console.error(
    "usage: web_page_bench.mjs BUILD/web NATIVE-GRADOVERT [LOADS] [--trace DIR]\n" +
      "       web_page_bench.mjs BUILD/web NATIVE-GRADOVERT [LOADS] --against OTHER/web",
  );
  process.exit(2);
}
const dir = resolve(dirArg);
const PROMPT = PROMPTS[0];

// The floor page, from the native program's output with no input.
function floorPage() {
  let out;
  try {
    out = execFileSync(native, [], { input: "", encoding: "latin1" });
  } catch (e) {
    out = e.stdout; // the end of input may end it with a failing status
  }
  const end = out.indexOf(PROMPT);
  if (end < 0) throw new Error(`no "${PROMPT}" in the native program's output`);
  const welcome = out.slice(0, end + PROMPT.length + 1).replace(/\n/g, "\r\n");
  const floor = mkdtempSync(join(tmpdir(), "gradovert-floor-"));
  for (const f of ["xterm.mjs", "xterm.css", "page.css"]) copyFileSync(join(dir, f), join(floor, f));
  writeFileSync(
    join(floor, "index.html"),
    '<!DOCTYPE html>\n<html lang="es">\n<head>\n<meta charset="utf-8">\n<title>floor</title>\n' +
      '<link rel="stylesheet" href="xterm.css">\n<link rel="stylesheet" href="page.css">\n' +
      '<script type="module" src="floor.js"></script>\n</head>\n<body>\n<main><div id="terminal"></div></main>\n</body>\n</html>\n',
  );
  writeFileSync(
    join(floor, "floor.js"),
    'import { Terminal } from "./xterm.mjs";\n' +
      'const term = new Terminal({ cols: 80, rows: 24, scrollback: 1000, fontFamily: "monospace" });\n' +
      'term.open(document.getElementById("terminal"));\n' +
      `term.write(${JSON.stringify(welcome)});\n`,
  );
  return floor;
}

// performance.now() (from the start of the navigation) when a row of the
// terminal first starts with the prompt.
function watchForPrompt(prompt) {
  const seen = () => {
    for (const row of document.querySelectorAll(".xterm-rows > div")) {
      if (row.textContent.startsWith(prompt)) return true;
    }
    return false;
  };
  new MutationObserver((_, observer) => {
    if (seen()) {
      // Said on the console: waiting for it from here would put Playwright's
      // own script into the page while it loads.
      performance.mark("prompt");
      console.log(`prompt at ${performance.now()}`);
      observer.disconnect();
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

// The sizes a page is loaded at: the desktop's, and a phone's (Chromium's
// device emulation through the DevTools protocol, as playwright sets it).
const DESKTOP = { viewport: { width: 900, height: 760 } };
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

async function load(browser, url, rate, trace = null, size = DESKTOP) {
  const context = await browser.newContext(size);
  const page = await context.newPage();
  await page.addInitScript(watchForPrompt, PROMPT);
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate });
  const prompt = page.waitForEvent("console", {
    predicate: (m) => m.text().startsWith("prompt at "),
    timeout: 60000,
  });
  if (trace) {
    await browser.startTracing(page, {
      path: trace,
      categories: ["devtools.timeline", "v8", "v8.wasm", "blink.user_timing", "disabled-by-default-devtools.timeline"],
    });
  }
  await page.goto(url);
  const ms = Number((await prompt).text().slice("prompt at ".length));
  if (trace) await browser.stopTracing();
  await context.close();
  return ms;
}

// The renderer's main thread from the first ParseHTML to the prompt's mark:
// the time of each kind of work done directly in its tasks, in ms.
const KINDS = [
  ["parse HTML and CSS", /^(ParseHTML|ParseAuthorStyleSheet)$/],
  ["scripts (compile, evaluate)", /^(v8\.compile|v8\.compileModule|v8\.evaluateModule|EvaluateScript)$/],
  ["WebAssembly", /wasm/i],
  ["callbacks (xterm.js writes, the program)", /^(TimerFire|FunctionCall|v8\.callFunction|EventDispatch|v8\.runMicrotasks|RunMicrotasks)$/],
  ["drawing the rows (animation frames)", /^FireAnimationFrame$/],
  ["layout, style, paint", /^(Layout|UpdateLayoutTree|PrePaint|Paint|Layerize|Commit|UpdateLayer)$/],
  ["garbage collection", /GC/],
];
const OTHER = "other work in tasks (promise callbacks, the program among them)";
function split(file) {
  const events = JSON.parse(readFileSync(file, "utf8")).traceEvents;
  const parse = events.find((e) => e.name === "ParseHTML");
  const mark = events.find((e) => e.name === "prompt" && e.pid === parse.pid);
  const start = parse.ts;
  const end = mark ? mark.ts : Infinity;
  const main = events
    .filter((e) => e.pid === parse.pid && e.tid === parse.tid && e.ph === "X" && e.dur > 0 && e.ts < end && e.ts + e.dur > start)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const sums = new Map(KINDS.map(([k]) => [k, 0]));
  sums.set(OTHER, 0);
  let taskEnd = -Infinity;
  let childEnd = -Infinity;
  let busy = 0;
  for (const e of main) {
    const from = Math.max(e.ts, start);
    const to = Math.min(e.ts + e.dur, end);
    if (e.name === "RunTask" && e.ts >= taskEnd) {
      taskEnd = e.ts + e.dur;
      busy += to - from;
    } else if (e.ts < taskEnd && e.ts >= childEnd && e.name !== "RunTask") {
      childEnd = e.ts + e.dur;
      const kind = KINDS.find(([, re]) => re.test(e.name));
      const key = kind ? kind[0] : OTHER;
      sums.set(key, sums.get(key) + (to - from));
    }
  }
  const direct = [...sums.values()].reduce((a, b) => a + b, 0);
  sums.set(OTHER, sums.get(OTHER) + busy - direct);
  sums.set("waiting (network, other threads)", end - start - busy);
  return { total: (end - start) / 1000, parts: [...sums].map(([k, v]) => [k, v / 1000]) };
}

// The files the service worker keeps: every file of the page but itself
// (page_files.mjs, web/page_files.cmake's reading of web/page_files.txt).
const keptFiles = () => pageFiles().filter((name) => name !== "service_worker.js");

// Every response of one first visit, until the worker's cache holds every
// file it keeps (the cache is made before any file is in it, and filled in
// parallel). Each file is put only once its whole body has come, so by then
// every response the visit needs has been sent.
async function firstVisit(browser, server, kept = keptFiles()) {
  server.log.length = 0;
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(server.url);
  await page.evaluate(async (kept) => {
    const whole = async () => {
      for (const name of await caches.keys()) {
        if (!name.startsWith("gradovert-")) continue;
        const held = new Set((await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname.slice(1)));
        if (kept.every((file) => held.has(file))) return true;
      }
      return false;
    };
    for (const end = Date.now() + 30000; !(await whole()); ) {
      if (Date.now() > end) throw new Error("the service worker's cache never held every file");
      await new Promise((r) => setTimeout(r, 50));
    }
  }, kept);
  await context.close();
  return [...server.log];
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The files of a built page's own folder that its worker keeps: for a
// build of another commit, whose list may not be this one's.
const folderFiles = (folder) => readdirSync(folder).filter((name) => name !== "service_worker.js");

const sentBytes = (visit) =>
  visit.reduce((sum, r) => sum + r.headerBytes + (r.body.length ? gzipSync(r.body, { level: 9 }).length : 0), 0);
const range = (xs) => `${Math.min(...xs).toFixed(0)}-${Math.max(...xs).toFixed(0)}`;

if (against) {
  const SETTINGS = [
    ["desktop 900x760", DESKTOP, 1],
    ["desktop 900x760", DESKTOP, 4],
    ["phone 390x844", PHONE, 1],
    ["phone 390x844", PHONE, 4],
  ];
  const servers = { page: await startStaticServer(dir), other: await startStaticServer(against) };
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS });
  const times = SETTINGS.map(() => ({ page: [], other: [] }));
  const visits = {};
  try {
    // One of each first, not counted: the machine's caches warm up.
    await load(browser, servers.page.url, 1);
    await load(browser, servers.other.url, 1);
    for (let i = 0; i < loads; i++) {
      for (let s = 0; s < SETTINGS.length; s++) {
        const [, size, rate] = SETTINGS[s];
        // Alternating which goes first.
        const order = (i + s) % 2 ? ["other", "page"] : ["page", "other"];
        for (const which of order) times[s][which].push(await load(browser, servers[which].url, rate, null, size));
      }
    }
    visits.page = await firstVisit(browser, servers.page, folderFiles(dir));
    visits.other = await firstVisit(browser, servers.other, folderFiles(against));
  } finally {
    await browser.close();
    await servers.page.stop();
    await servers.other.stop();
  }
  console.log(`page:  ${dir}`);
  console.log(`other: ${against}`);
  for (const which of ["page", "other"]) {
    const v = visits[which];
    console.log(
      `first visit, ${which.padEnd(5)}: ${v.length} responses, ${(sentBytes(v) / 1024).toFixed(1)} KiB with bodies gzip -9 ` +
        `(headers as sent), until its worker's cache holds every file`,
    );
  }
  console.log(`navigation to first prompt, medians of ${loads} (min-max), ms:`);
  SETTINGS.forEach(([name, , rate], s) => {
    const { page, other } = times[s];
    const p = median(page);
    const o = median(other);
    console.log(
      `  ${`${name}, CPU ${rate}x`.padEnd(24)} page ${p.toFixed(0).padStart(5)} (${range(page)}), ` +
        `other ${o.toFixed(0).padStart(5)} (${range(other)}), ratio ${(p / o).toFixed(2)}`,
    );
  });
  process.exit(0);
}

const floor = floorPage();
const pageServer = await startStaticServer(dir);
const floorServer = await startStaticServer(floor);
const browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS });
const times = { 1: { page: [], floor: [] }, 4: { page: [], floor: [] } };
let visit;
try {
  // One of each first, not counted: the machine's caches warm up.
  await load(browser, pageServer.url, 1);
  await load(browser, floorServer.url, 1);
  for (let i = 0; i < loads; i++) {
    for (const rate of [1, 4]) {
      // Alternating which goes first.
      const order = i % 2 ? ["floor", "page"] : ["page", "floor"];
      for (const which of order) {
        times[rate][which].push(await load(browser, (which === "page" ? pageServer : floorServer).url, rate));
      }
    }
  }
  visit = await firstVisit(browser, pageServer);
  if (traceDir) {
    mkdirSync(traceDir, { recursive: true });
    await load(browser, pageServer.url, 4, join(traceDir, "page.json"));
    await load(browser, floorServer.url, 4, join(traceDir, "floor.json"));
  }
} finally {
  await browser.close();
  await pageServer.stop();
  await floorServer.stop();
  rmSync(floor, { recursive: true, force: true });
}

let raw = 0;
let sent = 0;
console.log(`a first visit: ${visit.length} responses, until the service worker's cache holds every file`);
for (const r of visit) {
  const gz = r.body.length ? gzipSync(r.body, { level: 9 }).length : 0;
  raw += r.headerBytes + r.body.length;
  sent += r.headerBytes + gz;
  console.log(
    `  ${r.status} ${r.path.padEnd(24)} ${String(r.body.length).padStart(8)} B body ` +
      `${String(gz).padStart(7)} B gzip ${String(r.headerBytes).padStart(4)} B headers`,
  );
}
console.log(`first visit: ${(raw / 1024).toFixed(1)} KiB raw, ${(sent / 1024).toFixed(1)} KiB with bodies gzip -9`);
for (const rate of [1, 4]) {
  const p = median(times[rate].page);
  const f = median(times[rate].floor);
  console.log(
    `navigation to first prompt, CPU ${rate}x, medians of ${loads}: page ${p.toFixed(0)} ms, ` +
      `floor ${f.toFixed(0)} ms, ratio ${(p / f).toFixed(2)} ` +
      `(page ${Math.min(...times[rate].page).toFixed(0)}-${Math.max(...times[rate].page).toFixed(0)}, ` +
      `floor ${Math.min(...times[rate].floor).toFixed(0)}-${Math.max(...times[rate].floor).toFixed(0)})`,
  );
}
if (traceDir) {
  const page = split(join(traceDir, "page.json"));
  const floorSplit = split(join(traceDir, "floor.json"));
  console.log(`main thread, CPU 4x, from the HTML to the prompt (ms): page ${page.total.toFixed(0)}, floor ${floorSplit.total.toFixed(0)}`);
  for (let i = 0; i < page.parts.length; i++) {
    console.log(`  ${page.parts[i][0].padEnd(66)} ${page.parts[i][1].toFixed(0).padStart(5)} ${floorSplit.parts[i][1].toFixed(0).padStart(5)}`);
  }
}
