// SPDX-License-Identifier: MIT
// gradovert: converts a temperature from Fahrenheit to Celsius or back.
//
// Before main runs, the floating-point unit is set for the formulas (see
// conversion/fpu_setup.cpp); the standard streams keep their defaults:
// synchronised with C stdio, with no buffer of their own, and std::cin tied to
// std::cout so that every read first flushes what the program has written.
#include <iostream>

#include "dialogue/menu.h"
#include "dialogue/welcome.h"

int main() {
  gradovert::EscribeBienvenida(std::cout);
  gradovert::EscojeModo();
}
