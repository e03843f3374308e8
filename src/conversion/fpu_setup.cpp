#include "conversion/fpu_setup.h"

#include <cfenv>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

void PreparaUnidadFlotante() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  // x87 control word: precision control 11 (64-bit significand), rounding
  // control 00 (nearest, ties to even), all six exception masks set. The
  // platform default is not trusted: some systems start at 53 bits.
  const unsigned short kControlWord = 0x037F;
  __asm__ __volatile__("fldcw %0" : : "m"(kControlWord));
  // SSE: round to nearest, every exception masked, no flush-to-zero and no
  // denormals-are-zero (the decimal read narrows double to float here).
  _mm_setcsr(0x1F80);
#else
  std::fesetround(FE_TONEAREST);
#endif
}

namespace {
// Runs before main in every program that links the conversion code.
[[maybe_unused]] const bool kUnidadPreparada = (PreparaUnidadFlotante(), true);
}  // namespace
