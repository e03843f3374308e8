// SPDX-License-Identifier: MIT
// The visitor's colours: the page in the light and the dark scheme (as the
// engine's driver asks for one: engines/index.mjs), every text on its
// background at 4.5:1 or more, the controls' edges and the focus rings
// against the page at 3:1 or more, measured from the computed colours; a
// theme-color for each scheme and the page's color-scheme; in forced
// colours (Chromium), the cursor, the pressed key and the focus still seen;
// axe-core with nothing found in the dark scheme and on a phone upright with
// its keypad.
import { join } from "node:path";
import { focusTerminal, waitFor } from "../page_terminal.mjs";
import { settle } from "../screens.mjs";
import { axe } from "./keyboard_and_reader.mjs";
import { COARSE_FIREFOX } from "./keypad.mjs";

// WCAG 2's relative luminance of an sRGB colour [r, g, b] (0 to 255), and
// the contrast ratio of two.
const channel = (c) => {
  const s = c / 255;
  return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
};
const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
function contrast(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}
// `top` (r, g, b, alpha) drawn over the opaque `under`.
const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3]));
// Where black and white text would stand out equally: a background darker
// than this is a dark one.
const MIDDLE = Math.sqrt(1.05 * 0.05) - 0.05;

const TEXT = 4.5;
const EDGE = 3;

// In the page: the colours a visitor sees, each resolved to sRGB
// [r, g, b, alpha] (a computed colour in another form drawn on a canvas
// and read back), with the background behind each element composited from
// its ancestors' (the canvas's own colour under the root's).
function colours() {
  const canvas = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
  const rgba = (css) => {
    const m = /^rgba?\(\s*([\d.]+)[,\s]+([\d.]+)[,\s]+([\d.]+)(?:\s*[,/]\s*([\d.]+)(%?))?\s*\)$/.exec(css);
    if (m) return [+m[1], +m[2], +m[3], m[4] === undefined ? 1 : m[5] ? m[4] / 100 : +m[4]];
    canvas.clearRect(0, 0, 1, 1);
    canvas.fillStyle = "rgba(0, 0, 0, 0)";
    canvas.fillStyle = css;
    canvas.fillRect(0, 0, 1, 1);
    const d = canvas.getImageData(0, 0, 1, 1).data;
    return [d[0], d[1], d[2], d[3] / 255];
  };
  const probe = document.createElement("span");
  probe.style.color = "Canvas";
  document.body.append(probe);
  const base = rgba(getComputedStyle(probe).color);
  probe.remove();
  // The opaque colour behind `el`'s content: its own background over its
  // ancestors', down to the canvas.
  const behind = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) layers.push(rgba(getComputedStyle(e).backgroundColor));
    let c = base.slice(0, 3);
    for (const l of layers.reverse()) c = [0, 1, 2].map((i) => l[i] * l[3] + c[i] * (1 - l[3]));
    return c;
  };
  const name = (el) => el.id ? `#${el.id}` : el.dataset.tecla ? `key ${el.dataset.tecla}` : el.tagName.toLowerCase() + (el.className ? `.${el.className}` : "");
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility === "visible";
  const text = (el) => ({ name: name(el), color: rgba(getComputedStyle(el).color), on: behind(el) });
  const edge = (el) => {
    const s = getComputedStyle(el);
    return {
      name: name(el),
      border: s.borderTopStyle !== "none" && parseFloat(s.borderTopWidth) >= 1 ? rgba(s.borderTopColor) : null,
      fill: behind(el),
      page: behind(el.parentElement),
    };
  };
  const ring = (el) => {
    const s = getComputedStyle(el);
    return { name: name(el), style: s.outlineStyle, width: parseFloat(s.outlineWidth), color: rgba(s.outlineColor), page: behind(el.parentElement) };
  };
  const buttons = [...document.querySelectorAll("button")].filter(shown);
  // A pressed key: as a press shows it (the page's own class for it).
  const keys = [...document.querySelectorAll("#teclas button")].filter(shown);
  const pressed = keys.find((k) => k.dataset.tecla === "5");
  const plain = keys.find((k) => k.dataset.tecla === "4");
  let press = null;
  if (pressed && plain) {
    pressed.classList.add("pulsada");
    press = { pressed: behind(pressed), label: rgba(getComputedStyle(pressed).color), plain: behind(plain) };
    pressed.classList.remove("pulsada");
  }
  const cursor = document.querySelector(".xterm-rows .xterm-cursor");
  return {
    schemes: ["light", "dark"].filter((s) => matchMedia(`(prefers-color-scheme: ${s})`).matches),
    forced: matchMedia("(forced-colors: active)").matches,
    page: text(document.body),
    texts: [
      ...[...document.querySelectorAll("h1, #presentacion, #estado, #fin-texto, #ayuda-teclado, .mandos label, .mandos a")].filter(shown).map(text),
      ...buttons.filter((b) => !b.disabled).map(text),
    ],
    disabled: buttons.filter((b) => b.disabled).map(name),
    edges: buttons.filter((b) => !b.disabled).map(edge),
    keys: keys.length,
    press,
    // The focus's ring: the terminal's box, while its input has the focus.
    ring: document.activeElement && ring(document.activeElement.closest("#terminal") ?? document.activeElement),
    cursor: cursor && { color: rgba(getComputedStyle(cursor).backgroundColor), on: behind(cursor.parentElement) },
    themes: [...document.querySelectorAll('meta[name="theme-color"]')].map((m) => ({
      media: m.media,
      matches: !m.media || matchMedia(m.media).matches,
      color: rgba(m.content),
    })),
    colorScheme: getComputedStyle(document.documentElement).colorScheme,
    metaScheme: document.querySelector('meta[name="color-scheme"]')?.content ?? null,
  };
}

