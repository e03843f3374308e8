// SPDX-License-Identifier: MIT
// Editing keys and pastes, each against the native program in tmux:
// Backspace and Ctrl-U; Tab, Ctrl-W, Ctrl-R and Ctrl-D in a line; a paste of
// several answers, a million-digit paste, a paste of binary junk, keys
// typed ahead of the program, Ctrl-C, "Empezar de nuevo" in the middle of a
// read, and two pastes in a row.
import { join } from "node:path";
import { TEXTS, promptOf } from "../dialogue_texts.mjs";
import { paste, waitFor } from "../page_terminal.mjs";
import { compare, keysOf, settle } from "../screens.mjs";

// The JavaScript heap, where the engine's driver can measure it (Chromium).
async function heap(ctx) {
  return ctx.page.heap ? ctx.page.heap() : null;
}

function heapGrowth(ctx, before, after) {
  if (before === null) return;
  const grown = after - before;
  ctx.report.push(`  JS heap grew by ${(grown / 1048576).toFixed(1)} MiB`);
  if (grown > 64 * 1048576) throw new Error(`the JS heap grew by ${grown} bytes`);
}

// The page answers at once, and its button and checkbox still work.
async function responsive(ctx) {
  const start = Date.now();
  await ctx.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  const took = Date.now() - start;
  if (took > 2000) throw new Error(`the page took ${took} ms to draw a frame`);
  // The checkbox turns xterm.js's screen-reader mode on and off: its
  // accessibility tree holds the rows as text.
  const tree = () => ctx.page.evaluate(() => document.querySelector(".xterm-accessibility-tree")?.textContent ?? null);
  await ctx.page.click("#lector");
  await waitFor(ctx.page, () => document.querySelector(".xterm-accessibility-tree")?.textContent.trim(), null, "rows", 5000).catch(
    async () => {
      throw new Error(`screen-reader mode shows no rows: ${JSON.stringify(await tree())}`);
    },
  );
  await ctx.page.click("#lector");
  if ((await tree()) !== null) throw new Error("screen-reader mode stays on");
  ctx.report.push(`  a frame drawn ${took} ms after asking; screen-reader mode on and off`);
}

