// SPDX-License-Identifier: MIT
// The texts of the dialogue as a test expects them, written out here rather
// than taken from the program.
#ifndef GRADOVERT_TESTS_DIALOGUE_TEXTS_H
#define GRADOVERT_TESTS_DIALOGUE_TEXTS_H

#include <string>

namespace gradovert {

const std::string kMenu =
    "\tEscoje que tipo de conversion prefieres:\n"
    "\n\t 1 - Fahrenheit a Celsius"
    "\n\t 2 - Celsius a Fahrenheit"
    "\n\t 9 - Salir\n"
    "Tipo de conversion: ";
const std::string kInvalid = "\nPorfavor escribe un modo valido\n\n";
const std::string kContinue =
    "\n\nDesea realizar alguna otra conversion?\n"
    "1 - Si, deseo realizar otra conversion\n"
    "9 - Salir\n"
    "\nContinuar?: ";
const std::string kFahrenheitPrompt = "\nGrados en Fahrenheit: ";
const std::string kCelsiusPrompt = "\nGrados en Celcius: ";
const std::string kCelsiusLabel = "En Celsius es: ";
const std::string kFahrenheitLabel = "En Fahrenheit es: ";

}  // namespace gradovert

#endif
