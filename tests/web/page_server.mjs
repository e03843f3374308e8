// SPDX-License-Identifier: MIT
// The page served as the README serves it: `python3 -m http.server`, here on
// 127.0.0.1 and a port of the system's choosing. stop() ends it. `requests`
// holds every request the server answered, in every engine and from the
// page's workers too, as "GET /path 200" (from the server's log).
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
  const requests = [];
  let log = "";
  server.stderr.setEncoding("latin1");
  server.stderr.on("data", (chunk) => {
    log += chunk;
    const lines = log.split("\n");
    log = lines.pop();
    for (const line of lines) {
      const m = /"(\S+) (\S+) [^"]*" (\d+)/.exec(line);
      if (m) requests.push(`${m[1]} ${m[2]} ${m[3]}`);
    }
  });
  return { url: `http://127.0.0.1:${port}/`, requests, stop: () => server.kill() };
}

