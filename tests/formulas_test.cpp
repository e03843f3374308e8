// SPDX-License-Identifier: MIT
// The two formulas, by bit pattern, in every working arithmetic this build
// has: the one the program uses, the software one, and the x87 one.
#include "conversion/formulas.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "conversion/formula_steps.h"
#include "conversion/fpu_setup.h"
#include "conversion/working_precision.h"
#include "conversion/x87.h"
#include "float_bits.h"

using namespace gradovert;

namespace {

// The arguments pass through a volatile, so that the compiler cannot fold a
// conversion at build time and the arithmetic really runs.
float Opaque(float x) {
  volatile float v = x;
  return v;
}

struct AsBuilt {
  static float FC(float x) { return ConvertFC(Opaque(x)); }
  static float CF(float x) { return ConvertCF(Opaque(x)); }
};
struct InSoftware {
  static float FC(float x) { return ConvertFCIn<SoftwareExtended>(Opaque(x)); }
  static float CF(float x) { return ConvertCFIn<SoftwareExtended>(Opaque(x)); }
};
#if GRADOVERT_HAVE_X87
struct InHardware {
  static float FC(float x) { return ConvertFCIn<HardwareExtended>(Opaque(x)); }
  static float CF(float x) { return ConvertCFIn<HardwareExtended>(Opaque(x)); }
};
using Paths = ::testing::Types<AsBuilt, InSoftware, InHardware>;
#else
using Paths = ::testing::Types<AsBuilt, InSoftware>;
#endif

template <class P>
class Formulas : public ::testing::Test {};
struct PathName {
  template <class P>
  static std::string GetName(int) {
    if (std::is_same<P, AsBuilt>::value) return "AsBuilt";
    if (std::is_same<P, InSoftware>::value) return "InSoftware";
    return "InHardware";
  }
};
TYPED_TEST_SUITE(Formulas, Paths, PathName);

// The worked conversions. Each result was computed with exact rational
// arithmetic, every step of the formula rounded to a 64-bit significand and
// the last one to a float.
struct Worked {
  float typed;  // the compiler reads the literal to the nearest float
  std::uint32_t result;
};

TYPED_TEST(Formulas, WorkedFahrenheitToCelsius) {
  const Worked cases[] = {{212.0f, 0x42C80000},   {32.0f, 0x00000000},    {100.0f, 0x42171C72},
                          {0.0f, 0xC18E38E4},     {-40.0f, 0xC2200000},   {98.6f, 0x42140000},
                          {-459.67f, 0xC3889333}, {0.1f, 0xC18DC71C},     {451.0f, 0x4368C71C},
                          {12345.6f, 0x45D5C71C}, {-1000.0f, 0xC40F5555}, {1000000.0f, 0x4907A11C},
                          {32.001f, 0x3A118E39},  {32.0001f, 0x38671C72}, {3.4e38f, 0x7F0E1AAD}};
  for (const Worked& c : cases) {
    EXPECT_EQ(Bits(TypeParam::FC(c.typed)), c.result) << c.typed;
  }
}

TYPED_TEST(Formulas, WorkedCelsiusToFahrenheit) {
  const Worked cases[] = {
      {100.0f, 0x43540000},    {0.0f, 0x42000000},      {-40.0f, 0xC2200000},
      {37.0f, 0x42C53333},     {36.6f, 0x42C3C28F},     {-273.15f, 0xC3E5D5C2},
      {0.1f, 0x4200B852},      {1234.56f, 0x450CE354},  {-17.78f, 0xBB831CCD},
      {-17.7778f, 0xB824CCCD}, {555537.6f, 0x497423FC}, {1000000.0f, 0x49DBBB00},
      {1.8e38f, 0x7F73C021}};
  for (const Worked& c : cases) {
    EXPECT_EQ(Bits(TypeParam::CF(c.typed)), c.result) << c.typed;
  }
}

// The three arguments at which a 53-bit or a 113-bit working significand
// would give another result than the 64-bit one.
TYPED_TEST(Formulas, ArgumentsThatTellPrecisionsApart) {
  EXPECT_EQ(Bits(1.601364e17f), 0x5C0E3ACDu);
  EXPECT_EQ(Bits(4.6120417e27f), 0x6D6E6FDDu);
  EXPECT_EQ(Bits(1.9073487e-7f), 0x344CCCCDu);
  EXPECT_EQ(Bits(TypeParam::CF(FromBits(0x5C0E3ACD))), 0x5C8001B9u);
  EXPECT_EQ(Bits(TypeParam::CF(FromBits(0x6D6E6FDD))), 0x6DD697E0u);
  EXPECT_EQ(Bits(TypeParam::FC(FromBits(0x344CCCCD))), 0xC18E38E3u);
}

TYPED_TEST(Formulas, OverflowBoundaries) {
  EXPECT_EQ(Bits(TypeParam::CF(FromBits(0x7F0E38E3))), 0x7F7FFFFFu);
  EXPECT_EQ(Bits(TypeParam::CF(FromBits(0x7F0E38E4))), 0x7F800000u);
  EXPECT_EQ(Bits(TypeParam::CF(FromBits(0xFF0E38E3))), 0xFF7FFFFFu);
  EXPECT_EQ(Bits(TypeParam::CF(FromBits(0xFF0E38E4))), 0xFF800000u);
  EXPECT_EQ(Bits(TypeParam::FC(FromBits(0x7F7FFFFF))), 0x7F0E38E3u);
  EXPECT_EQ(Bits(TypeParam::FC(FromBits(0xFF7FFFFF))), 0xFF0E38E3u);
}

TYPED_TEST(Formulas, InfinitiesZerosAndNaN) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(Bits(TypeParam::FC(inf)), Bits(inf));
  EXPECT_EQ(Bits(TypeParam::FC(-inf)), Bits(-inf));
  EXPECT_EQ(Bits(TypeParam::CF(inf)), Bits(inf));
  EXPECT_EQ(Bits(TypeParam::CF(-inf)), Bits(-inf));
  // The stand-in for a value never read keeps its sign clear, so it shows as "nan".
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Bits(TypeParam::FC(nan)), 0x7FC00000u);
  EXPECT_EQ(Bits(TypeParam::CF(nan)), 0x7FC00000u);
  // Negative zero and the smallest subnormal behave as zero does.
  EXPECT_EQ(Bits(TypeParam::FC(-0.0f)), 0xC18E38E4u);
  EXPECT_EQ(Bits(TypeParam::CF(-0.0f)), 0x42000000u);
  EXPECT_EQ(Bits(TypeParam::FC(FromBits(0x00000001))), 0xC18E38E4u);
  EXPECT_EQ(Bits(TypeParam::CF(FromBits(0x00000001))), 0x42000000u);
  // The results of ConvertCF closest to zero, on both sides of -160/9.
  EXPECT_EQ(TypeParam::CF(FromBits(0xC18E38E4)), -0.0000015258789289873675443232059478759765625f);
  EXPECT_EQ(TypeParam::CF(FromBits(0xC18E38E3)), 0.0000019073486328125f);
}

