// SPDX-License-Identifier: MIT
// The conversion of a scanned decimal number to double.
#ifndef GRADOVERT_DIALOGUE_DECIMAL_CONVERSION_H
#define GRADOVERT_DIALOGUE_DECIMAL_CONVERSION_H

#include "dialogue/decimal_scan.h"

namespace gradovert {

// Writes the scanned number as a short text, [-]digits[1][e<exponent>], into
// a buffer of fixed size and converts it once, correctly rounded to double
// (fast_float; musl's strtod on WebAssembly). Returns false, leaving
// `valor` as it was, when the number has no digit or its value is out of
// the double range: beyond the largest double, or a nonzero value that
// rounds to zero. So 1e-400 fails while 1e-310 gives a subnormal double and
// 0e-400 gives zero.
bool ConvierteDecimal(const DecimalEscaneado& d, double& valor);

}  // namespace gradovert

#endif
