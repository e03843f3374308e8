// SPDX-License-Identifier: MIT
// The scan of a decimal number on a stream buffer, kept in bounded memory.
//
// However long the typed text is, the scan keeps only what decides the
// double the text rounds to: the sign, the first kDigitosGuardados
// significant digits, whether any digit dropped after them is not zero, and
// two decimal exponents. The value of the text is
//   (digitos, then a 1 when pegajoso) * 10^(ajuste + exponente)
// up to the dropped digits, which lie strictly between the kept prefix and
// the prefix with that extra 1.
#ifndef GRADOVERT_DIALOGUE_DECIMAL_SCAN_H
#define GRADOVERT_DIALOGUE_DECIMAL_SCAN_H

#include <cstdint>
#include <streambuf>

namespace gradovert {

// A double that lies halfway between two neighbours has at most 768
// significant digits (the largest, (2^54-1)*2^-1075, has exactly 768), and
// the tie at 2^-1075 that decides between zero and the least subnormal has
// 752. With 768 digits kept, a nonzero digit beyond them can only move the
// value off a tie that the kept digits already show, never across one.
constexpr int kDigitosGuardados = 768;

// Once the typed exponent has reached this magnitude, its further digits are
// taken but no longer added, so its magnitude stays below 10 times this
// (about 10^18). That is far beyond any exponent that can still matter, and
// small enough that adding it to the digit adjustment cannot overflow.
constexpr std::int64_t kTopeExponente = 100000000000000000;  // 1e17

struct DecimalEscaneado {
  bool negativo = false;
  bool hayDigito = false;      // a digit of the number was seen (zeros count)
  bool pegajoso = false;       // some digit dropped after the kept ones is not 0
  int cuenta = 0;              // significant digits kept, from the first nonzero
  std::int64_t ajuste = 0;     // the point's place: -1 per fraction digit kept
                               // or before the first nonzero one, +1 per
                               // integer digit dropped
  std::int64_t exponente = 0;  // the typed exponent with its sign; it stops
                               // growing once it reaches kTopeExponente
  char digitos[kDigitosGuardados];
};

// Scans a decimal number whose first character `c` has already been taken
// from `buf`: an optional sign, digits, at most one ".", and an "e" or "E"
// (after a digit) with an optional sign and digits. Every character of the
// number is taken; the first one that is not part of it is handed back to the
// buffer. Returns true when the scan met the end of the input.
bool EscaneaDecimal(std::streambuf& buf, std::streambuf::int_type c, DecimalEscaneado& d);

}  // namespace gradovert

#endif
