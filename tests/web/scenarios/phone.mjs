// SPDX-License-Identifier: MIT
// The page on a phone, upright and sideways (Chromium's emulation: touch,
// isMobile, so that the viewport tag counts, and a device scale factor): the
// page no wider than the screen and all 80 columns within the terminal's
// box, a tap gives the terminal the focus, and a touch keyboard's text and
// composition (through the DevTools protocol) and the page's keys against
// the native program in tmux; and a table of what
// phones' keyboards send, each shape against the native program, with the
// screen-reader mode off and on.
import { focusTerminal, waitFor } from "../page_terminal.mjs";
import { PROMPTS } from "../dialogue_texts.mjs";
import { compare, firstQuestion, settle, showScreens, sleep } from "../screens.mjs";

// In the page, from its start: when the first question's row is first seen
// (performance.now(), in the task that draws it), and every layout shift
// with its time (Chromium's layout-shift entries).
function watchShifts(prompt) {
  window.gradovertShifts = [];
  window.gradovertPromptAt = Infinity;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.gradovertShifts.push({ at: e.startTime, value: e.value });
  }).observe({ type: "layout-shift", buffered: true });
  new MutationObserver((_, observer) => {
    for (const row of document.querySelectorAll(".xterm-rows > div")) {
      if (row.textContent.startsWith(prompt)) {
        window.gradovertPromptAt = performance.now();
        observer.disconnect();
        return;
      }
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

const sizes = () =>
  [
    [390, 844],
    [844, 390],
  ].map(([width, height]) => ({
    name: `phone_${width}x${height}`,
    needs: ["touch", "cdp"],
    viewport: { width, height, phone: true },
    watch: `(${watchShifts})(${JSON.stringify(PROMPTS[0])})`,
  run: async (ctx) => {
    const page = ctx.page;
    await settle(ctx.web);
    // Nothing moved once the first question was drawn: the keypad's keys,
    // which come after it, take the room kept for them.
    const moved = await page.evaluate(() => window.gradovertShifts.filter((s) => s.at > window.gradovertPromptAt));
    if (moved.length) throw new Error(`the page moved after the first question: ${JSON.stringify(moved)}`);
    // The page no wider than the screen, the terminal's box within it, and
    // all 80 columns within the box's scroll width (the box pans to them);
    // nothing inside the box scrolls sideways but the box itself.
    const fit = await page.evaluate(() => {
      const out = [];
      const wide = (name, el) => {
        if (el && el.scrollWidth > el.clientWidth) out.push(`${name}: scrollWidth ${el.scrollWidth} > clientWidth ${el.clientWidth}`);
      };
      wide("the page", document.documentElement);
      wide("the body", document.body);
      for (const sel of [".xterm", ".xterm-viewport", ".xterm-screen"]) wide(sel, document.querySelector(sel));
      const el = document.getElementById("terminal");
      const box = el.getBoundingClientRect();
      const screen = document.querySelector(".xterm-screen").getBoundingClientRect();
      if (box.left < -0.5 || box.right > window.innerWidth + 0.5) out.push(`the terminal's box spans ${box.left} to ${box.right} of ${window.innerWidth} px`);
      // The columns' right edge in the box's content.
      const right = screen.right - box.left - el.clientLeft + el.scrollLeft;
      if (right > el.scrollWidth + 0.5) out.push(`the 80 columns end at ${right} px, the box's scroll width is ${el.scrollWidth}`);
      const row = document.querySelector(".xterm-rows > div");
      return { out, font: getComputedStyle(row).fontSize, width: screen.width, box: el.clientWidth };
    });
    if (fit.out.length) throw new Error(fit.out.join("\n"));
    ctx.report.push(`  80 columns in ${fit.width.toFixed(0)} px, font ${fit.font}, in a box ${fit.box} px wide`);
    // A tap on the terminal gives it the focus (the phone's keyboard).
    await page.evaluate(() => document.activeElement?.blur());
    await page.tap("#terminal");
    const focused = await page.evaluate(() => document.activeElement?.classList.contains("xterm-helper-textarea"));
    if (!focused) throw new Error("a tap on the terminal does not focus it");
    // A touch keyboard's text and composition; the keypad's Ctrl-D ends
    // the input at the continue question.
    await compare(
      ctx.native(),
      ctx.web,
      [
        { type: "1", via: "insertText" }, { key: "Enter" },
        { type: "212", via: "compose" }, { key: "Enter" },
        { key: "Control+D", via: "keyrow" },
      ],
      ctx.report,
    );
  },
  }));

// What a phone's keyboard sends, as synthetic events through the DevTools
// protocol (a guard, not proof of a real keyboard): each shape against the
// native program typed in tmux, the screens compared row for row, with the
// screen-reader mode off and then on (xterm.js takes another input path in
// it). The events are paced as a person's keyboard sends them, a few
// milliseconds apart: sent back to back, xterm.js's own compositions
// sometimes lose or repeat a character.
const PACE = 30;

// A keydown of keyCode 229 (a keyboard's composition), with an editing
// command where it has one.
async function key229(cdp, commands) {
  const key = { windowsVirtualKeyCode: 229, key: "Unidentified", code: "" };
  await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...key, ...(commands ? { commands } : {}) });
  await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...key });
}

