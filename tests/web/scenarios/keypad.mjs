// SPDX-License-Identifier: MIT
// The page's own keypad and the terminal by touch, on a phone: a run made
// with the keypad alone against the native program in tmux; a swipe that
// scrolls the scrollback and a tap that focuses; the cursor's row in view
// when the visible height shrinks; the layout at a phone's sizes in every
// engine (Firefox launched as a coarse-pointer browser; WebKit's window
// grown until its inside is the size asked for, or the page in a frame of
// that size where the window cannot be so narrow), with a conversion by
// keypad clicks there; the keypad's block in a calculator's order, the
// terminal's keys behind their control and apart from it, and the end of a
// run (Ctrl-D, 9 at the menu, a start that failed; and a first start that
// failed, on the smallest phone) said in the keypad's place, away from
// Intro, with the terminal's screen left as it was.
import { PROMPTS } from "../dialogue_texts.mjs";
import { ROWS, compare, firstScreen, settle, sleep } from "../screens.mjs";
import { atPhoneSize, running, waitFor, waitForRows } from "../page_terminal.mjs";

// A conversion of -40 C made with the keypad alone, a wrong digit erased by
// its Borrar; then one of 212 F and the end of the input by its Ctrl-D.
const KEYPAD_RUN = [
  { type: "2", via: "keypad" },
  { key: "Enter", via: "keypad" },
  { type: "-41", via: "keypad" },
  { key: "Backspace", via: "keypad" },
  { type: "0", via: "keypad" },
  { key: "Enter", via: "keypad" },
  { type: "1", via: "keypad" },
  { key: "Enter", via: "keypad" },
  { type: "1", via: "keypad" },
  { key: "Enter", via: "keypad" },
  { type: "212", via: "keypad" },
  { key: "Enter", via: "keypad" },
  { key: "Control+D", via: "keypad" },
];

// Firefox as a browser whose primary pointer is coarse (a touch screen).
export const COARSE_FIREFOX = { firefox: { firefox: { "ui.primaryPointerCapabilities": 1, "ui.allPointerCapabilities": 1 } } };
// The pointer each engine's phone has: Chromium's emulation and Firefox
// launched as above are touch screens; WebKitWebDriver has no touch.
const POINTER = { chromium: "coarse", firefox: "coarse", webkit: "fine" };

// Enough conversions that the screen is full and the cursor on its last row.
const FILL = "1\n212\n1\n1\n-40\n1\n2\n100\n1\n1\n37\n1\n";

// What a person sees of the layout: `out` the problems, beside the facts.
function layout() {
  const out = [];
  const rect = (el) => el.getBoundingClientRect();
  const doc = document.documentElement;
  if (doc.scrollWidth > doc.clientWidth) out.push(`the page scrolls sideways: ${doc.scrollWidth} > ${doc.clientWidth}`);
  const screen = rect(document.querySelector(".xterm-screen"));
  const boxElement = document.getElementById("terminal");
  const box = rect(boxElement);
  const keys = document.getElementById("teclas");
  const pad = rect(keys);
  const inView = (r) => r.left >= -0.5 && r.top >= -0.5 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
  // The terminal's box in view, its 80 columns within the box's scroll
  // width (the box pans to show what it cannot).
  if (!inView(box)) out.push(`the terminal's box ${JSON.stringify(box)} is not all in the ${innerWidth} x ${innerHeight} view`);
  const columnsEnd = screen.right - box.left - boxElement.clientLeft + boxElement.scrollLeft;
  if (columnsEnd > boxElement.scrollWidth + 0.5) {
    out.push(`the terminal's columns end ${columnsEnd} px into its box, beyond the box's scroll width ${boxElement.scrollWidth}`);
  }
  if (keys.hidden) out.push("the keypad is hidden");
  else if (!inView(pad)) out.push(`the keypad ${JSON.stringify(pad)} is not all in the ${innerWidth} x ${innerHeight} view`);
  const small = [...keys.querySelectorAll("button")].map(rect).filter((r) => r.width < 44 || r.height < 44);
  if (small.length) out.push(`keys smaller than 44 x 44 px: ${small.map((r) => `${r.width} x ${r.height}`).join(", ")}`);
  const input = parseFloat(getComputedStyle(document.querySelector(".xterm-helper-textarea")).fontSize);
  if (!(input >= 16)) out.push(`the terminal's input has a font of ${input} px`);
  const term = document.querySelector(".xterm-rows > div");
  return {
    out,
    inner: [innerWidth, innerHeight],
    input,
    font: getComputedStyle(term).fontSize,
    screenWidth: Math.round(screen.width),
    boxWidth: Math.round(box.width),
    coarse: matchMedia("(pointer: coarse)").matches,
  };
}

