#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The page's line discipline against Linux's own, on seeded random keys.

Each script (a list of steps: keys typed or pasted, the program's reads of
1024 bytes, as the program's C library makes them, and of 1 byte, and the
program's output) is played twice: into web/line_discipline.js under node
(line_discipline_play.mjs) and into a real pseudo-terminal in canonical mode
with Linux's default settings and IUTF8, as a terminal sets it, with a reader
behind it, a child whose controlling terminal it is. After every step the
two must agree on the bytes written to the terminal (echo and output), the
bytes of each read that returned (a 0-byte read is the end of input) and
the signals.

The kernel takes input asynchronously: after each step the harness waits,
with poll on the master and on the reader's reports, until it has what the
page gave and then a quiet while more. A difference is played again with
long waits before it counts; then the script is shrunk (halves, single
steps, single keys dropped) to the shortest that still differs, and the
seed and that script are printed.

    line_discipline_kernel.py                 # the fixed seeds, every one of them (CI)
    line_discipline_kernel.py --seconds 3600 --jobs 8   # random seeds, by hand

Where the page differs on purpose (line_discipline_differences.json, by
id), the alphabet below keeps to it, or the page's player passes over a
step that would meet it and plays the step drawn again in its place
(line_discipline_play.mjs): each step is drawn DRAWS times.
"""

import argparse
import json
import multiprocessing
import os
import pty
import random
import select
import signal
import subprocess
import sys
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PLAYER = os.path.join(HERE, "line_discipline_play.mjs")

# -- The alphabet ---------------------------------------------------------

# Where the page is not Linux on purpose, by id: each place below that keeps
# to one names it as purpose(...) with its id (line_discipline_test.mjs
# holds these ids, the player's and the file's equal).
with open(os.path.join(HERE, "line_discipline_differences.json"), encoding="utf-8") as f:
    DIFFERENCES = json.load(f)

DIGITS = "0123456789"
LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
# What a phone's keyboard types beyond ASCII, two to four bytes long.
ACCENTED = "áéíóúñüçÁÉÑÜ¿¡º€中😀"
BLANKS = " \t"
PUNCTUATION = ".-+_,e"
# (Neither Ctrl-Q nor Ctrl-S: purpose("flow control").)
CONTROLS = "\x00\x01\x02\x05\x06\x07\x08\x0b\x0c\x0e\x0f\x10\x14\x18\x19\x1d\x1e\x1f"
KEYS = [  # (weight, what it gives)
    (30, DIGITS), (8, LETTERS), (6, ACCENTED), (6, BLANKS), (3, PUNCTUATION),
    (9, "\x7f"),  # Backspace
    (4, "\x17"),  # Ctrl-W
    (3, "\x15"),  # Ctrl-U
    (3, "\x12"),  # Ctrl-R
    (3, "\x16"),  # Ctrl-V, then any key
    (4, "\x04"),  # Ctrl-D
    (8, "\r"), (3, "\n"),
    (2, CONTROLS),
]
# Ctrl-C, Ctrl-\, Ctrl-Z, never inside a paste: purpose("signal in a paste").
SIGNAL_KEYS = "\x03\x1c\x1a"
LITERAL_ANY = DIGITS + ACCENTED + "\t\r\n\x04\x7f\x17\x15\x12\x16\x03\x1c\x1a\x1b\x00\x01"
OUTPUTS = ["Temperatura: ", "\n", "abc", "\t", "12\r", "xy\nzw "]
# Bytes of keys in a script: purpose("held keys").
HELD_BOUND = DIFFERENCES["bounds"]["script_key_bytes"]
# Each step drawn this many times, the draws after the first for the page's
# player to play in its place where the page differs on purpose.
DRAWS = 4


def key(rng):
    total = sum(w for w, _ in KEYS)
    x = rng.uniform(0, total)
    for w, chars in KEYS:
        x -= w
        if x <= 0:
            break
    k = rng.choice(chars)
    if k == "\x16":
        k += rng.choice(LITERAL_ANY)
    return k


def paste(rng):
    what = rng.random()
    if what < 0.45:  # a few keys at once
        keys = "".join(key(rng) for _ in range(rng.randint(2, 20)))
        if rng.random() < 0.2:
            keys += "\x1b"  # only in a paste: purpose("escape")
        return keys
    if what < 0.8:  # a line near the bound, or past it
        n = rng.choice([rng.randint(4080, 4100), rng.randint(4090, 4096), rng.randint(4096, 6000)])
        body = "".join(rng.choice(DIGITS) if rng.random() < 0.9 else rng.choice(ACCENTED)
                       for _ in range(n))
        return body + rng.choice(["", "\r", "\x04", "\x7f\x7f3\r", "\x7f"])
    # finished lines that fill the buffer while the program does not read
    return "".join(rng.choice(["1", "32", "212", "9", "", "á"]) + rng.choice("\r\r\x04")
                   for _ in range(rng.randint(300, 1000)))


def one_step(rng):
    x = rng.random()
    if x < 0.62:
        return {"k": key(rng)}
    if x < 0.66:
        return {"k": rng.choice(SIGNAL_KEYS)}
    if x < 0.74:
        return {"k": paste(rng)}
    if x < 0.86:
        return {"r": 1024}
    if x < 0.94:
        return {"r": 1}
    return {"w": rng.choice(OUTPUTS)}


def script(seed):
    """The steps, each a list of its DRAWS draws (the page's player plays
    one of them, and keeps the keys it plays under HELD_BOUND); the script
    ends where its first draws' keys would pass HELD_BOUND."""
    rng = random.Random(seed)
    steps = []
    size = 0
    for _ in range(rng.randint(10, 60)):
        draws = [one_step(rng) for _ in range(DRAWS)]
        size += len(draws[0].get("k", "").encode())
        if size > HELD_BOUND:
            break
        steps.append(draws)
    return steps


def keys_in(steps):
    return sum(len(s.get("k", "")) for s in steps)


def drawn_steps(steps):
    return sum(isinstance(s, list) for s in steps) or len(steps)


# -- The page ---------------------------------------------------------------

NODE = "node"


class Page:
    def __init__(self):
        self.node = subprocess.Popen([NODE, PLAYER], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)

    def play(self, steps):
        self.node.stdin.write(json.dumps(steps) + "\n")
        self.node.stdin.flush()
        return json.loads(self.node.stdout.readline())

    def close(self):
        self.node.stdin.close()
        self.node.wait()


# -- The kernel -------------------------------------------------------------

READER = r"""
import os, signal, sys, threading
rep = int(sys.argv[1]); cmd = os.fdopen(int(sys.argv[2]), "rb", buffering=0)
SIGNALS = (signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP)
def report(line):
    # One write each, shorter than a pipe's atomic size: no lock, which a
    # signal's handler could find taken.
    os.write(rep, line + b"\n")
for s in SIGNALS:
    signal.signal(s, lambda n, f: report(b"S%d" % n))
def read(size):
    # The signals go to the main thread, whose handler runs at once.
    signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)
    report(b"R" + os.read(0, size).hex().encode())
report(b"ready")
buf = b""
while True:
    while b"\n" not in buf:
        more = cmd.read(65536)
        if not more:
            os._exit(0)
        buf += more
    line, buf = buf.split(b"\n", 1)
    if line[:1] == b"R":
        threading.Thread(target=read, args=(int(line[1:]),), daemon=True).start()
    elif line[:1] == b"W":
        data = bytes.fromhex(line[1:].decode())
        os.write(1, data)
"""

IUTF8 = getattr(termios, "IUTF8", 0o40000)  # Linux's value; Python 3.11 lacks the name
SIGNALS = {signal.SIGINT: "SIGINT", signal.SIGQUIT: "SIGQUIT", signal.SIGTSTP: "SIGTSTP"}


class Kernel:
    """A fresh pty with a reader behind it."""

    def __init__(self):
        rep_r, rep_w = os.pipe()
        cmd_r, cmd_w = os.pipe()
        pid, master = pty.fork()
        if pid == 0:
            try:
                os.close(rep_r)
                os.close(cmd_w)
                os.set_inheritable(rep_w, True)
                os.set_inheritable(cmd_r, True)
                # Linux's defaults for a pty (ICRNL IXON, OPOST ONLCR, ICANON
                # ECHO ECHOE ECHOK ECHOCTL ECHOKE ISIG IEXTEN), and IUTF8.
                attrs = termios.tcgetattr(0)
                attrs[0] |= IUTF8
                termios.tcsetattr(0, termios.TCSANOW, attrs)
                os.execv(sys.executable, [sys.executable, "-c", READER, str(rep_w), str(cmd_r)])
            finally:
                os._exit(127)
        os.close(rep_w)
        os.close(cmd_r)
        self.pid, self.master, self.rep, self.cmd = pid, master, rep_r, cmd_w
        self.rep_buf = b""
        os.set_blocking(master, False)
        os.set_blocking(rep_r, False)
        # The reader is ready once it says so.
        events = []
        while not events:
            events = self.collect(5.0)
        assert events == [("ready", None)], events

    def collect(self, timeout):
        """What has come within `timeout` seconds: ("echo", bytes), ("read",
        bytes), ("signal", name), in order of arrival."""
        got = []
        ready, _, _ = select.select([self.master, self.rep], [], [], timeout)
        if self.master in ready:
            try:
                got.append(("echo", os.read(self.master, 65536)))
            except OSError:
                pass
        if self.rep in ready:
            self.rep_buf += os.read(self.rep, 65536)
            while b"\n" in self.rep_buf:
                line, self.rep_buf = self.rep_buf.split(b"\n", 1)
                if line == b"ready":
                    got.append(("ready", None))
                elif line[:1] == b"R":
                    got.append(("read", line[1:].decode()))
                else:
                    got.append(("signal", SIGNALS[int(line[1:])]))
        return got

    def step(self, step, expected, quiet, patience):
        if "k" in step:
            data = step["k"].encode()
            give_up = time.monotonic() + patience
            while data:
                try:
                    n = os.write(self.master, data)
                    data = data[n:]
                except BlockingIOError:
                    if time.monotonic() > give_up:
                        raise RuntimeError("the pty takes no more keys")
                    self.collect(0.001)
        elif "r" in step:
            os.write(self.cmd, b"R%d\n" % step["r"])
        else:
            os.write(self.cmd, b"W" + step["w"].encode().hex().encode() + b"\n")
        echo, reads, signals = b"", [], []
        want_echo = len(expected["echo"]) // 2 if expected else 0
        want_reads = len(expected["reads"]) if expected else 0
        want_signals = len(expected["signals"]) if expected else 0
        deadline = time.monotonic() + patience
        while True:
            enough = len(echo) >= want_echo and len(reads) >= want_reads and \
                len(signals) >= want_signals
            wait = quiet if enough else max(0.0, deadline - time.monotonic())
            got = self.collect(wait)
            for what, value in got:
                if what == "echo":
                    echo += value
                elif what == "read":
                    reads.append(value)
                elif what == "signal":
                    signals.append(value)
            if not got and (enough or time.monotonic() >= deadline):
                break
        return {"echo": echo.hex(), "reads": reads, "signals": signals}

    def close(self):
        for fd in (self.cmd, self.rep, self.master):
            os.close(fd)
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)


