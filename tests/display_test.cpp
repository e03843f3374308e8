// SPDX-License-Identifier: MIT
// The display form: general notation with 6 significant digits.
#include "conversion/display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ios>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "float_bits.h"

using namespace gradovert;

namespace {

// Each call formats into a fresh stream with default settings, so no result depends on an earlier
// case.
std::string Shown(float f) {
  std::ostringstream out;
  WriteTemperature(out, f);
  return out.str();
}

struct Case {
  float value;
  const char* shown;
};

TEST(DisplayForm, PositionalAndExponentNotation) {
  const Case cases[] = {
      {0.0f, "0"},
      {100.0f, "100"},
      {-40.0f, "-40"},
      {37.77777862548828125f, "37.7778"},
      {-17.77777862548828125f, "-17.7778"},
      {98.59999847412109375f, "98.6"},
      {232.77777099609375f, "232.778"},
      // X = 5 is the last exponent written positionally ...
      {555537.75f, "555538"},
      {99999.953125f, "100000"},
      // ... and X = 6 the first in exponent notation.
      {1800032.0f, "1.80003e+06"},
      {1800000.0f, "1.8e+06"},
      {999999.75f, "1e+06"},
      // X = -4 is the last positional one at the small end.
      {0.0005552503862418234348297119140625f, "0.00055525"},
      {0.0001f, "0.0001"},
      {-0.0040012360550463199615478515625f, "-0.00400124"},
      {0.0000551011835341341793537139892578125f, "5.51012e-05"},
      {-0.0000015258789289873675443232059478759765625f, "-1.52588e-06"},
      {3.4028234663852886e38f, "3.40282e+38"},
      {1.88888884e38f, "1.88889e+38"},
      {288245528796332032.0f, "2.88246e+17"},
  };
  for (const Case& c : cases) {
    // Shown returns a std::string, so this compares the characters and not two pointers.
    EXPECT_EQ(Shown(c.value), c.shown);
  }
}

TEST(DisplayForm, InfinityAndNaN) {
  EXPECT_EQ(Shown(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(Shown(-std::numeric_limits<float>::infinity()), "-inf");
  EXPECT_EQ(Shown(std::numeric_limits<float>::quiet_NaN()), "nan");
}

TEST(DisplayForm, LeavesTheStreamSettingsAlone) {
  std::ostringstream out;
  // Read before the write, so the checks below compare against the stream's own starting values.
  const auto flags = out.flags();
  const auto precision = out.precision();
  WriteTemperature(out, 1.5f);
  // A double written straight afterwards would reveal a leftover setting: with std::fixed still on
  // it would read 2.250000.
  out << ' ' << 2.25;
  EXPECT_EQ(out.str(), "1.5 2.25");
  EXPECT_EQ(out.flags(), flags);
  EXPECT_EQ(out.precision(), precision);
}

// A stream with the classic locale but for the number punctuation.
class Punctuation : public std::numpunct<char> {
 public:
  Punctuation(char point, const char* grouping) : point_(point), grouping_(grouping) {}

 protected:
  char do_decimal_point() const override { return point_; }
  char do_thousands_sep() const override { return '\''; }
  std::string do_grouping() const override { return grouping_; }

 private:
  char point_;
  std::string grouping_;
};

std::locale WithPunctuation(char point, const char* grouping) {
  return std::locale(std::locale::classic(), new Punctuation(point, grouping));
}

// Other settings than the default ones, as a caller could make them: each
// must show what the stream's own formatting shows.
TEST(DisplayForm, OtherStreamSettingsTakeTheStreamsFormatting) {
  struct Setting {
    const char* name;
    void (*apply)(std::ostream&);
    float value;
    const char* shown;
  };
  const Setting settings[] = {
      {"a '.' point with grouping", [](std::ostream& o) { o.imbue(WithPunctuation('.', "\3")); },
       555537.75f, "555'538"},
      {"a ',' point", [](std::ostream& o) { o.imbue(WithPunctuation(',', "")); },
       37.77777862548828125f, "37,7778"},
      {"showpos", [](std::ostream& o) { o.setf(std::ios_base::showpos); }, 37.0f, "+37"},
      {"showpoint", [](std::ostream& o) { o.setf(std::ios_base::showpoint); }, 37.0f, "37.0000"},
      {"uppercase", [](std::ostream& o) { o.setf(std::ios_base::uppercase); }, 1800032.0f,
       "1.80003E+06"},
      {"fixed", [](std::ostream& o) { o.setf(std::ios_base::fixed, std::ios_base::floatfield); },
       37.0f, "37.000000"},
      {"scientific",
       [](std::ostream& o) { o.setf(std::ios_base::scientific, std::ios_base::floatfield); }, 37.0f,
       "3.700000e+01"},
      {"precision 3", [](std::ostream& o) { o.precision(3); }, 37.77777862548828125f, "37.8"},
      {"width 6", [](std::ostream& o) { o.width(6); }, 37.0f, "    37"},
      {"width 6, left",
       [](std::ostream& o) {
         o.width(6);
         o.setf(std::ios_base::left, std::ios_base::adjustfield);
       },
       37.0f, "37    "},
  };
  for (const Setting& s : settings) {
    std::ostringstream shown, stream;
    s.apply(shown);
    s.apply(stream);
    EXPECT_FALSE(TakesShortPath(shown, s.value)) << s.name;
    WriteTemperature(shown, s.value);
    stream << static_cast<double>(s.value);
    EXPECT_EQ(shown.str(), s.shown) << s.name;
    EXPECT_EQ(shown.str(), stream.str()) << s.name;
    EXPECT_EQ(shown.width(), 0) << s.name << ": the width is used up";
  }
}

TEST(DisplayForm, ANewStreamTakesTheShortPathWhereTheLibraryHasIt) {
  std::ostringstream out;
#if GRADOVERT_HAVE_DOUBLE_TO_CHARS
  EXPECT_TRUE(TakesShortPath(out, 37.0f));
  out.imbue(std::locale::classic());
  EXPECT_TRUE(TakesShortPath(out, -1.5e-30f));
#else
  EXPECT_FALSE(TakesShortPath(out, 37.0f));
#endif
  EXPECT_FALSE(TakesShortPath(out, std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(TakesShortPath(out, std::numeric_limits<float>::quiet_NaN()));
}

// A stream that has failed writes nothing, and one whose buffer takes less
// than the text is marked bad, as the stream's own insertion does.
class FullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(DisplayForm, KeepsTheStreamsErrorState) {
  std::ostringstream failed;
  failed.setstate(std::ios_base::failbit);
  WriteTemperature(failed, 37.0f);
  EXPECT_EQ(failed.str(), "");
  EXPECT_EQ(failed.rdstate(), std::ios_base::failbit);

  FullBuffer full;
  std::ostream out(&full);
  WriteTemperature(out, 37.0f);
  EXPECT_TRUE(out.bad());
}

// The short path against the stream's own formatting over the values where
// they could part: every non-finite kind, every power of two and its
// neighbours, the floats around every power of ten and every halfway point
// of the sixth digit before a carry (9.999995 times a power of ten), and
// two million spread over all bit patterns. The scan of every argument
// does all 2^32; this runs where that scan does not.
class FixedBuffer : public std::streambuf {
 public:
  FixedBuffer() { Reset(); }
  void Reset() { setp(text_, text_ + sizeof text_); }
  std::string Text() const { return std::string(pbase(), pptr()); }

 private:
  char text_[64];
};

TEST(DisplayForm, ShortPathAndStreamAgreeWhereTheyCouldPart) {
  std::vector<float> values = {std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::quiet_NaN(),
                               FromBits(0x7F800001u),
                               FromBits(0xFFC00001u),
                               FromBits(0x7FFFFFFFu),
                               FromBits(0xFFFFFFFFu),
                               0.0f,
                               -0.0f};
  auto around = [&values](float f) {
    const std::uint32_t b = Bits(f);
    for (std::uint32_t d = 0; d <= 4; ++d) {
      for (std::uint32_t sign : {0u, 0x80000000u}) {
        values.push_back(FromBits(((b - d) & 0x7FFFFFFFu) | sign));
        values.push_back(FromBits(((b + d) & 0x7FFFFFFFu) | sign));
      }
    }
  };
  for (int e = -149; e <= 127; ++e) around(std::ldexp(1.0f, e));
  for (int e = -45; e <= 38; ++e) {
    around(static_cast<float>(std::pow(10.0L, e)));
    around(static_cast<float>(9.999995L * std::pow(10.0L, e)));
  }
  constexpr std::uint32_t kSpread = 1u << 21;
  for (std::uint32_t i = 0; i < kSpread; ++i) {
    // An odd step, so that the low bits of the significand vary as well.
    values.push_back(FromBits(i * 2047u + (i >> 7)));
  }
  FixedBuffer shortBuf, streamBuf;
  std::ostream shortOut(&shortBuf), streamOut(&streamBuf);
  std::size_t differences = 0, shortTaken = 0;
  for (float v : values) {
    shortBuf.Reset();
    streamBuf.Reset();
    shortTaken += TakesShortPath(shortOut, v);
    WriteTemperature(shortOut, v);
    WriteTemperatureThroughStream(streamOut, v);
    if (shortBuf.Text() != streamBuf.Text() && ++differences <= 10) {
      ADD_FAILURE() << "bits 0x" << std::hex << Bits(v) << std::dec << ": short path "
                    << shortBuf.Text() << ", stream " << streamBuf.Text();
    }
  }
  EXPECT_EQ(differences, 0u);
#if GRADOVERT_HAVE_DOUBLE_TO_CHARS
  EXPECT_GT(shortTaken, values.size() * 9 / 10) << "the short path was hardly taken";
#else
  EXPECT_EQ(shortTaken, 0u) << "a short path where the library has no std::to_chars";
#endif
}

}  // namespace
