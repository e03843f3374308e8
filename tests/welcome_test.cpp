// SPDX-License-Identifier: MIT
// The welcome screen: its texts, the banner's shape and its seven flushes.
#include "dialogue/welcome.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue_texts.h"
#include "recording_buffer.h"

using namespace gradovert;

namespace {

// The whole screen: the greeting, each banner row and the credit line on a
// line of its own, and an empty line.
std::string ExpectedScreen() {
  std::string screen = kGreeting;
  for (const std::string& row : kBanner) {
    screen += row + "\n";
  }
  return screen + kCredit + "\n\n";
}

class WelcomeScreen : public ::testing::Test {
 protected:
  void SetUp() override { EscribeBienvenida(out); }

  // The six banner rows, each without its line break.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    std::istringstream lines(salida.text().substr(kGreeting.size()));
    std::string line;
    for (int i = 0; i < 6 && std::getline(lines, line); ++i) {
      rows.push_back(line);
    }
    return rows;
  }

  RecordingBuffer salida;
  std::ostream out{&salida};
};

TEST_F(WelcomeScreen, GreetingBannerCreditAndEmptyLine) {
  EXPECT_EQ(salida.text(), ExpectedScreen());
}

TEST_F(WelcomeScreen, SixRowsOfOneLengthEachEndingInABlank) {
  const std::vector<std::string> rows = Rows();
  // Nine cells: seven of 7 columns, the two R of 8, each with a blank after.
  const std::size_t width = 7 * 7 + 2 * 8 + 9;
  for (const std::string& row : rows) {
    EXPECT_EQ(row.size(), width);
    EXPECT_EQ(row.back(), ' ');
    EXPECT_EQ(row.find('\t'), std::string::npos);
    EXPECT_EQ(row.find_first_not_of(" _|/\\V"), std::string::npos) << row;
  }
  // Row 1 holds only the top edges.
  EXPECT_EQ(rows[0].find_first_not_of(" _"), std::string::npos);
}

TEST_F(WelcomeScreen, EachCellEndsInABlankAndBothRAreAlike) {
  // Cells in order: G 0, R 8, A 17, D 25, O 33, V 41, E 49, R 57, T 66.
  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 6u);
  const std::size_t cellStart[] = {0, 8, 17, 25, 33, 41, 49, 57, 66};
  const std::size_t cellWidth[] = {7, 8, 7, 7, 7, 7, 7, 8, 7};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(rows[i].substr(57, 8), rows[i].substr(8, 8)) << "R row " << i + 1;
    for (std::size_t c = 0; c < 9; ++c) {
      EXPECT_EQ(rows[i][cellStart[c] + cellWidth[c]], ' ') << "after cell " << c;
    }
  }
}

TEST_F(WelcomeScreen, FlushesAfterEachRowAndTheCreditLine) {
  std::vector<std::size_t> expected;
  std::size_t at = kGreeting.size();
  for (const std::string& row : kBanner) {
    at += row.size() + 1;
    expected.push_back(at);
  }
  expected.push_back(at + kCredit.size() + 2);
  // None after the greeting: it comes out with the first row.
  EXPECT_EQ(salida.flushes(), expected);
}

}  // namespace
