#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Huge and odd input through pipes: the program ends as it should, with
exit status 0, whatever is typed or piped in.

Usage: hostile_input_test.py -- COMMAND [ARG...]
"""
import concurrent.futures
import sys

sys.dont_write_bytecode = True  # nothing is written into the source tree

from streams import CONTINUE, INVALID, MENU, WELCOME, cf, fc, main, repeat, run, text  # noqa: E402

FIFTY_MILLION = 50_000_000
MILLION = 1_000_000


def expect(command, given, shown, timeout=120):
    status, problem = run(command, given, shown, timeout)
    assert not problem, problem
    assert status == 0, "exit status %s" % status


def fifty_million_digits_beyond_range(command):
    # Every digit is collected; the value is far beyond the double range, so
    # the read fails: nan, and the continue read fails at once.
    expect(command, text("1\n", repeat(b"1", FIFTY_MILLION), "\n9\n"),
           text(WELCOME, MENU, fc("nan"), CONTINUE, "\n"))


def fifty_million_digits_in_range(command):
    # 37 and fifty million zeros after the point is 37 exactly.
    expect(command, text("2\n37.", repeat(b"0", FIFTY_MILLION), "\n9\n"),
           text(WELCOME, MENU, cf("98.6"), CONTINUE, "\n"))


def fifty_million_leading_zeros(command):
    # In the choice (integer read) and in the temperature (decimal read).
    expect(command, text(repeat(b"0", FIFTY_MILLION), "1\n-", repeat(b"0", FIFTY_MILLION), "40\n9\n"),
           text(WELCOME, MENU, fc("-40"), CONTINUE, "\n"))


def million_blanks_before_numbers(command):
    expect(command, text(repeat(b" ", MILLION), "1\n", repeat(b" \t\n\v\f\r", MILLION), "212 9\n"),
           text(WELCOME, MENU, fc("100"), CONTINUE, "\n"))


def crlf_line_ends(command):
    conversions = MENU + fc("100") + CONTINUE + "\n" + MENU + cf("212") + CONTINUE + "\n"
    expect(command, text("1\r\n212\r\n1\r\n2\r\n100\r\n9\r\n"), text(WELCOME, conversions))
    # A bare CR is white space too.
    expect(command, text("1\r212\r1\r2\r100\r9\r"), text(WELCOME, conversions))
    expect(command, text("2\r\n37\r\n"), text(WELCOME, MENU, cf("98.6"), CONTINUE, "\n"))


def odd_bytes(command):
    # NUL and every byte of 128 or more: not white space, not part of a
    # number. At the menu the choice fails, and the run ends.
    odd = [0] + list(range(128, 256))
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        results = pool.map(lambda b: (b, run(command, text(bytes([b]), "1\n212\n9\n"),
                                             text(WELCOME, MENU, INVALID))), odd)
        for b, (status, problem) in results:
            assert not problem and status == 0, "byte %d at the menu: %s, status %s" % (b, problem, status)
    cases = [
        # After a choice: the temperature read fails on it.
        (b"1\x00212\n9\n", MENU + fc("nan") + CONTINUE + "\n"),
        # After a temperature: the continue read fails on it.
        (b"1\n212\x00\n1\n9\n", MENU + fc("100") + CONTINUE + "\n"),
        (b"2 37\xff 1 9\n", MENU + cf("98.6") + CONTINUE + "\n"),
        # A UTF-8 no-break space and a byte order mark are not blanks.
        (b"\xc2\xa01\n", MENU + INVALID),
        (b"\xef\xbb\xbf1\n", MENU + INVALID),
        # Bytes with the high bit set around digits do not join them.
        (b"1\n\xb2\xb1\xb2\n", MENU + fc("nan") + CONTINUE + "\n"),
    ]
    for given, shown in cases:
        status, problem = run(command, text(given), text(WELCOME, shown))
        assert not problem and status == 0, "input %r: %s, status %s" % (given, problem, status)


def million_cycles(command):
    # Invalid choices and conversions both ways, a million cycles in all.
    pattern_in = "4\n1 32 1\n4\n2 -40 1\n"
    pattern_out = (MENU + INVALID + MENU + fc("0") + CONTINUE + "\n"
                   + MENU + INVALID + MENU + cf("-40") + CONTINUE + "\n")
    times = MILLION // 4
    expect(command, text(repeat(pattern_in.encode(), times), "9\n"),
           text(WELCOME, repeat(pattern_out.encode(), times), MENU))


TESTS = [(f.__name__, f) for f in (
    fifty_million_digits_beyond_range, fifty_million_digits_in_range, fifty_million_leading_zeros,
    million_blanks_before_numbers, crlf_line_ends, odd_bytes, million_cycles)]

if __name__ == "__main__":
    sys.exit(main(TESTS, sys.argv[1:]))
