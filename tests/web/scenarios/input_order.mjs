// SPDX-License-Identifier: MIT
// A touch keyboard's text and what comes right after it, in the order typed:
// each shape of a keyboard's input that the page sends itself (a text
// inserted, a selection replaced, a word deleted at once, a text of two
// lines with no paste event), followed with no pause by each of Enter,
// Backspace, a digit key, a keypad tap and a paste, in one run after the
// other ("Empezar de nuevo"), each against a fresh native program in tmux
// given the same bytes in the same order. A byte that overtakes another
// shows in the echo, or in what the program reads.
//
// Chromium plays the keyboard through the DevTools protocol (the text
// inserted and the two lines as Input.insertText, the word deleted as a
// keyCode 229 keydown with its editing command, the keys as key events, the
// keypad as a touch), each event sent as the one before it is answered;
// there a word is also composed and committed, and a text inserted and what
// follows sent with the commit at once, ahead of xterm.js's task that sends
// the word.
// Firefox's driver has no way to insert a text or run an editing command:
// there the keyboard's events are the page's own `beforeinput` (an input
// event as a keyboard's, no key of its own), dispatched by a script with
// the keypad's tap (a click) or the paste in the same task, the keys from
// the driver right after that script. The replaced selection is such an
// event in both engines (insertReplacementText, which no driver sends).
import { paste, waitFor, waitForRows } from "../page_terminal.mjs";
import { PROMPTS } from "../dialogue_texts.mjs";
import { firstQuestion, showScreens, sleep } from "../screens.mjs";
import { STEP_TIMEOUT } from "../page_wait.mjs";
import { COARSE_FIREFOX } from "./keypad.mjs";

const RUNS = 20;
const DEL = "\x7f";
const MENU = PROMPTS[0];

// In the page, in one task: each of `steps`, a keyboard's beforeinput on
// the terminal's input ([inputType, text]: a replacement carries its text
// as a DataTransfer, as Firefox gives it), a key of the keypad clicked
// ({ keypad }) or a text pasted ({ paste }).
function inOneTask(steps) {
  const area = document.querySelector(".xterm-helper-textarea");
  const transfer = (text) => {
    const clip = new DataTransfer();
    clip.setData("text/plain", text);
    return clip;
  };
  for (const step of steps) {
    if (Array.isArray(step)) {
      const [inputType, text] = step;
      const init = { inputType, bubbles: true, cancelable: true };
      if (inputType === "insertReplacementText") init.dataTransfer = transfer(text);
      else if (text !== undefined) init.data = text;
      area.dispatchEvent(new InputEvent("beforeinput", init));
    } else if (step.keypad) {
      document.querySelector(`#teclas button[data-tecla="${step.keypad}"]`).click();
    } else if (step.paste !== undefined) {
      // As page_terminal.mjs pastes (Firefox's ClipboardEvent drops the data
      // given to it).
      const clip = transfer(step.paste);
      const event = new ClipboardEvent("paste", { clipboardData: clip, bubbles: true, cancelable: true });
      if (event.clipboardData?.getData("text/plain") !== step.paste) Object.defineProperty(event, "clipboardData", { value: clip });
      area.dispatchEvent(event);
    }
  }
}
const inPage = (steps) => ["Runtime.evaluate", { expression: `(${inOneTask})(${JSON.stringify(steps)})` }];

// The keys after a keyboard's event, as the DevTools protocol sends them.
const CDP_KEYS = {
  Enter: { windowsVirtualKeyCode: 13, key: "Enter", code: "Enter", text: "\r" },
  Backspace: { windowsVirtualKeyCode: 8, key: "Backspace", code: "Backspace" },
};
const cdpKey = (key) => CDP_KEYS[key] ?? { windowsVirtualKeyCode: key.charCodeAt(0), key, code: `Digit${key}`, text: key };

