// SPDX-License-Identifier: MIT
// Waiting for the page, the same in every browser test and every driver:
// Playwright's and Puppeteer's own waits take their arguments in different
// orders and selenium-webdriver has none, so the page is asked every 50 ms
// through evaluate, which all of them have.

// Generous: a loaded machine may be slow.
export const STEP_TIMEOUT = 30000;

// Waits until `fn` (run in the page with `arg`) gives something true.
export async function waitFor(page, fn, arg, what, ms = STEP_TIMEOUT) {
  const start = Date.now();
  for (;;) {
    const got = await page.evaluate(fn, arg);
    if (got) return got;
    if (Date.now() - start > ms) throw new Error(`waited in vain for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The program started (the page's status line says so) and the page's
// keypad has its keys (they come once the first question is drawn).
export const running = (page) =>
  waitFor(
    page,
    () =>
      document.getElementById("estado").textContent.includes("en marcha") &&
      document.querySelector("#teclas button") !== null,
    null,
    "a running program and the keypad's keys",
  );
