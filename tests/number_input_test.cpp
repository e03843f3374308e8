// SPDX-License-Identifier: MIT
// The integer read and the decimal read: what each takes, stores and leaves.
#include "dialogue/number_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "float_bits.h"
#include "recording_buffer.h"

using namespace gradovert;

namespace {

// Reads straight from the stream buffer to its end, so the input is used up afterwards. clear()
// wipes the marks as well, so a test must check rdstate() before it calls this.
std::string Unread(std::istream& in) {
  in.clear();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// States are compared whole, so a row that expects kFail also demands that eofbit is not set.
const std::ios_base::iostate kGood = std::ios_base::goodbit;
const std::ios_base::iostate kFail = std::ios_base::failbit;
const std::ios_base::iostate kEof = std::ios_base::eofbit;
const std::ios_base::iostate kFailEof = std::ios_base::failbit | std::ios_base::eofbit;

// No row expects these two as a value read, so a destination still holding one shows that the read
// wrote nothing. A read that stored 0 on failure would be caught.
const num kNumUntouched = 4321;
const float kFloatUntouched = 12345.0f;

// One typed text and everything a single LeeNum call may change: outcome, destination, stream
// state and the text left over.
struct NumCase {
  const char* input;
  Lectura outcome;
  num stored;  // kNumUntouched when the read must not write
  std::ios_base::iostate state;
  const char* unread;
};

// Test names show the typed text.
std::ostream& operator<<(std::ostream& os, const NumCase& c) {
  // PrintToString quotes and escapes the text, so a line break or the byte 0xA0 stays readable on
  // one line.
  return os << ::testing::PrintToString(std::string(c.input));
}

class IntegerRead : public ::testing::TestWithParam<NumCase> {};

// The state is checked before Unread, which would reset it to good.
TEST_P(IntegerRead, TakesStoresAndLeaves) {
  const NumCase& c = GetParam();
  std::istringstream in(c.input);
  num destino = kNumUntouched;
  EXPECT_EQ(LeeNum(in, destino), c.outcome);
  EXPECT_EQ(destino, c.stored);
  EXPECT_EQ(in.rdstate(), c.state);
  EXPECT_EQ(Unread(in), c.unread);
}

// kEnded is for a read that itself runs into the end before it meets anything but white space.
// kFailed covers the rest, including a stream already marked when the read begins.
const Lectura kStored = Lectura::ValorGuardado;
const Lectura kFailed = Lectura::LecturaFallida;
const Lectura kEnded = Lectura::EntradaTerminada;

// Each text goes on after the number, so the read stops at a character and eofbit stays clear.
// What is left shows how far it got: "-7" fails with the "-" still there, "+" is taken before the
// failure, and "65536" is taken to its last digit although 65535 is the largest value stored.
// "0x10" is a plain 0 followed by "x10". The literal with 0xA0 is split because "\xa07" would be
// read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(TypedLines, IntegerRead,
                         ::testing::Values(NumCase{"7\n", kStored, 7, kGood, "\n"},
                                           NumCase{"+7\n", kStored, 7, kGood, "\n"},
                                           NumCase{"-7\n", kFailed, kNumUntouched, kFail, "-7\n"},
                                           NumCase{"007\n", kStored, 7, kGood, "\n"},
                                           NumCase{"65535\n", kStored, 65535, kGood, "\n"},
                                           NumCase{"65536\n", kFailed, kNumUntouched, kFail, "\n"},
                                           NumCase{"70000\n", kFailed, kNumUntouched, kFail, "\n"},
                                           NumCase{"99999999999999999999999\n", kFailed,
                                                   kNumUntouched, kFail, "\n"},
                                           NumCase{"7x\n", kStored, 7, kGood, "x\n"},
                                           NumCase{"x\n", kFailed, kNumUntouched, kFail, "x\n"},
                                           NumCase{"0x10\n", kStored, 0, kGood, "x10\n"},
                                           NumCase{"7.9\n", kStored, 7, kGood, ".9\n"},
                                           NumCase{"1,000\n", kStored, 1, kGood, ",000\n"},
                                           NumCase{"+\n", kFailed, kNumUntouched, kFail, "\n"},
                                           NumCase{"+ 7\n", kFailed, kNumUntouched, kFail, " 7\n"},
                                           NumCase{" \t \t7\n", kStored, 7, kGood, "\n"},
                                           NumCase{"\n\n\r\v\f7\n", kStored, 7, kGood, "\n"},
                                           NumCase{"\xa0"
                                                   "7\n",
                                                   kFailed, kNumUntouched, kFail,
                                                   "\xa0"
                                                   "7\n"},
                                           NumCase{"1 2\n", kStored, 1, kGood, " 2\n"}));

// Here nothing follows the digits, so the read meets the end while looking for more: "7" is stored
// and yet leaves eofbit. A lone "+" is a failure and not an ended input, because a character was
// there to take.
INSTANTIATE_TEST_SUITE_P(EndOfInput, IntegerRead,
                         ::testing::Values(NumCase{"7", kStored, 7, kEof, ""},
                                           NumCase{"", kEnded, kNumUntouched, kFailEof, ""},
                                           NumCase{" \n\t", kEnded, kNumUntouched, kFailEof, ""},
                                           NumCase{"+", kFailed, kNumUntouched, kFailEof, ""},
                                           NumCase{"65536", kFailed, kNumUntouched, kFailEof, ""}));

// The same layout as NumCase, with the stored value as the exact float expected.
struct DecimalCase {
  const char* input;
  Lectura outcome;
  float stored;  // kFloatUntouched when the read must not write
  std::ios_base::iostate state;
  const char* unread;
};

// Test names show the typed text.
std::ostream& operator<<(std::ostream& os, const DecimalCase& c) {
  return os << ::testing::PrintToString(std::string(c.input));
}

class DecimalRead : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalRead, TakesStoresAndLeaves) {
  const DecimalCase& c = GetParam();
  std::istringstream in(c.input);
  float destino = kFloatUntouched;
  EXPECT_EQ(LeeDecimal(in, destino), c.outcome);
  // Compared by bits because == takes -0.0f and 0.0f as equal, and the "-0" row must tell them
  // apart. The message adds both values in decimal.
  EXPECT_EQ(Bits(destino), Bits(c.stored)) << destino << " vs " << c.stored;
  EXPECT_EQ(in.rdstate(), c.state);
  EXPECT_EQ(Unread(in), c.unread);
}

