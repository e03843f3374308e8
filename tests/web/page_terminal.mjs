// SPDX-License-Identifier: MIT
// The page's terminal, through any engine's driver: its rows, as the only
// place that reads them from the page; its input (keys, pastes, a phone's
// keyboard, "Empezar de nuevo"); its status line.
import { PROMPTS } from "./dialogue_texts.mjs";
import { firstScreen, pad } from "./screens.mjs";
import { STEP_TIMEOUT, running, waitFor } from "./page_wait.mjs";

// The rows of xterm.js's screen as text, each without its trailing blanks
// (xterm.js draws some blanks as no-break spaces).
export async function pageRows(page) {
  const rows = await page.evaluate(() =>
    [...document.querySelectorAll(".xterm-rows > div")].map((d) => d.textContent.replace(/\u00a0/g, " ").trimEnd()),
  );
  return pad(rows);
}

// Waits until `test(rows)` holds for the page's rows; the rows go into the
// error otherwise.
export async function waitForRows(page, test, what, ms = STEP_TIMEOUT) {
  const start = Date.now();
  for (;;) {
    const rows = await pageRows(page);
    if (test(rows)) return rows;
    if (Date.now() - start > ms) throw new Error(`waited in vain for ${what}\n${rows.join("\n").trimEnd()}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Waits for a row that starts with `start`.
export const waitForRow = (page, start) =>
  waitForRows(page, (rows) => rows.some((r) => r.startsWith(start)), `a row starting "${start}"`);

export const status = (page) => page.evaluate(() => document.getElementById("estado").textContent);

export const focusTerminal = (page) => page.evaluate(() => document.querySelector(".xterm-helper-textarea").focus());

// The keypad's keys (data-tecla) for the keys of the tests' actions.
const KEYPAD_KEYS = { Enter: "intro", Backspace: "borrar", Tab: "tab", "Control+D": "ctrl-d", "Control+C": "ctrl-c" };
// Those of them behind the keypad's "Teclas de terminal".
const TERMINAL_KEYS = new Set(["tab", "ctrl-d", "ctrl-c"]);

export class PageTerminal {
  // `touch`: the page is a phone's, with touch (the keypad is tapped).
  constructor(page, { touch = false } = {}) {
    this.page = page;
    this.touch = touch;
  }

  rows() {
    return pageRows(this.page);
  }

  // `via` says how a phone sends the same keys: "insertText" and "compose"
  // (a touch keyboard's text and composition, through the DevTools
  // protocol), "keypad" (the page's own keys; "keyrow" is the same).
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
    } else if (action.via === "keyrow" || action.via === "keypad") {
      // The page's keypad: tapped where the driver has touch, clicked
      // elsewhere; a text key by key. The terminal's keys are behind their
      // control, opened first if it is closed.
      const press = (selector) => (this.touch ? page.tap : page.click)(selector);
      if (action.type !== undefined) {
        for (const ch of action.type) await press(`#teclas button[data-tecla="${ch}"]`);
      } else {
        const key = KEYPAD_KEYS[action.key];
        if (TERMINAL_KEYS.has(key)) {
          if (await page.evaluate(() => document.getElementById("teclas-terminal").hidden)) {
            await press("#mas-teclas");
            await waitFor(page, () => !document.getElementById("teclas-terminal").hidden, null, "the terminal's keys shown");
          }
          await press(`#teclas-terminal button[data-tecla="${key}"]`);
        } else {
          await press(`#teclas button[data-tecla="${key}"]`);
        }
      }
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
      // The old run's rows gone, the new run's first question drawn.
      await waitForRows(page, firstScreen, "the new run's first screen");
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
export function paste(page, text) {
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

// The program running, at its first question.
export async function started(page) {
  await running(page);
  await waitForRow(page, PROMPTS[0]);
}

export { running, waitFor };

// Plays `body()` on the page at a phone's `width` x `height`: where the
// window's inside is not that size and the driver plays frames (WebKitGTK's
// MiniBrowser is never narrower than its toolbar), in a frame of that size
// on top of the page, the page loaded again there; answers whether it was
// framed.
export async function atPhoneSize(page, width, height, body) {
  const inner = await page.evaluate(() => [innerWidth, innerHeight]);
  if ((inner[0] === width && inner[1] === height) || !page.frame) {
    await body();
    return false;
  }
  await page.evaluate(
    ([w, h]) => {
      const frame = document.createElement("iframe");
      frame.id = "telefono";
      frame.src = location.href;
      frame.style.cssText = `position: fixed; left: 0; top: 0; width: ${w}px; height: ${h}px; border: 0; background: #fff; z-index: 10`;
      document.body.append(frame);
    },
    [width, height],
  );
  await waitFor(
    page,
    () => document.getElementById("telefono").contentDocument?.getElementById("estado")?.textContent.includes("en marcha"),
    null,
    "the page in its frame",
  );
  await page.frame("#telefono");
  try {
    await body();
  } finally {
    await page.frame(null);
  }
  return true;
}
