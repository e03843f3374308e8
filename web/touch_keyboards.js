// SPDX-License-Identifier: MIT
// The terminal's one way in, and a touch keyboard's edits sent as typed keys.

// Every byte for the program comes through here, in the order of the events
// that gave it: `deliver` gets xterm.js's own (a key, a composition's text)
// and what the page sends itself (`send`, returned: the keypad's keys, a
// paste, a touch keyboard's text below), each at once. The one wait is
// xterm.js's: it sends a composition's text a task after the composition
// ends (or at once, from the keydown of a key that comes first). Until that
// text has come, what the page would send waits in one queue, in its turn,
// and goes right after it.
//
// What a touch keyboard sends outside a composition, where xterm.js 6.0.0
// sends the wrong keys (it compares its input's text before and after, and
// sends any shrink as one DEL): a selection replaced (an autocorrection) is
// sent as the new text alone; a word deleted at once as one DEL; a text of
// several lines inserted with no paste event (a keyboard's clipboard chip)
// not at all, a line break being no text to it; a space after a composed
// word ahead of that word; and in the screen-reader mode a Backspace key
// twice (its keydown, then its change to the input's text). Here each is
// sent as typed keys: a DEL for every character deleted or replaced, then
// the text, each line break as Enter (CR). The input's own text is then made
// what the keyboard expects it to be (its next Backspace or correction goes
// by it), at once or, after a keyCode 229 keydown, once xterm.js has
// compared it with what it was (a task later): until then the text stays as
// it was at that keydown (a key's or a paste's clearing of it waits too), so
// that xterm.js sees no change of its own to send.
const INSERTS = new Set(["insertText", "insertReplacementText", "insertLineBreak", "insertParagraph"]);
const DELETES = new Set(["deleteContentBackward", "deleteWordBackward"]);
export function touchKeyboards(term, deliver) {
  const area = term.textarea;
  // A composition's text that xterm.js has still to send, and what waits
  // for it.
  let composed = false;
  const waiting = [];
  const release = () => {
    composed = false;
    for (const step of waiting.splice(0)) step();
  };
  const inTurn = (step) => (composed ? waiting.push(step) : step());
  // Once a composition has ended, the first bytes xterm.js sends are its
  // text, from its task or from a key's keydown (which also makes the
  // composition's task send nothing).
  term.onData((data) => {
    deliver(data);
    if (composed) release();
  });
  term.element.addEventListener("compositionend", () => {
    // Heard as the event bubbles out of the input: xterm.js's task is
    // queued, and this one follows it (a composition that gave no text).
    composed = true;
    setTimeout(() => composed && release());
  });
  const send = (bytes) => inTurn(() => term.input(bytes));

  // After a keyCode 229 keydown, xterm.js compares its input's text a task
  // later: until then the text is kept as it was then (`seen`), and what it
  // is to become waits (`after`). (Heard as the keydown bubbles out of the
  // input, after xterm.js's own listener.)
  let checking = 0;
  let seen = "";
  let after = null;
  const current = () => after ?? { value: area.value, start: area.selectionStart, end: area.selectionEnd };
  const become = (value, at) => {
    if (checking) {
      after = { value, start: at, end: at };
    } else {
      area.value = value;
      area.setSelectionRange(at, at);
    }
  };
  // What xterm.js changed itself (it empties the input on Enter, Ctrl-C and
  // a paste) is put back until then.
  const keepStill = () => {
    if (!checking || area.value === seen) return;
    after = { value: area.value, start: area.selectionStart, end: area.selectionEnd };
    area.value = seen;
  };
  term.element.addEventListener("keydown", (event) => {
    if (event.keyCode !== 229) return;
    if (!checking) seen = area.value;
    checking++;
    setTimeout(() => {
      if (--checking) return;
      // (Not under a composition begun since: xterm.js takes its text from
      // where the composition started.)
      if (after && !composing) {
        area.value = after.value;
        area.setSelectionRange(after.start, after.end);
      }
      after = null;
    });
  });

  // A paste, sent as xterm.js sends it, in its turn.
  term.element.addEventListener(
    "paste",
    (event) => {
      const text = event.clipboardData?.getData("text/plain");
      if (text === undefined) return;
      event.preventDefault();
      event.stopPropagation();
      inTurn(() => {
        term.paste(text);
        keepStill();
      });
    },
    true,
  );

  // A key of a keyboard down (not a touch keyboard's keyCode 229): xterm.js
  // sends what it types from its keydown. And a composition under way:
  // xterm.js's own, until its end.
  let keyDown = false;
  let composing = false;
  area.addEventListener("keydown", (event) => (keyDown = event.keyCode !== 229 && !event.isComposing), true);
  // Heard after xterm.js's own listener.
  area.addEventListener("keydown", (event) => event.keyCode !== 229 && !composing && keepStill());
  area.addEventListener("keyup", () => (keyDown = false), true);
  area.addEventListener("compositionstart", () => (composing = true), true);
  area.addEventListener("compositionend", () => (composing = false), true);
  area.addEventListener("beforeinput", (event) => {
    if (event.isComposing || composing) return;
    if (keyDown) {
      // xterm.js has sent the key from its keydown: in the screen-reader
      // mode a Backspace's change to the input would send it again, and
      // while xterm.js compares the input no key's change goes into it.
      if (event.inputType === "deleteContentBackward" || checking) event.preventDefault();
      return;
    }
    let text = "";
    if (INSERTS.has(event.inputType)) {
      text = event.inputType === "insertText" || event.inputType === "insertReplacementText"
        ? event.data ?? event.dataTransfer?.getData("text/plain") ?? ""
        : "\n";
    } else if (!DELETES.has(event.inputType)) {
      return;
    }
    event.preventDefault();
    inTurn(() => {
      const { value, end } = current();
      let { start } = current();
      if (DELETES.has(event.inputType) && start === end) {
        const before = value.slice(0, start);
        const gone = event.inputType === "deleteWordBackward" ? /\S*\s*$/.exec(before)[0] : [...before].pop() ?? "";
        start -= gone.length;
      }
      // Backspace on an input with nothing in it is still a Backspace.
      const deleted = [...value.slice(start, end)].length || (event.inputType === "deleteContentBackward" ? 1 : 0);
      term.input("\x7f".repeat(deleted) + text.replace(/\r\n?|\n/g, "\r"));
      become(value.slice(0, start) + text + value.slice(end), start + text.length);
    });
  });
  return send;
}
