// SPDX-License-Identifier: MIT
// The NaN rule of the software double-extended arithmetic, out of line: the
// operations in extf80.h are inline and reach it only for a NaN operand.
#include "conversion/extf80.h"

namespace gradovert {

namespace {

extF80 quieted(extF80 a) {
  a.sig |= UINT64_C(0x4000000000000000);
  return a;
}

}  // namespace

extF80 propagateNaNExtF80(extF80 a, extF80 b) {
  if (b.kind != extF80::nan) return quieted(a);
  if (a.kind != extF80::nan) return quieted(b);
  if (a.sig != b.sig) return quieted(a.sig > b.sig ? a : b);
  return quieted(a.sign ? b : a);
}

}  // namespace gradovert