# The kernel's SIGTSTP for Ctrl-Z: purpose("job control").
UNCOMPARED_SIGNALS = {SIGNALS[signal.SIGTSTP]}


def comparable(result):
    """A step's result with what differs on purpose taken out."""
    return {"echo": result["echo"], "reads": result["reads"],
            "signals": [s for s in result["signals"] if s not in UNCOMPARED_SIGNALS]}


FAST = (0.002, 1.0)  # quiet after what the page gave, patience for it (s)
SLOW = (0.08, 2.0)
SHRINK = (0.02, 1.0)  # while shrinking a confirmed difference


PASSED = [{}]  # the last script's draws passed over by the page's player


def differ(page, steps, timing):
    """The index of the first step where kernel and page differ, with both
    results, or None; and the steps the page played."""
    mine = page.play(steps)
    played = mine["steps"]
    PASSED[0] = mine
    kernel = Kernel()
    try:
        for i, step in enumerate(played):
            theirs = kernel.step(step, mine["results"][i], *timing)
            if comparable(theirs) != comparable(mine["results"][i]):
                return (i, comparable(mine["results"][i]), comparable(theirs)), played
        # Anything late, after the last step.
        late = kernel.step({"w": ""}, None, timing[0] * 2, 0)
        if late["echo"] or late["reads"] or comparable(late)["signals"]:
            return (len(played), {"echo": "", "reads": [], "signals": []}, comparable(late)), played
    finally:
        kernel.close()
    return None, played


