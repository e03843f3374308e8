// SPDX-License-Identifier: MIT
// Software double-extended arithmetic: a 64-bit significand with an explicit
// integer bit, rounded to nearest with ties to even after every operation,
// giving bit for bit what the x87 FPU gives with precision control set to
// 64 bits, all exceptions masked.
//
// The values met here only ever come from binary32 inputs and the small
// constants 32, 5 and 9, so no intermediate comes near the limits of the x87
// 15-bit exponent.  The exponent is therefore kept as a plain int32_t, and
// overflow, underflow and subnormal double-extended values are not modelled.
//
// Each operation works out its exact result as a 64-bit significand plus 64
// more bits below it (the lowest of them "sticky": set when anything nonzero
// was shifted out further down) and hands it to roundPackToExtF80, the one
// rounding step they all share.  The operations are defined here, inline, so
// that a caller's constant operands fold into them (a constant divisor's
// reciprocal among them); only rare cases are calls: zeros, infinities and
// NaNs as operands (NaNs end in extf80.cpp), and results at exactly half an
// ulp.
#ifndef GRADOVERT_CONVERSION_EXTF80_H
#define GRADOVERT_CONVERSION_EXTF80_H

#include <cstdint>
#include <cstring>

#include "conversion/extf80_internal.h"

namespace gradovert {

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

// At least one of a and b is a NaN.  As the x87 does: a NaN against a
// number gives that NaN, two NaNs give the one with the larger significand,
// the positive one if the significands are equal.  This also puts a quiet
// NaN before a signalling one, whose significand lacks the quiet bit.  The
// result is always quiet.  The only place where NaN operands are handled.
extF80 propagateNaNExtF80(extF80 a, extF80 b);

inline namespace GRADOVERT_EXTF80_VARIANT {
namespace extf80_detail {

constexpr std::uint64_t kTopBit = UINT64_C(0x8000000000000000);
constexpr std::uint64_t kQuietBit = UINT64_C(0x4000000000000000);

constexpr extF80 zeroExtF80(bool sign) { return {sign, extF80::zero, 0, 0}; }
constexpr extF80 infExtF80(bool sign) { return {sign, extF80::infinity, 0, kTopBit}; }

// What the x87 returns for an invalid operation: the "real indefinite".
constexpr extF80 defaultNaNExtF80 = {true, extF80::nan, 0, kTopBit | kQuietBit};

// The end of roundPackToExtF80 for a sigExtra of exactly one half.
GRADOVERT_EXTF80_COLD extF80 roundTieToEvenExtF80(bool sign, std::int32_t exp, std::uint64_t sig) {
  sig += sig & 1;
  if (sig == 0) {
    sig = kTopBit;
    ++exp;
  }
  return {sign, extF80::finite, exp, sig};
}

// x & 1, out of line: the rounding of an exact half, which is rare.
GRADOVERT_EXTF80_COLD std::uint64_t lowestBitExtF80(std::uint64_t x) { return x & 1; }

// Rounds sign * (sig + sigExtra / 2^64) * 2^(exp - 63) to a 64-bit
// significand, nearest with ties to even.  sig must not be zero.  A sig with
// bit 63 clear is first normalised by shifting bits of sigExtra up; a caller
// may set a sticky bit at the bottom of sigExtra only when that shift is
// small enough to keep it well below the rounding position (at most two
// places here).  maxShift is how many leading zeros sig can have at most:
// 0 (already normalised), 1 (a product) or 63 (anything), so that a caller
// that knows saves the count.  The shift is a select or a count, and the
// rounding one comparison; only the rare cases branch off: an exact half,
// and the carry of an all-ones significand into the next power of two.
template <int maxShift>
GRADOVERT_EXTF80_INLINE extF80 roundPackToExtF80(bool sign, std::int32_t exp, std::uint64_t sig,
                                                 std::uint64_t sigExtra) {
  static_assert(maxShift == 0 || maxShift == 1 || maxShift == 63, "no such normalisation");
  if (maxShift == 1) {
    // A product: one place at most, a select rather than a shift by a count.
    const bool normal = (sig >> 63) != 0;
    const std::uint64_t shiftedSig = (sig << 1) | (sigExtra >> 63);
    const std::uint64_t shiftedExtra = sigExtra << 1;
    sig = normal ? sig : shiftedSig;
    sigExtra = normal ? sigExtra : shiftedExtra;
    exp -= static_cast<std::int32_t>(!normal);
  } else if (maxShift == 63) {
    const int shift = countLeadingZeros64(sig);
    // 63 - shift, written so that the compiler sees the bit index that its
    // count instruction gives.
    const int top = 63 ^ shift;
    sig = (sig << shift) | ((sigExtra >> 1) >> top);
    sigExtra <<= shift;
    exp -= shift;
  }
  // Up when sigExtra is above one half, or at one half with sig odd.  An
  // exact half is rare, so it is taken out of line, and the common case is a
  // single comparison.
  if (GRADOVERT_EXTF80_UNLIKELY(sigExtra == kTopBit)) return roundTieToEvenExtF80(sign, exp, sig);
  sig += static_cast<std::uint64_t>(sigExtra > kTopBit);
  if (GRADOVERT_EXTF80_UNLIKELY(sig == 0)) {  // all ones rounded up: the next power of two
    sig = kTopBit;
    ++exp;
  }
  return {sign, extF80::finite, exp, sig};
}

// a + b where a or b is not finite; b carries its effective sign already,
// unless it is a NaN.
GRADOVERT_EXTF80_COLD extF80 addSpecialExtF80(extF80 a, extF80 b) {
  if (a.kind == extF80::nan || b.kind == extF80::nan) return propagateNaNExtF80(a, b);
  if (a.kind == extF80::infinity) {
    if (b.kind == extF80::infinity && a.sign != b.sign) return defaultNaNExtF80;
    return a;
  }
  if (b.kind == extF80::infinity) return b;
  if (a.kind == extF80::zero) {
    if (b.kind == extF80::zero) return zeroExtF80(a.sign && b.sign);
    return b;
  }
  return a;  // b is zero
}

// a + (-1)^negateB * b.  A NaN is returned with its own sign, so negateB is
// applied to it only after NaNs are dealt with.
GRADOVERT_EXTF80_INLINE extF80 addSignedExtF80(extF80 a, extF80 b, bool negateB) {
  if (a.kind != extF80::finite || b.kind != extF80::finite) {
    if (b.kind != extF80::nan) b.sign = b.sign != negateB;
    return addSpecialExtF80(a, b);
  }
  b.sign = b.sign != negateB;

  // Both finite and nonzero.  Which one is larger and whether the signs agree
  // depend on the data, so one path serves every case, with selects where
  // they differ.  The larger operand ("big"; a when the magnitudes are equal) goes
  // into a 128-bit window at bits 126 to 63, leaving the top bit free for a
  // carry; the smaller one is aligned below it, its bits shifted past the
  // bottom of the window kept as a sticky bit, and added or subtracted.
  // |big| >= |small|, so the difference never borrows past the top.
  const std::int32_t diff = a.exp - b.exp;
  const std::int32_t bigExp = diff < 0 ? b.exp : a.exp;
  const std::uint32_t dist = static_cast<std::uint32_t>(diff < 0 ? -diff : diff);
  // (The exponents are compared as unsigned numbers with the sign bit
  // flipped, which keeps their order.)
  const bool swap = lessThan128({static_cast<std::uint32_t>(a.exp) ^ UINT32_C(0x80000000), a.sig},
                                {static_cast<std::uint32_t>(b.exp) ^ UINT32_C(0x80000000), b.sig});
  const std::uint64_t bigSig = swap ? b.sig : a.sig;
  const std::uint64_t smallSig = a.sig ^ b.sig ^ bigSig;
  const bool sign = a.sign != (swap & (a.sign != b.sign));
  const U128 sum = addOrSubtract128({bigSig >> 1, bigSig << 63},
                                    shiftRightJam128(smallSig, dist + 1), a.sign != b.sign);
  // The sum's top bit is bit 127, 126 or (after a borrow) 125 of the window,
  // except when the significands cancel; the sticky bit is set only when
  // dist >= 2, where they cannot, so it stays at the bottom.
  if (GRADOVERT_EXTF80_UNLIKELY(sum.hi == 0)) {
    // Cancellation down into the lower word (exact there), or to zero.
    if (sum.lo == 0) return zeroExtF80(false);
    return roundPackToExtF80<63>(sign, bigExp - 63, sum.lo, 0);
  }
  return roundPackToExtF80<63>(sign, bigExp + 1, sum.hi, sum.lo);
}

GRADOVERT_EXTF80_COLD extF80 mulSpecialExtF80(extF80 a, extF80 b) {
  if (a.kind == extF80::nan || b.kind == extF80::nan) return propagateNaNExtF80(a, b);
  const bool sign = a.sign != b.sign;
  if (a.kind == extF80::infinity || b.kind == extF80::infinity) {
    if (a.kind == extF80::zero || b.kind == extF80::zero) return defaultNaNExtF80;
    return infExtF80(sign);
  }
  return zeroExtF80(sign);
}

GRADOVERT_EXTF80_COLD extF80 divSpecialExtF80(extF80 a, extF80 b) {
  if (a.kind == extF80::nan || b.kind == extF80::nan) return propagateNaNExtF80(a, b);
  const bool sign = a.sign != b.sign;
  if (a.kind == extF80::infinity) {
    if (b.kind == extF80::infinity) return defaultNaNExtF80;
    return infExtF80(sign);
  }
  if (b.kind == extF80::infinity) return zeroExtF80(sign);
  if (b.kind == extF80::zero) {
    if (a.kind == extF80::zero) return defaultNaNExtF80;
    return infExtF80(sign);
  }
  return zeroExtF80(sign);  // a is zero
}

}  // namespace extf80_detail

// Exact.  Subnormal floats come out normalised; a NaN keeps its sign and
// payload and is made quiet.
GRADOVERT_EXTF80_INLINE extF80 f32_to_extF80(float a) {
  using namespace extf80_detail;
  std::uint32_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const bool sign = (bits >> 31) != 0;
  const std::int32_t biasedExp = static_cast<std::int32_t>((bits >> 23) & 0xFF);
  const std::uint64_t frac = bits & 0x7FFFFF;

  if (biasedExp == 0xFF) {
    if (frac == 0) return infExtF80(sign);
    return {sign, extF80::nan, 0, kTopBit | kQuietBit | (frac << 40)};
  }
  if (biasedExp == 0) {
    if (frac == 0) return zeroExtF80(sign);
    // Subnormal: frac * 2^-149.
    const int shift = countLeadingZeros64(frac);
    return {sign, extF80::finite, -86 - shift, frac << shift};
  }
  return {sign, extF80::finite, biasedExp - 127, (frac | 0x800000) << 40};
}

GRADOVERT_EXTF80_INLINE extF80 extF80_add(extF80 a, extF80 b) {
  return extf80_detail::addSignedExtF80(a, b, false);
}

GRADOVERT_EXTF80_INLINE extF80 extF80_sub(extF80 a, extF80 b) {
  return extf80_detail::addSignedExtF80(a, b, true);
}

GRADOVERT_EXTF80_INLINE extF80 extF80_mul(extF80 a, extF80 b) {
  using namespace extf80_detail;
  if (a.kind != extF80::finite || b.kind != extF80::finite) return mulSpecialExtF80(a, b);
  const bool sign = a.sign != b.sign;
  const std::int32_t exp = a.exp + b.exp + 1;
  // The product lies in [2^126, 2^128); the low half is exact here and
  // roundPackToExtF80 shifts it up by one when bit 127 is clear.
  const U128 product = mul64To128(a.sig, b.sig);
  return roundPackToExtF80<1>(sign, exp, product.hi, product.lo);
}

GRADOVERT_EXTF80_INLINE extF80 extF80_div(extF80 a, extF80 b) {
  using namespace extf80_detail;
  if (a.kind != extF80::finite || b.kind != extF80::finite) return divSpecialExtF80(a, b);
  const bool sign = a.sign != b.sign;

  // A divisor whose significand ends in two zero bits or more (at most 62
  // significant bits: every float, so both divisors of the formulas) and is
  // not a power of two: T from its reciprocal gives the quotient and the
  // rounding bit at once, with no remainder.  The choice depends on the
  // divisor alone, so every build runs the same way for the same operands;
  // where the divisor is a constant, its reciprocal is too, and the compiler
  // works it out when it optimises.
  // T / 2^64 lies above x = a.sig * 2^64 / b.sig by less than 2^-63, so
  // 2T / 2^64 above 2x by less than 2^-62.  The fractional parts of x and 2x
  // are k / b.sig with k a multiple of 4 (as a.sig * 2^64 and b.sig are), so
  // at least 4 / b.sig > 2^-62 below the next integer: the integer parts of
  // T / 2^64 and 2T / 2^64 are exactly those of x and 2x.
  if ((b.sig & 3) == 0 && b.sig != kTopBit) {
    bool notSmaller;  // x >= 2^64 exactly when a.sig >= b.sig
    const U128 t = mulByReciprocal128(a.sig, reciprocal128(b.sig), &notSmaller);
    const std::int32_t exp = a.exp - b.exp - 1 + static_cast<std::int32_t>(notSmaller);
    // The 64-bit quotient and the bit after it: the integer part of x, or of
    // 2x when x < 2^64.
    const std::uint64_t q = notSmaller ? (t.hi >> 1) | kTopBit : t.hi;
    const std::uint64_t roundBit = notSmaller ? t.hi & 1 : t.lo >> 63;
    // The rest is never exactly one half (see below), so a sticky bit stands
    // for whatever follows the rounding bit.
    return roundPackToExtF80<0>(sign, exp, q, (roundBit << 63) | 1);
  }
  // Any other divisor (a power of two, or one with a low bit set, which no
  // formula has): a division with its remainder.
  // Scale the dividend so that the quotient has exactly 64 bits.
  const bool smaller = a.sig < b.sig;
  const std::int32_t exp = a.exp - b.exp - static_cast<std::int32_t>(smaller);
  const U128 num = {a.sig >> static_cast<int>(!smaller), (a.sig << 63) & ~maskIf(smaller)};
  std::uint64_t rem;
  const std::uint64_t q = div128By64(num, b.sig, &rem);
  // The rest of the quotient, rem / b.sig, is never exactly one half: that
  // would make 2 * num / b.sig an odd integer, but with b.sig = 2^k * m, m
  // odd and k < 64, it is 2^(65 - k) or 2^(64 - k) times num's factor
  // a.sig / m, so even, or not an integer.  So all the rounding needs is
  // whether it is above one half, rem > b.sig / 2; the sticky bit, set
  // whatever the rest, changes nothing where it is zero.
  const std::uint64_t extra = (static_cast<std::uint64_t>(rem > (b.sig >> 1)) << 63) | 1;
  // The dividend was scaled so that q has its bit 63 set.
  return roundPackToExtF80<0>(sign, exp, q, extra);
}

// A single rounding from the 64-bit significand straight to binary32,
// nearest with ties to even: overflow gives the infinity of the sign, tiny
// values the correctly rounded subnormal or zero.  A NaN keeps its sign and
// the top 22 payload bits and is made quiet.
GRADOVERT_EXTF80_INLINE float extF80_to_f32(extF80 a) {
  using namespace extf80_detail;
  const std::uint32_t sign = a.sign ? UINT32_C(0x80000000) : 0;
  std::uint32_t bits = sign;
  if (GRADOVERT_EXTF80_LIKELY(a.kind == extF80::finite && a.exp >= -126 && a.exp <= 127)) {
    // The normal range, without a branch on the rounding: kept has its
    // integer bit at bit 23, so adding it to the biased exponent minus one
    // carries correctly into the exponent when rounding reaches the next
    // power of two (and into infinity).
    // An exact half goes up only from an odd kept, as in roundPackToExtF80;
    // being rare, that case adds the lowest bit of kept out of line.
    std::uint64_t kept = a.sig >> 40;
    const std::uint64_t lost = a.sig << 24;
    kept += GRADOVERT_EXTF80_UNLIKELY(lost == kTopBit) ? lowestBitExtF80(kept)
                                                       : static_cast<std::uint64_t>(lost > kTopBit);
    bits |= (static_cast<std::uint32_t>(a.exp + 126) << 23) + static_cast<std::uint32_t>(kept);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
  }
  switch (a.kind) {
    case extF80::zero:
      break;
    case extF80::infinity:
      bits |= 0x7F800000;
      break;
    case extF80::nan:
      bits |= 0x7FC00000 | static_cast<std::uint32_t>((a.sig >> 40) & 0x7FFFFF);
      break;
    case extF80::finite: {
      if (a.exp > 127) {
        bits |= 0x7F800000;
        break;
      }
      // Keep 24 bits, fewer below 2^-126 where the float ulp is 2^-149.
      const std::uint32_t dist = 40 + static_cast<std::uint32_t>(a.exp < -126 ? -126 - a.exp : 0);
      std::uint64_t kept = 0, lost = 1;  // beyond 64: less than half an ulp
      if (dist < 64) {
        kept = a.sig >> dist;
        lost = a.sig << (64 - dist);
      } else if (dist == 64) {
        lost = a.sig;
      }
      if (lost > kTopBit || (lost == kTopBit && (kept & 1))) ++kept;
      // kept has its integer bit at bit 23, so adding it to the biased
      // exponent minus one carries correctly into the exponent when
      // rounding reaches the next power of two (and into infinity).  Below
      // 2^-126 it is the subnormal encoding as it stands.
      const std::uint32_t expField =
          a.exp < -126 ? 0 : static_cast<std::uint32_t>(a.exp + 126) << 23;
      bits |= expField + static_cast<std::uint32_t>(kept);
      break;
    }
  }
  float result;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

}  // namespace GRADOVERT_EXTF80_VARIANT

}  // namespace gradovert

#endif
