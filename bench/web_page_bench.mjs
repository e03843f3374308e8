#!/usr/bin/env node
// SPDX-License-Identifier: MIT
// The web page's cost to a visitor: what a load transfers (every file the page
// asks for, raw and gzip -9 compressed, as a server that compresses would send
// it), and the time from the start of the navigation to the first prompt on
// the terminal in headless Chromium, served by python3 -m http.server on
// 127.0.0.1. Medians of several loads, each in a fresh browser context (no
// cache). Not a test: it prints figures.
//
// Usage: node bench/web_page_bench.mjs BUILD/web [LOADS]
import { readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { CHROMIUM_ARGS, startServer } from "../tests/web/page_server.mjs";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const dir = process.argv[2];
const loads = Number(process.argv[3] || 9);
if (!dir) {
  console.error("usage: web_page_bench.mjs BUILD/web [LOADS]");
  process.exit(2);
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const server = await startServer(dir);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: CHROMIUM_ARGS });
const times = [];
let files = new Set();
try {
  for (let i = 0; i < loads; i++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    const asked = new Set();
    page.on("request", (r) => asked.add(new URL(r.url()).pathname));
    await page.goto(server.url);
    // performance.now() counts from the start of the navigation.
    const handle = await page.waitForFunction(
      () => {
        const rows = document.querySelectorAll(".xterm-rows > div");
        for (const row of rows) {
          if (row.textContent.startsWith("Tipo de conversion:")) return performance.now();
        }
        return false;
      },
      null,
      { polling: "raf", timeout: 30000 },
    );
    times.push(await handle.jsonValue());
    files = asked;
    await context.close();
  }
} finally {
  await browser.close();
  server.stop();
}

let raw = 0;
let gz = 0;
const lines = [];
for (const path of [...files].sort()) {
  const file = join(dir, path === "/" ? "index.html" : path.slice(1));
  const bytes = readFileSync(file);
  const z = gzipSync(bytes, { level: 9 }).length;
  raw += statSync(file).size;
  gz += z;
  lines.push(`  ${path.padEnd(22)} ${String(bytes.length).padStart(8)} B raw ${String(z).padStart(8)} B gzip`);
}
console.log(`files the page loads (${files.size}):`);
console.log(lines.join("\n"));
console.log(`transfer: ${(raw / 1024).toFixed(1)} KiB raw, ${(gz / 1024).toFixed(1)} KiB gzip -9`);
console.log(
  `navigation to first prompt over ${loads} loads: median ${median(times).toFixed(0)} ms ` +
    `(min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)})`,
);
