// SPDX-License-Identifier: MIT
// The display form of a temperature.
#ifndef GRADOVERT_CONVERSION_DISPLAY_H
#define GRADOVERT_CONVERSION_DISPLAY_H

#include <ostream>

namespace gradovert {

// Writes the number alone (no blank, no line break, no flush) through the
// stream's default floating-point formatting: general notation, 6 significant
// digits. The stream's flags, precision and locale are left as they are.
//
// A finite value on a stream with its default settings (flags, precision 6,
// width 0, the classic locale) is formatted by std::to_chars where the C++
// library has it for double, which gives the same text as the stream's own
// formatting and costs a fraction of it; anything else goes through the
// stream's own formatting.
void WriteTemperature(std::ostream& out, float temperature);

// The stream's own formatting alone, as every case took it before: what the
// faster one is compared with.
void WriteTemperatureThroughStream(std::ostream& out, float temperature);

// Whether WriteTemperature takes the faster formatting for this stream and
// value.
bool TakesShortPath(const std::ostream& out, float temperature);

}  // namespace gradovert

#endif
