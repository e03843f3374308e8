// SPDX-License-Identifier: MIT
// Unsigned integer helpers of the software double-extended arithmetic: the
// leading-zero count, the 64 x 64 -> 128-bit product, the 128 / 64-bit
// quotient and the right shift into a 128-bit window.  Nothing here knows
// about floating point.
//
// Each helper has two builds.  Where the compiler has unsigned __int128 (and
// GRADOVERT_NO_INT128 is not defined) the products use it and the quotient
// uses the machine's 128 / 64 divide where there is one; otherwise 64-bit
// operations alone do the work.  The two builds live in different inline
// namespaces, so programs that mix translation units of both stay correct.
#ifndef GRADOVERT_CONVERSION_EXTF80_INTERNAL_H
#define GRADOVERT_CONVERSION_EXTF80_INTERNAL_H

#include <cstdint>

namespace gradovert {

#if defined(__SIZEOF_INT128__) && !defined(GRADOVERT_NO_INT128)
#define GRADOVERT_EXTF80_INT128 1
#else
#define GRADOVERT_EXTF80_INT128 0
#endif

// x86-64 divides 128 by 64 bits in one instruction (divq).
#if GRADOVERT_EXTF80_INT128 && defined(__x86_64__) && defined(__GNUC__)
#define GRADOVERT_EXTF80_HARDWARE_DIVIDE 1
#else
#define GRADOVERT_EXTF80_HARDWARE_DIVIDE 0
#endif

// The operations are small once their constant operands fold in, but only
// when they are inlined into the caller, which compilers would not always do
// on their own.
#if defined(__GNUC__)
#define GRADOVERT_EXTF80_INLINE inline __attribute__((always_inline))
#define GRADOVERT_EXTF80_COLD inline __attribute__((noinline, cold))
#define GRADOVERT_EXTF80_UNLIKELY(c) __builtin_expect(static_cast<bool>(c), 0)
#define GRADOVERT_EXTF80_LIKELY(c) __builtin_expect(static_cast<bool>(c), 1)
#else
#define GRADOVERT_EXTF80_INLINE inline
#define GRADOVERT_EXTF80_COLD inline
#define GRADOVERT_EXTF80_UNLIKELY(c) (c)
#define GRADOVERT_EXTF80_LIKELY(c) (c)
#endif

// The inline namespace of this build's variant.
#if GRADOVERT_EXTF80_INT128
#define GRADOVERT_EXTF80_VARIANT extf80_int128
#else
#define GRADOVERT_EXTF80_VARIANT extf80_portable
#endif

inline namespace GRADOVERT_EXTF80_VARIANT {
namespace extf80_detail {

#if GRADOVERT_EXTF80_INT128
__extension__ typedef unsigned __int128 uint128;  // __extension__: not ISO C++
#endif

struct U128 {
  std::uint64_t hi, lo;
};

constexpr std::uint64_t kLow32 = 0xFFFFFFFF;

// a != 0.  Kept for compilers without the builtin, and tested against it.
inline int countLeadingZeros64Portable(std::uint64_t a) {
  int n = 0;
  if (!(a >> 32)) {
    n += 32;
    a <<= 32;
  }
  if (!(a >> 48)) {
    n += 16;
    a <<= 16;
  }
  if (!(a >> 56)) {
    n += 8;
    a <<= 8;
  }
  if (!(a >> 60)) {
    n += 4;
    a <<= 4;
  }
  if (!(a >> 62)) {
    n += 2;
    a <<= 2;
  }
  if (!(a >> 63)) {
    n += 1;
  }
  return n;
}

// a != 0.
GRADOVERT_EXTF80_INLINE int countLeadingZeros64(std::uint64_t a) {
#if defined(__GNUC__)
  return __builtin_clzll(a);
#else
  return countLeadingZeros64Portable(a);
#endif
}

// All ones when c holds, else zero: for selecting without a branch, where
// the condition depends on the data and so cannot be predicted.
GRADOVERT_EXTF80_INLINE std::uint64_t maskIf(bool c) { return 0 - static_cast<std::uint64_t>(c); }

GRADOVERT_EXTF80_INLINE U128 mul64To128(std::uint64_t a, std::uint64_t b) {
  // A factor whose low half is zero needs two partial products, not four.
  // (b first: where one factor is a constant the caller passes it there, and
  // the constants of the formulas have at most 24 significant bits.)
  if ((b & kLow32) == 0) {
    const std::uint64_t bHi = b >> 32;
    const std::uint64_t low = (a & kLow32) * bHi, high = (a >> 32) * bHi;
    return {high + (low >> 32), low << 32};
  }
#if GRADOVERT_EXTF80_INT128
  const uint128 p = static_cast<uint128>(a) * b;
  return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
  if ((a & kLow32) == 0) {
    const std::uint64_t aHi = a >> 32;
    const std::uint64_t low = (b & kLow32) * aHi, high = (b >> 32) * aHi;
    return {high + (low >> 32), low << 32};
  }
  const std::uint64_t aHi = a >> 32, aLo = a & kLow32;
  const std::uint64_t bHi = b >> 32, bLo = b & kLow32;
  const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
  // Middle column: three 32-bit terms, so it cannot overflow.
  const std::uint64_t mid = (ll >> 32) + (lh & kLow32) + (hl & kLow32);
  return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & kLow32)};
#endif
}

// (n.hi:n.lo) / d for n.hi < d, bit 63 of d set and the low 32 bits of d
// zero: long division by the 32-bit top half of d, two quotient digits of
// 32 bits each, with 64-bit divisions only.  Returns the quotient (which fits
// in 64 bits) and leaves the remainder in *rem.
GRADOVERT_EXTF80_INLINE std::uint64_t div128ByShort64(U128 n, std::uint64_t d, std::uint64_t* rem) {
  const std::uint64_t dHi = d >> 32;
  const std::uint64_t q1 = n.hi / dHi;  // below 2^32, as n.hi < dHi * 2^32
  const std::uint64_t r1 = n.hi - q1 * dHi;
  const std::uint64_t mid = (r1 << 32) | (n.lo >> 32);
  const std::uint64_t q0 = mid / dHi;  // below 2^32, as r1 < dHi
  const std::uint64_t r0 = mid - q0 * dHi;
  *rem = (r0 << 32) | (n.lo & kLow32);
  return (q1 << 32) | q0;
}

// (n.hi:n.lo) / d for n.hi < d and bit 63 of d set: returns the quotient
// (which then fits in 64 bits) and leaves the remainder in *rem.
GRADOVERT_EXTF80_INLINE std::uint64_t div128By64General(U128 n, std::uint64_t d,
                                                        std::uint64_t* rem) {
#if GRADOVERT_EXTF80_HARDWARE_DIVIDE
  // One divq: n.hi < d, so the quotient fits and the instruction cannot trap.
  // (Dividing the unsigned __int128 would call a library routine instead.)
  std::uint64_t q, r;
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(n.lo), "d"(n.hi), "rm"(d) : "cc");
  *rem = r;
  return q;
#elif GRADOVERT_EXTF80_INT128
  const uint128 num = (static_cast<uint128>(n.hi) << 64) | n.lo;
  const std::uint64_t q = static_cast<std::uint64_t>(num / d);
  *rem = n.lo - q * d;  // modulo 2^64; the true remainder is below d
  return q;
#else
  // Schoolbook division in base 2^32 (Knuth's algorithm D with two
  // quotient digits); d is already normalised.  Each estimated digit is
  // at most two too large and is corrected against the divisor's low half.
  const std::uint64_t base = UINT64_C(1) << 32;
  const std::uint64_t dHi = d >> 32, dLo = d & kLow32;
  const std::uint64_t n1 = n.lo >> 32, n0 = n.lo & kLow32;