export const scenarios = () => [
  {
    name: "backspace_and_ctrl_u",
    run: (ctx) =>
      compare(
        ctx.native(),
        ctx.web,
        [
          { type: "5" }, { key: "Backspace" }, { type: "1" }, { key: "Enter" },
          { type: "2122" }, { key: "Backspace" }, { type: "x" }, { key: "Backspace" }, { key: "Enter" },
          { type: "1 junk" }, { key: "Control+U" }, { type: "9" }, { key: "Enter" },
        ],
        ctx.report,
      ),
  },
  {
    name: "tab_ctrl_w_ctrl_r_and_ctrl_d_in_a_line",
    run: (ctx) =>
      compare(
        ctx.native(),
        ctx.web,
        [
          { type: "ab\tc" }, { key: "Backspace" }, { key: "Backspace" }, { key: "Control+W" },
          { type: "1" }, { key: "Enter" },
          { type: "x\t y" }, { key: "Control+W" }, { key: "Control+R" }, { key: "Control+W" }, { key: "Control+W" },
          { type: "21" }, { key: "Control+D" }, { type: "2" }, { key: "Enter" },
          { type: "9" }, { key: "Enter" },
        ],
        ctx.report,
      ),
  },
  {
    name: "paste_of_several_answers",
    run: (ctx) => compare(ctx.native(), ctx.web, [{ paste: "1 212 1 2 100 9\n" }], ctx.report),
  },
  {
    name: "million_digit_paste",
    run: async (ctx) => {
      const heapBefore = await heap(ctx);
      const digits = "1" + "0".repeat(999999);
      const w = await compare(
        ctx.native(),
        ctx.web,
        [{ type: "1" }, { key: "Enter" }, { paste: digits }, { key: "Enter" }],
        ctx.report,
        TEXTS.celsius_label,
      );
      await responsive(ctx);
      heapGrowth(ctx, heapBefore, await heap(ctx));
      const echoed = w.filter((r) => /^0{80}$/.test(r)).length;
      if (echoed < 10) throw new Error(`only ${echoed} full rows of echoed digits`);
    },
  },
  {
    name: "binary_junk_then_restart",
    run: async (ctx) => {
      // Characters from U+0000 to U+00FF in a fixed pseudo-random order, all
      // but Ctrl-C, Ctrl-\\ and Ctrl-Z, which would end the run at once: the
      // rest reaches the program's reads.
      let seed = 12345;
      let junk = "";
      while (junk.length < 65536) {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        const code = seed >> 23;
        if (code !== 0x03 && code !== 0x1c && code !== 0x1a) junk += String.fromCharCode(code);
      }
      await settle(ctx.web);
      const heapBefore = await heap(ctx);
      await paste(ctx.page, junk);
      await settle(ctx.web);
      await responsive(ctx);
      heapGrowth(ctx, heapBefore, await heap(ctx));
      ctx.report.push(`  after the junk: ${await ctx.web.status()}`);
      await ctx.page.screenshot(join(ctx.results, "binary_junk_then_restart-junk.png"));
      await ctx.web.send({ restart: true });
      await compare(ctx.native(), ctx.web, keysOf("1\n212\n9\n"), ctx.report);
    },
  },
  {
    name: "restart_in_the_middle_of_a_read",
    run: async (ctx) => {
      const web = ctx.web;
      await settle(web);
      for (const a of [{ type: "1" }, { key: "Enter" }, { type: "21" }]) await web.send(a);
      await settle(web);
      await web.send({ restart: true });
      // Nothing of the old run: a fresh screen, and the "21" typed into the
      // old run's read is not read by the new one.
      await compare(ctx.native(), web, keysOf("1\n2\n9\n"), ctx.report);
    },
  },
  {
    name: "keys_typed_while_the_program_works",
    run: async (ctx) => {
      const web = ctx.web;
      await settle(web);
      // Everything at once, without waiting for any prompt.
      for (const line of ["1", "212", "1", "2", "100", "9"]) {
        for (const ch of line) await ctx.page.type(ch);
        await ctx.page.press("Enter");
      }
      await waitFor(ctx.page, () => document.getElementById("estado").textContent.startsWith("El programa ha terminado"), null, "the end");
      // The first result has left the screen by now.
      const text = (await settle(web)).join("\n");
      for (const want of [
        promptOf(TEXTS.celsius_prompt) + "100",
        TEXTS.fahrenheit_label + "212",
        promptOf(TEXTS.continue_question) + "9",
      ]) {
        if (!text.includes(want)) throw new Error(`no "${want}" on the screen:\n${text}`);
      }
      const status = await web.exitStatus();
      if (status !== "status 0") throw new Error(status);
      ctx.report.push(`  both results on the screen, ${status}`);
    },
  },
  {
    name: "ctrl_c_in_a_read",
    run: (ctx) =>
      compare(ctx.native(), ctx.web, [{ type: "1" }, { key: "Enter" }, { type: "21" }, { key: "Control+C" }], ctx.report),
  },
  // Two pastes in a row, the first larger than the 4096 bytes of input that
  // wait for the program: the second's keys must come after the first's. The
  // first's 700 conversions of 32 degrees (0 in Celsius) and the second's 212
  // (100 in Celsius) end on "100" and the status of a "9" at the continue
  // question. (On this page the program resumes inside the line discipline's
  // hand-over of a line, so the first paste is read to its end before the
  // second is dispatched; the order of held keys is tried alone by the line
  // discipline's node test.)
  {
    name: "two_pastes_in_a_row",
    run: (ctx) =>
      compare(ctx.native(), ctx.web, [{ paste: ["1\n" + "32\n1\n1\n".repeat(700), "212\n9\n"] }], ctx.report, TEXTS.celsius_label),
  },
];
