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
// Faults, for the tests of what a bad server or network does to the page:
// fault(path, what) puts one on a path ("/gradovert.wasm"; "/" and
// "/index.html" are one file; "*" is every path), clearFaults() takes them
// all away. `what` is one of
//   { status: 503 }        that status, with a short text body
//   { bytes: "..." }       these bytes (a string or a Buffer) instead of the
//                          file's, with their own ETag, as a file of another
//                          build would have
//   { drop: true }         the file's headers and half its body, then the
//                          connection closed
//   { headers: {...} }     the file as it is, with these headers added or
//                          replaced (e.g. "Cache-Control": "no-store")
// The `headers` option of startStaticServer adds headers
// to every file it sends (e.g. { "Cache-Control": "no-cache" }).
//
// The log has, for each request once it is over: path, method, status, body
// (the bytes sent), headerBytes (the status line and headers as they went
// out), headers (those sent), request (the request's headers), fault (the
// fault's own description, or null) and dropped (whether the connection was
// cut before the body's end): a test can show that a fault was really sent.
import { createHash } from "node:crypto";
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

// The path a fault is put on: the folder is its index.html.
const faultPath = (path) => (path.endsWith("/") ? path + "index.html" : path);

function describe(path, what) {
  if (what.status !== undefined) return `${path}: status ${what.status}`;
  if (what.bytes !== undefined) return `${path}: ${Buffer.from(what.bytes).length} wrong bytes`;
  if (what.drop) return `${path}: connection dropped half way`;
  return `${path}: headers ${JSON.stringify(what.headers)}`;
}

export async function startStaticServer(dir, { wasmType = TYPES[".wasm"], headers: extra = {} } = {}) {
  const state = { dir, log: [], port: 0, server: null, faults: new Map() };
  // The fault for a request of this path, its own or the one for every path.
  const takeFault = (path) => state.faults.get(faultPath(path)) ?? state.faults.get("*") ?? null;
  const handle = (request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = normalize(join(state.dir, path.endsWith("/") ? path + "index.html" : path));
    const fault = request.method === "GET" || request.method === "HEAD" ? takeFault(path) : null;
    let stat = null;
    try {
      stat = file.startsWith(normalize(state.dir) + sep) ? statSync(file) : null;
    } catch {
      stat = null;
    }
    let status = 200;
    let body = Buffer.alloc(0);
    let drop = false;
    const headers = {};
    if (request.method !== "GET" && request.method !== "HEAD") {
      status = 501;
    } else if (fault && fault.status !== undefined) {
      status = fault.status;
      body = Buffer.from(`${status}\n`);
      headers["Content-Type"] = "text/plain; charset=utf-8";
      headers["Content-Length"] = String(body.length);
    } else if (!stat || !stat.isFile()) {
      status = 404;
    } else {
      // As nginx does: a validator of the file's time and size, which
      // If-None-Match is checked against when a request has it, and
      // If-Modified-Since only otherwise. Bytes that are not the file's
      // have a validator of their own.
      const wrong = fault && fault.bytes !== undefined ? Buffer.from(fault.bytes) : null;
      const modified = new Date(Math.floor(stat.mtimeMs / 1000) * 1000);
      const etag = wrong
        ? `"w-${createHash("sha256").update(wrong).digest("hex").slice(0, 16)}"`
        : `"${Math.floor(stat.mtimeMs / 1000).toString(16)}-${stat.size.toString(16)}"`;
      headers["Last-Modified"] = modified.toUTCString();
      headers.ETag = etag;
      Object.assign(headers, extra, fault && fault.headers);
      const match = request.headers["if-none-match"];
      const since = Date.parse(request.headers["if-modified-since"] || "");
      const fresh =
        !(fault && fault.drop) &&
        (match !== undefined
          ? match.split(",").some((tag) => tag.trim().replace(/^W\//, "") === etag || tag.trim() === "*")
          : !wrong && !Number.isNaN(since) && modified.getTime() <= since);
      if (fresh) {
        status = 304;
      } else {
        const ext = extname(file);
        headers["Content-Type"] = ext === ".wasm" ? wasmType : TYPES[ext] || "application/octet-stream";
        body = wrong || readFileSync(file);
        headers["Content-Length"] = String(body.length);
        drop = Boolean(fault && fault.drop) && request.method === "GET";
      }
    }
    const sent = request.method === "HEAD" ? Buffer.alloc(0) : drop ? body.subarray(0, body.length >> 1) : body;
    let logged = false;
    const log = () => {
      if (logged) return;
      logged = true;
      state.log.push({
        path,
        method: request.method,
        status,
        body: sent,
        // The status line and headers as they went out.
        headerBytes: Buffer.byteLength(response._header || ""),
        headers: { ...headers },
        request: { ...request.headers },
        fault: fault ? describe(path, fault) : null,
        dropped: drop,
      });
    };
    response.on("finish", log);
    response.writeHead(status, headers);
    if (drop) {
      // Half the body, as far as the socket takes it, then the connection
      // goes: the browser sees fewer bytes than Content-Length promised.
      response.write(sent, () => {
        log();
        response.socket?.destroy();
      });
    } else {
      response.end(request.method === "HEAD" ? undefined : body);
    }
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
    get dir() {
      return state.dir;
    },
    setDir(d) {
      state.dir = d;
    },
    fault(path, what) {
      const keys = ["status", "bytes", "drop", "headers"].filter((k) => what[k] !== undefined && what[k] !== false);
      if (keys.length !== 1) throw new Error(`a fault is one of status, bytes, drop or headers: ${JSON.stringify(what)}`);
      state.faults.set(path === "*" ? "*" : faultPath(path), { ...what });
    },
    clearFaults() {
      state.faults.clear();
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
