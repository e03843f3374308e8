// SPDX-License-Identifier: MIT
// The terminal in the hand: a finger's swipe scrolls its scrollback, and the
// row with the cursor stays in view when the visible height shrinks (a
// system keyboard coming up).

// xterm.js 6.0.0 does not scroll its scrollback by touch (xterm.js issue
// 5489; the fixes are in its 6.1.0 betas only). The page's box takes the
// swipe itself: its CSS leaves the browser only the pinch zoom there
// (touch-action: pinch-zoom), so that the page neither scrolls nor pulls to
// refresh under the finger, and each row's height of a finger's move here
// (its pointer events: a browser's synthesized swipe has no touchmove)
// scrolls a row. A tap, which moves nothing, still gives the terminal the focus. Drop
// this once a stable release of xterm.js scrolls by touch.
export function touchScrolling(term, box) {
  // The one finger on the terminal, and where it was last.
  let finger = null;
  let y = 0;
  let rest = 0;
  const rowHeight = () => term.element.querySelector(".xterm-rows > div")?.offsetHeight || 16;
  box.addEventListener("pointerdown", (event) => {
    if (event.pointerType !== "touch") return;
    // A second finger is a pinch: the browser's.
    finger = finger === null ? event.pointerId : undefined;
    y = event.clientY;
    rest = 0;
  });
  box.addEventListener("pointermove", (event) => {
    if (event.pointerId !== finger) return;
    // A finger going down brings the earlier rows into view.
    rest += y - event.clientY;
    y = event.clientY;
    const height = rowHeight();
    const lines = Math.trunc(rest / height);
    if (lines) {
      term.scrollLines(lines);
      rest -= lines * height;
    }
  });
  const lift = (event) => {
    if (event.pointerType === "touch") finger = null;
  };
  box.addEventListener("pointerup", lift);
  box.addEventListener("pointercancel", lift);
}

// When the visible part of the page shrinks while the terminal has the
// focus (a phone's keyboard up: the visual viewport's height, or the
// window's where the browser resizes it), the row with the cursor is
// brought into view, once the terminal has been fitted to the new size.
export function cursorInView(term) {
  const keep = () =>
    requestAnimationFrame(() => {
      if (document.activeElement !== term.textarea) return;
      const row = term.element.querySelectorAll(".xterm-rows > div")[term.buffer.active.cursorY];
      if (!row) return;
      const seen = window.visualViewport;
      const top = seen ? seen.offsetTop : 0;
      const bottom = top + (seen ? seen.height : window.innerHeight);
      const at = row.getBoundingClientRect();
      if (at.top < top || at.bottom > bottom) row.scrollIntoView({ block: "nearest" });
    });
  window.visualViewport?.addEventListener("resize", keep);
  window.addEventListener("resize", keep);
}
