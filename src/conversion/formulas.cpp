// SPDX-License-Identifier: MIT
#include "conversion/formulas.h"

#include "conversion/formula_steps.h"
#include "conversion/working_precision.h"

namespace gradovert {

// Both conversions run their step templates on WorkingArithmetic, so they share one precision.
float ConvertFC(float Fer) { return ConvertFCIn<WorkingArithmetic>(Fer); }

// 100 becomes 900, 180, then 212.
float ConvertCF(float Cel) { return ConvertCFIn<WorkingArithmetic>(Cel); }

}  // namespace gradovert
