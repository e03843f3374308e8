// SPDX-License-Identifier: MIT
// The conversion menu: its choices, the two conversions and the continue
// question.
#ifndef GRADOVERT_DIALOGUE_MENU_H
#define GRADOVERT_DIALOGUE_MENU_H

#include <istream>
#include <ostream>

namespace gradovert {

// Runs cycle after cycle on the given streams and returns when the process
// is to end: choice 9, a continue answer other than 1, or a new cycle about
// to start while the input carries a failure or end mark.
void CorreMenu(std::istream& in, std::ostream& out);

// The menu on standard input and standard output; ends the process with
// exit status 0 and never returns.
[[noreturn]] void EscojeModo();

}  // namespace gradovert

#endif
