// SPDX-License-Identifier: MIT
// The start-up yardstick: a C++ program that does nothing but write 300
// bytes through std::cout and end, built and linked the same way as
// gradovert.
#include <iostream>

int main() {
  // Four lines of 74 characters and a line break each.
  const char* const kLine =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijkl\n";
  for (int i = 0; i < 4; ++i) {
    std::cout << kLine;
  }
  std::cout << std::flush;
}
