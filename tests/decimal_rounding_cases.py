#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the table of decimal_rounding_test.cpp: decimal texts m*10^e with
m below 2^53 and e from -22 to 22 (where a conversion may multiply or divide
m by an exact power of ten in floating point), each lying just beside a
midpoint between two doubles that is itself a midpoint between two floats,
or just beside a double next to such a point.

Read correctly, the text rounds once to the nearest double and that double
once to the nearest float. Computed with a 64-bit significand and then
stored as a double, the same text lands on the double midpoint, rounds to
the even double, and the float then comes out one unit off. Every row is
chosen so that the two differ at the float level; the expected bits are the
correct ones, computed here with exact rational arithmetic only.

Run: python3 tests/decimal_rounding_cases.py > table.txt, then paste.
"""
from fractions import Fraction
import random


def exponent(x):
    """The e with 2^e <= x < 2^(e+1), for x > 0."""
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    return e


def round_sig(x, bits):
    """x > 0 rounded to `bits` significant bits, to nearest, ties to even."""
    e = exponent(x)
    scale = Fraction(2) ** (bits - 1 - e)
    y = x * scale
    q, r = divmod(y.numerator, y.denominator)
    twice = 2 * r
    if twice > y.denominator or (twice == y.denominator and q % 2 == 1):
        q += 1
    return Fraction(q) / scale


def float_bits(x):
    """Bits of the positive normal float equal to x (x already rounded)."""
    e = exponent(x)
    frac = x / Fraction(2) ** e - 1
    mant = frac * 2 ** 23
    assert mant.denominator == 1 and -126 <= e <= 127
    return ((e + 127) << 23) | mant.numerator


def read_correctly(v):
    return float_bits(round_sig(round_sig(v, 53), 24))


def read_twice_rounded(v):
    return float_bits(round_sig(round_sig(round_sig(v, 64), 53), 24))


def ulp(x, bits):
    e = exponent(x)
    return Fraction(2) ** (e - bits + 1)


def find(rng, e, above):
    """A text m*10^e next to a float-midpoint double, or None."""
    ten = Fraction(10) ** e
    # m between 2^52 and 2^53, where such texts are the most frequent.
    lo_m, hi_m = 2 ** 52, 2 ** 53
    for _ in range(40000):
        target = Fraction(rng.randrange(lo_m, hi_m)) * ten
        f = round_sig(target, 24)
        uf = ulp(f, 24)
        mid = f + uf / 2  # the float midpoint above f, a double
        ud = ulp(mid, 53)
        ue = ud / 2 ** 11
        if above:
            # Just above the double midpoint above `mid`: correctly the double
            # above `mid`, so the float above f.
            start = mid + ud / 2
            m = start / ten
            m = m.numerator // m.denominator + 1
            v = Fraction(m) * ten
            if not (start < v < start + ue / 2):
                continue
        else:
            # Just below the double midpoint below `mid`: correctly the double
            # below `mid`, so f.
            end = mid - ud / 2
            m = end / ten
            m = -((-m.numerator) // m.denominator) - 1
            v = Fraction(m) * ten
            if not (end - ue / 2 < v < end):
                continue
        if not (0 < m < 2 ** 53):
            continue
        right, wrong = read_correctly(v), read_twice_rounded(v)
        if right != wrong:
            return m, e, right, wrong
    return None


def text(m, e, rng):
    digits = str(m)
    if e < 0 and rng.random() < 0.5:
        # Positional: the same digits and exponent, with a decimal point.
        digits = "0" * max(0, 1 - e - len(digits)) + digits
        return digits[:e] + "." + digits[e:]
    return "%se%d" % (digits, e)


def main():
    rng = random.Random(20261221)
    rows = []
    # The first a user met: 0x6B812304 where the conversion rounds twice.
    v = Fraction(3122335931350719) * 10 ** 11
    rows.append(("3122335931350719e11", read_correctly(v), read_twice_rounded(v)))
    for e in [6, 8, 11, 14, 17, 20, 22, -17, -18, -19, -20, -21, -22]:
        for above in (True, False):
            found = find(rng, e, above)
            if found is None:
                continue
            m, e2, right, wrong = found
            rows.append((text(m, e2, rng), right, wrong))
    for t, right, wrong in rows:
        print('    {"%s", 0x%08X},  // twice rounded: 0x%08X' % (t, right, wrong))


if __name__ == "__main__":
    main()
