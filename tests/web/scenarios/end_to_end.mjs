// SPDX-License-Identifier: MIT
// Every end-to-end case of tests/e2e/cases (each folder with an `in`), its
// answers typed key by key, each line once the screen has settled on its
// prompt; a line left without a line break, and the end of the case's
// input, are Ctrl-D. After every step the page's rows must be the rows of
// the native program's terminal, and both must end with the same exit
// status.
//
// With `spread` (a machine of few processors), each case is played in one
// engine only, the engines taking the cases in turn; every case is still
// played in some engine.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { ENGINES } from "../engines/index.mjs";
import { compare, keysOf } from "../screens.mjs";

export function scenarios({ cases, spread = false }) {
  const out = [];
  for (const name of readdirSync(cases).sort()) {
    const input = join(cases, name, "in");
    if (!existsSync(input)) continue;
    out.push({
      name: `case_${name}`,
      ...(spread ? { onlyIn: ENGINES[out.length % ENGINES.length] } : {}),
      run: (ctx) => compare(ctx.native(), ctx.web, keysOf(readFileSync(input, "latin1")), ctx.report),
    });
  }
  return out;
}
