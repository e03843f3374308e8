// SPDX-License-Identifier: MIT
// The terminal read in the hand: at a phone's sizes in every engine
// (Chromium with touch, Firefox as a coarse-pointer browser, WebKit in a
// frame of the phone's size), its text at 12 CSS px or more, the first
// screen's rows, keypad and status line in view, the page never wider than
// the screen and the box panning to the 80th column, a box panned away by
// the visitor left there until a key, a conversion by the keypad with the
// cursor and the result in view at each step (in Chromium then, the height
// shrunk after the focus as a system keyboard does, another by the keypad
// and one on the system keyboard), and the text size's control; the browser's zoom and default font size enlarging the
// text (Chromium); and the keypad's height following the window.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { TEXTS, promptOf } from "../dialogue_texts.mjs";
import { atPhoneSize, focusTerminal, waitFor } from "../page_terminal.mjs";
import { COLS, settle } from "../screens.mjs";
import { COARSE_FIREFOX } from "./keypad.mjs";

// The smallest text a phone's own apps show: 11 pt on iOS, 12 sp on Android.
const SMALLEST_TEXT = 12;

const row = (text) => text.trimEnd();
const MENU = promptOf(TEXTS.menu);
const CELSIUS = promptOf(TEXTS.celsius_prompt);
const CONTINUE = promptOf(TEXTS.continue_question);
// -40 degrees Celsius are -40 degrees Fahrenheit.
const RESULT = `${TEXTS.fahrenheit_label}-40`;

// A conversion, key by key: each key, the row the cursor is then on, and a
// row whose start must be in view with it.
const CONVERSION = [
  [{ type: "2" }, row(`${MENU}2`)],
  [{ key: "Enter" }, row(CELSIUS)],
  [{ type: "-" }, row(`${CELSIUS}-`)],
  [{ type: "4" }, row(`${CELSIUS}-4`)],
  [{ type: "0" }, row(`${CELSIUS}-40`)],
  [{ key: "Enter" }, row(CONTINUE), RESULT],
];
// Another after it, from the continue question.
const ANOTHER = [[{ type: "1" }, row(`${CONTINUE}1`)], [{ key: "Enter" }, row(MENU)], ...CONVERSION];

// What the page shows of the terminal, in CSS px of the layout viewport:
// the text's size, a cell's, the box's inside, the visual viewport, the
// rows, the cursor's cell, the page's width and the box's scroll, and the
// elements asked for by id.
function look(ids) {
  const rect = (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  };
  const box = document.getElementById("terminal");
  const screen = rect(box.querySelector(".xterm-screen"));
  const rows = [...box.querySelectorAll(".xterm-rows > div")];
  const text = (d) => d.textContent.replace(/\u00a0/g, " ").trimEnd();
  const b = box.getBoundingClientRect();
  const inside = { left: b.left + box.clientLeft, top: b.top + box.clientTop };
  inside.right = inside.left + box.clientWidth;
  inside.bottom = inside.top + box.clientHeight;
  const v = window.visualViewport;
  const at = rows.find((d) => d.querySelector(".xterm-cursor"));
  const doc = document.documentElement;
  return {
    font: parseFloat(getComputedStyle(rows[0]).fontSize),
    cell: { width: (screen.right - screen.left) / 80, height: (screen.bottom - screen.top) / rows.length },
    screen,
    box: inside,
    view: { left: v.offsetLeft, top: v.offsetTop, right: v.offsetLeft + v.width, bottom: v.offsetTop + v.height },
    rows: rows.map((d) => ({ text: text(d), ...rect(d) })),
    cursor: at ? { text: text(at), ...rect(at.querySelector(".xterm-cursor")) } : null,
    page: { width: doc.scrollWidth, screen: doc.clientWidth },
    scroll: { left: box.scrollLeft, top: box.scrollTop, width: box.scrollWidth, inside: box.clientWidth, x: scrollX, y: scrollY },
    scale: devicePixelRatio,
    inner: [innerWidth, innerHeight],
    el: Object.fromEntries((ids ?? []).map((id) => [id, rect(document.getElementById(id))])),
    disabled: [document.getElementById("texto-menor").disabled, document.getElementById("texto-mayor").disabled],
  };
}

