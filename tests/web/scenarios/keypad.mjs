// SPDX-License-Identifier: MIT
// The page's own keypad and the terminal by touch, on a phone: a run made
// with the keypad alone against the native program in tmux; a swipe that
// scrolls the scrollback and a tap that focuses; the cursor's row in view
// when the visible height shrinks; the layout at a phone's sizes in every
// engine (Firefox launched as a coarse-pointer browser; WebKit's window
// grown until its inside is the size asked for, or the page in a frame of
// that size where the window cannot be so narrow), with a conversion by
// keypad clicks there.
import { ROWS, compare, settle, sleep } from "../screens.mjs";
import { waitFor, waitForRows } from "../page_terminal.mjs";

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
  const keys = document.getElementById("teclas");
  const pad = rect(keys);
  const inView = (r) => r.left >= -0.5 && r.top >= -0.5 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
  if (!inView(screen)) out.push(`the terminal ${JSON.stringify(screen)} is not all in the ${innerWidth} x ${innerHeight} view`);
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
    coarse: matchMedia("(pointer: coarse)").matches,
  };
}

const inTerminal = () => document.activeElement?.classList.contains("xterm-helper-textarea");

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
  ].map(([width, height]) => ({
    name: `keypad_layout_${width}x${height}`,
    viewport: { width, height, phone: true },
    prefs: COARSE_FIREFOX,
    run: async (ctx) => {
      const { page, web } = ctx;
      await settle(web);
      const seen = await page.evaluate(layout);
      if ((seen.inner[0] !== width || seen.inner[1] !== height) && page.frame) {
        // WebKitGTK's MiniBrowser is never narrower than its toolbar: the
        // page played in a frame of the phone's size on top of itself.
        ctx.report.push(`  the window's inside is ${seen.inner.join(" x ")}: the page in a frame of ${width} x ${height}`);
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
        const framedRunning = () =>
          document.getElementById("telefono").contentDocument?.getElementById("estado")?.textContent.includes("en marcha");
        await waitFor(page, framedRunning, null, "the page in its frame");
        await page.frame("#telefono");
        try {
          await settle(web);
          await keypadAtSize(ctx, width, height, await page.evaluate(layout));
        } finally {
          await page.frame(null);
        }
        return;
      }
      await keypadAtSize(ctx, width, height, seen);
    },
  })),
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
    await waitFor(page, () => !document.getElementById("teclas").hidden && document.querySelector("#teclas button"), null, "the keypad shown");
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
  // To the end by the keypad's Ctrl-D (in a frame, the keyboard's keys
  // would go to the page outside it).
  await compare(ctx.native(), web, [...KEYPAD_RUN.slice(0, 6), { key: "Control+D", via: "keypad" }], report);
  if (!(await page.evaluate(inTerminal))) throw new Error("the keypad's clicks took the focus from the terminal");
}
