// Software double-extended arithmetic: a 64-bit significand with an explicit
// integer bit, rounded to nearest with ties to even after every operation,
// giving bit for bit what the x87 FPU gives with precision control set to
// 64 bits, all exceptions masked.
//
// The values met here only ever come from binary32 inputs and the small
// constants 32, 5 and 9, so no intermediate comes near the limits of the x87
// 15-bit exponent.  The exponent is therefore kept as a plain int32_t, and
// overflow, underflow and subnormal double-extended values are not modelled.
#ifndef GRADOVERT_CONVERSION_EXTF80_H
#define GRADOVERT_CONVERSION_EXTF80_H

#include <cstdint>

struct extF80 {
    enum Kind : std::uint8_t { zero, finite, infinity, nan };

    // finite:   value = (-1)^sign * sig * 2^(exp - 63), bit 63 of sig set.
    // zero:     exp = 0, sig = 0.
    // infinity: exp = 0, sig = 0x8000000000000000 (as the x87 stores it).
    // nan:      exp = 0, sig = the x87 significand: bit 63 set, bit 62 set
    //           for a quiet NaN, the payload below.
    // Every function below returns values in exactly this form, so two
    // results are the same value when all four fields are equal.
    bool sign;
    Kind kind;
    std::int32_t exp;
    std::uint64_t sig;
};

// Exact.  Subnormal floats come out normalised; a NaN keeps its sign and
// payload and is made quiet.
extF80 f32_to_extF80(float a);

extF80 extF80_add(extF80 a, extF80 b);
extF80 extF80_sub(extF80 a, extF80 b);
extF80 extF80_mul(extF80 a, extF80 b);
extF80 extF80_div(extF80 a, extF80 b);

// A single rounding from the 64-bit significand straight to binary32,
// nearest with ties to even: overflow gives the infinity of the sign, tiny
// values the correctly rounded subnormal or zero.  A NaN keeps its sign and
// the top 22 payload bits and is made quiet.
float extF80_to_f32(extF80 a);

#endif
