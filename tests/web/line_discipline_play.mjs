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
// left out). A step the page cannot take as the kernel does ends the script
// there: "stop" gives its index and why (see `differsOnPurpose`).
import { createInterface } from "node:readline";
import { LineDiscipline } from "../../web/line_discipline.js";

const encoder = new TextEncoder();
const hex = (bytes) => Buffer.from(bytes).toString("hex");

// Where the page is not the kernel on purpose, as far as a script reaches
// it; the script ends before such a step:
//   - Ctrl-C and Ctrl-\ act at once on the page even while keys wait for
//     room, where the kernel takes them in their turn, once the program has
//     read; and Ctrl-Z taken then among the keys that waited drops the echo
//     of those keys in the kernel, as a signal key in a paste does;
//   - Ctrl-U, Ctrl-W or Ctrl-R over an edit line of more than 600 bytes: the
//     kernel keeps the echo of one key in a ring of 4096 bytes (each erased
//     character takes 3 or 6), which then overruns and writes part of it
//     garbled; the page erases or writes again every character.
const LONG_ECHO = 600;
function differsOnPurpose(ld, step) {
  if (step.k !== undefined && /[\x03\x1c\x1a]/.test(step.k) && ld.waitsForRoom()) {
    return "a signal key while keys wait for room";
  }
  // (Keys that wait for room are taken later, over a line as long as it is
  // then: a read that lets them in counts as well.)
  const longEdit = /[\x15\x17\x12]/;
  if (step.k !== undefined && longEdit.test(step.k) && (ld.lineBytes > LONG_ECHO || ld.waitsForRoom())) {
    return "Ctrl-U, Ctrl-W or Ctrl-R over a long line";
  }
  if (step.r !== undefined && longEdit.test(Buffer.from(ld.held).toString("latin1"))) {
    return "Ctrl-U, Ctrl-W or Ctrl-R waiting for room";
  }
  return null;
}

export function play(steps) {
  let current = null;
  const ld = new LineDiscipline(
    (text) => current.echo.push(typeof text === "string" ? encoder.encode(text) : Uint8Array.from(text)),
    (name) => current.signals.push(name),
  );
  const results = [];
  const played = []; // the steps played, each with its result
  let waiting = false;
  for (let i = 0; i < steps.length; i++) {
    const step = steps[i];
    const why = differsOnPurpose(ld, step);
    if (why) {
      return { steps: played, results, stop: i, why };
    }
    current = { echo: [], reads: [], signals: [] };
    if (step.k !== undefined) {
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
  return { steps: played, results, stop: null, why: null };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const lines = createInterface({ input: process.stdin });
  lines.on("line", (line) => {
    process.stdout.write(JSON.stringify(play(JSON.parse(line))) + "\n");
  });
}
