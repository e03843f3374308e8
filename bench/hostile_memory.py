#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Peak resident size of the program for long numbers and long runs of
white space, each at 1e3 and at 5e7 characters.

No run of characters is kept whole: blanks before a number are skipped,
the integer read builds its value as the digits come, and the decimal read
keeps a bounded prefix of the digits and two exponents. So the peak must not
grow with the length of any number, whatever part of it is long.

Usage: hostile_memory.py [--check] [COMMAND...]   (needs GNU time, /usr/bin/time)
The command defaults to build/gradovert beside this folder. With --check
the exit status is 1 when a peak grows by more than TOLERANCE_KIB between the
two sizes.
"""
import os
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "hostile"))
# The input is streamed in blocks, as the hostile-input tests stream it.
from streams import feed_input, repeat, text  # noqa: E402

DEFAULT = [os.path.join(HERE, "..", "build", "gradovert")]
TIME = "/usr/bin/time"  # GNU time, Debian package "time"
SIZES = (1_000, 50_000_000)
TOLERANCE_KIB = 256

# name, input before / repeated byte / after.
CASES = [
    ("leading zeros of a choice", b"", b"0", b"9\n"),
    ("leading zeros of a temperature", b"1\n", b"0", b"212\n9\n"),
    ("blanks before a number", b"", b" ", b"9\n"),
    ("blank lines before a number", b"", b"\n", b"9\n"),
    # 0.777...: in range, every digit significant.
    ("digits of a temperature", b"2\n0.", b"7", b"\n9\n"),
    # 1777...: beyond the double range, the read fails.
    ("integer digits of a temperature", b"2\n1", b"7", b"\n9\n"),
    ("zeros after the point", b"2\n37.", b"0", b"\n9\n"),
    # 1e000...02 is 100.
    ("exponent digits of a temperature", b"2\n1e", b"0", b"2\n9\n"),
]


def peak_kib(command, before, byte, count, after):
    """Runs the command on the input; returns (peak RSS in KiB, status).

    GNU time reports the peak of its child alone. (The rusage of a child of
    this script would not do: a child forked from Python starts with
    Python's resident size, and exec keeps that peak.)"""
    with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as null:
        p = subprocess.Popen([TIME, "-f", "%M", "-o", report.name] + command,
                             stdin=subprocess.PIPE, stdout=null)
        blocks = text(before, repeat(byte, count), after)
        t = threading.Thread(target=feed_input, args=(p.stdin, blocks, threading.Event()))
        t.start()
        status = p.wait()
        t.join()
        return int(report.read().split()[-1]), status


def main(argv):
    check = bool(argv) and argv[0] == "--check"
    command = argv[1:] if check else argv
    command = command or DEFAULT
    bad = 0
    print("%-32s %12s %12s %10s" % ("input", "1e3: KiB", "5e7: KiB", "growth"))
    for name, before, byte, after in CASES:
        peaks = []
        for count in SIZES:
            kib, status = peak_kib(command, before, byte, count, after)
            if status != 0:
                print("%s at %d: exit status %d" % (name, count, status))
                bad += 1
            peaks.append(kib)
        growth = peaks[1] - peaks[0]
        verdict = ""
        if growth > TOLERANCE_KIB:
            verdict = "  GROWS"
            bad += 1
        print("%-32s %12d %12d %+10d%s" % (name, peaks[0], peaks[1], growth, verdict))
    return 1 if check and bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
