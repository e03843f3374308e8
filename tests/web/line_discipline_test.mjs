// SPDX-License-Identifier: MIT
// The page's line discipline on its own, where the browser test cannot reach:
// the bound on waiting input, the keys held back until the program reads,
// and the end of input. The figures are Linux's: a canonical line holds at
// most 4095 characters and its line feed (N_TTY_BUF_SIZE is 4096).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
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

test("keys that come in a later call while the buffer is full wait behind the keys held already", () => {
  const { ld, read } = discipline();
  // The first paste is larger than the buffer, so part of it is held; the
  // second comes before the program has read anything.
  const first = "1\r" + "32\r1\r1\r".repeat(700);
  ld.input(first);
  assert.ok(ld.held.length > 0);
  ld.input("212\r9\r");
  const got = [];
  for (let line; (line = read()) !== null; ) got.push(line);
  assert.equal(got.join(""), (first + "212\r9\r").replaceAll("\r", "\n"));
});

test("Ctrl-C while keys are held acts at once and drops them all", () => {
  const { ld, signals, read } = discipline();
  ld.input("1\r".repeat(3000));
  assert.ok(ld.held.length > 0);
  ld.input("\x03");
  assert.deepEqual(signals, ["SIGINT"]);
  assert.equal(read(), null);
});

test("Backspace over a tab goes back to the column where the tab began", () => {
  // [written by the program (in one write, or in each of a list), typed,
  // echo of one Backspace]
  const cases = [
    ["xyz", "a\t", "\b".repeat(4)], // the tab ran from column 4 to 8
    ["", "\t", "\b".repeat(8)],
    ["1234567", "\t", "\b"],
    ["x".repeat(20), "1\t", "\b".repeat(3)], // from 21 to 24
    // Only what follows the program's last CR or LF counts.
    ["abcdef\nxyz", "a\t", "\b".repeat(4)],
    ["abcdefghij\rxy", "1\t", "\b".repeat(5)],
    ["a\tb\nc\td", "\t", "\b".repeat(7)], // from 9 to 16
    ["123\n", "\t", "\b".repeat(8)],
    [["abcdef", "gh\nxyz"], "a\t", "\b".repeat(4)], // written in two writes
    [["abcdef", "\r"], "\t", "\b".repeat(8)],
  ];
  for (const [written, typed, echo] of cases) {
    const { ld, shown } = discipline();
    for (const write of [written].flat()) {
      ld.output(new TextEncoder().encode(write));
    }
    ld.input(typed);
    shown.length = 0;
    ld.input("\x7f");
    assert.equal(shown.join(""), echo, JSON.stringify([written, typed]));
  }
});

test("Ctrl-W erases the blanks before the cursor and one word", () => {
  // [typed before Ctrl-W, the line the program gets]
  const cases = [
    ["12 34", "12 "],
    ["12 34  ", "12 "],
    ["a.b", "a."],
    ["x_1", ""],
  ];
  for (const [typed, line] of cases) {
    const { ld, read } = discipline();
    ld.input(typed + "\x17\r");
    assert.equal(read(), line + "\n", JSON.stringify(typed));
  }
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
  shown.length = 0;
  ld.output(new TextEncoder().encode("\n\nc\r\nd\re"));
  assert.equal(shown.join(""), "\r\n\r\nc\r\r\nd\re");
});

// Sequences on which the page once differed from Linux's own line
// discipline (tests/web/line_discipline_kernel.py plays them against a pty
// with IUTF8). Each: [keys and reads in turn, the echo of all of it, what
// each read returned]; a number is a read of that many bytes, null a read
// that is still waiting at the end.
test("the sequences on which the page differed from Linux", () => {
  const digits = (n) => "1".repeat(n);
  const cases = [
    // Ctrl-V shows ^ and a backspace at once, the next key then over it.
    [["\x16"], "^\b", []],
    [["\x16", "\x03", "\r", 1024], "^\b^C\r\n", ["\x03\n"]],
    // A full line edited: the key that finds the buffer full drops the last
    // byte first, the Backspace too; the program gets 4093 + 2 bytes.
    [[digits(4098) + "\x7f\x7f3\r", 8192], null, [digits(4093) + "3\n"]],
    // Ctrl-W with UTF-8: accented letters are letters of the word.
    [["12 áño\x17\r", 1024], "12 áño" + "\b \b".repeat(3) + "\r\n", ["12 \n"]],
    [["x中¿\x17\r", 1024], "x中¿" + "\b \b".repeat(3) + "\r\n", ["\n"]],
    // Backspace erases a whole character, whatever its bytes.
    [["€😀\x7f\r", 1024], "€😀\b \b\r\n", ["€\n"]],
    // A read that stops just before a Ctrl-D takes it: the next read waits
    // for more, it is no end of input; and the Ctrl-D's byte is free at once.
    [["9\x04", 1, 1024, "5\r"], "95\r\n", ["9", "5\n"]],
    [["34\x04", 2, 1024], "34", ["34", null]],
    [["\t\x04", 1, "1".repeat(4096), 8192], "\t" + "1".repeat(4096), ["\t", null]],
    // Ctrl-D on an empty line after it is still the end, and so is one
    // after Ctrl-C has thrown such a line away.
    [["7\x04", 1, "\x04", 1024], "7", ["7", ""]],
    [[1, "😀\x04", "\x03\x04", 1], "😀^C", ["\ufffd", ""]], // the first byte of 😀
  ];
  for (const [steps, echo, reads] of cases) {
    const { ld, shown } = discipline();
    const got = [];
    for (const step of steps) {
      if (typeof step === "string") {
        ld.input(step);
      } else {
        const at = got.length;
        got.push(null);
        ld.read(step, (bytes) => (got[at] = new TextDecoder().decode(bytes)));
      }
    }
    const label = JSON.stringify(steps).slice(0, 60);
    if (echo !== null) {
      assert.equal(shown.join(""), echo, label);
    }
    assert.deepEqual(got, reads, label);
  }
});

test("each Ctrl-D takes a byte of the buffer: after 4095 of them, keys wait for the reads", () => {
  const { ld, shown, read } = discipline();
  ld.input("\x04".repeat(4095) + "7\r");
  assert.equal(shown.join(""), "");
  for (let n = 0; n < 4095; n++) {
    assert.equal(read(), "", `read ${n}`);
  }
  assert.equal(shown.join(""), "7\r\n");
  assert.equal(read(), "7\n");
});

// The differences kept on purpose, each once in its list: the line
// discipline says where it makes each (`on purpose: "ID"`), and the
// differential test's harness where it keeps to each (`purpose("ID")`),
// every id of the list and no other.
test("the differences on purpose: the same ids in their list, the line discipline and the differential test", () => {
  const read = (path) => readFileSync(new URL(path, import.meta.url), "utf8");
  const listed = Object.keys(JSON.parse(read("./line_discipline_differences.json")).differences).sort();
  const ids = (text, pattern) => [...new Set([...text.matchAll(pattern)].map((m) => m[1].replace(/\s*\n\s*(\/\/)?\s*/g, " ")))].sort();
  assert.deepEqual(ids(read("../../web/line_discipline.js"), /on purpose: "([^"]+)"/g), listed);
  const harness = read("./line_discipline_kernel.py") + read("./line_discipline_play.mjs");
  assert.deepEqual(ids(harness, /purpose\("([^"]+)"\)/g), listed);
});
