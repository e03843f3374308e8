#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Standard output that cannot be written: closed, /dev/full, or a pipe
whose reader has gone. The program must never hang or loop: with input that
finishes a run, or with a long input, it ends with exit status 0, or, where
a write to a pipe without a reader raises SIGPIPE, is ended by that signal,
the ordinary behaviour of a program that does not handle it.

Usage: broken_output_test.py -- COMMAND [ARG...]
"""
import os
import signal
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing is written into the source tree

from streams import MENU, main, repeat, run, text  # noqa: E402


def runs():
    """Inputs that finish a run, by choice 9 or by a word at the menu, and
    long ones: half a million cycles, then 9 or the end of input."""
    cycles = b"4\n1 32 1\n"
    return [("1\n212\n1\n2\n100\n9\n",), ("1\n212\n1\nabc\n",),
            (repeat(cycles, 250_000), "9\n"), (repeat(cycles, 250_000),)]


# Starts the command with its standard output closed.
CLOSE_STDOUT = [sys.executable, "-c", "import os, sys; os.close(1); os.execvp(sys.argv[1], sys.argv[1:])"]


def endless():
    """Input that never ends: invalid choices and conversions for ever."""
    block = b"4\n1 32 1\n" * 10000
    while True:
        yield block


def ends(command, given, want, timeout=60, **popen):
    status, problem = run(command, text(*given), timeout=timeout, **popen)
    assert not problem, problem
    assert status == want, "exit status %s, expected %s" % (status, want)


def stdout_closed(command):
    for given in runs():
        ends(CLOSE_STDOUT + command, given, 0, stdout=subprocess.DEVNULL)


def stdout_full(command):
    with open("/dev/full", "wb") as full:
        for given in runs():
            ends(command, given, 0, stdout=full)


def pipe_reader_gone_before_start(command):
    # The first write, the first banner row with its flush, raises SIGPIPE.
    for given in (("9\n",), (endless(),)):
        r, w = os.pipe()
        os.close(r)
        try:
            ends(command, given, -signal.SIGPIPE, stdout=w)
        finally:
            os.close(w)


def pipe_reader_gone_midway(command):
    # The reader takes the welcome screen and then goes away while the input
    # goes on without end: the next flush raises SIGPIPE.
    r, w = os.pipe()
    reader = os.fdopen(r, "rb", buffering=0)
    stopped = []
    menu = MENU.encode("ascii")

    def stop_reading():
        got = b""
        deadline = time.monotonic() + 30
        while menu not in got and time.monotonic() < deadline:
            got += reader.read(65536)
        stopped.append(got)
        reader.close()

    t = threading.Thread(target=stop_reading)
    t.start()
    try:
        ends(command, (endless(),), -signal.SIGPIPE, stdout=w)
    finally:
        os.close(w)
        t.join()
    assert stopped and menu in stopped[0], "no menu before the reader went"


def pipe_reader_gone_sigpipe_ignored(command):
    # With SIGPIPE ignored (inherited), every write fails with EPIPE instead,
    # and the run goes on to its end like one whose output is discarded.
    for given in runs():
        r, w = os.pipe()
        os.close(r)
        try:
            ends(command, given, 0, stdout=w, restore_signals=False)
        finally:
            os.close(w)


TESTS = [(f.__name__, f) for f in (
    stdout_closed, stdout_full, pipe_reader_gone_before_start, pipe_reader_gone_midway,
    pipe_reader_gone_sigpipe_ignored)]

if __name__ == "__main__":
    sys.exit(main(TESTS, sys.argv[1:]))