const px = (n) => Math.round(n * 10) / 10;
const show = (r) => `${px(r.left)}..${px(r.right)} x ${px(r.top)}..${px(r.bottom)}`;
// Whether `r` lies in `room`, to a pixel's rounding.
const within = (r, room) => r.left >= room.left - 1 && r.top >= room.top - 1 && r.right <= room.right + 1 && r.bottom <= room.bottom + 1;
// The problems of `what` (a rectangle) not being wholly in the box and the
// visual viewport.
function seen(m, what, r, rooms = ["box", "view"]) {
  return rooms.filter((room) => !within(r, m[room])).map((room) => `${what} ${show(r)} is not within the ${room === "box" ? "box" : "visual viewport"} ${show(m[room])}`);
}
// The first `columns` cells of the row that starts with `text`.
function rowStart(m, text, columns) {
  const r = m.rows.find((d) => d.text.startsWith(text));
  return r && { left: m.screen.left, right: m.screen.left + columns * m.cell.width, top: r.top, bottom: r.bottom };
}
const pageWidth = (m) => (m.page.width > m.page.screen ? [`the page is ${m.page.width} px wide on a screen of ${m.page.screen}`] : []);

// `n` frames drawn from now (a state: whatever the page does on its next
// frames has been done).
async function frames(page, n = 3) {
  await page.evaluate((count) => {
    window.readingFrames = 0;
    const tick = () => {
      if (++window.readingFrames < count) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }, n);
  await waitFor(page, (count) => window.readingFrames >= count, n, `${n} frames drawn`);
}

// Waits until the page's look `m` has no problems by `problems(m)`, for a
// few seconds (the cursor is followed on the next frame); throws them.
async function until(page, problems, what, ids, ms = 5000) {
  const start = Date.now();
  for (;;) {
    const m = await page.evaluate(look, ids);
    const out = problems(m);
    if (!out.length) return m;
    if (Date.now() - start > ms) throw new Error(`${what}:\n${out.join("\n")}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A conversion's steps, each with the cursor's cell (and the result's
// first 21 columns, "En Fahrenheit es: -40") in the box and the visual
// viewport once its row is drawn. `via`: how the text is sent (and every
// key, by the keypad), or the keyboard's keys without.
async function converse(ctx, steps, via, when) {
  for (const [action, cursorRow, inView] of steps) {
    await ctx.web.send(via === "keypad" || (via && action.type !== undefined) ? { ...action, via } : action);
    await until(
      ctx.page,
      (m) => {
        if (m.cursor?.text !== cursorRow) return [`the cursor's row is "${m.cursor?.text}", not "${cursorRow}"`];
        const out = seen(m, "the cursor's cell", m.cursor);
        if (inView) {
          const r = rowStart(m, inView, inView.length);
          out.push(...(r ? seen(m, `the row "${inView}"`, r) : [`no row "${inView}"`]));
        }
        return out;
      },
      `${when}, after ${JSON.stringify(action)}`,
    );
  }
  ctx.report.push(`  ${when}: the cursor's cell and "${RESULT}" in view at each of ${steps.length} steps`);
}