def shrink(page, steps, seconds=60):
    """The shortest script found (within `seconds`) that still differs."""
    give_up = time.monotonic() + seconds

    def fails(s):
        if time.monotonic() > give_up:
            return False
        return bool(s) and differ(page, s, SHRINK)[0] is not None

    changed = True
    while changed:
        changed = False
        # The steps after the first difference never matter.
        first, _ = differ(page, steps, SHRINK)
        if first is None:
            return steps
        steps = steps[:first[0] + 1]
        chunk = len(steps) // 2
        while chunk >= 1:
            i = 0
            while i < len(steps):
                candidate = steps[:i] + steps[i + chunk:]
                if fails(candidate):
                    steps = candidate
                    changed = True
                else:
                    i += chunk
            chunk //= 2
        # Keys within a step: halves of it, then single keys.
        for i in range(len(steps)):
            k = steps[i].get("k")
            if not k or len(k) < 2:
                continue
            cut = len(k) // 2
            while cut >= 1:
                j = 0
                while j < len(k):
                    candidate = steps[:i] + [{"k": k[:j] + k[j + cut:]}] + steps[i + 1:]
                    if candidate[i]["k"] and fails(candidate):
                        k = candidate[i]["k"]
                        steps = candidate
                        changed = True
                    else:
                        j += cut
                cut //= 2
    return steps


