#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The program through pipes: the prompt arrives before any input is sent,
and a long run of cycles behaves like a short one.

Usage: pipe_test.py [--crlf] [--input-left] -- COMMAND [ARG...]
With --crlf every line break expected is CR LF (a console in text mode).
With --input-left, also: standard input from a file, and what the program
has not taken is left in the file for whatever reads it next, as the C
library leaves it at exit (the POSIX systems' programs; not WebAssembly).
"""
import os
import select
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from dialogue_texts import (CELSIUS_LABEL, CONTINUE, FAHRENHEIT_PROMPT, INVALID,  # noqa: E402
                            MENU, WELCOME)


LINE_END = b"\n"


def text(s):
    """The bytes expected for a text of the dialogue."""
    return s.encode().replace(b"\n", LINE_END)


def read_until(stream, wanted, seconds):
    """Reads the pipe until it ends with `wanted`; returns what was read."""
    got = b""
    deadline = time.monotonic() + seconds
    while not got.endswith(wanted):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            raise AssertionError("no %r within %ss; got %r" % (wanted, seconds, got[-200:]))
        chunk = os.read(stream.fileno(), 65536)
        if not chunk:
            raise AssertionError("output ended before %r; got %r" % (wanted, got[-200:]))
        got += chunk
    return got


def prompt_before_input(command):
    p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        # Nothing has been sent: the welcome screen and the whole menu, up to
        # its prompt, must already be on the pipe.
        got = read_until(p.stdout, text(MENU), 30)
        assert got == text(WELCOME + MENU), got
        p.stdin.write(b"1\n")
        p.stdin.flush()
        got = read_until(p.stdout, text(FAHRENHEIT_PROMPT), 30)
        assert got == text(FAHRENHEIT_PROMPT), got
        p.stdin.write(b"212\n")
        p.stdin.flush()
        got = read_until(p.stdout, text(CONTINUE), 30)
        assert got == text(CELSIUS_LABEL + "100\n" + CONTINUE), got
        p.stdin.write(b"9\n")
        p.stdin.close()
        assert p.stdout.read() == LINE_END
        assert p.wait(30) == 0
    finally:
        if p.poll() is None:
            p.kill()


def many_cycles(command):
    n = 100000
    done = subprocess.run(command, input=b"4\n" * n + b"9\n", stdout=subprocess.PIPE, timeout=120)
    assert done.returncode == 0, done.returncode
    expected = text(WELCOME + (MENU + INVALID) * n + MENU)
    assert done.stdout == expected, "output of %d bytes differs" % len(done.stdout)


def input_left_in_the_file(command):
    # The last answer, 9, ends at the line break, which is not taken; the
    # rest is longer than any block a program reads ahead.
    rest = b"\n" + b"".join(b"line %d of what follows\n" % i for i in range(1000))
    with tempfile.TemporaryFile() as f:
        f.write(b"1\n212\n9" + rest)
        f.seek(0)
        done = subprocess.run(command, stdin=f, stdout=subprocess.DEVNULL, timeout=60)
        assert done.returncode == 0, done.returncode
        # The program's standard input shared this file's offset.
        left = f.read()
    assert left == rest, "%d bytes left in the file, %d expected: %r" % (
        len(left), len(rest), left[:80])


def main(argv):
    global LINE_END
    tests = [prompt_before_input, many_cycles]
    while argv and argv[0] in ("--crlf", "--input-left"):
        if argv[0] == "--crlf":
            LINE_END = b"\r\n"
        else:
            tests.append(input_left_in_the_file)
        argv = argv[1:]
    if len(argv) < 2 or argv[0] != "--":
        sys.exit(__doc__)
    command = argv[1:]
    passed = failed = 0
    for test in tests:
        try:
            test(command)
            passed += 1
        except AssertionError as e:
            failed += 1
            print("FAIL %s: %s" % (test.__name__, e))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