  std::uint64_t q1 = n.hi / dHi;
  std::uint64_t r = n.hi - q1 * dHi;
  while (q1 >= base || q1 * dLo > ((r << 32) | n1)) {
    --q1;
    r += dHi;
    if (r >= base) break;
  }
  // Wraps modulo 2^64, but the true value is below d.
  const std::uint64_t mid = (n.hi << 32) + n1 - q1 * d;

  std::uint64_t q0 = mid / dHi;
  r = mid - q0 * dHi;
  while (q0 >= base || q0 * dLo > ((r << 32) | n0)) {
    --q0;
    r += dHi;
    if (r >= base) break;
  }
  *rem = (mid << 32) + n0 - q0 * d;
  return (q1 << 32) | q0;
#endif
}

// W = ceil(2^192 / d) - 2^128 for 2^63 < d < 2^64, d not a power of two:
// floor((2^192 - 1) / d) + 1 by long division in base 2^64, whose top
// quotient digit is 1.  Two divisions: where d is a constant, as the
// divisors of the formulas are, the compiler works them out when it
// optimises (the divide instruction would not fold, so it is not used here).
GRADOVERT_EXTF80_INLINE U128 reciprocal128(std::uint64_t d) {
  const std::uint64_t ones = ~UINT64_C(0);
#if GRADOVERT_EXTF80_INT128
  const uint128 high = (static_cast<uint128>(ones - d) << 64) | ones;
  const uint128 low = (static_cast<uint128>(high % d) << 64) | ones;
  const uint128 w = (static_cast<uint128>(high / d) << 64) + low / d + 1;
  return {static_cast<std::uint64_t>(w >> 64), static_cast<std::uint64_t>(w)};
#else
  std::uint64_t r1, r0;
  const std::uint64_t w1 = div128By64General({ones - d, ones}, d, &r1);
  const std::uint64_t w0 = div128By64General({r1, ones}, d, &r0) + 1;
  return {w1 + static_cast<std::uint64_t>(w0 == 0), w0};
#endif
}