def show(steps, limit=2000):
    text = json.dumps(steps, ensure_ascii=True)
    return text if len(text) <= limit else text[:limit] + "... (%d characters)" % len(text)


def where(mine, theirs):
    """The two results of a step, from where they part, briefly."""
    parts = []
    for what in ("echo", "reads", "signals"):
        a, b = json.dumps(mine[what]), json.dumps(theirs[what])
        if a != b:
            at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
            at = max(0, at - 40)
            parts.append("%s from character %d: page %s, Linux %s" % (what, at, a[at:at + 120],
                                                                       b[at:at + 120]))
    return "; ".join(parts)


SHRINKING = True


def run_seeds(seeds, deadline, out):
    """Plays the seeds in turn until the deadline; returns the figures."""
    page = Page()
    figures = {"sequences": 0, "keys": 0, "steps": 0, "differences": 0, "unconfirmed": 0,
               "drawn": 0, "redrawn": 0, "left": 0}
    try:
        for seed in seeds:
            if time.monotonic() >= deadline:
                break
            steps = script(seed)
            first, played = differ(page, steps, FAST)
            figures["sequences"] += 1
            figures["keys"] += keys_in(played)
            figures["steps"] += len(played)
            figures["drawn"] += drawn_steps(steps)
            figures["redrawn"] += PASSED[0]["redrawn"]
            figures["left"] += PASSED[0]["left"]
            if first is None:
                continue
            # Played again twice with long waits: a kernel slow to settle, or
            # a signal whose report does not come in time (seen about once in
            # a few thousand ptys on a loaded machine), is no difference of
            # the page's.
            confirmed, _ = differ(page, steps, SLOW)
            if confirmed is not None and differ(page, steps, SLOW)[0] is None:
                confirmed = None
            if confirmed is None:
                figures["unconfirmed"] += 1
                continue
            figures["differences"] += 1
            if not SHRINKING:
                out.put("DIFFERENCE seed %d (not shrunk): %s" % (seed, where(*confirmed[1:])))
                break
            small = shrink(page, played)
            at, mine, theirs = differ(page, small, SLOW)[0] or confirmed
            out.put("DIFFERENCE seed %d, shrunk to %d steps:\n  %s\n  at step %d, %s" %
                    (seed, len(small), show(small), at, where(mine, theirs)))
    finally:
        page.close()
    return figures


