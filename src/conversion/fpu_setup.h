// SPDX-License-Identifier: MIT
// The process-wide floating-point setting that the formulas rely on.
#ifndef GRADOVERT_CONVERSION_FPU_SETUP_H
#define GRADOVERT_CONVERSION_FPU_SETUP_H

namespace gradovert {

// Round to nearest, every exception masked; on x87 also a 64-bit significand.
// The x87 gets its control word and SSE its MXCSR; any other unit the
// default environment in non-stop mode (std::feholdexcept).
// Made once before main runs (a static initializer in fpu_setup.cpp);
// callable again, it always sets the same state.
void SetUpFloatingPointUnit() noexcept;

}  // namespace gradovert

#endif
