// SPDX-License-Identifier: MIT
// Compiled and linked (never run) while configuring: GoogleTest is usable
// only when its library was built for the compiler and the C++ library of
// this build. The comparisons reach the library's functions that take
// std::string, which a GoogleTest built for another C++ library lacks.
#include <gtest/gtest.h>

#include <string>

TEST(GoogleTestLinks, Comparisons) {
  EXPECT_TRUE(std::string("a") < std::string("b"));
  EXPECT_EQ(std::string("a"), std::string("a"));
}