// One engine's keyboard: `pair(shape, then)` plays a keyboard's event and
// what follows it with no pause between. A shape is [inputType, text]; what
// follows is { key }, { keypad } or { paste }.
async function chromiumKeyboard(ctx) {
  const { page, web } = ctx;
  const cdp = await web.cdp();
  const taps = {};
  const tapAt = async (key) =>
    (taps[key] ??= await page.evaluate((k) => {
      const r = document.querySelector(`#teclas button[data-tecla="${k}"]`).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }, key));
  const shapeSends = ([inputType, text]) => {
    if (inputType === "insertText") return [["Input.insertText", { text }]];
    if (inputType === "deleteWordBackward") {
      const k = { windowsVirtualKeyCode: 229, key: "Unidentified", code: "" };
      return [
        ["Input.dispatchKeyEvent", { type: "rawKeyDown", ...k, commands: ["deleteWordBackward"] }],
        ["Input.dispatchKeyEvent", { type: "keyUp", ...k }],
      ];
    }
    return [inPage([[inputType, text]])];
  };
  const thenSends = async (then) => {
    if (then.key) {
      const k = cdpKey(then.key);
      return [
        ["Input.dispatchKeyEvent", { type: k.text ? "keyDown" : "rawKeyDown", ...k }],
        ["Input.dispatchKeyEvent", { type: "keyUp", ...k, text: undefined }],
      ];
    }
    if (then.keypad) {
      const at = await tapAt(then.keypad);
      return [
        ["Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [at] }],
        ["Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] }],
      ];
    }
    return [inPage([then])];
  };
  return {
    // A word composed and committed, then `shape` and what follows: the
    // input events sent at once, one behind the other, so that they come
    // before xterm.js's task that sends the word (a script waits for them).
    async composedThen(word, shape, then) {
      // The system keyboard up again, as a tap on the terminal asks for it
      // after the keypad's keys: it composes.
      await page.evaluate(() => document.querySelector(".xterm-helper-textarea").removeAttribute("inputmode"));
      await settled(page);
      for (let n = 1; n <= word.length; n++) {
        await cdp.send("Input.imeSetComposition", { text: word.slice(0, n), selectionStart: n, selectionEnd: n });
      }
      await settled(page);
      const sends = [["Input.insertText", { text: word }], ...shapeSends(shape), ...(await thenSends(then))];
      const inputs = sends.filter(([method]) => method.startsWith("Input."));
      await Promise.all(inputs.map(([method, params]) => cdp.send(method, params)));
      for (const [method, params] of sends.filter(([m]) => !m.startsWith("Input."))) await cdp.send(method, params);
    },
    async pair(shape, then) {
      const sends = [...shapeSends(shape), ...(await thenSends(then))];
      // Each sent as the one before is answered: the input events one after
      // the other as the browser delivers them, and a script after them.
      for (const [method, params] of sends) await cdp.send(method, params);
    },
  };
}

function firefoxKeyboard(ctx) {
  const { page } = ctx;
  return {
    async pair(shape, then) {
      if (then.key) {
        await page.evaluate(inOneTask, [shape]);
        await page.press(then.key);
      } else {
        await page.evaluate(inOneTask, [shape, then]);
      }
    },
  };
}

// The bytes a terminal sends for what follows a keyboard's event.
const bytesOf = (then) => (then.key === "Enter" ? "\r" : then.key === "Backspace" ? DEL : (then.key ?? then.keypad ?? then.paste).replace(/\n/g, "\r"));

// The page's timers due have run (what it has still to send, sent).
const settled = (page) => page.evaluate(() => new Promise((r) => setTimeout(() => setTimeout(r))));

// The terminal's input as a keyboard has left it: its text, the last
// `selected` characters selected (once the page has made it what the
// events before made it).
const inputHolds = async (page, value, selected = 0) =>
  (await settled(page)) ??
  page.evaluate(
    ([v, n]) => {
      const area = document.querySelector(".xterm-helper-textarea");
      area.value = v;
      area.setSelectionRange(v.length - n, v.length);
    },
    [value, selected],
  );

// Waits until the native terminal's last row that is not blank ends with
// `prompt`, unchanged over two looks.
async function nativeAt(native, prompt) {
  const start = Date.now();
  let last = "";
  for (;;) {
    const rows = await native.rows();
    const text = rows.join("\n");
    if (text === last && rows.findLast((r) => r !== "")?.endsWith(prompt)) return;
    last = text;
    if (Date.now() - start > STEP_TIMEOUT) throw new Error(`the native program never came to "${prompt}":\n${text}`);
    await sleep(5);
  }
}

// Waits until the page's screen is the native one, the same over two looks.
async function sameScreens(native, web, what) {
  const start = Date.now();
  let same = 0;
  for (;;) {
    const [n, w] = await Promise.all([native.rows(), web.rows()]);
    same = n.join("\n") === w.join("\n") ? same + 1 : 0;
    if (same >= 2) return;
    if (Date.now() - start > 10000) throw new Error(`after ${what}:\n${showScreens(n, w)}`);
    await sleep(10);
  }
}

const SHAPES = {
  insert: (text) => ["insertText", text],
  replace: (text) => ["insertReplacementText", text],
  word: () => ["deleteWordBackward"],
  lines: (text) => ["insertText", text],
};
// What follows, each typing `digit` where it types.
const followers = (digit) => [
  ["Backspace", { key: "Backspace" }],
  ["a digit key", { key: digit }],
  ["a keypad tap", { keypad: digit }],
  ["a paste", { paste: digit }],
];

// One run from the menu: the groups of steps, each ended by the screens
// compared. A step is a pair (a keyboard's event and what follows it), the
// terminal's input made to hold a text first (as the keyboard left it, no
// bytes sent), or a plain paste between pairs.
async function oneRun(ctx, keyboard, native) {
  const { page, web } = ctx;
  let typed = "";
  const pair = async (what, shape, then, bytes) => {
    await keyboard.pair(shape, then);
    typed += bytes + bytesOf(then);
    return what;
  };
  const plain = async (text) => {
    await paste(page, text);
    typed += text.replace(/\n/g, "\r");
  };
  const check = async (what) => {
    await settled(page);
    await native.send({ type: typed });
    typed = "";
    await sameScreens(native, web, what);
  };
  // At the menu: a text inserted, then Enter.
  await check(await pair("a text inserted, then Enter", SHAPES.insert("1"), { key: "Enter" }, "1"));
  // At the Fahrenheit prompt: a text inserted, then each of the others.
  await plain("2468024680");
  for (const [what, then] of followers("4")) await pair(what, SHAPES.insert("3"), then, "3");
  await check("a text inserted, then Backspace, a digit key, a keypad tap, a paste");
  // Where the engine's driver composes: a word composed, a text inserted
  // right after its commit, then each of the others.
  if (keyboard.composedThen) {
    for (const [, then] of followers("4")) {
      await keyboard.composedThen("21", SHAPES.insert("3"), then);
      typed += `213${bytesOf(then)}`;
    }
    await check("a word composed, a text inserted, then Backspace, a digit key, a keypad tap, a paste");
  }
  // A selection of two characters replaced, then each.
  for (const [, then] of followers("5")) {
    await inputHolds(page, "99", 2);
    await pair("", SHAPES.replace("78"), then, `${DEL}${DEL}78`);
  }
  await check("a selection replaced, then Backspace, a digit key, a keypad tap, a paste");
  // A word of two characters deleted at once, then each.
  for (const [, then] of followers("6")) {
    await inputHolds(page, "1 99");
    await pair("", SHAPES.word(), then, `${DEL}${DEL}`);
  }
  await check("a word deleted, then Backspace, a digit key, a keypad tap, a paste");
  // Two lines (the Fahrenheit degrees, then 1 to go on): then each of the
  // others at the menu (a 1 where they type), and back to the Fahrenheit
  // prompt.
  for (const [what, then, back] of [
    ...followers("1").map(([w, t]) => [w, t, t.key === "Backspace" ? "1\n" : "\n"]),
    ["Enter", { key: "Enter" }, "1\n"],
  ]) {
    await keyboard.pair(SHAPES.lines("1\n1\n"), then);
    // The native program reads its two lines before what follows comes,
    // as the page's has from the one event.
    await native.send({ type: "1\r1\r" });
    await nativeAt(native, MENU);
    typed = bytesOf(then);
    await plain(back);
    await check(`two lines inserted, then ${what}`);
    await waitForRows(page, (rows) => rows.findLast((r) => r !== "")?.endsWith(PROMPTS[1]), "the Fahrenheit prompt");
  }
  // A selection replaced, then Enter: the continue question.
  await inputHolds(page, "99", 2);
  await pair("", SHAPES.replace("12"), { key: "Enter" }, `${DEL}${DEL}12`);
  await check("a selection replaced, then Enter");
  // A word deleted, then Enter: the answer 1, and the menu.
  await plain("199");
  await inputHolds(page, "1 99");
  await pair("", SHAPES.word(), { key: "Enter" }, `${DEL}${DEL}`);
  await check("a word deleted, then Enter");
}

export const scenarios = () => [
  {
    name: "keyboard_text_then_keys_in_order",
    // A phone: Chromium's touch, Firefox launched as a coarse-pointer
    // browser (WebKit is neither), the keypad there from the start.
    needs: ["prefs"],
    viewport: { width: 390, height: 844, phone: true },
    prefs: COARSE_FIREFOX,
    run: async (ctx) => {
      const { page, web } = ctx;
      if (await page.evaluate(() => document.getElementById("teclas").hidden)) throw new Error("a phone, and the keypad hidden");
      await waitFor(page, () => document.querySelectorAll("#teclas button").length > 0, null, "the keypad's keys");
      const keyboard = page.cdp ? await chromiumKeyboard(ctx) : firefoxKeyboard(ctx);
      const wrong = [];
      const start = Date.now();
      // Each run's own (the last is ended with the scenario).
      let native = null;
      for (let run = 1; run <= RUNS; run++) {
        if (run > 1) await web.send({ restart: true });
        native?.close();
        native = ctx.native();
        // Both at their first question (a blank screen on both sides would
        // look the same), then the same screens.
        await Promise.all([firstQuestion(native), firstQuestion(web)]);
        await sameScreens(native, web, "the start");
        try {
          await oneRun(ctx, keyboard, native);
        } catch (e) {
          wrong.push(`run ${run}: ${e.message}`);
        }
      }
      ctx.report.push(`  ${RUNS} runs, ${wrong.length} with a screen unlike the native one, ${Math.round((Date.now() - start) / RUNS)} ms a run`);
      if (wrong.length) throw new Error(`${wrong.length} of ${RUNS} runs:\n${wrong.join("\n")}`);
    },
  },
];