// The text size's control: "A-" to its end, where all 80 columns are in
// the box at once; "A+" to its end, each step larger; each disabled at its
// end, and the page never wider than the screen.
async function textSize(ctx) {
  const { page } = ctx;
  const step = async (id, smaller) => {
    const sizes = [];
    let m = await page.evaluate(look);
    for (let i = 0; !m.disabled[smaller ? 0 : 1]; i++) {
      if (i > 12) throw new Error(`#${id} not disabled after ${i} steps: ${sizes.join(", ")} px`);
      const before = m.font;
      await page.click(`#${id}`);
      m = await until(page, (n) => (smaller ? n.font < before : n.font > before) ? [] : [`the text at ${n.font} px after ${before} px`], `#${id} from ${before} px`);
      sizes.push(m.font);
    }
    if (!sizes.length) throw new Error(`#${id} disabled from the start`);
    if (m.disabled[smaller ? 1 : 0]) throw new Error(`#${id}'s other button disabled at ${m.font} px`);
    return { m, sizes };
  };
  const down = await step("texto-menor", true);
  const all = await until(
    page,
    (m) => [
      ...(m.scroll.width > m.scroll.inside ? [`the box scrolls: ${m.scroll.width} px of ${m.scroll.inside}`] : []),
      ...seen(m, "the 80 columns", { ...m.screen, top: m.box.top, bottom: m.box.bottom }, ["box"]),
      ...pageWidth(m),
    ],
    `the smallest text (${down.m.font} px)`,
  );
  const up = await step("texto-mayor", false);
  const big = await page.evaluate(look);
  const out = pageWidth(big);
  if (!(big.scroll.width >= big.screen.right - big.screen.left)) out.push(`the box's scroll width ${big.scroll.width} px short of the 80 columns' ${big.screen.right - big.screen.left}`);
  if (out.length) throw new Error(`at the largest text (${big.font} px):\n${out.join("\n")}`);
  ctx.report.push(`  A- to ${down.sizes.join(", ")} px (all 80 columns in the box's ${px(all.box.right - all.box.left)} px), A+ to ${up.sizes.join(", ")} px`);
}

// The screens of phones, upright and sideways, in CSS px.
const PHONES = [
  [320, 568],
  [360, 640],
  [390, 844],
  [640, 360],
  [844, 390],
];

const phone = ([width, height]) => ({
  name: `reading_${width}x${height}`,
  viewport: { width, height, phone: true },
  prefs: COARSE_FIREFOX,
  run: async (ctx) => {
    const { page, web } = ctx;
    await settle(web);
    const framed = await atPhoneSize(page, width, height, () => readAtSize(ctx, width, height));
    if (framed) ctx.report.push(`  the page in a frame of ${width} x ${height}`);
  },
});

