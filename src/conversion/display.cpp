// SPDX-License-Identifier: MIT
#include "conversion/display.h"

namespace gradovert {

void WriteTemperature(std::ostream& out, float temperature) {
  // The float widens exactly to double; the stream formats that.
  out << static_cast<double>(temperature);
}

}  // namespace gradovert
