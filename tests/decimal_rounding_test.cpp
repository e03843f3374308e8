// SPDX-License-Identifier: MIT
// The decimal read rounds a text once to the nearest double and that double
// once to the nearest float, on every target, whatever the floating-point
// unit evaluates double in. Each text below is m * 10^e with m below 2^53 and
// e from -22 to 22, lying just beside a midpoint between two doubles next to
// a midpoint between two floats: a conversion that multiplies or divides by
// the power of ten with a 64-bit significand and then stores a double rounds
// twice and gives the float noted after the row. The expected bits come from
// exact rational arithmetic (tests/decimal_rounding_cases.py).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "dialogue/decimal_conversion.h"
#include "dialogue/decimal_scan.h"
#include "dialogue/number_input.h"
#include "float_bits.h"

using namespace gradovert;

namespace {

struct Case {
  const char* text;
  std::uint32_t bits;  // of the positive value
};

const Case kNearDoubleMidpoints[] = {
    {"3122335931350719e11", 0x6B812305},       // twice rounded: 0x6B812304
    {"5831185643700537e6", 0x639E0DFB},        // twice rounded: 0x639E0DFA
    {"6230085788245390e6", 0x63A8DDE7},        // twice rounded: 0x63A8DDE8
    {"6695225945714522e8", 0x670DC6E5},        // twice rounded: 0x670DC6E4
    {"5306737537702567e8", 0x66E0BFC3},        // twice rounded: 0x66E0BFC4
    {"7458374651161395e11", 0x6C1A3C4F},       // twice rounded: 0x6C1A3C4E
    {"8809202418497915e11", 0x6C362B87},       // twice rounded: 0x6C362B88
    {"8486606740979408e14", 0x712B62BB},       // twice rounded: 0x712B62BA
    {"4727134750754728e14", 0x70BEED6D},       // twice rounded: 0x70BEED6E
    {"8237610863447527e17", 0x7622754F},       // twice rounded: 0x7622754E
    {"6808459379406650e17", 0x760645EF},       // twice rounded: 0x760645F0
    {"5188052011657720e20", 0x7AC7D625},       // twice rounded: 0x7AC7D624
    {"8594792684776854e20", 0x7B258799},       // twice rounded: 0x7B25879A
    {"5470726932260517e22", 0x7E24A0F3},       // twice rounded: 0x7E24A0F2
    {"6700911358408640e22", 0x7E49A5F1},       // twice rounded: 0x7E49A5F2
    {"5421341629698873e-18", 0x3BB1A583},      // twice rounded: 0x3BB1A582
    {"0.007785140303894877", 0x3BFF1A7D},      // twice rounded: 0x3BFF1A7E
    {"0.0005127392068970949", 0x3A066959},     // twice rounded: 0x3A066958
    {"6473484390880912e-19", 0x3A29B2D1},      // twice rounded: 0x3A29B2D2
    {"6457972995121964e-20", 0x38876EFB},      // twice rounded: 0x38876EFA
    {"7828545858501456e-20", 0x38A42D2F},      // twice rounded: 0x38A42D30
    {"0.000006100127620811691", 0x36CCAFB3},   // twice rounded: 0x36CCAFB2
    {"5072631893199286e-21", 0x36AA3593},      // twice rounded: 0x36AA3594
    {"0.0000005159512568297942", 0x350A7FE7},  // twice rounded: 0x350A7FE6
    {"0.0000005455308098589739", 0x35127097},  // twice rounded: 0x35127098
};

std::uint32_t ReadBits(const std::string& text) {
  std::istringstream in(text + "\n");
  float value = 0.0f;
  EXPECT_EQ(LeeDecimal(in, value), Lectura::ValorGuardado) << text;
  return Bits(value);
}

TEST(DecimalRounding, NearDoubleMidpointsBothSigns) {
  for (const Case& c : kNearDoubleMidpoints) {
    EXPECT_EQ(ReadBits(c.text), c.bits) << c.text;
    EXPECT_EQ(ReadBits(std::string("-") + c.text), c.bits | 0x80000000u) << "-" << c.text;
    EXPECT_EQ(ReadBits(std::string("+") + c.text), c.bits) << "+" << c.text;
  }
}

// The range rule at both ends of the double range. The conversion itself
// reports no range error: the read fails, storing nothing, exactly when the
// text's value rounds to an infinity or, from a nonzero digit, to zero. The
// double boundaries, worked out with exact rational arithmetic: the largest
// double is (2^53-1)*2^971 = 1.797693134862315708...e308, halfway from it to
// 2^1024 lies 1.797693134862315807...e308, and halfway from zero to the least
// subnormal (2^-1074) lies 2^-1075 = 2.470328229206232720...e-324.
struct RangeCase {
  const char* text;
  bool stores;
  std::uint64_t doubleBits;  // of the double converted, when it stores
  std::uint32_t floatBits;   // of the float stored
};

const RangeCase kRangeEdges[] = {
    {"1.7976931348623157e308", true, 0x7FEFFFFFFFFFFFFF, 0x7F800000},
    {"1.7976931348623158e308", true, 0x7FEFFFFFFFFFFFFF, 0x7F800000},  // below halfway
    {"-1.7976931348623158e308", true, 0xFFEFFFFFFFFFFFFF, 0xFF800000},
    {"1.7976931348623159e308", false, 0, 0},  // above halfway: overflow
    {"-1.7976931348623159e308", false, 0, 0},
    {"1e309", false, 0, 0},
    {"2.2250738585072011e-308", true, 0x000FFFFFFFFFFFFF, 0},  // the largest subnormal
    {"1e-310", true, 0x000012688B70E62B, 0},
    {"-1e-310", true, 0x800012688B70E62B, 0x80000000},
    {"4.9406564584124654e-324", true, 1, 0},   // the least subnormal
    {"2.4703282292062328e-324", true, 1, 0},   // just above the tie
    {"2.4703282292062327e-324", false, 0, 0},  // just below: underflow to zero
    {"1e-400", false, 0, 0},
    {"-1e-400", false, 0, 0},
    {"0e-400", true, 0, 0},  // zero digits give zero, never a range error
    {"-0.000e99999", true, 0x8000000000000000, 0x80000000},
};

TEST(DecimalRounding, RangeEdgesFailOrStoreBothSigns) {
  for (const RangeCase& c : kRangeEdges) {
    std::istringstream in(std::string(c.text) + "\n");
    float value = FromBits(0x7FC1234Du);
    EXPECT_EQ(LeeDecimal(in, value), c.stores ? Lectura::ValorGuardado : Lectura::LecturaFallida)
        << c.text;
    EXPECT_EQ(Bits(value), c.stores ? c.floatBits : 0x7FC1234Du) << c.text;

    std::stringbuf buf(c.text);
    DecimalEscaneado numero;
    EscaneaDecimal(buf, buf.sbumpc(), numero);
    double converted = -1.0;
    EXPECT_EQ(ConvierteDecimal(numero, converted), c.stores) << c.text;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &converted, sizeof bits);
    EXPECT_EQ(bits, c.stores ? c.doubleBits : 0xBFF0000000000000u) << c.text;
  }
}

}  // namespace