// Expected where a value fits a double but not a float; one too large even for a double is a
// failed read instead.
const float kInf = std::numeric_limits<float>::infinity();
// The next float after 1. Half the gap is about 5.96e-8, so "1.0000001" rounds up to this value
// and "1.00000001" goes back to 1.
const float kAboveOne = 1.00000011920928955078125f;  // 1 + 2^-23

// The rows follow a value through double and then float. "1e39" fits a double and narrows to
// infinity, while "1e400" fits neither and leaves the destination alone. The pair near
// 3.40282356779733e38 lies at the midpoint between the largest float and 2^128, and just below it:
// the first becomes infinity, the second the largest float. An exponent without digits is taken
// but changes nothing, so "1e+" stores 1 and leaves only the line break, whereas "1e5.3" stops at
// the second point.
INSTANTIATE_TEST_SUITE_P(
    TypedLines, DecimalRead,
    ::testing::Values(DecimalCase{"98.6\n", kStored, 98.59999847412109375f, kGood, "\n"},
                      DecimalCase{"-40\n", kStored, -40.0f, kGood, "\n"},
                      DecimalCase{"1e3\n", kStored, 1000.0f, kGood, "\n"},
                      DecimalCase{"1E+3\n", kStored, 1000.0f, kGood, "\n"},
                      DecimalCase{"+2.5e-1\n", kStored, 0.25f, kGood, "\n"},
                      DecimalCase{".5\n", kStored, 0.5f, kGood, "\n"},
                      DecimalCase{"5.\n", kStored, 5.0f, kGood, "\n"},
                      DecimalCase{"007.50\n", kStored, 7.5f, kGood, "\n"},
                      DecimalCase{"000\n", kStored, 0.0f, kGood, "\n"},
                      DecimalCase{"1,5\n", kStored, 1.0f, kGood, ",5\n"},
                      DecimalCase{"1.2.3\n", kStored, 1.2f, kGood, ".3\n"},
                      DecimalCase{"1e5.3\n", kStored, 100000.0f, kGood, ".3\n"},
                      DecimalCase{"1e\n", kStored, 1.0f, kGood, "\n"},
                      DecimalCase{"1e+\n", kStored, 1.0f, kGood, "\n"},
                      DecimalCase{"1e5e3\n", kStored, 100000.0f, kGood, "e3\n"},
                      DecimalCase{"1.00000001\n", kStored, 1.0f, kGood, "\n"},
                      DecimalCase{"1.0000001\n", kStored, kAboveOne, kGood, "\n"},
                      // Rounded to double first, this is the midpoint between 1 and the
                      // next float; the midpoint goes to the even one.
                      DecimalCase{"1.0000000596046447755\n", kStored, 1.0f, kGood, "\n"},
                      DecimalCase{"3.4028235677973366e38\n", kStored, kInf, kGood, "\n"},
                      DecimalCase{"3.4028235677973362e38\n", kStored, 3.4028234663852886e38f, kGood,
                                  "\n"},
                      DecimalCase{"1e39\n", kStored, kInf, kGood, "\n"},
                      DecimalCase{"-1e39\n", kStored, -kInf, kGood, "\n"},
                      DecimalCase{"1.7976931348623157e308\n", kStored, kInf, kGood, "\n"},
                      DecimalCase{"1e-50\n", kStored, 0.0f, kGood, "\n"},
                      // A subnormal double narrows to zero; a value too small even for a
                      // double is a range error like one too large.
                      DecimalCase{"1e-310\n", kStored, 0.0f, kGood, "\n"},
                      DecimalCase{"1e-400\n", kFailed, kFloatUntouched, kFail, "\n"},
                      DecimalCase{"1e-45\n", kStored, 1.40129846432481707092e-45f, kGood, "\n"},
                      DecimalCase{"-0\n", kStored, -0.0f, kGood, "\n"},
                      DecimalCase{"0x1A\n", kStored, 0.0f, kGood, "x1A\n"},
                      DecimalCase{"1e400\n", kFailed, kFloatUntouched, kFail, "\n"},
                      DecimalCase{"-1e400\n", kFailed, kFloatUntouched, kFail, "\n"},
                      DecimalCase{"1.8e308\n", kFailed, kFloatUntouched, kFail, "\n"},
                      DecimalCase{"inf\n", kFailed, kFloatUntouched, kFail, "inf\n"},
                      DecimalCase{"nan\n", kFailed, kFloatUntouched, kFail, "nan\n"},
                      DecimalCase{"x\n", kFailed, kFloatUntouched, kFail, "x\n"},
                      DecimalCase{"e5\n", kFailed, kFloatUntouched, kFail, "e5\n"},
                      DecimalCase{".e5\n", kFailed, kFloatUntouched, kFail, "e5\n"},
                      DecimalCase{"-\n", kFailed, kFloatUntouched, kFail, "\n"},
                      DecimalCase{"+.\n", kFailed, kFloatUntouched, kFail, "\n"},
                      DecimalCase{".\n", kFailed, kFloatUntouched, kFail, "\n"},
                      DecimalCase{"- 5\n", kFailed, kFloatUntouched, kFail, " 5\n"},
                      DecimalCase{"\t 98.6 1\n", kStored, 98.59999847412109375f, kGood, " 1\n"}));

