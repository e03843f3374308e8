#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the case folders of cases/ from the dialogue's texts.

The expected outputs are put together here from the dialogue's texts in
tests/dialogue_texts.json and the results of the worked conversions below,
never from what the program printed. Run it again after changing a case or
a text; commit what it writes.
"""
import os
import shutil
import sys

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from dialogue_texts import CONTINUE, INVALID, MENU, WELCOME, cf, fc  # noqa: E402


def conversions(pairs, last_answer="9"):
    """One run converting each (choice, typed, shown) in turn, answering 1
    to go on and last_answer at the end. Returns (input, output)."""
    given, out = "", WELCOME
    for i, (choice, typed, shown) in enumerate(pairs):
        answer = "1" if i + 1 < len(pairs) else last_answer
        given += "%s\n%s\n%s\n" % (choice, typed, answer)
        out += MENU + (fc(shown) if choice == "1" else cf(shown)) + CONTINUE + "\n"
    return given, out


# The worked conversions: what is typed and the result shown. Each result
# was computed with exact rational arithmetic (the typed text rounded to the
# nearest float, every step of the formula to a 64-bit significand, the
# last one to a float) and is shown as %g shows it, with six significant
# digits.
WORKED_FC = [("212", "100"), ("32", "0"), ("100", "37.7778"), ("0", "-17.7778"),
             ("-40", "-40"), ("98.6", "37"), ("-459.67", "-273.15"), ("0.1", "-17.7222"),
             ("451", "232.778"), ("12345.6", "6840.89"), ("-1000", "-573.333"),
             ("1000000", "555538"), ("32.001", "0.00055525"), ("32.0001", "5.51012e-05"),
             ("3.4e38", "1.88889e+38"), ("1.9073487e-7", "-17.7778")]
WORKED_CF = [("100", "212"), ("0", "32"), ("-40", "-40"), ("37", "98.6"), ("36.6", "97.88"),
             ("-273.15", "-459.67"), ("0.1", "32.18"), ("1234.56", "2254.21"),
             ("-17.78", "-0.00400124"), ("-17.7778", "-3.92914e-05"), ("555537.6", "1e+06"),
             ("1000000", "1.80003e+06"), ("1.8e38", "3.24e+38"), ("1.601364e17", "2.88246e+17"),
             ("4.6120417e27", "8.30167e+27")]


def cases():
    c = {}
    c["nine_at_once"] = ("9\n", WELCOME + MENU)
    c["nine_with_leading_zero"] = ("09\n", WELCOME + MENU)
    c["worked_fahrenheit_to_celsius"] = conversions([("1", t, s) for t, s in WORKED_FC])
    c["worked_celsius_to_fahrenheit"] = conversions([("2", t, s) for t, s in WORKED_CF])
    c["both_ways_then_no"] = conversions([("1", "212", "100"), ("2", "100", "212")], "2")
    one_line = conversions([("1", "212", "100"), ("2", "100", "212")])
    c["all_answers_on_one_line"] = ("1 212 1 2 100 9\n", one_line[1])
    c["answers_without_final_line_break"] = ("1\n98.6\n0", conversions([("1", "98.6", "37")])[1])
    c["invalid_choices"] = ("0\n3\n8\n10\n65535\n9\n", WELCOME + (MENU + INVALID) * 5 + MENU)
    c["garbage_at_menu"] = ("abc\n9\n", WELCOME + MENU + INVALID)
    c["choice_too_large"] = ("65536\n1\n", WELCOME + MENU + INVALID)
    c["negative_choice"] = ("-1\n9\n", WELCOME + MENU + INVALID)
    c["garbage_at_temperature"] = ("1\nveinte\n1\n", WELCOME + MENU + fc("nan") + CONTINUE + "\n")
    c["garbage_at_continue"] = ("2\n37\nsi\n", WELCOME + MENU + cf("98.6") + CONTINUE + "\n")
    c["comma_in_temperature"] = ("2\n1,5\n1\n", WELCOME + MENU + cf("33.8") + CONTINUE + "\n")
    c["end_at_menu"] = ("", WELCOME + MENU + INVALID)
    c["end_at_menu_after_blanks"] = ("  \n\n", WELCOME + MENU + INVALID)
    c["end_at_temperature"] = ("2\n", WELCOME + MENU + cf("nan") + CONTINUE + "\n")
    c["end_at_continue"] = ("1\n98.6\n", WELCOME + MENU + fc("37") + CONTINUE + "\n")
    c["continue_one_then_end"] = ("1\n98.6\n1", WELCOME + MENU + fc("37") + CONTINUE + "\n")
    c["continue_one_as_float"] = (
        "1 32 1.0 1 32 1e0 1 32 01 1 32 1.00000001 1 32 1.0000001\n",
        WELCOME + (MENU + fc("0") + CONTINUE + "\n") * 5)
    c["beyond_float_range"] = ("1\n1e39\n1\n2\n-1e39\n1\n2\n1.8904577e38\n9\n",
                               WELCOME + MENU + fc("inf") + CONTINUE + "\n" + MENU + cf("-inf")
                               + CONTINUE + "\n" + MENU + cf("inf") + CONTINUE + "\n")
    # Read correctly, the text is the double next to a midpoint between two
    # floats and rounds to the float above it; a conversion that rounds the
    # product m * 10^e first to 64 bits and then to a double lands on that
    # midpoint, and the float below shows 2.75654e+34 and 8.9312e+34. The
    # results were computed with exact rational arithmetic, each formula step
    # rounded to a 64-bit significand.
    c["read_rounded_once"] = conversions([("1", "4961780786583521e19", "2.75655e+34"),
                                          ("2", "4961780786583521e19", "8.93121e+34")])
    c["beyond_double_range"] = ("1\n1e400\n1\n", WELCOME + MENU + fc("nan") + CONTINUE + "\n")
    c["arguments_ignored"] = ("9\n", WELCOME + MENU, ["--help", "-v", "1"])
    return c


def main():
    # The committed folder by default; another folder to compare with it.
    if len(sys.argv) > 1:
        root = sys.argv[1]
    else:
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases")
    shutil.rmtree(root, ignore_errors=True)
    for name, case in cases().items():
        folder = os.path.join(root, name)
        os.makedirs(folder)
        with open(os.path.join(folder, "in"), "wb") as f:
            f.write(case[0].encode("ascii"))
        with open(os.path.join(folder, "out"), "wb") as f:
            f.write(case[1].encode("ascii"))
        if len(case) > 2:
            with open(os.path.join(folder, "args"), "w") as f:
                f.write("".join(a + "\n" for a in case[2]))


if __name__ == "__main__":
    main()
