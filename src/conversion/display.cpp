// SPDX-License-Identifier: MIT
#include "conversion/display.h"

#include <cmath>
#include <ios>
#include <locale>

#if GRADOVERT_HAVE_DOUBLE_TO_CHARS
#include <charconv>
#endif

namespace gradovert {

void WriteTemperatureThroughStream(std::ostream& out, float temperature) {
  // The float widens exactly to double; the stream formats that.
  out << static_cast<double>(temperature);
}

bool TakesShortPath(const std::ostream& out, float temperature) {
#if GRADOVERT_HAVE_DOUBLE_TO_CHARS
  // The flags that a new stream starts with.
  constexpr std::ios_base::fmtflags kDefaultFlags = std::ios_base::skipws | std::ios_base::dec;
  // Default flags mean general notation, no forced sign or point, lower case;
  // the classic locale means a "." point and no grouping. An infinity or a
  // NaN keeps the stream's spelling.
  return std::isfinite(temperature) && out.flags() == kDefaultFlags && out.precision() == 6 &&
         out.width() == 0 && out.getloc() == std::locale::classic();
#else
  (void)out;
  (void)temperature;
  return false;
#endif
}

void WriteTemperature(std::ostream& out, float temperature) {
#if GRADOVERT_HAVE_DOUBLE_TO_CHARS
  if (TakesShortPath(out, temperature)) {
    // As the stream's inserter does: a sentry first, nothing written on a
    // stream that is not good, and badbit when the buffer takes less.
    const std::ostream::sentry ok(out);
    if (ok) {
      // A float's longest text with 6 significant digits has 12
      // characters, as "-1.17549e-38" has.
      char text[16];
      const std::to_chars_result r =
          std::to_chars(text, text + sizeof text, static_cast<double>(temperature),
                        std::chars_format::general, 6);
      const std::streamsize n = r.ptr - text;
      if (out.rdbuf()->sputn(text, n) != n) {
        out.setstate(std::ios_base::badbit);
      }
    }
    return;
  }
#endif
  WriteTemperatureThroughStream(out, temperature);
}

}  // namespace gradovert
