// SPDX-License-Identifier: MIT
// The bit pattern of a single-precision number, and back, for tests that
// compare results to the bit.
#ifndef GRADOVERT_TESTS_FLOAT_BITS_H
#define GRADOVERT_TESTS_FLOAT_BITS_H

#include <cstdint>
#include <cstring>

namespace gradovert {

inline std::uint32_t Bits(float f) {
  std::uint32_t b = 0;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

inline float FromBits(std::uint32_t b) {
  float f = 0;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

}  // namespace gradovert

#endif
