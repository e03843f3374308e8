// Software double-extended arithmetic, integer operations only.  Each
// operation works out its exact result as a 64-bit significand plus 64 more
// bits below it (the lowest of them "sticky": set when anything nonzero was
// shifted out further down) and hands it to roundPackToExtF80, the one
// rounding step they all share.
#include "conversion/extf80.h"

#include <cstring>

#if defined(__SIZEOF_INT128__) && !defined(GRADOVERT_NO_INT128)
#define GRADOVERT_HAVE_INT128 1
#endif

namespace {

constexpr std::uint64_t topBit = UINT64_C(0x8000000000000000);
constexpr std::uint64_t quietBit = UINT64_C(0x4000000000000000);

constexpr extF80 zeroExtF80(bool sign) { return {sign, extF80::zero, 0, 0}; }
constexpr extF80 infExtF80(bool sign) { return {sign, extF80::infinity, 0, topBit}; }

// What the x87 returns for an invalid operation: the "real indefinite".
constexpr extF80 defaultNaNExtF80 = {true, extF80::nan, 0, topBit | quietBit};

#ifdef GRADOVERT_HAVE_INT128
__extension__ typedef unsigned __int128 uint128; // __extension__: not ISO C++
#endif

struct U128 {
    std::uint64_t hi, lo;
};

int countLeadingZeros64(std::uint64_t a) // a != 0
{
    int n = 0;
    if (!(a >> 32)) { n += 32; a <<= 32; }
    if (!(a >> 48)) { n += 16; a <<= 16; }
    if (!(a >> 56)) { n += 8; a <<= 8; }
    if (!(a >> 60)) { n += 4; a <<= 4; }
    if (!(a >> 62)) { n += 2; a <<= 2; }
    if (!(a >> 63)) { n += 1; }
    return n;
}

U128 mul64To128(std::uint64_t a, std::uint64_t b)
{
#ifdef GRADOVERT_HAVE_INT128
    const uint128 p = static_cast<uint128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    const std::uint64_t aHi = a >> 32, aLo = a & 0xFFFFFFFF;
    const std::uint64_t bHi = b >> 32, bLo = b & 0xFFFFFFFF;
    const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    // Middle column: three 32-bit terms, so it cannot overflow.
    const std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFF) + (hl & 0xFFFFFFFF);
    return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xFFFFFFFF)};
#endif
}

