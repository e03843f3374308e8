# SPDX-License-Identifier: MIT
"""Runs the program with input streamed from a generator and its output
compared, as it arrives, with an expected stream; neither side is held in
memory whole."""
import os
import select
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
# The dialogue's texts, for the tests to compose what they expect.
from dialogue_texts import CONTINUE, INVALID, MENU, WELCOME, cf, fc  # noqa: E402,F401

MB = 1 << 20


def repeat(piece, count, block=MB):
    """`count` copies of the bytes `piece`, in blocks of about `block` bytes."""
    per_block = max(1, block // max(1, len(piece)))
    chunk = piece * per_block
    full, rest = divmod(count, per_block)
    for _ in range(full):
        yield chunk
    if rest:
        yield piece * rest


def text(*parts):
    """Yields str and bytes parts, and the blocks of generators, as bytes."""
    for p in parts:
        if isinstance(p, str):
            yield p.encode("latin-1")
        elif isinstance(p, bytes):
            yield p
        else:
            yield from p


class Expected:
    """Compares the bytes that arrive with the blocks of an expected stream."""

    def __init__(self, blocks):
        self.blocks = iter(blocks)
        self.pending = b""
        self.offset = 0
        self.problem = None

    def _want(self, n):
        while len(self.pending) < n:
            block = next(self.blocks, None)
            if block is None:
                break
            self.pending += block

    def feed(self, got):
        if self.problem:
            return
        self._want(len(got))
        want = self.pending[:len(got)]
        if want != got:
            at = next((i for i in range(min(len(want), len(got))) if want[i] != got[i]),
                      min(len(want), len(got)))
            self.problem = "output differs at byte %d: expected %r, got %r" % (
                self.offset + at, want[at:at + 80], got[at:at + 80])
            return
        self.pending = self.pending[len(got):]
        self.offset += len(got)

    def finish(self):
        if self.problem:
            return self.problem
        self._want(1)
        if self.pending:
            return "output ended at byte %d; still expected %r" % (self.offset, self.pending[:80])
        return None


def feed_input(pipe, blocks, stop):
    try:
        for block in blocks:
            if stop.is_set():
                break
            pipe.write(block)
        pipe.close()
    except (BrokenPipeError, ValueError):
        # The program has ended, or stopped reading: what is left is unread.
        pass


def run(command, blocks, expected=None, timeout=60, **popen):
    """Runs `command` with the input `blocks`; compares its output with the
    blocks `expected` when given (else its output is popen's stdout).
    Returns (returncode, problem or None)."""
    stderr = tempfile.TemporaryFile()
    if expected is not None:
        popen["stdout"] = subprocess.PIPE
    p = subprocess.Popen(command, stdin=subprocess.PIPE, stderr=stderr, **popen)
    stop = threading.Event()
    writer = threading.Thread(target=feed_input, args=(p.stdin, blocks, stop), daemon=True)
    writer.start()
    deadline = time.monotonic() + timeout
    problem = None
    try:
        if expected is not None:
            check = Expected(expected)
            fd = p.stdout.fileno()
            while True:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([fd], [], [], left)[0]:
                    raise subprocess.TimeoutExpired(command, timeout)
                chunk = os.read(fd, MB)
                if not chunk:
                    break
                check.feed(chunk)
                if check.problem:
                    # Wrong already: whatever follows, possibly without end,
                    # is not waited for.
                    p.kill()
                    break
            problem = check.finish()
        p.wait(max(0.1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return None, "still running after %ss" % timeout
    finally:
        stop.set()
        if p.stdout:
            p.stdout.close()
    writer.join(10)
    stderr.seek(0)
    errors = stderr.read()
    if errors and not problem:
        problem = "wrote to standard error: %r" % errors[:2000]
    return p.returncode, problem


def main(tests, argv):
    """Runs each (name, test) with the command after "--"; a test raises
    AssertionError on failure."""
    if len(argv) < 2 or argv[0] != "--":
        sys.exit("usage: %s -- COMMAND [ARG...]" % sys.argv[0])
    command = argv[1:]
    passed = failed = 0
    for name, test in tests:
        start = time.monotonic()
        try:
            test(command)
            passed += 1
            print("ok   %s (%.1f s)" % (name, time.monotonic() - start))
        except AssertionError as e:
            failed += 1
            print("FAIL %s: %s" % (name, e))
        sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0
