// SPDX-License-Identifier: MIT
// The terminal's box, as a terminal app on a phone has it: the terminal
// stays 80 x 24 (the program's banner is 76 columns wide, and its screens
// are the native program's row for row) at a text size one can read, and
// the box shows what fits of it and pans, across and down. Its text is
// sized in rem, so that the browser's text size and zoom enlarge it; a
// visitor's control makes it larger or smaller, down to a size that shows
// the 80 columns at once. The cursor's cell is kept in view after every
// write and every key; a finger's move on the box pans it, and then scrolls
// the scrollback; a tap is the page's to act on.

// The text's sizes, in rem: by default the largest of them, at most
// DEFAULT_SIZE, that shows SEEN_COLUMNS (every prompt and answer, from the
// left edge) in the box, and never less than SIZES[0]; the visitor's
// control steps through them, with the size that fits all 80 columns below
// them as the smallest.
const SIZES = [0.75, 0.8125, 0.875, 0.9375, 1, 1.125, 1.25, 1.5, 1.75, 2];
const DEFAULT_SIZE = 0.9375;
const ALL = 0;
// The sizes a default is found among, largest first.
const DEFAULTS = SIZES.filter((s) => s <= DEFAULT_SIZE).reverse();
const SEEN_COLUMNS = 42;
// The fewest rows the box shows where the keypad takes the height: a
// result and the question after it.
const FEWEST_ROWS = 8;

const rem = () => parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;

// The text size foreseen for the window, in CSS px, for the terminal to open
// at (fit then finds it right, with nothing laid out again): the largest
// that shows SEEN_COLUMNS of a monospace font's cells (0.6 of its size) in
// the page's width less its margins (a phone held upright; on a wider
// window, the default).
export function firstFontSize() {
  const base = rem();
  const width = window.innerWidth - 1.5 * base;
  const size = DEFAULTS.find((s) => s === SIZES[0] || width / (s * base * 0.6) >= SEEN_COLUMNS);
  return Math.round(size * base * 10) / 10;
}

