// SPDX-License-Identifier: MIT
// The keyboard alone and a screen reader: every control reached by Tab, its
// focus seen, Escape out of the terminal and "Empezar de nuevo" by Enter;
// axe-core's accessibility rules with xterm.js's screen-reader mode off and
// on, and a result read from its accessibility tree.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { TEXTS } from "../dialogue_texts.mjs";
import { focusTerminal, running, waitFor, waitForRows } from "../page_terminal.mjs";
import { compare, firstScreen, keysOf, playBoth, settle } from "../screens.mjs";

const require = createRequire(new URL("../../../web/package.json", import.meta.url));
const AXE_SOURCE = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// Where a focus is seen: an outline or a shadow drawn for :focus-visible.
function focusShown() {
  const el = document.activeElement;
  const style = getComputedStyle(el);
  const outline = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0;
  return {
    id: el.id || el.className || el.tagName,
    tag: el.tagName,
    shown: outline || style.boxShadow !== "none",
    visible: el.matches(":focus-visible"),
  };
}

// axe-core's rules of WCAG 2.1, A and AA, at the load and after a
// conversion, with the screen-reader mode off and on; in that mode the
// result is read from xterm.js's accessibility tree.
export async function axe(ctx, when) {
  const page = ctx.page;
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluateSource(AXE_SOURCE);
  const found = await page.evaluate(async () => {
    const r = await window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] } });
    return r.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
  if (found.length) throw new Error(`axe-core, ${when}:\n  ${found.join("\n  ")}`);
  ctx.report.push(`  axe-core: nothing ${when}`);
}

const readerTree = (page) => page.evaluate(() => document.querySelector(".xterm-accessibility-tree")?.textContent ?? "");

async function readerMode(ctx, on) {
  await ctx.page.click("#lector");
  const got = await waitFor(ctx.page, (want) => !!document.querySelector(".xterm-accessibility-tree") === want, on, `screen-reader mode ${on ? "on" : "off"}`, 5000);
  await focusTerminal(ctx.page);
  return got;
}