def worker(args):
    seeds, seconds, queue = args
    return run_seeds(seeds, time.monotonic() + seconds, queue)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, help="random seeds for this long (by hand); "
                        "without it, the fixed seeds of CI")
    parser.add_argument("--seeds", type=int, default=200, help="the fixed seeds: 1 to N (200)")
    parser.add_argument("--seed", type=int, action="append",
                        help="play just this seed (more than once for several)")
    parser.add_argument("--jobs", type=int, default=1, help="ptys side by side (1)")
    parser.add_argument("--print", action="store_true", help="print the scripts, play nothing")
    parser.add_argument("--node", default="node", help="the node to play the page's side (node)")
    parser.add_argument("--no-shrink", action="store_true",
                        help="stop at the first difference, unshrunk (for the mutation pass)")
    args = parser.parse_args()
    global NODE, SHRINKING
    NODE = args.node
    SHRINKING = not args.no_shrink

    if args.print:
        for seed in args.seed or range(1, args.seeds + 1):
            print(seed, show(script(seed)))
        return 0
    start = time.monotonic()
    manager = multiprocessing.Manager()
    queue = manager.Queue()
    jobs = max(1, args.jobs)
    if args.seed:
        seeds, seconds = args.seed, 1e9
    elif args.seconds is None:
        seeds, seconds = list(range(1, args.seeds + 1)), 1e9
    else:
        base = random.SystemRandom().randrange(1 << 40)
        print("random seeds from %d" % base, flush=True)
        seeds, seconds = range(base, base + 10 ** 9), args.seconds
    # Each job its own share of the seeds.
    parts = [seeds[i::jobs] for i in range(jobs)]
    with multiprocessing.Pool(jobs) as pool:
        pending = pool.map_async(worker, [(p, seconds, queue) for p in parts])
        while not pending.ready():
            pending.wait(0.5)
            while not queue.empty():
                print(queue.get(), flush=True)
        totals = {}
        for figures in pending.get():
            for k, v in figures.items():
                totals[k] = totals.get(k, 0) + v
    while not queue.empty():
        print(queue.get(), flush=True)
    print("%d sequences, %d steps, %d keys, %d differences (%d more that long waits did not "
          "confirm); of %d steps drawn, %d drawn again where the page differs on purpose, "
          "%d of them left out; in %.1f s" %
          (totals["sequences"], totals["steps"], totals["keys"], totals["differences"],
           totals["unconfirmed"], totals["drawn"], totals["redrawn"], totals["left"],
           time.monotonic() - start))
    if not args.seed and args.seconds is None and totals["sequences"] != len(seeds):
        print("only %d of the %d fixed seeds played" % (totals["sequences"], len(seeds)))
        return 1
    return 1 if totals["differences"] else 0


if __name__ == "__main__":
    sys.exit(main())