const ratio = (n) => `${n.toFixed(2)}:1`;

// The keypad shown and its terminal keys opened (a click on each control,
// where it is not so already), the terminal's focus given back.
async function everyKey(page) {
  if (await page.evaluate(() => document.getElementById("teclas").hidden)) await page.click("#teclado");
  if (await page.evaluate(() => document.getElementById("mas-teclas").getAttribute("aria-expanded") !== "true")) await page.click("#mas-teclas");
  await waitFor(page, () => !document.getElementById("teclas-terminal").hidden && document.querySelectorAll("#teclas-terminal button").length > 0, null, "the terminal's keys shown");
  await focusTerminal(page);
}

// The focus rings: the terminal's box's while its input has the focus, then
// the one a keyboard's Escape and Tab move the focus to (the keypad).
async function rings(page) {
  const inside = (await page.evaluate(colours)).ring;
  await page.press("Escape");
  await page.press("Tab");
  const next = (await page.evaluate(colours)).ring;
  await focusTerminal(page);
  return [{ ...inside, name: `${inside.name}:focus-within` }, next];
}

// Contrasts measured, each against its least: those of the same kind and
// measure said as one (all the digit keys alike), the ones under their
// least as problems.
class Measures {
  constructor() {
    this.seen = new Map();
    this.others = [];
  }

  check(kind, name, value, least, detail = "") {
    const key = `${kind}\u0000${detail}\u0000${ratio(value)}`;
    if (!this.seen.has(key)) this.seen.set(key, { kind, detail, value, least, names: [] });
    this.seen.get(key).names.push(name);
  }

  // Something wrong that is not a contrast.
  problem(text) {
    this.others.push(text);
  }

  static said(m) {
    return `${m.kind} ${m.names.join(", ")}${m.detail ? ` (${m.detail})` : ""}: ${ratio(m.value)}`;
  }

  lines() {
    return [...this.seen.values()].map((m) => `    ${Measures.said(m)}`);
  }

  problems() {
    return [...this.others, ...[...this.seen.values()].filter((m) => !(m.value >= m.least)).map((m) => `${Measures.said(m)}, under ${m.least}:1`)];
  }
}