// "0000" must count as a number though it holds nothing but leading zeros. "1e400" reaches the end
// too, but its outcome is kFailed, since there was text to read.
INSTANTIATE_TEST_SUITE_P(
    EndOfInput, DecimalRead,
    ::testing::Values(DecimalCase{"7", kStored, 7.0f, kEof, ""},
                      DecimalCase{"1e+", kStored, 1.0f, kEof, ""},
                      DecimalCase{"0000", kStored, 0.0f, kEof, ""},
                      DecimalCase{"", kEnded, kFloatUntouched, kFailEof, ""},
                      DecimalCase{"\n \n", kEnded, kFloatUntouched, kFailEof, ""},
                      DecimalCase{"-", kFailed, kFloatUntouched, kFailEof, ""},
                      DecimalCase{"1e400", kFailed, kFloatUntouched, kFailEof, ""}));

// A plain TEST, so it runs once under DecimalRead and apart from the parameterised runs, whose
// names carry a prefix such as TypedLines/.
TEST(DecimalRead, LongLeadingZerosAndDigits) {
  // A thousand leading zeros read like one; a long run of digits, most of
  // them beyond the ones the read keeps, still rounds as its whole value.
  std::istringstream zeros(std::string(1000, '0') + "37.5\n");
  float destino = kFloatUntouched;
  EXPECT_EQ(LeeDecimal(zeros, destino), kStored);
  EXPECT_EQ(destino, 37.5f);

  // 1 followed by 5000 zeros, times 10^-5000, is exactly 1. Digits that are not kept must still
  // count as places: if they were simply dropped, the exponent alone would push the value down to
  // a range error.
  std::istringstream digits("1" + std::string(5000, '0') + "e-5000\n");
  // destino still holds 37.5 from the read above, so the check for 1 also proves that this read
  // wrote.
  EXPECT_EQ(LeeDecimal(digits, destino), kStored);
  EXPECT_EQ(destino, 1.0f);
}

