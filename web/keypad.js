// SPDX-License-Identifier: MIT
// The page's own keypad, for a touch screen: every answer the program asks
// for is a number or a menu digit, and a phone's keyboard has its digits on
// a second layer and covers half the screen. Each key sends exactly what its
// key on a keyboard sends (Backspace DEL, Enter CR), through the terminal's
// input in its turn among the keyboards' (`send`), so that the line
// discipline, the echo and the program see a typed key. While the keypad is
// in use the terminal keeps the focus (its cursor drawn as focused, a screen
// reader on its input, a hardware keyboard still typing) and the system
// keyboard stays down; a tap on the terminal brings it back (`wake`).
//
// The digits stand in one block in a calculator's order, with Borrar and a
// tall Intro at the right; the keys that end or leave the work (Ctrl-C,
// Ctrl-D, Tab) are behind a control of their own ("Teclas de terminal"), in
// a row apart below it. Each group is one stop of the Tab order (the arrow
// keys move inside it).

// [text on the key, bytes it sends, accessible name where the text is not
// one, its name for data-tecla, its place in the block where not the next]
const DIGITS = [
  ["7", "7"],
  ["8", "8"],
  ["9", "9"],
  ["Borrar", "\x7f", null, "borrar"],
  ["4", "4"],
  ["5", "5"],
  ["6", "6"],
  ["Intro", "\r", null, "intro"],
  ["1", "1"],
  ["2", "2"],
  ["3", "3"],
  ["0", "0"],
  [".", ".", "punto"],
  ["-", "-", "menos"],
];
const TERMINAL_KEYS = [
  ["Tab", "\t", "Tab: tabulador", "tab"],
  ["Ctrl-C", "\x03", "Ctrl-C: interrumpir", "ctrl-c"],
  ["Ctrl-D", "\x04", "Ctrl-D: fin de la entrada", "ctrl-d"],
];

const HELP_WITH_KEYPAD =
  "Para salir del terminal con el teclado, pulsa Escape y luego Tab: " +
  "llegas al teclado numérico, con otro Tab a «Teclas de terminal» y con otro, a «Empezar de nuevo».";

// `send` sends a key's bytes to the terminal's input; `group` is the
// keypad's (empty) element, `more` the button that shows the terminal's
// keys and `extra` their (empty) element, `toggle` the button that shows
// and hides the keypad, `help` the line that says how to leave the terminal;
// `changed` is called when the keypad or the terminal's keys are shown or
// hidden, and when the system keyboard is put away (the terminal's box is
// fitted to the room left).
//
// On a touch screen the keypad is shown from the start, as the room its keys
// will take (page.css keeps that room for an empty keypad): the keys
// themselves are built by `build`, which the page calls once its first
// screen is drawn, so that they cost that screen nothing and nothing moves
// when they come. The toggle, showing it, builds them if not there yet.
export function keypad({ term, send, group, more, extra, toggle, help, changed }) {
  const helpWithout = help.textContent;
  let built = false;
  const keysOf = (list, into) => {
    const buttons = list.map(([text, bytes, name, id], n) => {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = text;
      button.dataset.tecla = id ?? text;
      if (name) button.setAttribute("aria-label", name);
      button.tabIndex = n === 0 ? 0 : -1;
      // The focus stays where it is (in the terminal) when the key is
      // pressed, by finger, pen or mouse; the press is shown all the same.
      const down = (event) => {
        event.preventDefault();
        button.classList.add("pulsada");
      };
      const up = () => button.classList.remove("pulsada");
      button.addEventListener("pointerdown", down);
      button.addEventListener("mousedown", (event) => event.preventDefault());
      for (const what of ["pointerup", "pointercancel", "pointerleave"]) button.addEventListener(what, up);
      button.addEventListener("click", (event) => {
        quiet();
        send(bytes);
        // From the keyboard (Enter or Space on the key: no pointer), the
        // focus stays on the key; otherwise it is the terminal's.
        if (event.detail === 0 && document.activeElement === button) {
          button.classList.add("pulsada");
          setTimeout(up, 120);
        } else if (document.activeElement !== term.textarea) {
          term.focus();
        }
      });
      return button;
    });
    into.append(...buttons);
    arrows(into, buttons);
  };
  const build = () => {
    if (built) return;
    built = true;
    keysOf(DIGITS, group);
    keysOf(TERMINAL_KEYS, extra);
  };

  more.addEventListener("click", () => {
    const open = more.getAttribute("aria-expanded") !== "true";
    more.setAttribute("aria-expanded", String(open));
    extra.hidden = !open;
    changed();
  });

  // The system keyboard stays down while the keypad is in use: the
  // terminal's input asks for none (and the terminal's box is fitted again:
  // no keyboard takes the height now). A tap on the terminal asks for it
  // again (and, the input having the focus already, gives it the focus
  // anew, which is what brings a keyboard up): `wake` says whether it did.
  const quiet = () => {
    if (term.textarea.getAttribute("inputmode") === "none") return;
    term.textarea.setAttribute("inputmode", "none");
    changed();
  };
  const wake = () => {
    if (term.textarea.getAttribute("inputmode") !== "none") return false;
    term.textarea.removeAttribute("inputmode");
    term.textarea.blur();
    term.focus();
    return true;
  };

  const show = (on) => {
    group.hidden = !on;
    more.hidden = !on;
    extra.hidden = !on || more.getAttribute("aria-expanded") !== "true";
    toggle.setAttribute("aria-pressed", String(on));
    document.body.classList.toggle("con-teclado", on);
    help.textContent = on ? HELP_WITH_KEYPAD : helpWithout;
    if (on) term.textarea.setAttribute("inputmode", "none");
    else term.textarea.removeAttribute("inputmode");
    changed();
  };
  toggle.addEventListener("click", () => {
    const on = group.hidden;
    if (on) build();
    show(on);
  });
  // On a touch screen it is there from the start (and either way the
  // terminal's box is fitted to the room it has).
  show(matchMedia("(pointer: coarse)").matches);
  return { build, wake };
}

// The arrow keys inside a group of keys: left and right through them in
// order, up and down to the key above or below (by where they stand), Home
// and End to the first and the last.
function arrows(group, buttons) {
  group.addEventListener("keydown", (event) => {
    const at = buttons.indexOf(document.activeElement);
    if (at < 0 || event.ctrlKey || event.altKey || event.metaKey) return;
    let next;
    if (event.key === "ArrowUp" || event.key === "ArrowDown") {
      const from = buttons[at].getBoundingClientRect();
      const x = from.left + from.width / 2;
      const below = event.key === "ArrowDown";
      let best = Infinity;
      for (const b of buttons) {
        const r = b.getBoundingClientRect();
        if (below ? r.top < from.bottom - 1 : r.bottom > from.top + 1) continue;
        const far = Math.abs(below ? r.top - from.bottom : from.top - r.bottom) * 1000 +
          Math.abs(r.left + r.width / 2 - x);
        if (far < best) [best, next] = [far, b];
      }
      next ??= buttons[at];
    } else {
      const to = { ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: buttons.length - 1 }[event.key];
      if (to === undefined) return;
      next = buttons[Math.max(0, Math.min(buttons.length - 1, to))];
    }
    event.preventDefault();
    for (const b of buttons) b.tabIndex = b === next ? 0 : -1;
    next.focus();
  });
}
