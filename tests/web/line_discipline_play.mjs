// SPDX-License-Identifier: MIT
// The page's line discipline as the kernel differential test plays it: one
// script a line on standard input (JSON: a list of steps), one line of
// results on standard output for each. A step is
//   {"k": keys}     what the terminal sends for keys typed or pasted,
//   {"r": size}     the program's read of at most `size` bytes, which may
//                   wait for its line,
//   {"w": text}     the program's output.
// The result of each step (JSON, bytes as hex): {"echo", "reads", "signals"}:
// what reached the terminal, the reads that returned (a read waiting from
// an earlier step returns in the step that brings its line) and the
// signals, in order; "steps" are the steps played (a read while one waits is
// left out).
//
// A step may also be a list of draws of the same step: the first that the
// page takes as the kernel does is played, and one where the page differs
// on purpose (`differsOnPurpose`) is passed over, so that the script goes
// on; a step none of whose draws can be played is left out. "redrawn" and
// "left" count those.
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { LineDiscipline } from "../../web/line_discipline.js";

const encoder = new TextEncoder();
const hex = (bytes) => Buffer.from(bytes).toString("hex");

// Where the page is not the kernel on purpose, by id.
const DIFFERENCES = JSON.parse(readFileSync(new URL("./line_discipline_differences.json", import.meta.url), "utf8"));
const LONG_EDIT = DIFFERENCES.bounds.long_edit_bytes;
const SCRIPT_KEYS = DIFFERENCES.bounds.script_key_bytes;

// The id of the difference a step would meet, or null. (Keys that wait for
// room are taken later, over a line as long as it is then: a read that
// lets them in counts as well.)
function differsOnPurpose(ld, step, keyBytes) {
  if (step.k !== undefined && keyBytes + encoder.encode(step.k).length > SCRIPT_KEYS) {
    return purpose("held keys");
  }
  if (step.k !== undefined && /[\x03\x1c\x1a]/.test(step.k) && ld.waitsForRoom()) {
    return purpose("signal while full");
  }
  const longEdit = /[\x15\x17\x12]/;
  if (step.k !== undefined && longEdit.test(step.k) && (ld.lineBytes > LONG_EDIT || ld.waitsForRoom())) {
    return purpose("long edit");
  }
  if (step.r !== undefined && longEdit.test(Buffer.from(ld.held).toString("latin1"))) {
    return purpose("long edit");
  }
  return null;
}

function purpose(id) {
  if (!DIFFERENCES.differences[id]) throw new Error(`no difference "${id}" in line_discipline_differences.json`);
  return id;
}

export function play(steps) {
  let current = null;
  const ld = new LineDiscipline(
    (text) => current.echo.push(typeof text === "string" ? encoder.encode(text) : Uint8Array.from(text)),
    (name) => current.signals.push(name),
  );
  const results = [];
  const played = []; // the steps played, each with its result
  let redrawn = 0;
  let left = 0;
  let waiting = false;
  let keyBytes = 0; // of the keys played
  for (const drawn of steps) {
    const draws = [drawn].flat();
    const step = draws.find((d) => !differsOnPurpose(ld, d, keyBytes));
    if (step !== draws[0]) redrawn++;
    if (step === undefined) {
      left++;
      continue;
    }
    current = { echo: [], reads: [], signals: [] };
    if (step.k !== undefined) {
      keyBytes += encoder.encode(step.k).length;
      ld.input(step.k);
    } else if (step.r !== undefined) {
      if (waiting) {
        // One read at a time, as the program makes them: this one is left out.
        continue;
      }
      waiting = true;
      ld.read(step.r, (bytes) => {
        waiting = false;
        current.reads.push(hex(bytes));
      });
    } else {
      ld.output(encoder.encode(step.w));
    }
    const echo = Buffer.concat(current.echo.map((b) => Buffer.from(b)));
    results.push({ echo: echo.toString("hex"), reads: current.reads, signals: current.signals });
    played.push(step);
  }
  return { steps: played, results, redrawn, left };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const lines = createInterface({ input: process.stdin });
  lines.on("line", (line) => {
    process.stdout.write(JSON.stringify(play(JSON.parse(line))) + "\n");
  });
}
