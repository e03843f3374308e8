// SPDX-License-Identifier: MIT
// The bounded decimal read against the full-text read it replaces, on long
// texts whose rounding depends on digits far beyond the first ones. The
// expected values were worked out with exact rational arithmetic (Python's
// fractions); the texts are exact decimal expansions built here with a small
// decimal multiplication of their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue/decimal_conversion.h"
#include "dialogue/decimal_scan.h"
#include "dialogue/number_input.h"
#include "float_bits.h"
#include "full_text_decimal_read.h"

using namespace gradovert;

namespace {

// The decimal digits of m * factor^veces, most significant first.
std::string Digits(std::uint64_t m, unsigned factor, int veces) {
  std::vector<unsigned> d;  // least significant first
  for (; m != 0; m /= 10) {
    d.push_back(static_cast<unsigned>(m % 10));
  }
  for (int i = 0; i < veces; ++i) {
    unsigned acarreo = 0;
    for (unsigned& x : d) {
      const unsigned v = x * factor + acarreo;
      x = v % 10;
      acarreo = v / 10;
    }
    for (; acarreo != 0; acarreo /= 10) {
      d.push_back(acarreo % 10);
    }
  }
  std::string s;
  for (auto it = d.rbegin(); it != d.rend(); ++it) {
    s.push_back(static_cast<char>('0' + *it));
  }
  return s.empty() ? "0" : s;
}

// The exact decimal expansion of m * 2^-k, as "0.000ddd".
std::string Exact(std::uint64_t m, int k) {
  std::string s = Digits(m, 5, k);
  if (s.size() <= static_cast<std::size_t>(k)) {
    s.insert(0, static_cast<std::size_t>(k) + 1 - s.size(), '0');
  }
  s.insert(s.size() - static_cast<std::size_t>(k), ".");
  return s;
}

std::size_t Significant(const std::string& s) {
  std::size_t n = 0;
  bool started = false;
  for (char c : s) {
    started = started || (c >= '1' && c <= '9');
    n += started && c != '.' ? 1 : 0;
  }
  return n;
}

// The same text with its last digit one lower: just below it.
std::string Below(std::string s) {
  --s.back();
  return s;
}

// The same text with a 1 as significant digit number `place`: just above it.
std::string AboveAt(const std::string& s, std::size_t place) {
  return s + std::string(place - 1 - Significant(s), '0') + "1";
}

std::string Zeros(std::size_t n) { return std::string(n, '0'); }
std::string Nines(std::size_t n) { return std::string(n, '9'); }

const std::uint64_t kP54 = std::uint64_t{1} << 54;
const std::uint64_t kP53 = std::uint64_t{1} << 53;

struct LongCase {
  std::string name;
  std::string text;
  std::string rest;  // left unread after the number
  bool stores;
  std::uint64_t doubleBits;
  std::uint32_t floatBits;
};

std::ostream& operator<<(std::ostream& os, const LongCase& c) { return os << c.name; }

std::vector<LongCase> LongCases() {
  // (2^54-1)*2^-1075 and (2^54-3)*2^-1075, both with 768 significant digits,
  // lie halfway between two doubles just below 2^-1021; the tie goes to the
  // even neighbour, up for the first and down for the second.
  const std::string m1 = Exact(kP54 - 1, 1075);
  const std::string m3 = Exact(kP54 - 3, 1075);
  // 2^-1075, 752 significant digits, is halfway between 0 and the least
  // subnormal: the tie rounds to zero, which is a range error.
  const std::string tie = Exact(1, 1075);
  // 1 + 2^-24 + 2^-53 is halfway between the double 1 + 2^-24 (itself the
  // float midpoint above 1, which rounds to 1) and the next double up (which
  // rounds to the float above 1).
  const std::string near = Exact(kP53 + (std::uint64_t{1} << 29) + 1, 53);
  // (2^54-1)*2^970 is halfway between the largest double and 2^1024.
  const std::string top = Digits(kP54 - 1, 2, 970);
  const std::string m3digits = Digits(kP54 - 3, 5, 1075);
  return {
      {"Midpoint768TiesUp", m1, "\n", true, 0x0020000000000000u, 0},
      {"Midpoint768Below", Below(m1), "\n", true, 0x001FFFFFFFFFFFFFu, 0},
      {"Midpoint768FarAbove", AboveAt(m1, 800), "\n", true, 0x0020000000000000u, 0},
      {"Midpoint768TiesDown", m3, "\n", true, 0x001FFFFFFFFFFFFEu, 0},
      {"Midpoint768BelowDown", Below(m3), "\n", true, 0x001FFFFFFFFFFFFEu, 0},
      {"Midpoint768Digit769Above", AboveAt(m3, 769), "\n", true, 0x001FFFFFFFFFFFFFu, 0},
      {"Midpoint768FarAboveUp", AboveAt(m3, 900), "\n", true, 0x001FFFFFFFFFFFFFu, 0},
      {"Midpoint768AsIntegerDigits", m3digits + "e-1075", "\n", true, 0x001FFFFFFFFFFFFEu, 0},
      {"Midpoint768IntegerDigitsDroppedAbove", m3digits + Zeros(50) + "1e-1126", "\n", true,
       0x001FFFFFFFFFFFFFu, 0},
      {"NegativeMidpoint768", "-" + m3, "\n", true, 0x801FFFFFFFFFFFFEu, 0x80000000u},
      {"TieAtHalfTheLeastSubnormalFails", tie, "\n", false, 0, 0},
      {"BelowTheTieFails", Below(tie), "\n", false, 0, 0},
      {"Digit753AboveTheTieStoresZero", AboveAt(tie, 753), "\n", true, 1, 0},
      {"FarAboveTheTieStoresZero", AboveAt(tie, 800), "\n", true, 1, 0},
      {"DoubleMidpointNextToFloatMidpoint", near, "\n", true, 0x3FF0000010000000u, 0x3F800000u},
      {"BelowDoubleMidpointNextToFloatMidpoint", Below(near), "\n", true, 0x3FF0000010000000u,
       0x3F800000u},
      {"Digit802AboveDoubleMidpointNextToFloatMidpoint", AboveAt(near, 802), "\n", true,
       0x3FF0000010000001u, 0x3F800001u},
      {"HalfwayToTwoToThe1024Fails", top, "\n", false, 0, 0},
      {"BelowHalfwayToTwoToThe1024", Below(top), "\n", true, 0x7FEFFFFFFFFFFFFFu, 0x7F800000u},
      {"MillionLeadingZeros", Zeros(1000000) + "37.5", "\n", true, 0x4042C00000000000u,
       0x42160000u},
      {"MillionZerosAfterThePoint", "0." + Zeros(1000000) + "1e1000000", "\n", true,
       0x3FB999999999999Au, 0x3DCCCCCDu},
      {"MillionZerosAfterThePointOnly", "-." + Zeros(1000000), "\n", true, 0x8000000000000000u,
       0x80000000u},
      {"MillionZerosAfterThePointTooSmall", "." + Zeros(1000000) + "5", "\n", false, 0, 0},
      {"MillionIntegerZerosCancelledByTheExponent", "1" + Zeros(1000000) + "e-1000000", "\n", true,
       0x3FF0000000000000u, 0x3F800000u},
      {"ExponentCancelsFractionZeros", "0." + Zeros(99999) + "1e100000", "\n", true,
       0x3FF0000000000000u, 0x3F800000u},
      {"CancellationBeyondTheClamp", "1" + Zeros(200000) + "e-200000", "\n", true,
       0x3FF0000000000000u, 0x3F800000u},
      {"MillionDigitExponent", "1e" + Zeros(999999) + "5", "\n", true, 0x40F86A0000000000u,
       0x47C35000u},
      {"MillionNinesExponentFails", "1e" + Nines(1000000), "\n", false, 0, 0},
      {"MillionNinesNegativeExponentFails", "1e-" + Nines(1000000), "\n", false, 0, 0},
      {"ZeroWithMillionNinesExponent", "0e" + Nines(1000000), "\n", true, 0, 0},
      {"ZeroWithHugeExponent", "0e99999999999999999999", "\n", true, 0, 0},
      {"BareEAtTheEnd", "2" + Zeros(300) + "e", "", true, 0x7E47E43C8800759Cu, 0x7F800000u},
      {"BareEPlus", "2.5e+", "\n", true, 0x4004000000000000u, 0x40200000u},
      {"BareEMinusThenLetter", "2.5E-", "x\n", true, 0x4004000000000000u, 0x40200000u},
      {"SignWithoutDigits", "-", " 5\n", false, 0, 0},
      {"SignAndPointWithoutDigits", "+.", "e5\n", false, 0, 0},
  };
}

std::uint64_t DoubleBits(double d) {
  std::uint64_t b = 0;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

std::string Unread(std::istream& in) {
  in.clear();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BoundedDecimalRead : public ::testing::TestWithParam<LongCase> {};

TEST_P(BoundedDecimalRead, MatchesTheFullTextReadAndTheExactValue) {
  const LongCase& c = GetParam();
  const float untouched = FromBits(0x7FC1234Du);

  std::istringstream reference(c.text + c.rest);
  float referenceValue = untouched;
  double referenceDouble = 0.0;
  const Lectura expected = LeeDecimalTextoCompleto(reference, referenceValue, &referenceDouble);

  std::istringstream in(c.text + c.rest);
  float destino = untouched;
  const Lectura got = LeeDecimal(in, destino);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(Bits(destino), Bits(referenceValue));
  EXPECT_EQ(in.rdstate(), reference.rdstate());
  const std::string rest = Unread(in);
  EXPECT_EQ(rest, Unread(reference));
  EXPECT_EQ(rest, c.rest);

  // And both against the exact value.
  EXPECT_EQ(got, c.stores ? Lectura::ValorGuardado : Lectura::LecturaFallida);
  EXPECT_EQ(Bits(destino), c.stores ? c.floatBits : Bits(untouched));
  if (c.stores) {
    EXPECT_EQ(DoubleBits(referenceDouble), c.doubleBits);
  }

  // The double itself, from the scan and the conversion.
  std::stringbuf buf(c.text + c.rest);
  DecimalEscaneado numero;
  EscaneaDecimal(buf, buf.sbumpc(), numero);
  double valor = -1.0;
  EXPECT_EQ(ConvierteDecimal(numero, valor), c.stores);
  EXPECT_EQ(DoubleBits(valor), c.stores ? c.doubleBits : DoubleBits(-1.0));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(&buf), std::istreambuf_iterator<char>()),
            c.rest);
}

INSTANTIATE_TEST_SUITE_P(LongTexts, BoundedDecimalRead, ::testing::ValuesIn(LongCases()),
                         [](const ::testing::TestParamInfo<LongCase>& i) { return i.param.name; });

// Short texts through the whole read, where the two reads must agree on the
// outcome, the bits, the state and the rest, one read after another.
TEST(BoundedDecimalRead, AgreesOnShortTextsReadOneAfterAnother) {
  const char* const texts[] = {
      "98.6 -40 1e3 1E+3 .5 5. 007.50 1,5",
      "1.2.3 1e5.3 1e5e3 1e 1e+ -0 0x1A",
      "1e400 -1e400 1e-400",
      "1e-310 1e-45 inf",
      "-e5",
      ".e5",
      "+- 5",
      "00.00e-0001 -000.",
      "1e39 -1e39 3.4028235677973366e38",
      "1.0000000596046447755 1.00000001 1.0000001",
      "0.",
      "-.e",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    std::istringstream reference(t);
    std::istringstream in(t);
    for (int i = 0; i < 20 && (reference.good() || in.good()); ++i) {
      float a = 7.0f;
      float b = 7.0f;
      EXPECT_EQ(LeeDecimal(in, b), LeeDecimalTextoCompleto(reference, a));
      EXPECT_EQ(Bits(b), Bits(a));
      EXPECT_EQ(in.rdstate(), reference.rdstate());
      EXPECT_EQ(in.tellg(), reference.tellg());
    }
    EXPECT_EQ(Unread(in), Unread(reference));
  }
}

}  // namespace