TYPED_TEST(Formulas, RoundTripsThatAreExact) {
  EXPECT_EQ(TypeParam::FC(98.6f), 37.0f);
  EXPECT_EQ(Bits(TypeParam::CF(37.0f)), Bits(98.6f));
  EXPECT_EQ(TypeParam::FC(-40.0f), -40.0f);
  EXPECT_EQ(TypeParam::CF(-40.0f), -40.0f);
}

#if GRADOVERT_HAVE_X87
// Some systems start a process with the x87 at 53 bits; the start-up setting
// must bring it to 64 bits whatever it was.
TEST(StartUpSetting, BringsTheX87To64BitsFrom53) {
  X87LoadControlWord(kX87ControlWordDouble);
  EXPECT_EQ(Bits(InHardware::CF(FromBits(0x5C0E3ACD))), 0x5C8001B8u) << "53 bits not in effect";
  SetUpFloatingPointUnit();
  EXPECT_EQ(Bits(InHardware::CF(FromBits(0x5C0E3ACD))), 0x5C8001B9u);
  EXPECT_EQ(Bits(InHardware::FC(FromBits(0x344CCCCD))), 0xC18E38E3u);
  EXPECT_EQ(X87ReadControlWord() & 0x0F3F, kX87ControlWordExtended & 0x0F3F);
}
#endif

#if !GRADOVERT_HAVE_X87 && defined(__GLIBC__)
// Without an x87 the start-up setting still rounds to nearest and masks
// every exception that the unit could trap on.
TEST(StartUpSetting, RoundsToNearestAndMasksExceptions) {
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  // -1 where the unit cannot trap at all (many ARM and RISC-V cores).
  const bool canTrap = feenableexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID) != -1;
  SetUpFloatingPointUnit();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(fegetexcept(), 0) << (canTrap ? "traps left enabled" : "");
}
#endif

// With a 53-bit working significand the steps give other results at two of
// the three arguments above (exact arithmetic, each step rounded to 53 bits,
// gives these): the tests above would notice a narrower precision.
using DoubleSteps = NativeArithmetic<double>;

TEST(NarrowerPrecision, GivesOtherResults) {
  EXPECT_EQ(Bits(ConvertCFIn<DoubleSteps>(FromBits(0x5C0E3ACD))), 0x5C8001B8u);
  EXPECT_EQ(Bits(ConvertFCIn<DoubleSteps>(FromBits(0x344CCCCD))), 0xC18E38E4u);
}

#if defined(__SIZEOF_FLOAT128__) && defined(__GNUC__) && !defined(__clang__)
// And a wider one too: 113 bits round 6D6E6FDD another way.
using QuadSteps = NativeArithmetic<__float128>;

TEST(WiderPrecision, GivesOtherResults) {
  EXPECT_EQ(Bits(ConvertCFIn<QuadSteps>(FromBits(0x6D6E6FDD))), 0x6DD697E1u);
  EXPECT_EQ(Bits(ConvertCFIn<QuadSteps>(FromBits(0x5C0E3ACD))), 0x5C8001B9u);
}
#endif

}  // namespace
