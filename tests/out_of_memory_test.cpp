// When storage for the text of a long number runs out, the decimal read
// fails and the input counts as failed; nothing crashes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "dialogue/number_input.h"

namespace {
bool gLimitOn = false;
const std::size_t kLimit = 1 << 16;
}  // namespace

// Every allocation of the program comes here; above the limit, while it is
// on, storage runs out.
void* operator new(std::size_t size) {
  if (gLimitOn && size > kLimit) {
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(OutOfMemory, LongNumberFailsTheReadAndTheInput) {
  std::istringstream in("1" + std::string(2 * kLimit, '7') + "\n9\n");
  float destino = 5.0f;
  gLimitOn = true;
  const Lectura lectura = LeeDecimal(in, destino);
  num after = 3;
  const Lectura next = LeeNum(in, after);
  gLimitOn = false;
  EXPECT_EQ(lectura, Lectura::LecturaFallida);
  EXPECT_EQ(destino, 5.0f);
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(next, Lectura::LecturaFallida);
  EXPECT_EQ(after, 3);
}

TEST(OutOfMemory, ShortNumbersNeedNoLargeStorage) {
  std::istringstream in(std::string(3 * kLimit, '0') + "12.5 0." + std::string(kLimit / 4, '3') + "\n");
  float destino = 0.0f;
  gLimitOn = true;
  const Lectura first = LeeDecimal(in, destino);
  const float value = destino;
  const Lectura second = LeeDecimal(in, destino);
  gLimitOn = false;
  // Leading zeros are not collected, however many there are.
  EXPECT_EQ(first, Lectura::ValorGuardado);
  EXPECT_EQ(value, 12.5f);
  EXPECT_EQ(second, Lectura::ValorGuardado);
  EXPECT_EQ(destino, static_cast<float>(1.0 / 3.0));
}

}  // namespace