async function readAtSize(ctx, width, height) {
  const { page, web, report } = ctx;
  const upright = height > width;
  await settle(web);
  if (await page.evaluate(() => document.getElementById("teclas").hidden)) {
    // No coarse pointer (WebKit): the keypad by its toggle, the page at
    // its top again.
    await page.click("#teclado");
    await waitFor(page, () => !document.getElementById("teclas").hidden && !!document.querySelector("#teclas button"), null, "the keypad shown");
    await page.evaluate(() => scrollTo(0, 0));
    await frames(page);
    report.push("  the keypad through its toggle");
  }
  const ids = upright ? ["teclas", "estado"] : ["estado", "empezar"];
  const m = await page.evaluate(look, [...ids, "terminal"]);
  if (m.inner[0] !== width || m.inner[1] !== height) {
    throw new Error(`the page is ${m.inner.join(" x ")} (${m.page.width} px wide), not ${width} x ${height}`);
  }
  const out = pageWidth(m);
  // The box within the screen's width, and beside or above the keypad,
  // never over it.
  const box = m.el.terminal;
  if (box.left < -1 || box.right > width + 1) out.push(`the terminal's box spans ${px(box.left)} to ${px(box.right)} of ${width} px`);
  const keys = await page.evaluate(() => document.getElementById("teclas").getBoundingClientRect().toJSON());
  const across = Math.min(box.right, keys.right) - Math.max(box.left, keys.left);
  const down = Math.min(box.bottom, keys.bottom) - Math.max(box.top, keys.top);
  if (across > 1 && down > 1) out.push(`the terminal's box ${show(box)} is over the keypad ${show(keys)}`);
  if (!(m.font >= SMALLEST_TEXT && m.cell.height >= SMALLEST_TEXT)) out.push(`the text at ${m.font} px, its rows ${px(m.cell.height)} px high`);
  if (upright) {
    const prompt = rowStart(m, row(MENU), row(MENU).length);
    out.push(...(prompt ? seen(m, "the prompt's row", prompt) : ["no prompt's row"]));
  }
  for (const id of ids) out.push(...seen(m, `#${id}`, m.el[id], ["view"]));
  // What the visitor sees at load, beside the scenario's last screen.
  await page.screenshot(join(ctx.results, `reading_${width}x${height}_at_load.png`));
  if (out.length) throw new Error(`at load:\n${out.join("\n")}`);
  report.push(`  text ${m.font} px (rows ${px(m.cell.height)} px, cells ${px(m.cell.width)} px); at load in view: the ${upright ? "prompt's row, " : ""}${ids.map((id) => `#${id}`).join(", ")}`);

  // The box panned to its right end (and its top): the 80th column in it;
  // the box left so while nothing is written.
  const panned = await page.evaluate(() => {
    const box = document.getElementById("terminal");
    box.scrollLeft = box.scrollWidth;
    box.scrollTop = 0;
    return [box.scrollLeft, box.scrollTop];
  });
  await frames(page);
  const p = await page.evaluate(look);
  const last = { left: p.screen.right - p.cell.width, right: p.screen.right, top: p.screen.top, bottom: p.screen.bottom };
  const off = [...seen(p, `column ${COLS}`, { ...last, top: p.box.top, bottom: p.box.bottom }, ["box"]), ...pageWidth(p)];
  if (p.scroll.left !== panned[0] || p.scroll.top !== panned[1]) off.push(`the box panned to ${panned.join(", ")} is at ${p.scroll.left}, ${p.scroll.top} after 3 frames`);
  if (off.length) throw new Error(`the box panned away:\n${off.join("\n")}`);
  report.push(`  panned to ${panned.join(", ")} of ${p.scroll.width} px: column ${COLS} in the box, left there`);

  // The keypad's keys bring the cursor back, and keep it in view.
  await converse(ctx, CONVERSION, "keypad", "a conversion by the keypad");
  if (ctx.engine === "chromium") {
    // The system keyboard up: a tap on the terminal, then the height shrunk
    // by the keyboard's; another conversion by the keypad (the height stays
    // shrunk here, as no real keyboard goes down), and one more typed on the
    // system keyboard, brought back by a tap.
    const cdp = await web.cdp();
    const shrunk = Math.round(height * 0.55);
    await page.tap("#terminal");
    await cdp.send("Emulation.setDeviceMetricsOverride", { width, height: shrunk, deviceScaleFactor: 3, mobile: true });
    await waitFor(page, (h) => innerHeight === h, shrunk, `the height shrunk to ${shrunk}`);
    await converse(ctx, ANOTHER, "keypad", `another by the keypad at ${width} x ${shrunk}`);
    // The keypad has put the keyboard away: the box fitted to the window
    // as it is, no longer to the tallest it was, so that the keypad fits it
    // below the box (where the box's fewest rows leave room for it).
    if (width === 390) {
      const [bottom, inner] = await page.evaluate(() => [document.getElementById("teclas").getBoundingClientRect().bottom + scrollY, innerHeight]);
      if (bottom > inner) throw new Error(`the keypad in use at ${width} x ${inner}: its bottom edge at ${px(bottom)} px of the page`);
    }
    await page.tap("#terminal");
    await converse(ctx, ANOTHER, "insertText", `another on the system keyboard at ${width} x ${shrunk}`);
    await cdp.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 3, mobile: true });
    await waitFor(page, (h) => innerHeight === h, height, `the height back to ${height}`);
  }
  await textSize(ctx);
}