// A focus ring: drawn, and (unless `least` is null) at `least` against the
// page around it.
function ringCheck(measures, r, least) {
  if (r.style === "none" || !(r.width > 0)) measures.problem(`focus ${r.name}: no outline (${r.style} ${r.width} px)`);
  else measures.check("focus ring", r.name, contrast(over(r.color, r.page), r.page), least ?? 0, `${r.style} ${r.width} px`);
}

// Every contrast of one scheme against its least.
function contrasts(seen, ringsSeen, measures) {
  for (const t of seen.texts) measures.check("text", t.name, contrast(over(t.color, t.on), t.on), TEXT);
  for (const e of seen.edges) {
    const border = e.border ? contrast(over(e.border, e.page), e.page) : 0;
    const fill = contrast(e.fill, e.page);
    measures.check("edge", e.name, Math.max(border, fill), EDGE, `${e.border ? "border" : "no border"} ${ratio(border)}, fill ${ratio(fill)}`);
  }
  if (seen.press) measures.check("text", "key 5 pressed", contrast(over(seen.press.label, seen.press.pressed), seen.press.pressed), TEXT);
  for (const r of ringsSeen) ringCheck(measures, r, EDGE);
}

// The page's scheme: the engine gave the page the one asked for, the page
// follows it (its background dark in the dark one, light in the light one),
// one theme-color is the scheme's and the page says both schemes.
function schemeProblems(seen, scheme) {
  const problems = [];
  if (seen.schemes.join() !== scheme) throw new Error(`the engine gave the page prefers-color-scheme ${seen.schemes.join(", ") || "none"}, not ${scheme}`);
  const dark = luminance(seen.page.on) < MIDDLE;
  if (dark !== (scheme === "dark")) problems.push(`the ${scheme} scheme's page background is rgb(${seen.page.on.map(Math.round)}), a ${dark ? "dark" : "light"} one`);
  const themes = seen.themes.filter((t) => t.matches);
  if (seen.themes.length < 2 || seen.themes.some((t) => !t.media)) problems.push(`theme-color: ${JSON.stringify(seen.themes)}, not one for each scheme`);
  else if (themes.length !== 1) problems.push(`${themes.length} theme-colors for the ${scheme} scheme: ${JSON.stringify(themes)}`);
  else if (luminance(themes[0].color) < MIDDLE !== dark) problems.push(`the ${scheme} scheme's theme-color rgb(${themes[0].color.slice(0, 3)}) unlike its page's background`);
  if (!/\blight\b/.test(seen.colorScheme) || !/\bdark\b/.test(seen.colorScheme)) problems.push(`the root's color-scheme is ${JSON.stringify(seen.colorScheme)}`);
  if (!/\blight\b/.test(seen.metaScheme) || !/\bdark\b/.test(seen.metaScheme)) problems.push(`meta color-scheme: ${JSON.stringify(seen.metaScheme)}`);
  return problems;
}

const SCHEMES = [
  { scheme: "light", axe: false },
  { scheme: "dark", axe: true },
];

