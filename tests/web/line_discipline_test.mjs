// SPDX-License-Identifier: MIT
// The page's line discipline on its own, where the browser test cannot reach:
// the bound on waiting input, the keys held back until the program reads,
// and the end of input. The figures are Linux's: a canonical line holds at
// most 4095 characters and its line feed (N_TTY_BUF_SIZE is 4096).
import assert from "node:assert/strict";
import { test } from "node:test";
import { LineDiscipline } from "../../web/line_discipline.js";

function discipline() {
  const shown = [];
  const signals = [];
  const ld = new LineDiscipline(
    (text) => shown.push(typeof text === "string" ? text : new TextDecoder().decode(text)),
    (name) => signals.push(name),
  );
  const read = (size = 1 << 20) => {
    let got = null;
    ld.read(size, (bytes) => (got = new TextDecoder().decode(bytes)));
    return got; // null while the read waits
  };
  return { ld, shown, signals, read };
}

test("a line reaches a read with its line feed, Ctrl-D without one, and Ctrl-D alone is the end", () => {
  const { ld, read } = discipline();
  ld.input("12\r34\x04\x04");
  assert.equal(read(), "12\n");
  assert.equal(read(), "34");
  assert.equal(read(), "");
  // A read waits for a line, and gets it when it comes.
  let got = null;
  ld.read(100, (b) => (got = new TextDecoder().decode(b)));
  assert.equal(got, null);
  ld.input("5");
  assert.equal(got, null);
  ld.input("\r");
  assert.equal(got, "5\n");
});

test("a read smaller than the line takes it in parts", () => {
  const { ld, read } = discipline();
  ld.input("98.6\r");
  assert.equal(read(2), "98");
  assert.equal(read(2), ".6");
  assert.equal(read(2), "\n");
});

test("a line of a million digits is echoed whole and read as its first 4095 and the line feed", () => {
  const { ld, shown, read } = discipline();
  ld.input("7" + "0".repeat(999999) + "\r");
  const line = read();
  assert.equal(line.length, 4096);
  assert.equal(line, "7" + "0".repeat(4094) + "\n");
  assert.equal(shown.join("").length, 1000000 + 2);
});

test("finished lines beyond the bound wait, in order, until the program reads", () => {
  const { ld, read } = discipline();
  const lines = Array.from({ length: 3000 }, (_, i) => String(i));
  ld.input(lines.join("\r") + "\r");
  assert.ok(ld.readyBytes + ld.lineBytes <= 4096);
  const got = [];
  for (let line; (line = read()) !== null; ) got.push(line);
  assert.deepEqual(got, lines.map((l) => l + "\n"));
});

test("control characters echo as ^X and erase as two columns; Ctrl-C is SIGINT and drops the line", () => {
  const { ld, shown, signals, read } = discipline();
  ld.input("a\x01");
  assert.equal(shown.join(""), "a^A");
  ld.input("\x7f");
  assert.equal(shown.pop(), "\b \b\b \b");
  ld.input("\x03");
  assert.deepEqual(signals, ["SIGINT"]);
  ld.input("9\r");
  assert.equal(read(), "9\n");
});

test("the program's line feeds are written as CR LF", () => {
  const { ld, shown } = discipline();
  ld.output(new TextEncoder().encode("a\nb\n"));
  assert.equal(shown.join(""), "a\r\nb\r\n");
});
