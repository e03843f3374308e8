#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The program on a pseudo-terminal, played as a person would play it.

Each answer is typed only once its prompt is on the screen, one line at a
time; the terminal echoes what is typed. The end of input is the terminal's
EOF character (Ctrl-D) typed at the start of a line, and after it the
program must be gone within a second, with exit status 0.

Usage: pty_test.py -- COMMAND [ARG...]
"""
import difflib
import errno
import os
import pty
import select
import sys
import termios
import time

sys.dont_write_bytecode = True  # nothing is written into the source tree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from dialogue_texts import (CELSIUS_LABEL, CELSIUS_PROMPT, CONTINUE,  # noqa: E402
                            FAHRENHEIT_LABEL, FAHRENHEIT_PROMPT, INVALID, MENU, WELCOME)

# Generous: a loaded machine or an emulator may be slow to show a prompt.
TEXT_TIMEOUT = 30.0
# What the program gets to end after Ctrl-D.
EXIT_LIMIT = 1.0
CTRL_D = b"\x04"


class Terminal:
    """The program as a child whose controlling terminal is a fresh pty."""

    def __init__(self, command):
        pid, fd = pty.fork()
        if pid == 0:
            try:
                # A line-editing terminal as a person has it: whole lines,
                # echo, Ctrl-D as the end of input, CR LF written for "\n".
                attrs = termios.tcgetattr(0)
                attrs[0] |= termios.ICRNL
                attrs[1] |= termios.OPOST | termios.ONLCR
                attrs[3] |= termios.ICANON | termios.ECHO
                attrs[6][termios.VEOF] = CTRL_D
                termios.tcsetattr(0, termios.TCSANOW, attrs)
                os.execvp(command[0], command)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.raw = b""
        self.closed = False
        self.status = None

    def screen(self):
        # The terminal writes CR LF for each line break, the program's and
        # the echo's alike.
        return self.raw.replace(b"\r\n", b"\n").decode("latin-1")

    def pump(self, timeout):
        """Reads what the terminal shows, waiting at most `timeout` s."""
        if self.closed:
            time.sleep(min(timeout, 0.01))
            return
        if not select.select([self.fd], [], [], max(timeout, 0))[0]:
            return
        try:
            chunk = os.read(self.fd, 65536)
        except OSError as e:
            if e.errno != errno.EIO:
                raise
            chunk = b""
        if chunk:
            self.raw += chunk
        else:
            # Linux gives EIO once no process holds the terminal open.
            self.closed = True

    def wait_for_screen(self, expected):
        """Waits until the screen is as long as `expected`, which ends with a
        prompt; it must then be exactly `expected`, and the program must be
        waiting for an answer."""
        prompt = expected[expected.rfind("\n") + 1:]
        deadline = time.monotonic() + TEXT_TIMEOUT
        while len(self.screen()) < len(expected):
            left = deadline - time.monotonic()
            if left <= 0 or self.closed:
                raise AssertionError("prompt %r not on the screen; it ends with %r"
                                     % (prompt, self.screen()[-300:]))
            self.pump(left)
        # Whatever is still on its way is read before the comparison.
        self.pump(0.05)
        if self.screen() != expected:
            raise AssertionError("screen differs at %r:\n%s" % (prompt, diff(expected, self.screen())))
        if self.poll() is not None:
            raise AssertionError("program ended at the prompt %r" % prompt)

    def type(self, line):
        os.write(self.fd, line.encode("ascii") + b"\n")

    def poll(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
        return self.status

    def wait_exit(self, limit):
        """Waits at most `limit` s for the program to end, reading the screen
        meanwhile, then reads the rest of the screen."""
        start = time.monotonic()
        while self.poll() is None:
            if time.monotonic() - start > limit:
                raise AssertionError("still running %.1f s later" % limit)
            self.pump(0.01)
        # The rest of the screen: everything written before the end.
        deadline = time.monotonic() + TEXT_TIMEOUT
        while not self.closed and time.monotonic() < deadline:
            self.pump(deadline - time.monotonic())

    def check_end(self, expected):
        if not os.WIFEXITED(self.status) or os.WEXITSTATUS(self.status) != 0:
            raise AssertionError("ended with wait status %#x, expected exit status 0" % self.status)
        if self.screen() != expected:
            raise AssertionError("final screen differs:\n%s" % diff(expected, self.screen()))

    def close(self):
        if self.poll() is None:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


def diff(expected, actual):
    return "\n".join(difflib.unified_diff(
        [repr(x) for x in expected.splitlines(True)], [repr(x) for x in actual.splitlines(True)],
        "expected", "screen", lineterm=""))


class Person:
    """Types answers the way a person does, and keeps the screen that ought
    to be shown: the program's texts with the echo of each answer."""

    def __init__(self, command):
        self.term = Terminal(command)
        self.expected = ""

    def sees(self, text):
        self.expected += text
        self.term.wait_for_screen(self.expected)

    def answers(self, line):
        self.term.type(line)
        self.expected += line + "\n"

    def ends_input(self):
        os.write(self.term.fd, CTRL_D)  # not echoed

    def sees_end(self, text, limit):
        self.expected += text
        self.term.wait_exit(limit)
        self.term.check_end(self.expected)


def two_conversions_then_nine(person):
    person.sees(WELCOME + MENU)
    person.answers("1")
    person.sees(FAHRENHEIT_PROMPT)
    person.answers("212")
    person.sees(CELSIUS_LABEL + "100\n" + CONTINUE)
    person.answers("1")
    person.sees("\n" + MENU)
    person.answers("2")
    person.sees(CELSIUS_PROMPT)
    person.answers("100")
    person.sees(FAHRENHEIT_LABEL + "212\n" + CONTINUE)
    person.answers("1")
    person.sees("\n" + MENU)
    person.answers("9")
    person.sees_end("", TEXT_TIMEOUT)


def invalid_choice(person):
    person.sees(WELCOME + MENU)
    person.answers("5")
    person.sees(INVALID + MENU)
    person.answers("9")
    person.sees_end("", TEXT_TIMEOUT)


def end_of_input(before, after):
    def test(person):
        before(person)
        person.ends_input()
        person.sees_end(after, EXIT_LIMIT)
    return test


def at_menu(person):
    person.sees(WELCOME + MENU)


def at_temperature(person):
    at_menu(person)
    person.answers("1")
    person.sees(FAHRENHEIT_PROMPT)


def at_continue(person):
    at_menu(person)
    person.answers("2")
    person.sees(CELSIUS_PROMPT)
    person.answers("37")
    person.sees(FAHRENHEIT_LABEL + "98.6\n" + CONTINUE)


TESTS = [
    ("two_conversions_then_nine", two_conversions_then_nine),
    ("invalid_choice", invalid_choice),
    # Ctrl-D at the menu: the choice is not valid, and the run ends there.
    ("ctrl_d_at_menu", end_of_input(at_menu, INVALID)),
    # At a temperature: no value, so the result is nan; the continue read
    # then fails at once.
    ("ctrl_d_at_temperature", end_of_input(at_temperature, CELSIUS_LABEL + "nan\n" + CONTINUE + "\n")),
    ("ctrl_d_at_continue", end_of_input(at_continue, "\n")),
]


def main(argv):
    if len(argv) < 2 or argv[0] != "--":
        sys.exit(__doc__)
    command = argv[1:]
    passed = failed = 0
    for name, test in TESTS:
        person = Person(command)
        try:
            test(person)
            passed += 1
        except AssertionError as e:
            failed += 1
            print("FAIL %s: %s" % (name, e))
        finally:
            person.term.close()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