// (n.hi:n.lo) / d for n.hi < d and bit 63 of d set: returns the quotient
// (which then fits in 64 bits) and leaves the remainder in *rem.
std::uint64_t div128By64(U128 n, std::uint64_t d, std::uint64_t* rem)
{
#ifdef GRADOVERT_HAVE_INT128
    const uint128 num = (static_cast<uint128>(n.hi) << 64) | n.lo;
    const std::uint64_t q = static_cast<std::uint64_t>(num / d);
    *rem = n.lo - q * d; // modulo 2^64; the true remainder is below d
    return q;
#else
    // Schoolbook division in base 2^32 (Knuth's algorithm D with two
    // quotient digits); d is already normalised.  Each estimated digit is
    // at most two too large and is corrected against the divisor's low half.
    const std::uint64_t base = UINT64_C(1) << 32;
    const std::uint64_t dHi = d >> 32, dLo = d & 0xFFFFFFFF;
    const std::uint64_t n1 = n.lo >> 32, n0 = n.lo & 0xFFFFFFFF;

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

// Shifts sig right by dist into a 128-bit window (result in hi, the bits
// shifted out in lo); bits falling off the bottom of lo are ORed into its
// lowest bit.
U128 shiftRightJam128(std::uint64_t sig, std::uint32_t dist)
{
    if (dist == 0) return {sig, 0};
    if (dist < 64) return {sig >> dist, sig << (64 - dist)};
    if (dist == 64) return {0, sig};
    if (dist < 128) {
        const std::uint32_t d = dist - 64;
        return {0, (sig >> d) | static_cast<std::uint64_t>((sig << (64 - d)) != 0)};
    }
    return {0, static_cast<std::uint64_t>(sig != 0)};
}

// Rounds sign * (sig + sigExtra / 2^64) * 2^(exp - 63) to a 64-bit
// significand, nearest with ties to even.  A sig with bit 63 clear is first
// normalised by shifting bits of sigExtra up; callers only pass a sticky bit
// in sigExtra when at most one such shift is needed, so that bit stays
// below the rounding position.  sig and sigExtra must not both be zero.
extF80 roundPackToExtF80(bool sign, std::int32_t exp, std::uint64_t sig, std::uint64_t sigExtra)
{
    if (sig == 0) {
        sig = sigExtra;
        sigExtra = 0;
        exp -= 64;
    }
    const int shift = countLeadingZeros64(sig);
    if (shift != 0) {
        sig = (sig << shift) | (sigExtra >> (64 - shift));
        sigExtra <<= shift;
        exp -= shift;
    }
    if (sigExtra > topBit || (sigExtra == topBit && (sig & 1))) {
        ++sig;
        if (sig == 0) {
            sig = topBit;
            ++exp;
        }
    }
    return {sign, extF80::finite, exp, sig};
}

extF80 quieted(extF80 a)
{
    a.sig |= quietBit;
    return a;
}

// At least one of a and b is a NaN.  As the x87 does: a NaN against a
// number gives that NaN, two NaNs give the one with the larger significand,
// the positive one if the significands are equal.  This also puts a quiet
// NaN before a signalling one, whose significand lacks the quiet bit.  The
// result is always quiet.
extF80 propagateNaNExtF80(const extF80& a, const extF80& b)
{
    if (b.kind != extF80::nan) return quieted(a);
    if (a.kind != extF80::nan) return quieted(b);
    if (a.sig != b.sig) return quieted(a.sig > b.sig ? a : b);
    return quieted(a.sign ? b : a);
}

// a + (-1)^negateB * b.  A NaN is returned with its own sign, so negateB is
// applied only after NaNs are dealt with.
extF80 addSignedExtF80(extF80 a, extF80 b, bool negateB)
{
    if (a.kind == extF80::nan || b.kind == extF80::nan) return propagateNaNExtF80(a, b);
    b.sign = b.sign != negateB;

    if (a.kind == extF80::infinity) {
        if (b.kind == extF80::infinity && a.sign != b.sign) return defaultNaNExtF80;
        return a;
    }
    if (b.kind == extF80::infinity) return b;
    if (a.kind == extF80::zero) {
        if (b.kind == extF80::zero) return zeroExtF80(a.sign && b.sign);
        return b;
    }
    if (b.kind == extF80::zero) return a;

    // Both finite and nonzero: make a the one of larger magnitude.
    if (a.exp < b.exp || (a.exp == b.exp && a.sig < b.sig)) {
        const extF80 t = a;
        a = b;
        b = t;
    }
    const U128 bAligned = shiftRightJam128(b.sig, static_cast<std::uint32_t>(a.exp - b.exp));

    if (a.sign == b.sign) {
        const std::uint64_t sum = a.sig + bAligned.hi;
        if (sum >= a.sig) return roundPackToExtF80(a.sign, a.exp, sum, bAligned.lo);
        // Carry out of bit 63: shift one right, the bit shifted out of sum
        // becoming the top of extra, the sticky bit kept at its bottom.
        const std::uint64_t extra = (sum << 63) | (bAligned.lo >> 1) | (bAligned.lo & 1);
        return roundPackToExtF80(a.sign, a.exp + 1, (sum >> 1) | topBit, extra);
    }

    // Magnitudes subtract; |a| >= |b|.  With equal exponents the difference
    // is exact, otherwise it is at least 2^62 and needs at most one shift.
    if (a.exp == b.exp && a.sig == b.sig) return zeroExtF80(false);
    const std::uint64_t extra = 0 - bAligned.lo;
    const std::uint64_t diff = a.sig - bAligned.hi - static_cast<std::uint64_t>(bAligned.lo != 0);
    return roundPackToExtF80(a.sign, a.exp, diff, extra);
}

} // namespace

