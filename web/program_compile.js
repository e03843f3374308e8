// SPDX-License-Identifier: MIT
// The program's WebAssembly, fetched and compiled as soon as the page starts:
// index.html loads this module on its own (async), so the compile runs while
// xterm.js is still loading, and page.js takes the same promise when it
// imports it. A server that sends gradovert.wasm as something other than
// application/wasm (which compileStreaming refuses) gets it compiled from
// its bytes instead.
async function compile(url) {
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`gradovert.wasm: HTTP ${response.status}`);
  }
  const type = (response.headers.get("Content-Type") || "").split(";")[0].trim().toLowerCase();
  if (type === "application/wasm" && typeof WebAssembly.compileStreaming === "function") {
    return WebAssembly.compileStreaming(response);
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

export const compiled = compile(new URL("gradovert.wasm", import.meta.url));
// Its failure is the page's to say when it starts the program.
compiled.catch(() => {});
