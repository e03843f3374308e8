// SPDX-License-Identifier: MIT
// Screens, the same for the native terminal and the page's: a terminal is
// anything with rows() (its ROWS rows, each without its trailing blanks),
// send(action), ended() and exitStatus(). Here: settling, comparing, and
// the keys of a case's input.
//
// An action is one of { type: "text" } (typed key by key), { key: "Enter" }
// (Enter, Backspace, Tab, Control+D, +U, +W, +R, +C), { paste: text or
// [texts] } and, on the page only, { restart: true } ("Empezar de nuevo");
// `via` says how a phone sends the same (page_terminal.mjs).
import { PROMPTS } from "./dialogue_texts.mjs";
import { STEP_TIMEOUT } from "./page_wait.mjs";

export const COLS = 80;
export const ROWS = 24;
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Exactly ROWS rows.
export function pad(rows) {
  const out = rows.slice(0, ROWS);
  while (out.length < ROWS) out.push("");
  return out;
}

function atPrompt(rows) {
  for (let i = rows.length - 1; i >= 0; i--) {
    if (rows[i] !== "") return PROMPTS.some((p) => rows[i].endsWith(p));
  }
  return false;
}

// A run's first screen: its first question, nothing typed, and no other
// prompt on the screen (an earlier run's rows are gone).
export function firstScreen(rows) {
  const drawn = rows.filter((r) => r !== "");
  return drawn.at(-1) === PROMPTS[0] && drawn.filter((r) => PROMPTS.some((p) => r.endsWith(p))).length === 1;
}

// Waits until a terminal shows its run's first screen: a program that
// starts slowly has drawn nothing yet, and a key sent then would reach it
// before its first question.
export async function firstQuestion(term) {
  const start = Date.now();
  for (;;) {
    const rows = await term.rows();
    if (firstScreen(rows)) return rows;
    if (Date.now() - start > STEP_TIMEOUT) throw new Error(`waited in vain for the first question:\n${rows.join("\n").trimEnd()}`);
    await sleep(25);
  }
}

// Waits until the screen has settled: unchanged for a while, on a prompt or
// at the end of the program; a screen that shows no prompt (after an empty
// line, say) settles only after a longer quiet, unless only the echo of keys
// is awaited (`echoOnly`). A blank screen (a program not yet started, a
// terminal just reset) never settles.
export async function settle(term, echoOnly = false) {
  const start = Date.now();
  let last = await term.rows();
  let changed = Date.now();
  for (;;) {
    await sleep(25);
    const rows = await term.rows();
    if (rows.join("\n") !== last.join("\n")) {
      last = rows;
      changed = Date.now();
    }
    const quiet = last.some((r) => r !== "") ? Date.now() - changed : 0;
    const done = echoOnly || atPrompt(last) || (await term.ended());
    if ((done && quiet >= 150) || quiet >= 800) return last;
    if (Date.now() - start > STEP_TIMEOUT) throw new Error("the screen never settled");
  }
}

// The keys of a case's standard input: each line and Enter, a last line
// without a line break and Ctrl-D; the end of the input is Ctrl-D.
export function keysOf(input) {
  const lines = input.split("\n");
  const last = lines.pop();
  const actions = [];
  for (const line of lines) {
    actions.push({ type: line }, { key: "Enter" });
  }
  if (last) actions.push({ type: last }, { key: "Control+D" });
  return actions;
}

// Two screens side by side, the rows that differ marked.
export function showScreens(a, b) {
  const lines = [];
  for (let i = 0; i < ROWS; i++) {
    lines.push(`${a[i] === b[i] ? " " : "!"} ${JSON.stringify(a[i])}  |  ${JSON.stringify(b[i])}`);
  }
  return "native | page\n" + lines.join("\n");
}

// Plays `actions` on both terminals, comparing the screens after each step;
// Ctrl-D follows while the program still runs (the end of the input), and no
// key goes to a program that has ended. With `from`, only the rows from the
// last that holds it are compared, that row from `from` on (a terminal under
// a flood of keys may drop or place elsewhere some of their echo: Linux's
// echo buffer is bounded, and keys wait for room in its input buffer).
// `native` is a fresh native terminal: its first question is awaited before
// anything else. Returns the page's last screen.
export async function compare(native, web, actions, report, from) {
  const steps = [...actions];
  const part = (rows) => {
    if (from === undefined) return rows;
    const at = rows.findLastIndex((r) => r.includes(from));
    return at < 0 ? [] : [rows[at].slice(rows[at].indexOf(from)), ...rows.slice(at + 1)];
  };
  let i = 0;
  await firstQuestion(native);
  let [n, w] = await Promise.all([settle(native), settle(web)]);
  const differ = () => part(n).join("\n") !== part(w).join("\n");
  for (;;) {
    // A loaded machine may pause a terminal's drawing for longer than a
    // settled screen's quiet: a few more looks before the screens differ.
    for (let look = 0; look < 3 && differ(); look++) {
      await sleep(1000);
      [n, w] = await Promise.all([settle(native), settle(web)]);
    }
    if (differ()) throw new Error(`screens differ after ${i} steps:\n${showScreens(n, w)}`);
    const nEnded = await native.ended();
    if (nEnded !== (await web.ended())) throw new Error(`one program ended, the other not (native ended: ${nEnded})`);
    if (nEnded) break;
    if (i >= steps.length) {
      if (i > actions.length + 3) throw new Error("the program does not end on Ctrl-D");
      steps.push({ key: "Control+D" });
    }
    const action = steps[i++];
    await native.send(action);
    await web.send(action);
    // Keys without a line break ask only for their echo.
    const echoOnly = action.type !== undefined || (action.paste !== undefined && ![action.paste].flat().join("").includes("\n"));
    [n, w] = await Promise.all([settle(native, echoOnly), settle(web, echoOnly)]);
  }
  if (from !== undefined && !w.some((r) => r.includes(from))) throw new Error(`no row holds ${from}`);
  const ns = await native.exitStatus();
  const ws = await web.exitStatus();
  if (ns !== ws) throw new Error(`exit: native ${ns}, page ${ws}`);
  report.push(`  ${i} steps, same screens, ${ws}`);
  return w;
}

// Plays `actions` on both terminals, each step settled, and the screens
// must then be the same (without the end of the run that compare() waits
// for). `native` is a fresh native terminal, as for compare().
export async function playBoth(native, web, actions) {
  await firstQuestion(native);
  await settle(web);
  for (const a of actions) {
    await native.send(a);
    await web.send(a);
    await Promise.all([settle(native), settle(web)]);
  }
  const [n, w] = [await native.rows(), await web.rows()];
  if (n.join("\n") !== w.join("\n")) throw new Error(`screens differ:\n${showScreens(n, w)}`);
}
