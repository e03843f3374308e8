// SPDX-License-Identifier: MIT
// The x87 floating-point unit: whether this target has it, the control words
// the program uses, and how to read and load one. Every other file asks here.
#ifndef GRADOVERT_CONVERSION_X87_H
#define GRADOVERT_CONVERSION_X87_H

#include <cfloat>

namespace gradovert {

// An x87 whose double-extended format is long double, reachable with GNU
// inline assembly (g++, clang++, MinGW).
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
#define GRADOVERT_HAVE_X87 1
#else
#define GRADOVERT_HAVE_X87 0
#endif

// On 32-bit x86 the platform's own libraries evaluate double on the x87,
// whatever this program is compiled with. There a double computation inside
// the library (its decimal conversion, which the tests compare with) rounds
// once only with the precision control at 53 bits; at 64 bits it rounds
// twice. The program's own conversion is compiled with SSE double.
#if GRADOVERT_HAVE_X87 && defined(__i386__)
#define GRADOVERT_X87_EVALUATES_DOUBLE 1
#else
#define GRADOVERT_X87_EVALUATES_DOUBLE 0
#endif

// The program's own float and double must not live in x87 registers: a float
// kept there across an assignment holds more bits than a binary32, and then a
// result shown or a continue answer compared is not the rounded value. The
// build gives 32-bit x86 -msse2 -mfpmath=sse; anything else stops here.
#if defined(__i386__) && defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "float and double are evaluated on the x87: build with -msse2 -mfpmath=sse"
#endif

#if GRADOVERT_HAVE_X87

// Precision control 11 (64-bit significand), rounding control 00 (nearest,
// ties to even), all six exception masks set: the program's setting.
constexpr unsigned short kX87ControlWordExtended = 0x037F;
// The same with precision control 10 (53-bit significand).
constexpr unsigned short kX87ControlWordDouble = 0x027F;

inline unsigned short X87ReadControlWord() noexcept {
  unsigned short cw = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}

inline void X87LoadControlWord(unsigned short cw) noexcept {
  __asm__ __volatile__("fldcw %0" : : "m"(cw));
}

#endif

}  // namespace gradovert

#endif
