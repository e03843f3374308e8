// SPDX-License-Identifier: MIT
// The display form of a temperature.
#ifndef GRADOVERT_CONVERSION_DISPLAY_H
#define GRADOVERT_CONVERSION_DISPLAY_H

#include <ostream>

namespace gradovert {

// Writes the number alone (no blank, no line break, no flush) through the
// stream's default floating-point formatting: general notation, 6 significant
// digits. The stream's flags, precision and locale are left as they are.
void WriteTemperature(std::ostream& out, float temperature);

}  // namespace gradovert

#endif
