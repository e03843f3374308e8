// SPDX-License-Identifier: MIT
// gradovert: converts a temperature from Fahrenheit to Celsius or back.
//
// Before main runs, the floating-point unit is set for the formulas (see
// conversion/fpu_setup.cpp). main first puts the standard streams on the
// console's buffers (dialogue/console.h: on POSIX systems buffers of the
// program's own over file descriptors 0 and 1, elsewhere C stdio); std::cin
// stays tied to std::cout, so that every read first flushes what the program
// has written, and every exit writes what is still pending.
#include <iostream>

#include "dialogue/console.h"
#include "dialogue/menu.h"
#include "dialogue/welcome.h"

int main() {
  gradovert::PreparaConsola();
  gradovert::EscribeBienvenida(std::cout);
  gradovert::EscojeModo();
}
