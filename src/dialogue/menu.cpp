// SPDX-License-Identifier: MIT
#include "dialogue/menu.h"

#include <cstdlib>
#include <iostream>
#include <limits>

#include "conversion/display.h"
#include "conversion/formulas.h"
#include "dialogue/number_input.h"

namespace gradovert {

namespace {

// A value that no read has stored. It is a positive quiet NaN, so the
// conversion gives NaN (written "nan") and the continue answer is not 1.
const float kSinValor = std::numeric_limits<float>::quiet_NaN();

// The five menu texts, the last of them the prompt. They go out as one
// write: nothing flushes between them.
void EscribeMenu(std::ostream& out) {
  out << "\tEscoje que tipo de conversion prefieres:\n"
         "\n\t 1 - Fahrenheit a Celsius"
         "\n\t 2 - Celsius a Fahrenheit"
         "\n\t 9 - Salir\n"
         "Tipo de conversion: ";
}

// The four texts of the continue question, the answer, and the line break
// after it; true when another conversion is wanted.
bool PreguntaContinuar(std::istream& in, std::ostream& out) {
  out << "\n\nDesea realizar alguna otra conversion?\n"
         "1 - Si, deseo realizar otra conversion\n"
         "9 - Salir\n"
         "\nContinuar?: ";
  float Go = kSinValor;
  LeeDecimal(in, Go);
  out << "\n";
  // The answer is compared as a float: 1, 1.0, 1e0 and 01 all continue; NaN
  // is unordered and ends.
  return Go == 1.0f;
}

void ConvierteFahrenheit(std::istream& in, std::ostream& out) {
  out << "\nGrados en Fahrenheit: ";
  float TempFer = kSinValor;
  LeeDecimal(in, TempFer);
  const float TempCel = ConvertFC(TempFer);
  out << "En Celsius es: ";
  WriteTemperature(out, TempCel);
  out << std::endl;
}

void ConvierteCelsius(std::istream& in, std::ostream& out) {
  out << "\nGrados en Celcius: ";
  float TempCel = kSinValor;
  LeeDecimal(in, TempCel);
  const float TempFer = ConvertCF(TempCel);
  out << "En Fahrenheit es: ";
  WriteTemperature(out, TempFer);
  out << std::endl;
}

}  // namespace

void CorreMenu(std::istream& in, std::ostream& out) {
  for (;;) {
    EscribeMenu(out);
    num Modo = 0;
    LeeNum(in, Modo);
    if (Modo == 1) {
      ConvierteFahrenheit(in, out);
    } else if (Modo == 2) {
      ConvierteCelsius(in, out);
    } else if (Modo == 9) {
      return;
    } else {
      out << "\nPorfavor escribe un modo valido\n\n";
      // Once the input has failed or ended no read can succeed again; the
      // menu would repeat itself without end, so the run ends here.
      if (!in.good()) {
        return;
      }
      continue;
    }
    if (!PreguntaContinuar(in, out) || !in.good()) {
      return;
    }
  }
}

void EscojeModo() {
  CorreMenu(std::cin, std::cout);
  // What is still pending, such as the line break written after the continue
  // answer, is written before the process ends.
  std::cout.flush();
  std::exit(0);
}

}  // namespace gradovert