// For w = reciprocal128(d): T = a * 2^64 + floor(a * W / 2^64) + 1, a 129-bit
// number returned as its top bit (*top) and the 128 bits below, whose value
// T / 2^64 exceeds a * 2^64 / d by more than 0 and less than 2^-63:
// V = 2^128 + W exceeds 2^192 / d by less than 1, so a * V / 2^128 exceeds
// a * 2^64 / d by less than a / 2^128 < 2^-64, and T / 2^64 exceeds
// a * V / 2^128 by at most 2^-64.  Two products and no division.
GRADOVERT_EXTF80_INLINE U128 mulByReciprocal128(std::uint64_t a, U128 w, bool* top) {
  const U128 p1 = mul64To128(a, w.hi);
  const U128 p0 = mul64To128(a, w.lo);
  // a * w.hi + p0.hi + 1 <= (2^64 - 1)^2 + 2^64 < 2^128: no carry out.
  const std::uint64_t lo = p1.lo + p0.hi + 1;
  const std::uint64_t mid = p1.hi + static_cast<std::uint64_t>(lo <= p1.lo);
  const std::uint64_t hi = a + mid;
  *top = hi < a;
  return {hi, lo};
}

// (n.hi:n.lo) / d for n.hi < d and bit 63 of d set: returns the quotient
// (which then fits in 64 bits) and leaves the remainder in *rem.  The divide
// instruction where there is one, else the short division when d has at
// most 32 significant bits, else the general one.
GRADOVERT_EXTF80_INLINE std::uint64_t div128By64(U128 n, std::uint64_t d, std::uint64_t* rem) {
  if (!GRADOVERT_EXTF80_HARDWARE_DIVIDE && (d & kLow32) == 0) return div128ByShort64(n, d, rem);
  return div128By64General(n, d, rem);
}

// Shifts sig right by dist into a 128-bit window (result in hi, the bits
// shifted out in lo); bits falling off the bottom of lo are ORed into its
// lowest bit.  One path for every distance: any distance from 127 on gives
// the same window as 127 (lo = whether sig is nonzero).
// The significand and the distance are of different widths, as in SoftFloat.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
GRADOVERT_EXTF80_INLINE U128 shiftRightJam128(std::uint64_t sig, std::uint32_t dist) {
  const std::uint32_t d = dist < 127 ? dist : 127;
  const std::uint32_t s = d & 63;
  const std::uint64_t high = sig >> s;
  const std::uint64_t low = (sig << (63 - s)) << 1;  // what fell out of high
  const bool wide = d >= 64;
  return {wide ? 0 : high, wide ? high | static_cast<std::uint64_t>(low != 0) : low};
}

// x < y as 128-bit numbers.
GRADOVERT_EXTF80_INLINE bool lessThan128(U128 x, U128 y) {
#if GRADOVERT_EXTF80_INT128
  return ((static_cast<uint128>(x.hi) << 64) | x.lo) < ((static_cast<uint128>(y.hi) << 64) | y.lo);
#else
  return (x.hi < y.hi) | ((x.hi == y.hi) & (x.lo < y.lo));
#endif
}

// x + y, or x - y when subtract holds (then x >= y), modulo 2^128: both are
// formed, side by side, and one is selected (or branched to, where the
// compiler sees that subtract is the sign of an operand).
GRADOVERT_EXTF80_INLINE U128 addOrSubtract128(U128 x, U128 y, bool subtract) {
#if GRADOVERT_EXTF80_INT128
  const uint128 wx = (static_cast<uint128>(x.hi) << 64) | x.lo;
  const uint128 wy = (static_cast<uint128>(y.hi) << 64) | y.lo;
  const uint128 r = subtract ? wx - wy : wx + wy;
  return {static_cast<std::uint64_t>(r >> 64), static_cast<std::uint64_t>(r)};
#else
  const std::uint64_t sumLo = x.lo + y.lo;
  const std::uint64_t sumHi = x.hi + y.hi + static_cast<std::uint64_t>(sumLo < x.lo);
  const std::uint64_t diffLo = x.lo - y.lo;
  const std::uint64_t diffHi = x.hi - y.hi - static_cast<std::uint64_t>(x.lo < y.lo);
  return {subtract ? diffHi : sumHi, subtract ? diffLo : sumLo};
#endif
}

}  // namespace extf80_detail
}  // namespace GRADOVERT_EXTF80_VARIANT

}  // namespace gradovert

#endif