// Both reads share the start: the lasting condition, the flush of the tied
// stream, and the skip of white space.
class ReadStart : public ::testing::Test {
 protected:
  // Must stay declared before out, which is built on its address and has to be destroyed first.
  RecordingBuffer salida;
  std::ostream out{&salida};
};

TEST_F(ReadStart, GoodReadFlushesTiedStreamBeforeLooking) {
  std::istringstream in("1 2.5 3\n");
  in.tie(&out);
  // Eight characters, written without a flush. The offset 8 recorded first therefore means that
  // the read itself flushed, after the prompt was written.
  out << "Prompt: ";
  num n = 0;
  float f = 0;
  LeeNum(in, n);
  LeeDecimal(in, f);
  // One flush for each read. An ASSERT, because the next line indexes the list.
  ASSERT_EQ(salida.flushes().size(), 2u);
  EXPECT_EQ(salida.flushes()[0], 8u);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(f, 2.5f);
  // A number already waiting is read without waiting, but still after a flush.
  EXPECT_EQ(Unread(in), " 3\n");
}

TEST_F(ReadStart, AMarkFailsEveryLaterReadAtOnce) {
  // eofbit alone is among the marks: a stream that has only met its end, as after "7" without a
  // line break, must refuse the next read too.
  for (std::ios_base::iostate mark : {kFail, kEof, kFailEof}) {
    std::istringstream in("7 8\n");
    in.tie(&out);
    in.setstate(mark);
    num n = kNumUntouched;
    float f = kFloatUntouched;
    // kFailed even under eofbit, not kEnded, since this read never looks at the input. It also
    // adds failbit, so LeeDecimal below starts from a mark that includes it.
    EXPECT_EQ(LeeNum(in, n), kFailed);
    EXPECT_EQ(LeeDecimal(in, f), kFailed);
    EXPECT_EQ(n, kNumUntouched);
    EXPECT_EQ(f, kFloatUntouched);
    // The mark is kept and failbit joins it: kEof becomes kFailEof, the other two stay as they
    // were.
    EXPECT_EQ(in.rdstate(), mark | kFail);
    // salida is shared by all rounds of the loop, so an empty list here covers the earlier marks
    // as well.
    EXPECT_TRUE(salida.flushes().empty());
    // The text would have been two good numbers, so only the mark can have stopped the reads.
    EXPECT_EQ(Unread(in), "7 8\n");
  }
}

