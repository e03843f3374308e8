// SPDX-License-Identifier: MIT
#include "conversion/fpu_setup.h"

#include <cfenv>

#include "conversion/x87.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace gradovert {

void SetUpFloatingPointUnit() noexcept {
#if GRADOVERT_HAVE_X87
  // The platform default is not trusted: some systems start at 53 bits.
  X87LoadControlWord(kX87ControlWordExtended);
#else
  // The platform's default environment, then non-stop mode: where the unit
  // can trap on an exception at all, every exception is masked.
  std::fenv_t saved;
  std::fesetenv(FE_DFL_ENV);
  std::feholdexcept(&saved);
  std::fesetround(FE_TONEAREST);
#endif
#if defined(__SSE__)
  // SSE: round to nearest, every exception masked, no flush-to-zero and no
  // denormals-are-zero (float and double arithmetic may run here).
  _mm_setcsr(0x1F80);
#endif
}

namespace {
// Runs before main in every program that links the conversion code.
[[maybe_unused]] const bool kUnitSetUp = (SetUpFloatingPointUnit(), true);
}  // namespace

}  // namespace gradovert
