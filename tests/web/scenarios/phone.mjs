// SPDX-License-Identifier: MIT
// The page on a phone, upright and sideways (Chromium's emulation: touch,
// isMobile, so that the viewport tag counts, and a device scale factor): all
// 80 columns on the screen, a tap gives the terminal the focus, and a touch
// keyboard's text and composition (through the DevTools protocol) and the
// page's row of keys against the native program in tmux.
import { compare, settle } from "../screens.mjs";

export const scenarios = () =>
  [
    [390, 844],
    [844, 390],
  ].map(([width, height]) => ({
    name: `phone_${width}x${height}`,
    needs: ["touch", "cdp"],
    viewport: { width, height, phone: true },
  viewport: { width, height, phone: true },
  run: async (ctx) => {
    const page = ctx.page;
    await settle(ctx.web);
    // All 80 columns inside the screen, and nothing scrolls sideways.
    const fit = await page.evaluate(() => {
      const out = [];
      const wide = (name, el) => {
        if (el && el.scrollWidth > el.clientWidth) out.push(`${name}: scrollWidth ${el.scrollWidth} > clientWidth ${el.clientWidth}`);
      };
      wide("the page", document.documentElement);
      wide("the body", document.body);
      for (const sel of ["#terminal", ".xterm", ".xterm-viewport", ".xterm-screen"]) wide(sel, document.querySelector(sel));
      const screen = document.querySelector(".xterm-screen").getBoundingClientRect();
      const box = document.getElementById("terminal").getBoundingClientRect();
      if (screen.left < 0 || screen.right > window.innerWidth) out.push(`the terminal spans ${screen.left} to ${screen.right} of ${window.innerWidth} px`);
      if (screen.left < box.left - 0.5 || screen.right > box.right + 0.5) out.push(`the terminal spans ${screen.left} to ${screen.right}, its box ${box.left} to ${box.right}`);
      const row = document.querySelector(".xterm-rows > div");
      return { out, font: getComputedStyle(row).fontSize, width: screen.width };
    });
    if (fit.out.length) throw new Error(fit.out.join("\n"));
    ctx.report.push(`  80 columns in ${fit.width.toFixed(0)} px, font ${fit.font}`);
    // A tap on the terminal gives it the focus (the phone's keyboard).
    await page.evaluate(() => document.activeElement?.blur());
    await page.tap("#terminal");
    const focused = await page.evaluate(() => document.activeElement?.classList.contains("xterm-helper-textarea"));
    if (!focused) throw new Error("a tap on the terminal does not focus it");
    // A touch keyboard's text and composition; the key row's Ctrl-D ends
    // the input at the continue question.
    await compare(
      ctx.native(),
      ctx.web,
      [
        { type: "1", via: "insertText" }, { key: "Enter" },
        { type: "212", via: "compose" }, { key: "Enter" },
        { key: "Control+D", via: "keyrow" },
      ],
      ctx.report,
    );
  },
  }));