export const scenarios = () => [
  // The keyboard alone: from the load, Escape leaves the terminal, Tab reaches
  // "Empezar de nuevo" and Enter on it starts a fresh run; every control is
  // reached by Tab, its focus seen; the page says how, in Spanish.
  {
    name: "keyboard_alone",
    run: async (ctx) => {
      const page = ctx.page;
      await settle(ctx.web);
      const texts = await page.evaluate(() => ({
        help: document.getElementById("ayuda-teclado")?.textContent.trim(),
        label: document.querySelector(".xterm-helper-textarea").getAttribute("aria-label"),
      }));
      if (texts.help !== "Para salir del terminal con el teclado, pulsa Escape y luego Tab.") {
        throw new Error(`the line by the terminal: ${JSON.stringify(texts.help)}`);
      }
      if (texts.label !== "Entrada del terminal") throw new Error(`the terminal's input is labelled ${JSON.stringify(texts.label)}`);
      for (const ch of "1") await page.type(ch);
      await page.press("Escape");
      const out = await page.evaluate(focusShown);
      if (out.id !== "terminal" || !out.shown) throw new Error(`Escape leaves the focus on ${JSON.stringify(out)}`);
      if ((await ctx.web.rows()).some((r) => r.includes("^["))) throw new Error("Escape reached the program");
      await page.press("Tab");
      const button = await page.evaluate(focusShown);
      if (button.id !== "empezar" || !button.shown) throw new Error(`Tab after Escape went to ${JSON.stringify(button)}`);
      await page.screenshot(join(ctx.results, "keyboard_alone-empezar.png"));
      // Every control of the page, one Tab after the other.
      const controls = await page.evaluate(() =>
        [...document.querySelectorAll("a[href], button, input, select, textarea, [tabindex]")]
          .filter((el) => el.tabIndex >= 0 && !el.disabled && el.getClientRects().length && !el.closest(".xterm"))
          .map((el) => el.id || el.className || el.tagName),
      );
      const reached = new Map();
      // (Not past the last: Tab would leave the document for the browser's
      // own controls.)
      for (let n = 0; n < controls.length; n++) {
        if (n > 0) await page.press("Tab");
        const f = await page.evaluate(focusShown);
        reached.set(f.id, f);
      }
      const problems = [];
      for (const c of controls) {
        const f = reached.get(c);
        if (!f) problems.push(`${c} not reached by Tab`);
        else if (!f.shown && f.tag !== "TEXTAREA") problems.push(`${c} shows no focus`);
      }
      if (problems.length) throw new Error(`${problems.join("; ")} (reached: ${[...reached.keys()].join(", ")})`);
      ctx.report.push(`  Escape, Tab: #empezar; Tab reaches ${controls.join(", ")}`);
      // Shift-Tab from the first control goes back into the terminal; Escape,
      // Tab and Enter there start a fresh run.
      for (let n = 0; n < controls.length + 3 && (await page.evaluate(() => document.activeElement.id)) !== "empezar"; n++) {
        await page.press("Shift+Tab");
      }
      await page.press("Shift+Tab");
      const back = await page.evaluate(focusShown);
      if (!/xterm-helper-textarea/.test(back.id)) throw new Error(`Shift-Tab from #empezar went to ${JSON.stringify(back)}`);
      await page.press("Escape");
      await page.press("Tab");
      const again = await page.evaluate(focusShown);
      if (again.id !== "empezar") throw new Error(`Escape and Tab from the terminal went to ${JSON.stringify(again)}`);
      await page.press("Enter");
      // The fresh run's first screen, without the old run's answer.
      await waitForRows(page, firstScreen, "a fresh run after Enter on #empezar");
      await running(page);
      await focusTerminal(page);
      await compare(ctx.native(), ctx.web, keysOf("1\n212\n9\n"), ctx.report);
    },
  },
  // With the keypad shown (by its toggle, from the keyboard): Escape and
  // Tab reach the keypad (one stop, the arrow keys inside it), then its
  // control of the terminal's keys, those keys once opened, and then
  // "Empezar de nuevo"; the help line names them in that order.
  {
    name: "keyboard_alone_with_keypad",
    run: async (ctx) => {
      const page = ctx.page;
      await settle(ctx.web);
      const at = () => page.evaluate(focusShown);
      const focusedIn = () => page.evaluate(() => document.activeElement.closest("[id]").id);
      await page.press("Escape");
      await page.press("Tab");
      await page.press("Tab");
      if ((await at()).id !== "teclado") throw new Error(`Escape, Tab, Tab went to ${JSON.stringify(await at())}, not the keypad's toggle`);
      await page.press("Enter");
      await waitFor(page, () => !document.getElementById("teclas").hidden && document.querySelector("#teclas button") !== null, null, "the keypad shown");
      await focusTerminal(page);
      const names = await page.evaluate(() => ({
        help: document.getElementById("ayuda-teclado").textContent,
        stops: [document.getElementById("teclas").getAttribute("aria-label"), document.getElementById("mas-teclas").textContent.trim(), document.getElementById("empezar").textContent.trim()],
      }));
      const said = names.stops.map((n) => names.help.toLowerCase().indexOf(n.toLowerCase()));
      if (!/Escape/.test(names.help) || said.some((n, i) => n < 0 || (i > 0 && n < said[i - 1]))) {
        throw new Error(`the help line ${JSON.stringify(names.help)} does not name ${names.stops.join(", ")} in that order`);
      }
      // Each stop in turn, its focus seen; the terminal's keys once opened.
      let arrows = "";
      const stops = async (want) => {
        await focusTerminal(page);
        await page.press("Escape");
        const seen = [];
        for (const id of want) {
          await page.press("Tab");
          const f = await at();
          seen.push(await focusedIn());
          if (seen.at(-1) !== id || !f.shown) throw new Error(`Escape and Tab reach ${seen.join(", ")} (focus shown: ${f.shown}), not ${want.join(", ")}`);
          if (id === "teclas") {
            // One stop: the arrow keys move inside it, Tab goes on.
            const first = await page.evaluate(() => document.activeElement.dataset.tecla);
            try {
              await page.press("ArrowRight");
            } catch (e) {
              // WebKitWebDriver's actions send no arrow keys.
              if (!/not a single code point/.test(e.message)) throw e;
              arrows = `the arrow keys not sent (${e.message})`;
              continue;
            }
            const next = await page.evaluate(() => [document.activeElement.dataset.tecla, document.activeElement.closest("[id]").id]);
            if (next[1] !== "teclas" || next[0] === first) throw new Error(`ArrowRight from the key ${first} went to ${next.join(" in ")}`);
            arrows = `ArrowRight from ${first} to ${next[0]}`;
          }
        }
        return seen;
      };
      const closed = await stops(["teclas", "mas-teclas", "empezar"]);
      await page.press("Shift+Tab");
      await page.press("Enter");
      if ((await page.evaluate(() => document.getElementById("mas-teclas").getAttribute("aria-expanded"))) !== "true") throw new Error("Enter on «Teclas de terminal» does not open them");
      const opened = await stops(["teclas", "mas-teclas", "teclas-terminal", "empezar"]);
      ctx.report.push(`  the help line names ${names.stops.join(", ")}; Escape, Tab: ${closed.join(", ")}; opened: ${opened.join(", ")}; ${arrows}`);
    },
  },
  {
    name: "axe_and_screen_reader",
    run: async (ctx) => {
      const page = ctx.page;
      await settle(ctx.web);
      await axe(ctx, "at the load");
      await readerMode(ctx, true);
      await axe(ctx, "at the load, screen-reader mode on");
      await readerMode(ctx, false);
      await playBoth(ctx.native(), ctx.web, [{ type: "1" }, { key: "Enter" }, { type: "212" }, { key: "Enter" }]);
      await axe(ctx, "after a conversion");
      await readerMode(ctx, true);
      await axe(ctx, "after a conversion, screen-reader mode on");
      // A conversion made in the mode: 32 degrees Fahrenheit are 0 Celsius.
      for (const a of [{ type: "1" }, { key: "Enter" }, { type: "1" }, { key: "Enter" }, { type: "32" }, { key: "Enter" }]) {
        await ctx.web.send(a);
        await settle(ctx.web);
      }
      await waitFor(page, (result) => new RegExp(result + "(?!\\d)").test(document.querySelector(".xterm-accessibility-tree")?.textContent ?? ""), TEXTS.celsius_label + "0",
        "the result in the accessibility tree", 5000).catch(async (e) => {
        throw new Error(`${e.message}: ${JSON.stringify((await readerTree(page)).slice(-400))}`);
      });
      await axe(ctx, "after a conversion in screen-reader mode");
      ctx.report.push("  the result read from the accessibility tree");
    },
  },
];
