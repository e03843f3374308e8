// SPDX-License-Identifier: MIT
// The dialogue on string streams: what is written, in which order, where it
// is flushed, and when the run ends.
#include "dialogue/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue_texts.h"
#include "recording_buffer.h"

using namespace gradovert;

namespace {

std::string FC(const std::string& shown) {
  return kFahrenheitPrompt + kCelsiusLabel + shown + "\n";
}
std::string CF(const std::string& shown) {
  return kCelsiusPrompt + kFahrenheitLabel + shown + "\n";
}

struct Transcript {
  std::string output;
  std::vector<std::size_t> flushes;
  std::string unread;
};

// Runs the menu as the program does: input tied to output.
Transcript Dialogue(const std::string& input) {
  RecordingBuffer salida;
  std::ostream out(&salida);
  std::istringstream in(input);
  in.tie(&out);
  CorreMenu(in, out);
  in.clear();
  std::string rest(std::istreambuf_iterator<char>(in), {});
  return {salida.text(), salida.flushes(), rest};
}

struct Case {
  const char* name;
  std::string input;
  std::string output;
};

// Test names show the typed text.
std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << ::testing::PrintToString(std::string(c.input));
}

class WholeRuns : public ::testing::TestWithParam<Case> {};

TEST_P(WholeRuns, WriteExactlyThis) {
  EXPECT_EQ(Dialogue(GetParam().input).output, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, WholeRuns,
    ::testing::Values(
        Case{"NineEndsAtOnce", "9\n", kMenu}, Case{"LeadingZeroNine", "09\n", kMenu},
        Case{"OneConversionEach", "1\n212\n1\n2\n100\n9\n",
             kMenu + FC("100") + kContinue + "\n" + kMenu + CF("212") + kContinue + "\n"},
        Case{"AllAnswersOnOneLine", "1 212 1 2 100 9\n",
             kMenu + FC("100") + kContinue + "\n" + kMenu + CF("212") + kContinue + "\n"},
        Case{"LeadingZeroChoices", "01 98.6 1 002 37 0\n",
             kMenu + FC("37") + kContinue + "\n" + kMenu + CF("98.6") + kContinue + "\n"},
        Case{"InvalidChoicesThenNine", "0\n3\n8\n10\n65535\n9\n",
             kMenu + kInvalid + kMenu + kInvalid + kMenu + kInvalid + kMenu + kInvalid + kMenu +
                 kInvalid + kMenu},
        // Once the input has failed or ended the run ends where the menu
        // would otherwise repeat itself without end.
        Case{"WordAtTheMenu", "abc\n9\n", kMenu + kInvalid},
        Case{"ChoiceTooLarge", "65536\n9\n", kMenu + kInvalid},
        Case{"EndAtTheMenu", "", kMenu + kInvalid},
        Case{"EndAfterInvalidChoice", "5\n", kMenu + kInvalid + kMenu + kInvalid},
        Case{"EndAtTheTemperature", "1\n", kMenu + FC("nan") + kContinue + "\n"},
        Case{"WordAtTheTemperature", "2\nabc\n1\n", kMenu + CF("nan") + kContinue + "\n"},
        Case{"CommaInTheTemperature", "1 1,5 1 9\n", kMenu + FC("-17.2222") + kContinue + "\n"},
        Case{"EndAtTheContinueAnswer", "1\n212\n", kMenu + FC("100") + kContinue + "\n"},
        Case{"ContinueAnswerAtTheEnd", "1\n212\n1", kMenu + FC("100") + kContinue + "\n"},
        Case{"InfiniteTemperature", "1 1e39 2 -1e39 9", kMenu + FC("inf") + kContinue + "\n"},
        Case{"OverflowingConversion", "2 1.8904577e38 9", kMenu + CF("inf") + kContinue + "\n"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

struct Answer {
  const char* typed;
  bool goesOn;
};

// Test names show the typed text.
std::ostream& operator<<(std::ostream& os, const Answer& c) {
  return os << ::testing::PrintToString(std::string(c.typed));
}

class ContinueAnswer : public ::testing::TestWithParam<Answer> {};

// The answer is compared with 1 as a float, not as the text typed.
TEST_P(ContinueAnswer, DecidesByItsFloatValue) {
  const Answer& a = GetParam();
  const Transcript run = Dialogue(std::string("1 32 ") + a.typed + "\n9\n");
  const std::string once = kMenu + FC("0") + kContinue + "\n";
  EXPECT_EQ(run.output, a.goesOn ? once + kMenu : once) << a.typed;
}

INSTANTIATE_TEST_SUITE_P(Dialogue, ContinueAnswer,
                         ::testing::Values(Answer{"1", true}, Answer{"1.0", true},
                                           Answer{"1e0", true}, Answer{"01", true},
                                           Answer{"+1", true}, Answer{"1.00000001", true},
                                           Answer{"1.0000001", false}, Answer{"2", false},
                                           Answer{"9", false}, Answer{"0", false},
                                           Answer{"0.5", false}, Answer{"1.5", false},
                                           Answer{"-1", false}, Answer{"x", false}));

TEST(DialogueFlushes, EachReadAndTheResultLineFlush) {
  const Transcript run = Dialogue("1 212 9\n");
  const std::size_t menu = kMenu.size();
  const std::size_t prompt = menu + kFahrenheitPrompt.size();
  const std::size_t result = menu + FC("100").size();
  const std::size_t question = result + kContinue.size();
  // The read of the choice, the read of the temperature, the result line, the
  // read of the answer; the last line break waits for the end of the process.
  EXPECT_EQ(run.flushes, (std::vector<std::size_t>{menu, prompt, result, question}));
  EXPECT_EQ(run.output.size(), question + 1);
}

TEST(DialogueFlushes, NoFlushOnceTheInputHasEnded) {
  const Transcript run = Dialogue("1\n");
  const std::size_t menu = kMenu.size();
  const std::size_t prompt = menu + kFahrenheitPrompt.size();
  // The temperature read meets the end; the result line still flushes itself,
  // the continue read fails at once and does not.
  EXPECT_EQ(run.flushes, (std::vector<std::size_t>{menu, prompt, menu + FC("nan").size()}));
}

TEST(DialogueInput, WhatIsNotReadStaysInTheStream) {
  EXPECT_EQ(Dialogue("9 1 212\n").unread, " 1 212\n");
  EXPECT_EQ(Dialogue("7x 9\n").unread, "x 9\n");
}

TEST(DialogueInput, ManyCyclesInOneRun) {
  std::string input;
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    input += "4\n";
    expected += kMenu + kInvalid;
  }
  input += "9\n";
  expected += kMenu;
  // Compared without GoogleTest's line diff, whose time and memory grow with
  // the square of the lines (100000 here): the first difference instead.
  const std::string output = Dialogue(input).output;
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(output.begin(), output.end(), expected.begin(), expected.end()).first -
      output.begin());
  EXPECT_TRUE(output == expected) << "differs from byte " << at << ": "
                                  << ::testing::PrintToString(output.substr(at, 80)) << " where "
                                  << ::testing::PrintToString(expected.substr(at, 80))
                                  << " was expected";
}

}  // namespace
