// SPDX-License-Identifier: MIT
// The two reads of the numbers that the person types.
//
// Both work on the stream buffer with one character of look-ahead: what a
// read looks at and does not take stays in the stream for the next read. A
// read takes each character with sbumpc and hands the one that ends its
// number back with a single sungetc, so the buffer must keep the last
// character taken for a putback, as every standard stream buffer does. The
// stream's own failbit and eofbit are the lasting input condition: once
// either is set, every later read fails at once, without flushing or waiting,
// and nothing here ever clears them.
#ifndef GRADOVERT_DIALOGUE_NUMBER_INPUT_H
#define GRADOVERT_DIALOGUE_NUMBER_INPUT_H

#include <cstdint>
#include <istream>

namespace gradovert {

// The type of the menu choice.
using num = std::uint16_t;

enum class Lectura {
  ValorGuardado,    // the destination holds the value read
  LecturaFallida,   // failbit added; the destination is untouched
  EntradaTerminada  // only white space, then the end: failbit and eofbit added
};

// Optional "+", decimal digits, 0 to 65535.
Lectura LeeNum(std::istream& in, num& destino);

// Optional sign, digits, optional "." and fraction, optional exponent, of any
// length, read in the same small memory; converted once to double (correctly
// rounded, as the whole text) and then once to float.
Lectura LeeDecimal(std::istream& in, float& destino);

}  // namespace gradovert

#endif