export const scenarios = () => {
  // Each engine's page background in each scheme it has played.
  const backgrounds = new Map();
  return [
    ...SCHEMES.map(({ scheme, axe: withAxe }) => ({
      name: `colours_${scheme}`,
      needs: ["colourScheme"],
      viewport: { width: 900, height: 760, colourScheme: scheme },
      run: async (ctx) => {
        const { page } = ctx;
        await everyKey(page);
        await settle(ctx.web);
        const seen = await page.evaluate(colours);
        const measures = new Measures();
        for (const p of schemeProblems(seen, scheme)) measures.problem(p);
        contrasts(seen, await rings(page), measures);
        const mine = backgrounds.get(ctx.engine) ?? {};
        mine[scheme] = luminance(seen.page.on);
        backgrounds.set(ctx.engine, mine);
        if (mine.light !== undefined && mine.dark !== undefined && !(mine.dark < mine.light)) {
          measures.problem(`the dark scheme's page background (luminance ${mine.dark.toFixed(3)}) is not darker than the light one's (${mine.light.toFixed(3)})`);
        }
        ctx.report.push(
          `  ${scheme}: page rgb(${seen.page.on.map(Math.round)}), text rgb(${seen.page.color.slice(0, 3)}); ${seen.keys} keys; disabled (not measured): ${seen.disabled.join(", ") || "none"}`,
          ...measures.lines(),
        );
        // axe-core's findings beside the measures'.
        if (withAxe) await axe(ctx, `in the ${scheme} scheme`).catch((e) => measures.problem(e.message));
        await page.screenshot(join(ctx.results, `colours_${scheme}-teclas.png`));
        // The end of a run (9 at the menu): its reason and its button in
        // the keypad's place.
        await ctx.web.send({ type: "9" });
        await ctx.web.send({ key: "Enter" });
        await waitFor(page, () => !document.getElementById("fin-texto").hidden, null, "the end of the run in the keypad's place");
        const ended = await page.evaluate(colours);
        const end = (list) => list.filter((m) => m.name === "#fin-texto" || m.name === "#fin-boton");
        const endMeasures = new Measures();
        const [endTexts, endEdges] = [end(ended.texts), end(ended.edges)];
        if (endTexts.length !== 2 || endEdges.length !== 1) measures.problem(`the end of the run shows ${endTexts.map((t) => t.name).join(", ")}`);
        contrasts({ texts: endTexts, edges: endEdges }, [], endMeasures);
        for (const p of endMeasures.problems()) measures.problem(`the end of the run: ${p}`);
        ctx.report.push("  the end of the run:", ...endMeasures.lines());
        const problems = measures.problems();
        if (problems.length) throw new Error(`the ${scheme} scheme:\n  ${problems.join("\n  ")}`);
      },
    })),
    // Forced colours (a high-contrast theme): the cursor unlike the
    // terminal's background, the pressed key unlike the others, the focus
    // rings drawn.
    {
      name: "colours_forced",
      needs: ["forcedColours"],
      viewport: { width: 900, height: 760, forcedColours: true },
      run: async (ctx) => {
        const { page } = ctx;
        await everyKey(page);
        await settle(ctx.web);
        const seen = await page.evaluate(colours);
        if (!seen.forced) throw new Error("the engine did not give the page forced-colors: active");
        const measures = new Measures();
        const { cursor, press } = seen;
        if (!cursor) measures.problem("no cursor in the terminal");
        else {
          const drawn = over(cursor.color, cursor.on);
          measures.check("cursor", `rgb(${drawn.map(Math.round)}) on the terminal's rgb(${cursor.on.map(Math.round)})`, contrast(drawn, cursor.on), EDGE);
        }
        if (!press) measures.problem("no keys 4 and 5 on the keypad");
        else measures.check("key 5 pressed", `rgb(${press.pressed.map(Math.round)}) against key 4's rgb(${press.plain.map(Math.round)})`, contrast(press.pressed, press.plain), EDGE);
        // The system's colours are the visitor's: the rings drawn, their
        // contrast said.
        for (const r of await rings(page)) ringCheck(measures, r, null);
        ctx.report.push("  forced colours:", ...measures.lines());
        // What a press looks like there.
        await page.evaluate(() => document.querySelector('#teclas [data-tecla="5"]').classList.add("pulsada"));
        await page.screenshot(join(ctx.results, "colours_forced-pulsada.png"));
        await page.evaluate(() => document.querySelector('#teclas [data-tecla="5"]').classList.remove("pulsada"));
        const problems = measures.problems();
        if (problems.length) throw new Error(`forced colours:\n  ${problems.join("\n  ")}`);
      },
    },
    // A phone upright, its keypad shown from the load (Chromium's touch,
    // Firefox launched as a coarse-pointer browser; WebKit is neither).
    {
      name: "axe_phone_390x844",
      needs: ["prefs"],
      viewport: { width: 390, height: 844, phone: true },
      prefs: COARSE_FIREFOX,
      run: async (ctx) => {
        const { page } = ctx;
        await settle(ctx.web);
        if (await page.evaluate(() => document.getElementById("teclas").hidden)) throw new Error("a phone, and the keypad hidden");
        await axe(ctx, "at 390 x 844 with the keypad");
      },
    },
  ];
};