// `term` is the terminal, opened in `box`; `keys` the keypad's place (its
// room below the box, or beside it on a screen held sideways); `smaller`
// and `larger` the text size's buttons; `tap(pointerType)` is called for a
// tap on the box. Returns `fit`, which fits the box and its text to the
// room there is (after a resize, or the keypad shown or hidden).
export function terminalBox({ term, box, keys, smaller, larger, tap }) {
  // The visitor's size, in rem, once chosen (for the page's life); ALL, the
  // size that shows all 80 columns.
  let chosen = null;
  // The tallest the window has been at each width while a system keyboard
  // could be up.
  const tallest = new Map();
  const screen = () => term.element.querySelector(".xterm-screen");
  // A cell's width and a row's height at the size set.
  const cell = () => {
    const s = screen();
    return { width: s.offsetWidth / term.cols, height: s.offsetHeight / term.rows };
  };
  const setSize = (px) => {
    if (term.options.fontSize !== px) term.options.fontSize = px;
  };
  // A cell's width at each font size (CSS px) measured: an engine rounds
  // it its own way (WebKit to whole pixels), so a size is chosen by its own
  // cells. Sizes not measured yet are foreseen from the size set, and only
  // the one chosen is measured (a change of size lays the terminal out
  // again: none at all at the page's start, where the first size foreseen
  // is the one set).
  const widths = new Map();
  const widthAt = (px) => {
    const now = term.options.fontSize;
    if (!widths.has(now)) widths.set(now, cell().width);
    return widths.get(px) ?? (widths.get(now) * px) / now;
  };
  const measured = (px) => {
    setSize(px);
    return widthAt(px);
  };
  // The width the box has for the terminal.
  const inside = () => {
    const style = getComputedStyle(box);
    return box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  };
  let smallest = SIZES[0];
  // The smallest size found at each width of the box (and root font size).
  const fitsAll = new Map();

  const fit = () => {
    const base = rem();
    const px = (size) => Math.round(size * base * 10) / 10;
    const width = inside();
    // The size that fits all 80 columns: foreseen from the size set, until
    // the visitor has asked for it at this width.
    const now = term.options.fontSize;
    const key = `${width} ${base}`;
    smallest = fitsAll.get(key) ?? Math.min(Math.floor(((now * width) / (term.cols * widthAt(now))) * 10) / 10 / base, SIZES[0]);
    let size = chosen === null || chosen === ALL ? null : Math.max(smallest, chosen);
    if (chosen === ALL) {
      if (!fitsAll.has(key)) {
        // The cells' rounding: the size foreseen shrunk until every column
        // shows.
        setSize(px(smallest));
        for (let i = 0; i < 8 && screen().offsetWidth > inside(); i++) {
          const over = 1 - inside() / screen().offsetWidth;
          setSize(Math.round(term.options.fontSize * (1 - over) * 10 - 1) / 10);
        }
        fitsAll.set(key, term.options.fontSize / base);
      }
      size = smallest = fitsAll.get(key);
    }
    for (const s of DEFAULTS) {
      if (size !== null) break;
      const fits = (w) => width / w >= SEEN_COLUMNS;
      if (s === SIZES[0] || (fits(widthAt(px(s))) && fits(measured(px(s))))) size = s;
    }
    setSize(px(size));
    smaller.disabled = chosen === ALL || size <= smallest;
    larger.disabled = size >= SIZES[SIZES.length - 1];
    room();
    show();
  };
  const step = (up) => {
    const now = term.options.fontSize / rem();
    const next = up ? SIZES.find((s) => s > now + 0.01) : [...SIZES].reverse().find((s) => s < now - 0.01);
    chosen = up ? next ?? SIZES[SIZES.length - 1] : next !== undefined && next > smallest ? next : ALL;
    fit();
  };
  smaller.addEventListener("click", () => step(false));
  larger.addEventListener("click", () => step(true));

  // The box's height: with the keypad shown, what leaves the keypad's place
  // and the status line below it (or the keypad beside it) in the window;
  // the window's height is the tallest it has been at this width while a
  // system keyboard can be up (the terminal focused, its input asking for
  // one), so that a keyboard coming up shrinks nothing. Never taller than
  // the window.
  const room = () => {
    const keyboard = document.activeElement === term.textarea && term.textarea.getAttribute("inputmode") !== "none";
    const seen = keyboard ? Math.max(tallest.get(window.innerWidth) ?? 0, window.innerHeight) : window.innerHeight;
    tallest.set(window.innerWidth, seen);
    const style = getComputedStyle(box);
    // Its padding, and the scrollbar across its bottom.
    const frame = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom) + box.offsetHeight - box.clientHeight;
    const main = getComputedStyle(box.parentElement);
    const margin = parseFloat(main.paddingBottom);
    let high = seen - frame - 2 * margin;
    if (document.body.classList.contains("con-teclado")) {
      const top = box.getBoundingClientRect().top + window.scrollY;
      high = seen - top - frame - margin;
      if (main.display !== "grid") {
        // Below the box: the keypad's place and the status line.
        const status = keys.nextElementSibling;
        high -= status.getBoundingClientRect().bottom - keys.getBoundingClientRect().top +
          parseFloat(getComputedStyle(keys).marginTop) + (parseFloat(main.rowGap) || 0);
      }
    }
    box.style.maxHeight = `${Math.max(high, FEWEST_ROWS * cell().height + frame)}px`;
  };

  // The cursor's cell in view: in the box (at rest at its left edge, where
  // the prompts and the answers are; moved right only as far as the cursor
  // needs), and then in the visible part of the page, by a marker at the
  // cell and the rows above it. Only output or a key moves the view: a visitor's scroll stays.
  const marker = document.createElement("div");
  marker.id = "cursor-marca";
  marker.setAttribute("aria-hidden", "true");
  box.append(marker);
  let queued = false;
  const show = () => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(() => {
      queued = false;
      const buffer = term.buffer.active;
      // A visitor who has scrolled the scrollback is left there.
      if (buffer.viewportY < buffer.baseY) return;
      const { width, height } = cell();
      // The cell's place in the box's content.
      const s = screen().getBoundingClientRect();
      const b = box.getBoundingClientRect();
      const x = s.left - b.left - box.clientLeft + box.scrollLeft + buffer.cursorX * width;
      const y = s.top - b.top - box.clientTop + box.scrollTop + buffer.cursorY * height;
      const edge = box.clientWidth - parseFloat(getComputedStyle(box).paddingRight);
      box.scrollLeft = x + width <= edge ? 0 : x + 2 * width - edge;
      if (y < box.scrollTop) box.scrollTop = y;
      else if (y + height > box.scrollTop + box.clientHeight) box.scrollTop = y + height - box.clientHeight;
      // In the page, the cursor's cell with the rows just above it (a
      // result and the question after it, as many as the box shows).
      const above = Math.max(0, Math.min(FEWEST_ROWS - 1, buffer.cursorY, Math.floor(box.clientHeight / height) - 1));
      Object.assign(marker.style, {
        left: `${x}px`,
        top: `${y - above * height}px`,
        width: `${width}px`,
        height: `${(above + 1) * height}px`,
      });
      const at = marker.getBoundingClientRect();
      const view = window.visualViewport;
      const top = view ? view.offsetTop : 0;
      const left = view ? view.offsetLeft : 0;
      if (
        at.top < top || at.left < left ||
        at.bottom > top + (view ? view.height : window.innerHeight) ||
        at.right > left + (view ? view.width : window.innerWidth)
      ) {
        marker.scrollIntoView({ block: "nearest", inline: "nearest" });
      }
    });
  };
  term.onWriteParsed(() => show());
  term.onData(() => show());
  // The visible height shrinking while the terminal has the focus (a
  // phone's keyboard up: the visual viewport's height, or the window's where
  // the browser resizes it): the cursor's cell brought back into view.
  const resized = () => {
    if (document.activeElement === term.textarea) show();
  };
  window.visualViewport?.addEventListener("resize", resized);

  pointer(term, box, cell, tap);
  return fit;
}

