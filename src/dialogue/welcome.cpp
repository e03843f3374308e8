// SPDX-License-Identifier: MIT
#include "dialogue/welcome.h"

namespace gradovert {

namespace {

// Nine cells, G R A D O V E R T, each filled to its width (7 columns, 8 for
// R) and followed by one blank column. Strokes are outlines: a stem is a bar,
// a blank and a bar; edges are underscores; curves and slants are slashes.
const char* const kBanner[6] = {
    " _____   _____    _____   ____    _____   _   _   _____   _____    _____  ",
    "/ ____| |  _  |  /  _  \\ |  _ \\  /  _  \\ | | | | | ____| |  _  |  |_   _| ",
    "| |     | |_| |  | |_| | | | | | | | | | | | | | | |__   | |_| |    | |   ",
    "| |  _  |  _  /  |  _  | | | | | | | | | \\ \\ / / |  __|  |  _  /    | |   ",
    "| |_| | | | | |  | | | | | |_| | | |_| |  \\ V /  | |___  | | | |    | |   ",
    "\\_____| |_|  |_| |_| |_| |____/  \\_____/   \\_/   |_____| |_|  |_|   |_|   ",
};

}  // namespace

void EscribeBienvenida(std::ostream& out) {
  out << "\nBienvenido al convertidor de Fahrenheit a Celsius y de Celsius a Fahrenheit\n\n";
  for (const char* fila : kBanner) {
    out << fila << std::endl;
  }
  out << "                                       By: quZa & Talvo        \n" << std::endl;
}

}  // namespace gradovert
