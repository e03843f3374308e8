#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The program through pipes: the prompt arrives before any input is sent,
and a long run of cycles behaves like a short one.

Usage: pipe_test.py [--crlf] -- COMMAND [ARG...]
With --crlf every line break expected is CR LF (a console in text mode).
"""
import os
import select
import subprocess
import sys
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


def main(argv):
    global LINE_END
    if argv and argv[0] == "--crlf":
        LINE_END = b"\r\n"
        argv = argv[1:]
    if len(argv) < 2 or argv[0] != "--":
        sys.exit(__doc__)
    command = argv[1:]
    passed = failed = 0
    for test in (prompt_before_input, many_cycles):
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