const inTerminal = () => document.activeElement?.classList.contains("xterm-helper-textarea");

// The keypad's keys as a person sees them, by where they stand: the block
// in a calculator's order (`GRID`, Intro at the right below Borrar, at
// least two rows tall), every key at least 44 x 44 px and the block's at
// least 48 px tall; the terminal's keys (Tab, Ctrl-C, Ctrl-D) shown only
// once `opened` (null: either), and then apart from the block: no edge
// shared, a gap, and a row of their own below it or a key's width beside
// it. `out` the
// problems; `keys` the block's rects in the view and in the document.
function keypadSeen(opened) {
  const GRID = [
    ["7", "8", "9", "borrar"],
    ["4", "5", "6"],
    ["1", "2", "3"],
    ["0", ".", "-"],
  ];
  const out = [];
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
  const boxOf = (el) => {
    const { left, top, right, bottom, width, height } = el.getBoundingClientRect();
    return { left, top, right, bottom, width, height };
  };
  const size = (r) => `${Math.round(r.width)} x ${Math.round(r.height)}`;
  const terminalKeys = [...document.querySelectorAll("button")].filter(
    (b) => /^(tab|ctrl-c|ctrl-d)$/i.test(b.textContent.trim()) || ["tab", "ctrl-c", "ctrl-d"].includes(b.dataset.tecla),
  );
  const seen = terminalKeys.filter(shown);
  if (terminalKeys.length !== 3) out.push(`${terminalKeys.length} keys named Tab, Ctrl-C or Ctrl-D, not 3`);
  if (opened === false && seen.length) out.push(`shown before their control is opened: ${seen.map((b) => b.textContent).join(", ")}`);
  if (opened && seen.length !== terminalKeys.length) out.push(`opened, ${seen.length} of the terminal's keys shown`);
  const r = {};
  for (const id of [...GRID.flat(), "intro"]) {
    const el = document.querySelector(`#teclas button[data-tecla="${id}"]`);
    if (el && shown(el)) r[id] = boxOf(el);
    else out.push(`the block's key ${id} is not shown`);
  }
  if (out.length) return { out };
  const near = (a, b) => Math.abs(a - b) <= 1;
  GRID.forEach((row, i) =>
    row.forEach((id, j) => {
      const left = j > 0 && r[row[j - 1]];
      if (!near(r[id].top, r[row[0]].top) || (left && r[id].left < left.right)) out.push(`${id} is not in its row, right of ${row[j - 1] ?? "the edge"}`);
      const above = i > 0 && r[GRID[i - 1][j]];
      if (above && (!near(r[id].left, above.left) || r[id].top < above.bottom)) out.push(`${id} is not in its column, below ${GRID[i - 1][j]}`);
    }),
  );
  const intro = r.intro;
  if (!near(intro.left, r.borrar.left) || intro.top < r.borrar.bottom || !near(intro.top, r["4"].top) || intro.left < r["6"].right) {
    out.push(`Intro ${JSON.stringify(intro)} is not at the right below Borrar ${JSON.stringify(r.borrar)}, from the row of 4`);
  }
  if (intro.height < 2 * r["5"].height) out.push(`Intro is ${size(intro)}, not two keys tall (${size(r["5"])})`);
  const block = Object.values(r);
  const small = [...block.filter((k) => k.height < 48 || k.width < 44), ...seen.map(boxOf).filter((k) => k.height < 44 || k.width < 44)];
  const more = document.getElementById("mas-teclas");
  if (!shown(more)) out.push("no control of the terminal's keys");
  else if (more.offsetWidth < 44 || more.offsetHeight < 44) small.push(boxOf(more));
  if (small.length) out.push(`keys smaller than 44 x 44 (48 px tall in the block): ${small.map(size).join(", ")}`);
  const bottom = Math.max(...block.map((k) => k.bottom));
  const [left, right] = [Math.min(...block.map((k) => k.left)), Math.max(...block.map((k) => k.right))];
  let gap = Infinity;
  for (const t of seen.map(boxOf)) {
    const across = Math.max(left - t.right, t.left - right);
    if (!(t.top >= bottom + 1 || across >= r["5"].width)) out.push(`a terminal's key ${JSON.stringify(t)} neither in a row below the block nor a key's width beside it`);
    for (const [id, k] of Object.entries(r)) {
      const apart = Math.max(k.left - t.right, t.left - k.right, k.top - t.bottom, t.top - k.bottom);
      gap = Math.min(gap, apart);
      if (apart < 1) out.push(`a terminal's key ${JSON.stringify(t)} touches ${id} ${JSON.stringify(k)}`);
    }
  }
  const keys = Object.fromEntries(Object.entries(r).map(([id, k]) => [id, { ...k, x: scrollX, y: scrollY }]));
  return { out, keys, sizes: `digits ${size(r["5"])}, Intro ${size(intro)}${seen.length ? `, the terminal's ${size(boxOf(seen[0]))} ${Math.round(gap)} px apart` : ""}` };
}

// The end of a run as a person sees it, `before` being the block's keys
// (keypadSeen's) before it: the reason (the status line's words) and its
// button wholly in the visual viewport, the button where no digit nor
// Intro stood (in the view, where a finger still is, and on the page), a
// tap where Intro was reaching no key, the button at least 44 x 44 px;
// the cursor no longer drawn, the terminal's keys and their control gone.
// `out` the problems.
function endSeen(before) {
  const out = [];
  const reason = document.getElementById("fin-texto");
  const button = document.getElementById("fin-boton");
  const status = document.getElementById("estado").textContent.trim();
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
  if (reason.textContent.trim() !== status) out.push(`the reason "${reason.textContent}" is not the status line's "${status}"`);
  const v = visualViewport;
  const rects = {};
  for (const [name, el] of [["reason", reason], ["button", button]]) {
    const r = el.getBoundingClientRect();
    rects[name] = r;
    const inside = shown(el) && r.width > 0 && r.height > 0 && r.left >= v.offsetLeft - 0.5 && r.top >= v.offsetTop - 0.5 &&
      r.right <= v.offsetLeft + v.width + 0.5 && r.bottom <= v.offsetTop + v.height + 0.5;
    if (!inside) out.push(`the ${name} ${JSON.stringify(r)} is not wholly in the visual viewport (${v.offsetLeft}, ${v.offsetTop}) ${v.width} x ${v.height}`);
  }
  const b = rects.button;
  if (b.width < 44 || b.height < 44) out.push(`the button is ${b.width} x ${b.height}, below 44 x 44`);
  const overlap = (k, dx, dy) => b.left + dx < k.right && k.left < b.right + dx && b.top + dy < k.bottom && k.top < b.bottom + dy;
  for (const [id, k] of Object.entries(before)) {
    if (!/^[0-9]$|^intro$/.test(id)) continue;
    if (overlap(k, 0, 0)) out.push(`the button ${JSON.stringify(b)} stands where ${id} stood in the view ${JSON.stringify(k)}`);
    else if (overlap(k, scrollX - k.x, scrollY - k.y)) out.push(`the button ${JSON.stringify(b)} stands where ${id} stood on the page`);
  }
  const intro = before.intro;
  const hit = document.elementFromPoint((intro.left + intro.right) / 2, (intro.top + intro.bottom) / 2);
  if (hit?.closest("button")) out.push(`a tap where Intro was reaches ${hit.closest("button").id || hit.closest("button").dataset.tecla}`);
  const cursor = document.querySelector("#terminal .xterm-cursor");
  if (cursor) {
    const style = getComputedStyle(cursor);
    const clear = (c) => c === "transparent" || /^rgba\(.*,\s*0\)$/.test(c);
    if (!clear(style.backgroundColor) || (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== "none") {
      out.push(`the cursor still drawn: background ${style.backgroundColor}, outline ${style.outlineStyle} ${style.outlineWidth}, shadow ${style.boxShadow}`);
    }
  }
  for (const id of ["mas-teclas", "teclas-terminal"]) if (shown(document.getElementById(id))) out.push(`#${id} still shown`);
  return { out, text: status, button: button.textContent.trim(), at: `${Math.round(b.left)},${Math.round(b.top)} ${Math.round(b.width)} x ${Math.round(b.height)}` };
}

// A running terminal's cursor is drawn (its background or its outline).
function cursorDrawn() {
  const cursor = document.querySelector("#terminal .xterm-cursor");
  if (!cursor) return false;
  const style = getComputedStyle(cursor);
  return !/^(transparent|rgba\(.*,\s*0\))$/.test(style.backgroundColor) || (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0);
}

// The block's keys where they stand (shown or not), with the page's
// scroll then, for endSeen.
function blockKeys() {
  return Object.fromEntries(
    [...document.querySelectorAll("#teclas button")].map((b) => {
      const { left, top, right, bottom, width, height } = b.getBoundingClientRect();
      return [b.dataset.tecla, { left, top, right, bottom, width, height, x: scrollX, y: scrollY }];
    }),
  );
}

// The page's fetches of its program answered as by a server that cannot
// send it (503) until the test sets __programSent, from before the page's
// own scripts run.
function fetchesRefused() {
  const fetch = window.fetch;
  window.fetch = function (input, init) {
    if (!window.__programSent && String(input?.url ?? input).endsWith("/gradovert.wasm")) {
      window.__programRefused = true;
      return Promise.resolve(new Response("", { status: 503, statusText: "Service Unavailable" }));
    }
    return fetch.call(this, input, init);
  };
}

// The next start of the program fails as one can on a phone: its
// instance's memory refused.
function nextStartFails() {
  const Instance = WebAssembly.Instance;
  WebAssembly.Instance = function () {
    WebAssembly.Instance = Instance;
    throw new RangeError("WebAssembly.Instance(): Out of memory: Cannot allocate Wasm memory for new instance");
  };
}

export const scenarios = () => [
  // The keypad alone, tapped, for a whole run: -40 C (a wrong digit erased
  // by Borrar), 212 F, the end of the input by Ctrl-D; the terminal keeps
  // the focus and asks for no system keyboard.
  {
    name: "keypad_alone_390x844",
    needs: ["touch"],
    viewport: { width: 390, height: 844, phone: true },
    run: async (ctx) => {
      await compare(ctx.native(), ctx.web, KEYPAD_RUN, ctx.report);
      const after = await ctx.page.evaluate(() => [
        document.activeElement?.className,
        document.querySelector(".xterm-helper-textarea").getAttribute("inputmode"),
      ]);
      if (!after[0]?.includes("xterm-helper-textarea") || after[1] !== "none") {
        throw new Error(`after the keypad's keys: the focus on ${after[0]}, inputmode ${after[1]}`);
      }
    },
  },
  // A swipe on the terminal scrolls its scrollback back and forward, not the
  // page; a tap still focuses it and asks for the system keyboard again.
  {
    name: "touch_swipe_390x844",
    needs: ["touch", "cdp"],
    viewport: { width: 390, height: 844, phone: true },
    run: async (ctx) => {
      const { page, web } = ctx;
      await settle(web);
      // The browser keeps only the pinch zoom on the terminal, and an
      // overscroll there stays in it (no page scroll, no pull to refresh).
      const css = await page.evaluate(() => {
        const style = getComputedStyle(document.getElementById("terminal"));
        return [style.touchAction, style.overscrollBehaviorX, style.overscrollBehaviorY].join(" ");
      });
      if (css !== "pinch-zoom contain contain") throw new Error(`the terminal's touch-action and overscroll-behavior (x, y): ${css}`);
      // Enough conversions for a scrollback.
      await web.send({ paste: FILL });
      await settle(web);
      const bottom = await web.rows();
      const cdp = await web.cdp();
      const at = await page.evaluate(() => {
        const b = document.querySelector(".xterm-screen").getBoundingClientRect();
        return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
      });
      const moved = async () => {
        await waitForRows(page, (rows) => rows.join("\n") !== bottom.join("\n"), "the rows moved by the swipe", 10000);
        return settle(web, true);
      };
      await cdp.send("Input.synthesizeScrollGesture", { x: at.x, y: at.y - 60, yDistance: 120, gestureSourceType: "touch", speed: 400 });
      const back = await moved().catch(() => {
        throw new Error("a swipe down the terminal leaves its rows as they were");
      });
      // The screen shows the rows above it, all of them moved down alike.
      const by = [...Array(ROWS).keys()].find((n) => n > 0 && back.slice(n).join("\n") === bottom.slice(0, ROWS - n).join("\n"));
      if (by === undefined) throw new Error(`a swipe down does not show the rows above the screen:\n${back.join("\n")}`);
      ctx.report.push(`  a swipe of 120 px back: ${by} rows of the scrollback, the top row "${back[0]}"`);
      await cdp.send("Input.synthesizeScrollGesture", { x: at.x, y: at.y + 60, yDistance: -400, gestureSourceType: "touch", speed: 800 });
      await waitForRows(page, (rows) => rows.join("\n") === bottom.join("\n"), "the last rows back after a swipe up", 10000);
      // A tap on the terminal: the focus, and the system keyboard asked for.
      await page.evaluate(() => document.activeElement?.blur());
      await page.tap("#terminal");
      const tapped = await page.evaluate(() => [
        document.activeElement?.classList.contains("xterm-helper-textarea"),
        document.querySelector(".xterm-helper-textarea").getAttribute("inputmode"),
      ]);
      if (!tapped[0] || tapped[1] !== null) throw new Error(`after a tap: focused ${tapped[0]}, inputmode ${tapped[1]}`);
      ctx.report.push("  a swipe up brings the last rows back; a tap focuses, inputmode dropped");
    },
  },
  // The visible height shrinking after the focus (a system keyboard coming
  // up): the row with the cursor stays in view.
  {
    name: "cursor_in_view_390x844",
    needs: ["touch", "cdp"],
    viewport: { width: 390, height: 844, phone: true },
    run: async (ctx) => {
      const { page, web } = ctx;
      await settle(web);
      // The screen full, the cursor on its last row: below a height of 300.
      await web.send({ paste: FILL });
      await settle(web);
      await page.tap("#terminal");
      const cursor = () => {
        const rows = [...document.querySelectorAll(".xterm-rows > div")];
        const row = rows.find((d) => d.querySelector(".xterm-cursor"));
        const r = row?.getBoundingClientRect();
        const v = visualViewport;
        return row && { row: rows.indexOf(row), top: Math.round(r.top), bottom: r.bottom, from: v.offsetTop, to: v.offsetTop + v.height, height: v.height, scrolled: scrollY + v.offsetTop, small: innerHeight <= 300 };
      };
      const before = await page.evaluate(cursor);
      if (before?.row !== ROWS - 1 || before.bottom <= 300) throw new Error(`the cursor before the height shrinks: ${JSON.stringify(before)}`);
      await (await web.cdp()).send("Emulation.setDeviceMetricsOverride", { width: 390, height: 300, deviceScaleFactor: 3, mobile: true });
      const inView = (c) => c && c.top >= c.from - 0.5 && c.bottom <= c.to + 0.5;
      let seen = null;
      for (const start = Date.now(); !(seen?.small && inView(seen)); await sleep(50)) {
        if (Date.now() - start > 5000) throw new Error(`the cursor's row not in view at 390 x 300: ${JSON.stringify(seen)}`);
        seen = await page.evaluate(cursor);
      }
      // It was below the view: the page has scrolled it in.
      if (!(seen.scrolled > before.scrolled)) throw new Error(`the page did not scroll: ${JSON.stringify([before, seen])}`);
      ctx.report.push(`  at 390 x 300: the cursor's row ${seen.row} from ${before.top} to ${seen.top} px of ${seen.height}, the page scrolled by ${seen.scrolled - before.scrolled} px`);
    },
  },
  // The layout at a phone's sizes in every engine, and a conversion by
  // keypad clicks (through its toggle where the engine has no coarse
  // pointer).
  // 360 x 640: what a small Android phone shows below its browser's bars.
  ...[
    [390, 844],
    [844, 390],
    [360, 640],
    [320, 568],
    [640, 360],
  ].map(([width, height]) => ({
    name: `keypad_layout_${width}x${height}`,
    viewport: { width, height, phone: true },
    prefs: COARSE_FIREFOX,
    run: async (ctx) => {
      const { page, web } = ctx;
      // (In WebKit, in a frame of the phone's size: atPhoneSize.)
      const framed = await atPhoneSize(page, width, height, async () => {
        await settle(web);
        await keypadAtSize(ctx, width, height, await page.evaluate(layout));
      });
      if (framed) ctx.report.push(`  played in a frame of ${width} x ${height}`);
    },
  })),
  // The first start failing on the smallest phone: the keypad's keys come
  // with the end, hidden, the reason and its button in view, nothing in the
  // terminal; the button starts the program, the keypad then as at a load.
  {
    name: "failed_first_start_320x568",
    viewport: { width: 320, height: 568, phone: true },
    prefs: COARSE_FIREFOX,
    watch: fetchesRefused,
    starts: false,
    run: async (ctx) => {
      const { page, report } = ctx;
      const start = await waitFor(page, () => {
        const s = document.getElementById("estado").textContent;
        return !s.startsWith("Cargando") && document.querySelector("#teclas button") !== null && [s, window.__programRefused === true];
      }, null, "the first start's end");
      if (!start[1]) {
        // WebKit's driver runs a scenario's script once the page has loaded:
        // the program has been fetched by then.
        report.push(`  not played in ${ctx.engine}: the page's first fetch came before the scenario's script ("${start[0]}")`);
        return;
      }
      if (!start[0].startsWith("El servidor no ha enviado el programa (ha respondido con el código 503).")) throw new Error(`the status line after a 503: "${start[0]}"`);
      await endInView(ctx, "a failed first start", await page.evaluate(blockKeys), Array(ROWS).fill(""));
      await page.evaluate(() => (window.__programSent = true));
      await restartByEnd(ctx);
      const seen = await page.evaluate(keypadSeen, false);
      if (seen.out.length) throw new Error(`the keypad after the failed start:\n${seen.out.join("\n")}`);
    },
  },
];

// The layout checked at the phone's size, then a conversion by the keypad.
async function keypadAtSize(ctx, width, height, seen) {
  const { page, web, report } = ctx;
  if (seen.inner[0] !== width || seen.inner[1] !== height) {
    throw new Error(`the page is ${seen.inner.join(" x ")}, not ${width} x ${height}`);
  }
  const pointer = seen.coarse ? "coarse" : "fine";
  if (pointer !== POINTER[ctx.engine]) throw new Error(`pointer: ${pointer}, where ${ctx.engine}'s phone has a ${POINTER[ctx.engine]} one`);
  report.push(`  pointer: ${pointer}`);
  if (await page.evaluate(() => document.getElementById("teclas").hidden)) {
    if (seen.coarse) throw new Error("a coarse pointer, and the keypad hidden");
    report.push("  the keypad through its toggle");
    await page.click("#teclado");
    await waitFor(page, () => !document.getElementById("teclas").hidden && document.querySelector("#teclas button") !== null, null, "the keypad shown");
    await page.evaluate(() => scrollTo(0, 0));
    await waitFor(page, () => scrollY === 0 && scrollX === 0, null, "the page scrolled to its top");
    seen = await page.evaluate(layout);
  }
  if (seen.out.length) throw new Error(seen.out.join("\n"));
  // The screens compared with the native program's (80 columns in tmux)
  // show that no row wraps.
  report.push(
    `  the terminal in ${seen.screenWidth} px, font ${seen.font}, the input's font ${seen.input} px; terminal and keypad in view`,
  );
  // The block, and the terminal's keys behind their control.
  const closed = await page.evaluate(keypadSeen, false);
  if (closed.out.length) throw new Error(`the keypad, its terminal's keys closed:\n${closed.out.join("\n")}`);
  await press(ctx, "#mas-teclas");
  await waitFor(page, () => document.getElementById("mas-teclas").getAttribute("aria-expanded") === "true", null, "the terminal's keys opened");
  const opened = await page.evaluate(keypadSeen, true);
  if (opened.out.length) throw new Error(`the keypad, its terminal's keys opened:\n${opened.out.join("\n")}`);
  report.push(`  the keypad in a calculator's order: ${opened.sizes}`);
  if (!(await page.evaluate(cursorDrawn))) throw new Error("the running terminal's cursor is not drawn");
  // To the end by the keypad's Ctrl-D (in a frame, the keyboard's keys
  // would go to the page outside it).
  const last = await compare(ctx.native(), web, [...KEYPAD_RUN.slice(0, 6), { key: "Control+D", via: "keypad" }], report);
  if (!(await page.evaluate(inTerminal))) throw new Error("the keypad's clicks took the focus from the terminal");
  await endInView(ctx, "Ctrl-D", opened.keys, last);
  // A new run from the end's button; 9 at its menu ends it: the screen is
  // the first one with the 9 echoed after the menu's prompt.
  await restartByEnd(ctx);
  const first = await settle(web);
  const at = first.findLastIndex((r) => r === PROMPTS[0]);
  const echoed = first.map((r, n) => (n === at ? `${r} 9` : r));
  const again = await page.evaluate(keypadSeen, null);
  if (again.out.length) throw new Error(`the keypad in a new run:\n${again.out.join("\n")}`);
  await web.send({ type: "9", via: "keypad" });
  await web.send({ key: "Enter", via: "keypad" });
  await waitFor(page, () => document.getElementById("estado").textContent.startsWith("El programa ha terminado"), null, "the end after 9");
  await endInView(ctx, "9 at the menu", again.keys, echoed);
  // A start that fails: its reason, and nothing written in the terminal
  // (reset by the new start).
  await page.evaluate(nextStartFails);
  await press(ctx, "#fin-boton");
  await waitFor(page, () => document.getElementById("estado").textContent.startsWith("El programa no ha podido arrancar"), null, "a failed start");
  await endInView(ctx, "a failed start", again.keys, Array(ROWS).fill(""));
  await restartByEnd(ctx);
}

// A tap where the driver has touch, a click elsewhere.
const press = (ctx, selector) => (ctx.web.touch ? ctx.page.tap : ctx.page.click)(selector);

// The end of a run in view (endSeen), `keys` the block's keys before it;
// the terminal's rows are `rows` (those it had at the end) once the page
// has done with the end.
async function endInView(ctx, what, keys, rows) {
  const { page, web, report } = ctx;
  await waitFor(page, () => !document.getElementById("fin-boton").hidden, null, `the end's button after ${what}`);
  const seen = await page.evaluate(endSeen, keys);
  // (A blank screen never settles: it is waited for as it is.)
  const now = rows.some((r) => r !== "") ? await settle(web) : await waitForRows(page, (got) => got.every((r) => r === ""), "a blank screen", 5000).catch(() => web.rows());
  if (now.join("\n") !== rows.join("\n")) seen.out.push(`the terminal's rows changed at the end:\n${now.join("\n").trimEnd()}`);
  if (seen.out.length) throw new Error(`after ${what}:\n${seen.out.join("\n")}`);
  report.push(`  after ${what}: "${seen.text}", its button "${seen.button}" at ${seen.at}, in view, away from Intro and the digits; the cursor not drawn, the rows as they were`);
}

// The end's button starts a new run: its first screen, the end gone.
async function restartByEnd(ctx) {
  const { page } = ctx;
  const button = await page.evaluate(() => document.getElementById("fin-boton").textContent.trim());
  if (button !== "Empezar de nuevo") throw new Error(`the end's button says "${button}"`);
  await press(ctx, "#fin-boton");
  await running(page);
  await waitForRows(page, firstScreen, "the new run's first screen");
  await waitFor(page, () => document.getElementById("fin-boton").hidden && document.getElementById("fin-texto").hidden, null, "the end's reason and button gone");
  if (!(await page.evaluate(cursorDrawn))) throw new Error("the new run's cursor is not drawn");
}
