// SPDX-License-Identifier: MIT
// Degrees Fahrenheit to degrees Celsius and back, in the working precision.
#ifndef GRADOVERT_CONVERSION_FORMULAS_H
#define GRADOVERT_CONVERSION_FORMULAS_H

namespace gradovert {

// Cel = (Fer - 32) * 5 / 9
float ConvertFC(float Fer);
// Fer = Cel * 9 / 5 + 32
float ConvertCF(float Cel);

}  // namespace gradovert

#endif
