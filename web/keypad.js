// SPDX-License-Identifier: MIT
// The page's own keypad, for a touch screen: every answer the program asks
// for is a number or a menu digit, and a phone's keyboard has its digits on
// a second layer and covers half the screen. Each key sends exactly what its
// key on a keyboard sends (Backspace DEL, Enter CR), through the terminal's
// input in its turn among the keyboards' (`send`), so that the line
// discipline, the echo and the program see a typed key. While the keypad is
// in use the terminal keeps the focus (its cursor drawn as focused, a screen
// reader on its input, a hardware keyboard still typing) and the system
// keyboard stays down; a tap on the terminal brings it back.
//
// The keypad is one stop of the Tab order (the arrow keys move inside it),
// so that Escape and two Tabs still reach "Empezar de nuevo".

// [text on the key, bytes it sends, accessible name where the text is not
// one, its name for data-tecla]
const KEYS = [
  ["7", "7"],
  ["8", "8"],
  ["9", "9"],
  ["-", "-", "menos"],
  ["Borrar", "\x7f", null, "borrar"],
  ["Ctrl-C", "\x03", "Control C: interrumpir", "ctrl-c"],
  ["4", "4"],
  ["5", "5"],
  ["6", "6"],
  [".", ".", "punto"],
  ["Tab", "\t", "Tabulador", "tab"],
  ["Ctrl-D", "\x04", "Control D: fin de la entrada", "ctrl-d"],
  ["1", "1"],
  ["2", "2"],
  ["3", "3"],
  ["0", "0"],
  ["Intro", "\r", null, "intro"],
];
// Keys in a row, for the arrow keys' up and down.
const PER_ROW = 6;

const HELP_WITH_KEYPAD =
  "Para salir del terminal con el teclado, pulsa Escape y luego Tab: " +
  "llegas al teclado numérico, y con otro Tab, a «Empezar de nuevo».";

// `send` sends a key's bytes to the terminal's input; `group` is the
// keypad's (empty) element, `toggle` the button that shows and hides it,
// `help` the line that says how to leave the terminal; `changed` is called
// when the keypad is shown or hidden, and when its keys come (the
// terminal's font is fitted to the room left).
//
// On a touch screen the keypad is shown from the start, as the room its keys
// will take (page.css keeps that room for an empty keypad): the keys
// themselves are built by the function returned, which the page calls once
// its first screen is drawn, so that they cost that screen nothing and
// nothing moves when they come. The toggle, showing it, builds them if not
// there yet.
export function keypad({ term, send, box, group, toggle, help, changed }) {
  const helpWithout = help.textContent;
  let buttons = null;
  const build = () => {
    if (buttons) return;
    buttons = KEYS.map(([text, bytes, name, id], n) => {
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
    group.append(...buttons);
    if (!group.hidden) changed();
  };
  group.addEventListener("keydown", (event) => {
    const at = buttons ? buttons.indexOf(document.activeElement) : -1;
    if (at < 0 || event.ctrlKey || event.altKey || event.metaKey) return;
    const to = {
      ArrowLeft: at - 1,
      ArrowRight: at + 1,
      ArrowUp: at - PER_ROW,
      ArrowDown: at + PER_ROW,
      Home: 0,
      End: buttons.length - 1,
    }[event.key];
    if (to === undefined) return;
    event.preventDefault();
    const next = buttons[Math.max(0, Math.min(buttons.length - 1, to))];
    for (const b of buttons) b.tabIndex = b === next ? 0 : -1;
    next.focus();
  });

  // The system keyboard stays down while the keypad is in use: the
  // terminal's input asks for none. A tap on the terminal asks for it again
  // (and, the input having the focus already, gives it the focus anew, which
  // is what brings a keyboard up).
  const quiet = () => term.textarea.setAttribute("inputmode", "none");
  let pointer = "mouse";
  box.addEventListener("pointerdown", (event) => (pointer = event.pointerType));
  box.addEventListener("click", () => {
    if (pointer === "mouse" || term.textarea.getAttribute("inputmode") !== "none") return;
    term.textarea.removeAttribute("inputmode");
    term.textarea.blur();
    term.focus();
  });

  const show = (on) => {
    group.hidden = !on;
    toggle.setAttribute("aria-pressed", String(on));
    document.body.classList.toggle("con-teclado", on);
    help.textContent = on ? HELP_WITH_KEYPAD : helpWithout;
    if (on) quiet();
    else term.textarea.removeAttribute("inputmode");
    changed();
  };
  toggle.addEventListener("click", () => {
    const on = group.hidden;
    if (on) build();
    show(on);
  });
  // On a touch screen it is there from the start (and either way the
  // terminal is fitted to the room it has).
  show(matchMedia("(pointer: coarse)").matches);
  return build;
}