TEST_F(ReadStart, AFailedReadLeavesTheMarkForTheNext) {
  // After "1,5" as a temperature, the "," stays and every read after fails.
  std::istringstream in("1,5\n9\n");
  float f = kFloatUntouched;
  EXPECT_EQ(LeeDecimal(in, f), kStored);
  // This read fails on the "," itself and sets failbit; LeeNum below then fails on that mark.
  EXPECT_EQ(LeeDecimal(in, f), kFailed);
  num n = kNumUntouched;
  EXPECT_EQ(LeeNum(in, n), kFailed);
  EXPECT_EQ(n, kNumUntouched);
  EXPECT_EQ(Unread(in), ",5\n9\n");
}

// A ctype facet with its own table: "x", "," and the byte 0xA0 are space
// in it, and tab and vertical tab are not.
class OddSpaceCtype : public std::ctype<char> {
 public:
  // Table() is static, so it can be called before the base class is constructed.
  OddSpaceCtype() : std::ctype<char>(Table()) {}

 private:
  static const mask* Table() {
    // Static because the base class keeps the pointer and does not copy the table, which must
    // outlive the facet. The facet is not told to delete it either.
    static mask table[table_size];
    std::copy(classic_table(), classic_table() + table_size, table);
    // Unsigned, because 0xA0 in a signed char would be a negative index.
    for (unsigned char c : {static_cast<unsigned char>('x'), static_cast<unsigned char>(','),
                            static_cast<unsigned char>(0xA0)}) {
      // Only the space bit is added, so "x" is still a letter to this facet.
      table[c] = static_cast<mask>(table[c] | space);
    }
    for (unsigned char c : {static_cast<unsigned char>('\t'), static_cast<unsigned char>('\v')}) {
      table[c] = static_cast<mask>(table[c] & ~space);
    }
    return table;
  }
};

TEST_F(ReadStart, WhiteSpaceFollowsTheCLocaleWhateverTheStreamLocale) {
  // The locale takes ownership of the facet and deletes it with the last locale that uses it, so
  // there is no delete here.
  const std::locale odd(std::locale::classic(), new OddSpaceCtype);
  // Checks the facet first: if it did not call these characters space, the failures expected below
  // would prove nothing about the reads.
  ASSERT_TRUE(std::isspace('x', odd) && std::isspace(',', odd));
#ifndef _LIBCPP_VERSION
  // LLVM's library looks only ASCII characters up in a ctype table: there
  // the byte 0xA0 is no space even to this facet.
  ASSERT_TRUE(std::isspace('\xa0', odd));
#endif
  ASSERT_FALSE(std::isspace('\t', odd) || std::isspace('\v', odd));

  // What the stream's locale calls space is an ordinary character to both
  // reads, and stays unread; a byte of 128 or more is never white space.
  for (const char* text : {"x1.5\n", ",7\n",
                           "\xa0"
                           "2\n",
                           "\x85"
                           "3\n"}) {
    SCOPED_TRACE(text);
    std::istringstream dec(text);
    dec.imbue(odd);
    float f = kFloatUntouched;
    // A read that followed the stream's locale would skip the "x" and store 1.5.
    EXPECT_EQ(LeeDecimal(dec, f), kFailed);
    EXPECT_EQ(f, kFloatUntouched);
    EXPECT_EQ(Unread(dec), text);

    // A fresh stream, because the failed read above left its mark on the other one.
    std::istringstream entero(text);
    entero.imbue(odd);
    num n = kNumUntouched;
    EXPECT_EQ(LeeNum(entero, n), kFailed);
    EXPECT_EQ(Unread(entero), text);
  }

  // The six white-space characters of the "C" locale are skipped, also the
  // two that the stream's locale does not call space; the point stays ".".
  std::istringstream in(" \t\n\v\f\r1.5 \v\t7\n");
  in.imbue(odd);
  float f = kFloatUntouched;
  num n = kNumUntouched;
  // A read that asked the stream's locale would stop at the tab, the second character, and fail.
  EXPECT_EQ(LeeDecimal(in, f), kStored);
  EXPECT_EQ(f, 1.5f);
  // Again a vertical tab and a tab stand before the 7, so the integer read is put to the same
  // test.
  EXPECT_EQ(LeeNum(in, n), kStored);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(Unread(in), "\n");
}

}  // namespace
