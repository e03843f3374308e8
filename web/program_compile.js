// SPDX-License-Identifier: MIT
// The program's WebAssembly, fetched and compiled as soon as the page starts:
// index.html loads this module on its own (async), so the compile runs while
// xterm.js is still loading, and page.js takes the same promise when it
// imports it. A server that sends gradovert.wasm as something other than
// application/wasm (which compileStreaming refuses) gets it compiled from
// its bytes instead.
//
// A compile that failed is not kept: the next program() fetches and
// compiles again (a network that failed once may not fail twice), asking
// the server past the browser's HTTP cache, which may hold what failed.

// What kept the program from the page, as page.js tells it to the visitor:
// `kind` is "network" (no answer, or an answer cut short), "http" (the
// server's answer was not the file: `status`) or "damaged" (bytes that do
// not compile).
export class ProgramError extends Error {
  constructor(kind, detail, status = 0) {
    super(`gradovert.wasm: ${detail}`);
    this.kind = kind;
    this.status = status;
  }
}

async function compile(url, cache) {
  let response;
  try {
    response = await fetch(url, { cache });
  } catch (e) {
    throw new ProgramError("network", String(e));
  }
  if (!response.ok) {
    throw new ProgramError("http", `HTTP ${response.status}`, response.status);
  }
  const type = (response.headers.get("Content-Type") || "").split(";")[0].trim().toLowerCase();
  try {
    if (type === "application/wasm" && typeof WebAssembly.compileStreaming === "function") {
      return await WebAssembly.compileStreaming(response);
    }
    return await WebAssembly.compile(await response.arrayBuffer());
  } catch (e) {
    // The bytes stopped coming (a TypeError, or an AbortError in Firefox),
    // or they are not a module this browser compiles.
    throw new ProgramError(e instanceof WebAssembly.CompileError ? "damaged" : "network", String(e));
  }
}

const WASM = new URL("gradovert.wasm", import.meta.url);
let pending = null;
let tries = 0;

// The compiled program: the same promise while it stands, a fresh fetch and
// compile after a failure or after forgetProgram().
export function program() {
  if (pending === null) {
    const attempt = compile(WASM, tries++ === 0 ? "default" : "no-cache");
    pending = attempt;
    // Its failure is the page's to say when it starts the program.
    attempt.catch(() => {
      if (pending === attempt) {
        pending = null;
      }
    });
  }
  return pending;
}

// Drops the compiled program, for one that compiled but cannot run with this
// page (a newer build's, whose imports differ: a WebAssembly.LinkError).
export function forgetProgram() {
  pending = null;
}

program();