// The box's one pointer owner. xterm.js 6.0.0 does not scroll its
// scrollback by touch (xterm.js issue 5489; the fixes are in its 6.1.0 betas
// only), and the box pans: the box's CSS leaves the browser only the pinch
// zoom there (touch-action: pinch-zoom), so that the page neither scrolls
// nor pulls to refresh under the finger, and a finger's move (its pointer
// events: a browser's synthesized swipe has no touchmove) pans the box
// across; down and up it pans the box, and past its edge scrolls the
// scrollback a row for each row's height. A pointer lifted within a few
// pixels of where it went down is a tap, told with its pointer type. Drop
// the scrollback's part once a stable release of xterm.js scrolls by touch.
const SLOP = 10;
function pointer(term, box, cell, tap) {
  // The one finger on the box, where it went down and where it was last.
  let finger = null;
  let from = null;
  let x = 0;
  let y = 0;
  let rest = 0;
  box.addEventListener("pointerdown", (event) => {
    from = { x: event.clientX, y: event.clientY, id: event.pointerId, moved: false };
    if (event.pointerType !== "touch") return;
    // A second finger is a pinch: the browser's.
    finger = finger === null ? event.pointerId : undefined;
    x = event.clientX;
    y = event.clientY;
    rest = 0;
  });
  box.addEventListener("pointermove", (event) => {
    if (from && event.pointerId === from.id &&
      Math.hypot(event.clientX - from.x, event.clientY - from.y) > SLOP) from.moved = true;
    if (event.pointerId !== finger) return;
    box.scrollLeft += x - event.clientX;
    let down = event.clientY - y;
    x = event.clientX;
    y = event.clientY;
    const buffer = term.buffer.active;
    // Up: the scrollback back to its end first, then the box.
    if (down < 0 && buffer.viewportY >= buffer.baseY) {
      const before = box.scrollTop;
      box.scrollTop -= down;
      down += box.scrollTop - before;
    } else if (down > 0) {
      // Down: the box to its top first, then the scrollback.
      const before = box.scrollTop;
      box.scrollTop -= down;
      down -= before - box.scrollTop;
    }
    // A finger going down brings the earlier rows into view.
    rest -= down;
    const height = cell().height || 16;
    const lines = Math.trunc(rest / height);
    if (lines) {
      term.scrollLines(lines);
      rest -= lines * height;
    }
  });
  const lift = (event) => {
    if (event.pointerType === "touch") finger = null;
  };
  box.addEventListener("pointerup", (event) => {
    lift(event);
    const still = from && event.pointerId === from.id && !from.moved;
    from = null;
    if (still) tap(event.pointerType);
  });
  box.addEventListener("pointercancel", (event) => {
    lift(event);
    from = null;
  });
}
