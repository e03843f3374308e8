#include "conversion/display.h"

void EscribeTemperatura(std::ostream& out, float Temp) {
  // The float widens exactly to double; the stream formats that.
  out << static_cast<double>(Temp);
}