export const scenarios = () => [
  ...PHONES.map(phone),
  // The browser's zoom at 200 % (640 x 400 CSS px of 2 device px) doubles
  // the text in device pixels, and the cursor stays in view through a
  // conversion at 100 % and another at 200 %, the page and the box
  // scrolled away by the visitor before it;
  // a default font of 32 px enlarges it from the 16 px's.
  {
    name: "reading_zoom_1280x800",
    needs: ["zoom", "fontSize", "reload", "cdp"],
    viewport: { width: 1280, height: 800 },
    run: async (ctx) => {
      const { page, web, report } = ctx;
      await settle(web);
      const at100 = await page.evaluate(look);
      await converse(ctx, CONVERSION, undefined, "a conversion at 100 %");
      await page.zoom(2);
      await waitFor(page, () => innerWidth === 640 && innerHeight === 400 && devicePixelRatio === 2, null, "the page at 200 %");
      await frames(page);
      const at200 = await page.evaluate(look);
      // As the DevTools protocol draws it (Playwright's screenshot would set
      // the page's own size again).
      const shot = await (await web.cdp()).send("Page.captureScreenshot", { format: "png" });
      writeFileSync(join(ctx.results, "reading_zoom_200.png"), Buffer.from(shot.data, "base64"));
      const device = (m) => m.font * m.scale;
      if (!(device(at200) >= 1.9 * device(at100))) {
        throw new Error(`at 200 % the text is ${device(at200)} device px, at 100 % ${device(at100)}`);
      }
      report.push(`  text at 100 %: ${at100.font} px; at 200 %: ${at200.font} CSS px, ${device(at200)} device px`);
      // The box and the page scrolled away from the cursor: left there
      // while nothing is written, the cursor back in view at the first key.
      const away = await page.evaluate(() => {
        const box = document.getElementById("terminal");
        const cursor = box.querySelector(".xterm-rows .xterm-cursor");
        const hidden = () => {
          const c = cursor.getBoundingClientRect();
          const b = box.getBoundingClientRect();
          return c.right > b.left + box.clientLeft + box.clientWidth || c.bottom < 0 || c.top > innerHeight || c.bottom < b.top;
        };
        // The box to its right end, and both to their ends or their tops:
        // whichever leaves the cursor out of view.
        box.scrollLeft = box.scrollWidth;
        for (const end of [true, false]) {
          box.scrollTop = end ? box.scrollHeight : 0;
          scrollTo(0, end ? document.documentElement.scrollHeight : 0);
          if (hidden()) break;
        }
        return [box.scrollLeft, box.scrollTop, scrollY];
      });
      await frames(page);
      const after = await page.evaluate(look);
      const now = [after.scroll.left, after.scroll.top, after.scroll.y];
      if (now.join() !== away.join()) {
        throw new Error(`the box and the page scrolled to ${away.join(", ")} are at ${now.join(", ")} after 3 frames`);
      }
      const hidden = !within(after.cursor, after.box) || !within(after.cursor, after.view);
      report.push(`  the box panned to ${away[0]}, ${away[1]} px and the page scrolled to ${away[2]}, left there (the cursor ${hidden ? "out of" : "still in"} view)`);
      if (!hidden) throw new Error(`scrolled away, the cursor is still in view: ${show(after.cursor)}`);
      await converse(ctx, ANOTHER, undefined, "another at 200 %");
      await page.zoom(1);
      await page.defaultFontSize(32);
      await page.reload();
      await waitFor(page, () => document.getElementById("estado").textContent.includes("en marcha"), null, "the program running again");
      await focusTerminal(page);
      await settle(web);
      const large = await page.evaluate(look);
      if (!(large.scale === 1 && large.font >= 1.5 * at100.font)) {
        throw new Error(`with a default font of 32 px the text is ${large.font} px (scale ${large.scale}), at 16 px ${at100.font}`);
      }
      report.push(`  with a default font of 32 px: text ${large.font} px`);
    },
  },
  // The keypad's height follows the window: shown at 900 x 760, its bottom
  // edge within the window there and once the window is 900 x 560.
  {
    name: "reading_keypad_height_900x760",
    needs: ["resize"],
    viewport: { width: 900, height: 760 },
    run: async (ctx) => {
      const { page, web, report } = ctx;
      await settle(web);
      await page.resize(900, 760);
      if (await page.evaluate(() => document.getElementById("teclas").hidden)) await page.click("#teclado");
      await waitFor(page, () => !document.getElementById("teclas").hidden && !!document.querySelector("#teclas button"), null, "the keypad shown");
      await focusTerminal(page);
      const bottoms = [];
      for (const height of [760, 560]) {
        await page.resize(900, height);
        await waitFor(page, (h) => innerHeight === h, height, `the window ${height} px high`);
        await frames(page);
        const m = await page.evaluate(look, ["teclas"]);
        if (m.el.teclas.bottom > m.inner[1] + 1) {
          throw new Error(`at 900 x ${height}: the keypad's bottom edge at ${px(m.el.teclas.bottom)} px, text ${m.font} px`);
        }
        bottoms.push(`${px(m.el.teclas.bottom)} of ${height} px (text ${m.font} px)`);
      }
      report.push(`  the keypad's bottom edge at ${bottoms.join(", then ")}`);
    },
  },
];
