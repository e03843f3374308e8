// SPDX-License-Identifier: MIT
// The dialogue's texts as the tests expect them, from the one file that
// writes them out (tests/dialogue_texts.json), for the browser tests and
// the page's benchmark.
import { readFileSync } from "node:fs";

export const TEXTS = JSON.parse(readFileSync(new URL("../dialogue_texts.json", import.meta.url), "ascii"));

// A prompt as its row shows it: the text's last line.
export const promptOf = (text) => text.slice(text.lastIndexOf("\n") + 1);

// The four prompts as they end a row on the screen (no trailing blank).
export const PROMPTS = [TEXTS.menu, TEXTS.fahrenheit_prompt, TEXTS.celsius_prompt, TEXTS.continue_question].map(
  (t) => promptOf(t).trimEnd(),
);
