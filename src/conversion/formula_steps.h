// SPDX-License-Identifier: MIT
// The two formulas, step by step, over any working arithmetic of
// working_precision.h. The constants enter exactly; the difference (or the
// product) is formed first, no factor such as 5/9 is ever precomputed, and the
// store into the single-precision local is the only rounding to single
// precision.
#ifndef GRADOVERT_CONVERSION_FORMULA_STEPS_H
#define GRADOVERT_CONVERSION_FORMULA_STEPS_H

namespace gradovert {

template <class Arith>
float ConvertFCIn(float Fer) {
  const float k32 = 32.0f;
  const float k5 = 5.0f;
  const float k9 = 9.0f;
  const typename Arith::Value t1 = Arith::Sub(Arith::FromF32(Fer), Arith::FromF32(k32));
  const typename Arith::Value t2 = Arith::Mul(t1, Arith::FromF32(k5));
  const typename Arith::Value t3 = Arith::Div(t2, Arith::FromF32(k9));
  const float Cel = Arith::ToF32(t3);
  return Cel;
}

template <class Arith>
float ConvertCFIn(float Cel) {
  const float k9 = 9.0f;
  const float k5 = 5.0f;
  const float k32 = 32.0f;
  const typename Arith::Value t1 = Arith::Mul(Arith::FromF32(Cel), Arith::FromF32(k9));
  const typename Arith::Value t2 = Arith::Div(t1, Arith::FromF32(k5));
  const typename Arith::Value t3 = Arith::Add(t2, Arith::FromF32(k32));
  const float Fer = Arith::ToF32(t3);
  return Fer;
}

}  // namespace gradovert

#endif
