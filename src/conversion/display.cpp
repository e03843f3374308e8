// SPDX-License-Identifier: MIT
#include "conversion/display.h"

namespace gradovert {

void EscribeTemperatura(std::ostream& out, float Temp) {
  // The float widens exactly to double; the stream formats that.
  out << static_cast<double>(Temp);
}

}  // namespace gradovert