// A word as Android's keyboards compose it: a 229 keydown before each
// change of the composition, then the word committed.
async function composeWord(cdp, word) {
  for (let n = 1; n <= word.length; n++) {
    await key229(cdp);
    await cdp.send("Input.imeSetComposition", { text: word.slice(0, n), selectionStart: n, selectionEnd: n });
  }
  await cdp.send("Input.insertText", { text: word });
}

async function composing(cdp, texts) {
  for (const text of texts) {
    await key229(cdp);
    await cdp.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length });
  }
}

const T = (type) => ({ type });
const ENTER = { key: "Enter" };
const BACKSPACE = { key: "Backspace" };

// [what, the phone's events (page, cdp), the same keys typed in tmux]
const SHAPES = [
  [
    "a number composed, a 229 keydown before each change",
    async (p, c) => {
      await composeWord(c, "1");
      await p.press("Enter");
      await composeWord(c, "212");
      await p.press("Enter");
    },
    [T("1"), ENTER, T("212"), ENTER],
  ],
  [
    "Backspace inside a composition",
    async (p, c) => {
      await composeWord(c, "1");
      await p.press("Enter");
      await composing(c, ["2", "21", "213", "21", "212"]);
      await c.send("Input.insertText", { text: "212" });
      await p.press("Enter");
    },
    [T("1"), ENTER, T("212"), ENTER],
  ],
  [
    "Backspace after a commit, 229 with deleteBackward",
    async (p, c) => {
      await composeWord(c, "1");
      await p.press("Enter");
      await composeWord(c, "2123");
      await key229(c, ["deleteBackward"]);
      await sleep(100);
      await p.press("Enter");
    },
    [T("1"), ENTER, T("2123"), BACKSPACE, ENTER],
  ],
  [
    "Backspace as a real key",
    async (p, c) => {
      await composeWord(c, "1");
      await p.press("Enter");
      await composeWord(c, "2123");
      await p.press("Backspace");
      await p.press("Enter");
    },
    [T("1"), ENTER, T("2123"), BACKSPACE, ENTER],
  ],
  [
    "a word deleted at once (deleteWordBackward)",
    async (p, c) => {
      await composeWord(c, "1");
      await p.press("Enter");
      await composeWord(c, "999");
      await key229(c, ["deleteWordBackward"]);
      await sleep(100);
      await composeWord(c, "212");
      await p.press("Enter");
    },
    [T("1"), ENTER, T("999"), BACKSPACE, BACKSPACE, BACKSPACE, T("212"), ENTER],
  ],
  [
    "a selection replaced (an autocorrection)",
    async (p, c) => {
      await composeWord(c, "1");
      await p.press("Enter");
      await composeWord(c, "21");
      await key229(c);
      await p.evaluate(() => {
        const t = document.querySelector(".xterm-helper-textarea");
        t.setSelectionRange(Math.max(0, t.value.length - 2), t.value.length);
      });
      await c.send("Input.insertText", { text: "212" });
      await sleep(100);
      await p.press("Enter");
    },
    [T("1"), ENTER, T("21"), BACKSPACE, BACKSPACE, T("212"), ENTER],
  ],
  [
    '"1", a space and "212" as two words of one line',
    async (p, c) => {
      await composeWord(c, "1");
      await c.send("Input.insertText", { text: " " });
      await composeWord(c, "212");
      await p.press("Enter");
    },
    [T("1 212"), ENTER],
  ],
  [
    "two conversions in a row",
    async (p, c) => {
      for (const word of ["1", "212", "1", "2", "-40"]) {
        await composeWord(c, word);
        await p.press("Enter");
        await sleep(300);
      }
    },
    [T("1"), ENTER, T("212"), ENTER, T("1"), ENTER, T("2"), ENTER, T("-40"), ENTER],
  ],
  [
    "a text of several lines inserted with no paste event",
    async (p, c) => {
      await c.send("Input.insertText", { text: "1\n212\n9\n" });
    },
    // All at once, as the keyboard inserts it: each line break an Enter.
    [T("1\r212\r9\r")],
  ],
  [
    "the keypad and the system keyboard in one line",
    async (p, c) => {
      await p.tap('#teclas button[data-tecla="1"]');
      await p.press("Enter");
      await composeWord(c, "2");
      await p.tap('#teclas button[data-tecla="1"]');
      await composeWord(c, "2");
      await p.tap('#teclas button[data-tecla="intro"]');
    },
    [T("1"), ENTER, T("212"), ENTER],
  ],
  [
    "the keypad alone to the end of the input",
    async (p) => {
      for (const k of ["1", "intro", "2", "1", "2", "intro"]) await p.tap(`#teclas button[data-tecla="${k}"]`);
      // Ctrl-D behind the control of the terminal's keys (open from an
      // earlier run, or not).
      if ((await p.evaluate(() => document.getElementById("mas-teclas").getAttribute("aria-expanded"))) !== "true") {
        await p.tap("#mas-teclas");
      }
      await p.tap('#teclas-terminal button[data-tecla="ctrl-d"]');
    },
    [T("1"), ENTER, T("212"), ENTER, { key: "Control+D" }],
  ],
];

