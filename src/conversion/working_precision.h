// SPDX-License-Identifier: MIT
// The working precision of the two formulas: binary floating point with a
// 64-bit significand, rounded to nearest with ties to even after every
// operation, and one final rounding to single precision.
//
// This header is the one place that chooses how that precision is obtained.
// Where long double is the x87 double-extended format, the hardware gives it
// (the control word is set at start-up, see fpu_setup.cpp); elsewhere, or when
// GRADOVERT_SOFT_WORKING is defined, the software extF80 type gives it.
//
// Each arithmetic is a struct of static functions with one signature:
//   Value FromF32(float)          exact
//   Value Add/Sub/Mul/Div(Value, Value)
//   float ToF32(Value)            the single rounding to single precision
#ifndef GRADOVERT_CONVERSION_WORKING_PRECISION_H
#define GRADOVERT_CONVERSION_WORKING_PRECISION_H

#include "conversion/extf80.h"
#include "conversion/x87.h"

namespace gradovert {

#define GRADOVERT_HAVE_HARDWARE_EXTENDED GRADOVERT_HAVE_X87

// Software arithmetic: integer operations only, the same on every target.
// Inlined into the formulas always, so that their constant operands fold
// into each operation (a divisor's reciprocal among them).  In the inline
// namespace of the arithmetic's build, as extF80's operations are, so that a
// program may hold formulas over both builds.
inline namespace GRADOVERT_EXTF80_VARIANT {
struct SoftwareExtended {
  using Value = extF80;
  GRADOVERT_EXTF80_INLINE static Value FromF32(float a) { return f32_to_extF80(a); }
  GRADOVERT_EXTF80_INLINE static Value Add(Value a, Value b) { return extF80_add(a, b); }
  GRADOVERT_EXTF80_INLINE static Value Sub(Value a, Value b) { return extF80_sub(a, b); }
  GRADOVERT_EXTF80_INLINE static Value Mul(Value a, Value b) { return extF80_mul(a, b); }
  GRADOVERT_EXTF80_INLINE static Value Div(Value a, Value b) { return extF80_div(a, b); }
  GRADOVERT_EXTF80_INLINE static float ToF32(Value a) { return extF80_to_f32(a); }
};
}  // namespace GRADOVERT_EXTF80_VARIANT

// Arithmetic in a native floating-point type T: each operation rounds as the
// hardware rounds T.
template <class T>
struct NativeArithmetic {
  using Value = T;
  static Value FromF32(float a) { return a; }
  static Value Add(Value a, Value b) { return a + b; }
  static Value Sub(Value a, Value b) { return a - b; }
  static Value Mul(Value a, Value b) { return a * b; }
  static Value Div(Value a, Value b) { return a / b; }
  static float ToF32(Value a) { return static_cast<float>(a); }
};

#if GRADOVERT_HAVE_HARDWARE_EXTENDED
// Hardware arithmetic: x87 long double, exact only with the control word of
// fpu_setup.cpp (64-bit precision, round to nearest, exceptions masked).
using HardwareExtended = NativeArithmetic<long double>;
#endif

#if GRADOVERT_HAVE_HARDWARE_EXTENDED && !defined(GRADOVERT_SOFT_WORKING)
using WorkingArithmetic = HardwareExtended;
#else
using WorkingArithmetic = SoftwareExtended;
#endif

}  // namespace gradovert

#endif