extF80 f32_to_extF80(float a)
{
    std::uint32_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const bool sign = (bits >> 31) != 0;
    const std::int32_t biasedExp = static_cast<std::int32_t>((bits >> 23) & 0xFF);
    const std::uint64_t frac = bits & 0x7FFFFF;

    if (biasedExp == 0xFF) {
        if (frac == 0) return infExtF80(sign);
        return {sign, extF80::nan, 0, topBit | quietBit | (frac << 40)};
    }
    if (biasedExp == 0) {
        if (frac == 0) return zeroExtF80(sign);
        // Subnormal: frac * 2^-149.
        const int shift = countLeadingZeros64(frac);
        return {sign, extF80::finite, -86 - shift, frac << shift};
    }
    return {sign, extF80::finite, biasedExp - 127, (frac | 0x800000) << 40};
}

extF80 extF80_add(extF80 a, extF80 b) { return addSignedExtF80(a, b, false); }

extF80 extF80_sub(extF80 a, extF80 b) { return addSignedExtF80(a, b, true); }

extF80 extF80_mul(extF80 a, extF80 b)
{
    if (a.kind == extF80::nan || b.kind == extF80::nan) return propagateNaNExtF80(a, b);
    const bool sign = a.sign != b.sign;
    if (a.kind == extF80::infinity || b.kind == extF80::infinity) {
        if (a.kind == extF80::zero || b.kind == extF80::zero) return defaultNaNExtF80;
        return infExtF80(sign);
    }
    if (a.kind == extF80::zero || b.kind == extF80::zero) return zeroExtF80(sign);

    // The product lies in [2^126, 2^128); the low half is exact here and
    // roundPackToExtF80 shifts it up by one when bit 127 is clear.
    const U128 product = mul64To128(a.sig, b.sig);
    return roundPackToExtF80(sign, a.exp + b.exp + 1, product.hi, product.lo);
}

extF80 extF80_div(extF80 a, extF80 b)
{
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
    if (a.kind == extF80::zero) return zeroExtF80(sign);

    // Scale the dividend so that the quotient has exactly 64 bits.
    std::int32_t exp = a.exp - b.exp;
    U128 num;
    if (a.sig < b.sig) {
        num = {a.sig, 0};
        --exp;
    } else {
        num = {a.sig >> 1, a.sig << 63};
    }
    std::uint64_t rem;
    const std::uint64_t q = div128By64(num, b.sig, &rem);
    // The rest of the quotient is rem / b.sig < 1; say whether it is below,
    // at or above one half.  (A quotient of two 64-bit significands is never
    // exactly halfway, but nothing here relies on that.)
    std::uint64_t extra = 0;
    if (rem != 0) {
        const std::uint64_t rest = b.sig - rem;
        extra = rem < rest ? 1 : rem == rest ? topBit : topBit | 1;
    }
    return roundPackToExtF80(sign, exp, q, extra);
}

float extF80_to_f32(extF80 a)
{
    const std::uint32_t sign = a.sign ? UINT32_C(0x80000000) : 0;
    std::uint32_t bits = sign;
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
        std::uint64_t kept = 0, lost = 1; // beyond 64: less than half an ulp
        if (dist < 64) {
            kept = a.sig >> dist;
            lost = a.sig << (64 - dist);
        } else if (dist == 64) {
            lost = a.sig;
        }
        if (lost > topBit || (lost == topBit && (kept & 1))) ++kept;
        // kept has its integer bit at bit 23, so adding it to the biased
        // exponent minus one carries correctly into the exponent when
        // rounding reaches the next power of two (and into infinity).  Below
        // 2^-126 it is the subnormal encoding as it stands.
        const std::uint32_t expField = a.exp < -126 ? 0 : static_cast<std::uint32_t>(a.exp + 126) << 23;
        bits |= expField + static_cast<std::uint32_t>(kept);
        break;
    }
    }
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}
