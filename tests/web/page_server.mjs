// SPDX-License-Identifier: MIT
// The page served as the README serves it: `python3 -m http.server`, here on
// 127.0.0.1 and a port of the system's choosing. stop() ends it.
import { spawn } from "node:child_process";

export async function startServer(dir) {
  const server = spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", dir, "0"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  const port = await new Promise((resolvePort, reject) => {
    const timer = setTimeout(() => reject(new Error("the server did not start: " + out)), 10000);
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const m = /port (\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolvePort(Number(m[1]));
      }
    });
    server.on("exit", () => reject(new Error("the server ended: " + out)));
  });
  server.stderr.resume();
  return { url: `http://127.0.0.1:${port}/`, stop: () => server.kill() };
}

// Chromium's flags for a quiet headless run (Playwright adds --headless, and
// --no-sandbox where it runs as root).
export const CHROMIUM_ARGS = [
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
