// SPDX-License-Identifier: MIT
// A static file server on 127.0.0.1 that a test can steer: its folder can be
// changed between requests, it can be stopped and started again on the same
// port, it can send .wasm with a wrong content type, and it keeps a log of
// every response (path, status, header and body bytes). It answers GET and
// HEAD for files, "/" with index.html, a request whose If-None-Match or
// If-Modified-Since the file still meets with 304 (every file has an ETag
// and a Last-Modified), and everything else with 404, as a static server
// does (python3 -m http.server sends Last-Modified only).
//
// A fault, for the scenarios of a server that misbehaves: `fault` (an option,
// or setFault(fn) at any time, null for none) is asked first for every
// request, as fault({ method, path, headers }), and answers null (served as
// usual) or the response to send instead, { status, headers, body }.
import { readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, sep } from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".txt": "text/plain; charset=utf-8",
  ".wasm": "application/wasm",
  ".webmanifest": "application/manifest+json",
};

export async function startStaticServer(dir, { wasmType = TYPES[".wasm"], fault = null } = {}) {
  const state = { dir, log: [], port: 0, server: null, fault };
  const handle = (request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const instead = state.fault?.({ method: request.method, path, headers: request.headers });
    if (instead) {
      const body = Buffer.from(instead.body ?? "");
      response.writeHead(instead.status, instead.headers ?? {});
      response.end(request.method === "HEAD" ? undefined : body);
      response.on("finish", () => {
        state.log.push({ path, status: instead.status, body, headerBytes: Buffer.byteLength(response._header || ""), fault: true });
      });
      return;
    }
    const file = normalize(join(state.dir, path.endsWith("/") ? path + "index.html" : path));
    let stat = null;
    try {
      stat = file.startsWith(normalize(state.dir) + sep) ? statSync(file) : null;
    } catch {
      stat = null;
    }
    let status = 200;
    let body = Buffer.alloc(0);
    const headers = {};
    if (request.method !== "GET" && request.method !== "HEAD") {
      status = 501;
    } else if (!stat || !stat.isFile()) {
      status = 404;
    } else {
      // As nginx does: a validator of the file's time and size, which
      // If-None-Match is checked against when a request has it, and
      // If-Modified-Since only otherwise.
      const modified = new Date(Math.floor(stat.mtimeMs / 1000) * 1000);
      const etag = `"${Math.floor(stat.mtimeMs / 1000).toString(16)}-${stat.size.toString(16)}"`;
      headers["Last-Modified"] = modified.toUTCString();
      headers.ETag = etag;
      const match = request.headers["if-none-match"];
      const since = Date.parse(request.headers["if-modified-since"] || "");
      const fresh =
        match !== undefined
          ? match.split(",").some((tag) => tag.trim().replace(/^W\//, "") === etag || tag.trim() === "*")
          : !Number.isNaN(since) && modified.getTime() <= since;
      if (fresh) {
        status = 304;
      } else {
        const ext = extname(file);
        headers["Content-Type"] = ext === ".wasm" ? wasmType : TYPES[ext] || "application/octet-stream";
        body = readFileSync(file);
        headers["Content-Length"] = String(body.length);
      }
    }
    response.writeHead(status, headers);
    response.end(request.method === "HEAD" ? undefined : body);
    response.on("finish", () => {
      state.log.push({
        path,
        status,
        body: request.method === "HEAD" ? Buffer.alloc(0) : body,
        // The status line and headers as they went out.
        headerBytes: Buffer.byteLength(response._header || ""),
      });
    });
  };
  const listen = () =>
    new Promise((resolve, reject) => {
      const server = createServer(handle);
      server.on("error", reject);
      server.listen(state.port, "127.0.0.1", () => {
        state.port = server.address().port;
        state.server = server;
        resolve();
      });
    });
  await listen();
  return {
    get url() {
      return `http://127.0.0.1:${state.port}/`;
    },
    log: state.log,
    setDir(d) {
      state.dir = d;
    },
    setFault(fn) {
      state.fault = fn;
    },
    async stop() {
      if (!state.server) return;
      const server = state.server;
      state.server = null;
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
    start: listen,
  };
}
