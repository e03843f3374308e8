// SPDX-License-Identifier: MIT
// The display form: general notation with 6 significant digits.
#include "conversion/display.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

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

}  // namespace