// The shapes, each from a fresh run ("Empezar de nuevo") against a fresh
// native program; every shape that differs is said.
const shapes = {
  name: "phone_input_shapes",
  needs: ["touch", "cdp"],
  viewport: { width: 390, height: 844, phone: true },
  run: async (ctx) => {
    const { page, web } = ctx;
    const raw = await web.cdp();
    const cdp = {
      async send(method, params) {
        const answer = await raw.send(method, params);
        await sleep(PACE);
        return answer;
      },
    };
    const wrong = [];
    let fresh = true;
    // Each shape's own; the last is ended with the scenario.
    let native = null;
    for (const reader of [false, true]) {
      if (reader) {
        await page.click("#lector");
        await waitFor(page, () => !!document.querySelector(".xterm-accessibility-tree"), null, "the screen-reader mode");
      }
      for (const [what, onPage, typed] of SHAPES) {
        if (!fresh) await web.send({ restart: true });
        fresh = false;
        await focusTerminal(page);
        native?.close();
        native = ctx.native();
        await firstQuestion(native);
        await Promise.all([settle(native), settle(web)]);
        await onPage(page, cdp);
        // Typed in tmux as a person types: each key's echo, or the
        // program's answer to a line, on the screen before the next.
        for (const a of typed) {
          await native.send(a);
          await settle(native, a.type !== undefined && !a.type.includes("\r"));
        }
        const [n, w] = await Promise.all([settle(native), settle(web)]);
        const mode = reader ? "screen reader" : "plain";
        if (n.join("\n") !== w.join("\n")) wrong.push(`${what} (${mode}):\n${showScreens(n, w)}`);
        else ctx.report.push(`  the native screen: ${what} (${mode})`);
      }
    }
    if (wrong.length) throw new Error(wrong.join("\n"));
  },
};

export const scenarios = () => [...sizes(), shapes];
