// SPDX-License-Identifier: MIT
// The welcome screen: greeting, the GRADOVERT banner and the credit line.
#ifndef GRADOVERT_DIALOGUE_WELCOME_H
#define GRADOVERT_DIALOGUE_WELCOME_H

#include <ostream>

namespace gradovert {

// Seven flushes: one after each banner row and one after the credit line.
void EscribeBienvenida(std::ostream& out);

}  // namespace gradovert

#endif
