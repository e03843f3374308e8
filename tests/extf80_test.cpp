// SPDX-License-Identifier: MIT
// Checks the software double-extended arithmetic against the x87 FPU itself:
// every expected value is what the hardware computes with precision control
// at 64 bits, round to nearest and all exceptions masked, and all 80 bits of
// each result are compared.  The integer helpers underneath are checked first,
// on every target, against plain bit-by-bit references.
#include "conversion/extf80.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/x87.h"
#include "float_bits.h"

using namespace gradovert;

// ---- the integer helpers, on every target ----------------------------------------

namespace {

namespace detail = extf80_detail;

// A 128-bit value as four 32-bit limbs, most significant first: the
// references below work on these with nothing wider than 64 bits.
struct Limbs {
  std::uint64_t l[4];
};

Limbs limbs(std::uint64_t hi, std::uint64_t lo) {
  return {{hi >> 32, hi & 0xFFFFFFFF, lo >> 32, lo & 0xFFFFFFFF}};
}

Limbs referenceProduct(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t x[2] = {a >> 32, a & 0xFFFFFFFF}, y[2] = {b >> 32, b & 0xFFFFFFFF};
  std::uint64_t acc[4] = {0, 0, 0, 0};
  for (int i = 1; i >= 0; --i) {
    for (int j = 1; j >= 0; --j) {
      std::uint64_t carry = x[i] * y[j];
      for (int k = i + j + 1; k >= 0 && carry != 0; --k) {
        carry += acc[k];
        acc[k] = carry & 0xFFFFFFFF;
        carry >>= 32;
      }
    }
  }
  return {{acc[0], acc[1], acc[2], acc[3]}};
}

bool operator==(const Limbs& x, const Limbs& y) {
  return x.l[0] == y.l[0] && x.l[1] == y.l[1] && x.l[2] == y.l[2] && x.l[3] == y.l[3];
}

Limbs plus(Limbs x, std::uint64_t r) {
  std::uint64_t carry = r & 0xFFFFFFFF;
  std::uint64_t high = r >> 32;
  for (int k = 3; k >= 0; --k) {
    carry += x.l[k] + (k == 2 ? high : 0);
    x.l[k] = carry & 0xFFFFFFFF;
    carry >>= 32;
  }
  return x;
}

// Significand-like words: random, with long runs of zeros or ones at the
// bottom, and the low half all zero often (the short-operand paths).
std::uint64_t randomWord(std::mt19937_64& rng) {
  std::uint64_t w = rng();
  switch (rng() % 4) {
    case 0:
      w &= ~UINT64_C(0) << (rng() % 64);
      break;
    case 1:
      w |= ~(~UINT64_C(0) << (rng() % 64));
      break;
    case 2:
      w &= ~UINT64_C(0) << 32;
      break;
    default:
      break;
  }
  return w;
}

TEST(ExtF80Helpers, LeadingZeroCounts) {
  for (int bit = 0; bit < 64; ++bit) {
    for (const std::uint64_t below : {UINT64_C(0), ~UINT64_C(0), UINT64_C(0x5555555555555555)}) {
      const std::uint64_t top = UINT64_C(1) << bit;
      const std::uint64_t a = top | (below & (top - 1));
      EXPECT_EQ(detail::countLeadingZeros64Portable(a), 63 - bit) << std::hex << a;
      EXPECT_EQ(detail::countLeadingZeros64(a), 63 - bit) << std::hex << a;
    }
  }
}

TEST(ExtF80Helpers, ProductsOfShortAndLongFactors) {
  std::mt19937_64 rng(0x3141);
  const std::uint64_t fixed[] = {0,
                                 1,
                                 0xFFFFFFFF,
                                 UINT64_C(0xFFFFFFFF00000000),
                                 ~UINT64_C(0),
                                 UINT64_C(0x8000000000000000),
                                 UINT64_C(0x9000000000000000)};
  for (const std::uint64_t a : fixed) {
    for (const std::uint64_t b : fixed) {
      const detail::U128 p = detail::mul64To128(a, b);
      EXPECT_TRUE(limbs(p.hi, p.lo) == referenceProduct(a, b)) << std::hex << a << " * " << b;
    }
  }
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t a = randomWord(rng), b = randomWord(rng);
    const detail::U128 p = detail::mul64To128(a, b);
    ASSERT_TRUE(limbs(p.hi, p.lo) == referenceProduct(a, b)) << std::hex << a << " * " << b;
  }
}

// The divisions give a quotient and remainder with q * d + rem = n and
// rem < d; the short one is only asked where the divisor's low half is zero.
TEST(ExtF80Helpers, QuotientsAndRemainders) {
  std::mt19937_64 rng(0x2718);
  for (int i = 0; i < 400000; ++i) {
    std::uint64_t d = randomWord(rng) | UINT64_C(0x8000000000000000);
    if (i % 2) d &= ~UINT64_C(0xFFFFFFFF);
    std::uint64_t hi = randomWord(rng);
    if (i % 7 == 0) hi = d - 1 - (rng() % 4);  // quotient digits at their largest
    if (hi >= d) hi %= d;
    const std::uint64_t lo = randomWord(rng);
    std::uint64_t rem = 0;
    const std::uint64_t q = detail::div128By64({hi, lo}, d, &rem);
    ASSERT_LT(rem, d) << std::hex << hi << ":" << lo << " / " << d;
    ASSERT_TRUE(plus(referenceProduct(q, d), rem) == limbs(hi, lo))
        << std::hex << hi << ":" << lo << " / " << d;
    if ((d & 0xFFFFFFFF) == 0) {
      std::uint64_t shortRem = 0;
      ASSERT_EQ(detail::div128ByShort64({hi, lo}, d, &shortRem), q)
          << std::hex << hi << ":" << lo << " / " << d;
      ASSERT_EQ(shortRem, rem) << std::hex << hi << ":" << lo << " / " << d;
    }
  }
}

// Numbers of any width as 32-bit limbs, least significant first, for the
// reciprocal checks below.
using Wide = std::vector<std::uint64_t>;

Wide wide(std::initializer_list<std::uint64_t> words) {  // most significant first
  Wide w;
  for (auto it = words.end(); it != words.begin();) {
    --it;
    w.push_back(*it & 0xFFFFFFFF);
    w.push_back(*it >> 32);
  }
  return w;
}

Wide times(const Wide& x, std::uint64_t m) {
  Wide r(x.size() + 2, 0);
  const std::uint64_t mLimbs[2] = {m & 0xFFFFFFFF, m >> 32};
  for (std::size_t j = 0; j < 2; ++j) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      carry += r[i + j] + x[i] * mLimbs[j];
      r[i + j] = carry & 0xFFFFFFFF;
      carry >>= 32;
    }
    for (std::size_t k = x.size() + j; carry != 0; ++k) {
      carry += r[k];
      r[k] = carry & 0xFFFFFFFF;
      carry >>= 32;
    }
  }
  return r;
}

// x - y for x >= y, or nothing when x < y.
bool minus(Wide x, Wide y, Wide* out) {
  const std::size_t n = std::max(x.size(), y.size());
  x.resize(n, 0);
  y.resize(n, 0);
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t sub = y[i] + borrow;
    borrow = x[i] < sub;
    x[i] = (x[i] - sub) & 0xFFFFFFFF;
  }
  if (borrow) return false;
  *out = x;
  return true;
}

bool less(Wide x, Wide y) {
  Wide ignored;
  return !minus(x, y, &ignored);
}

Wide power2(int k) {
  Wide w(static_cast<std::size_t>(k / 32 + 1), 0);
  w.back() = UINT64_C(1) << (k % 32);
  return w;
}

// Divisors above 2^63 whose last two bits are zero, as the reciprocal
// division takes them, including the largest and smallest.
std::uint64_t reciprocalDivisor(std::mt19937_64& rng, int i) {
  static const std::uint64_t fixed[] = {UINT64_C(0x8000000000000004), UINT64_C(0xFFFFFFFFFFFFFFFC),
                                        UINT64_C(0x9000000000000000), UINT64_C(0xA000000000000000),
                                        UINT64_C(0xC000000000000000), UINT64_C(0xFFFFFF0000000000)};
  if (i < 6) return fixed[i];
  std::uint64_t d = (randomWord(rng) | UINT64_C(0x8000000000000000)) & ~UINT64_C(3);
  if (d == UINT64_C(0x8000000000000000)) d += 4;
  return d;
}

// The reciprocal is ceil(2^192 / d) - 2^128, and T from it lies strictly
// between a * 2^128 / d and that plus 2 (in units of 2^-64), for the
// dividends at both ends and random ones.
TEST(ExtF80Helpers, ReciprocalsOfDivisors) {
  std::mt19937_64 rng(0x1618);
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t d = reciprocalDivisor(rng, i);
    const detail::U128 w = detail::reciprocal128(d);
    const Wide v = wide({1, w.hi, w.lo});  // 2^128 + W
    Wide below;
    ASSERT_TRUE(minus(v, wide({1}), &below));
    EXPECT_FALSE(less(times(v, d), power2(192))) << std::hex << d;
    EXPECT_TRUE(less(times(below, d), power2(192))) << std::hex << d;
    for (int j = 0; j < 40; ++j) {
      const std::uint64_t a = j == 0   ? UINT64_C(0x8000000000000000)
                              : j == 1 ? ~UINT64_C(0)
                                       : randomWord(rng) | UINT64_C(0x8000000000000000);
      bool top = false;
      const detail::U128 t = detail::mulByReciprocal128(a, w, &top);
      Wide excess;
      ASSERT_TRUE(minus(times(wide({top ? 1u : 0u, t.hi, t.lo}), d), wide({a, 0, 0}), &excess))
          << std::hex << a << " / " << d;
      EXPECT_FALSE(less(excess, wide({1}))) << std::hex << a << " / " << d;
      EXPECT_TRUE(less(excess, times(wide({2}), d))) << std::hex << a << " / " << d;
    }
  }
}

TEST(ExtF80Helpers, JammingShifts) {
  const std::uint64_t sigs[] = {1, UINT64_C(0x8000000000000000), ~UINT64_C(0),
                                UINT64_C(0x8000000000000001), UINT64_C(0x0123456789ABCDEF)};
  for (const std::uint64_t sig : sigs) {
    for (std::uint32_t dist = 0; dist < 300; ++dist) {
      // Bit by bit: bit k of sig lands at position 64 + k - dist of the
      // 128-bit window, or is lost below it into the sticky bit.
      std::uint64_t hi = 0, lo = 0;
      bool lost = false;
      for (std::uint32_t k = 0; k < 64; ++k) {
        if (!((sig >> k) & 1)) continue;
        const std::int64_t at = 64 + static_cast<std::int64_t>(k) - dist;
        if (at >= 64)
          hi |= UINT64_C(1) << (at - 64);
        else if (at >= 0)
          lo |= UINT64_C(1) << at;
        else
          lost = true;
      }
      lo |= static_cast<std::uint64_t>(lost);
      const detail::U128 got = detail::shiftRightJam128(sig, dist);
      EXPECT_EQ(got.hi, hi) << std::hex << sig << " >> " << std::dec << dist;
      EXPECT_EQ(got.lo, lo) << std::hex << sig << " >> " << std::dec << dist;
    }
  }
}

}  // namespace

// ---- the arithmetic against the x87 -----------------------------------------------

#if GRADOVERT_HAVE_X87

namespace {

constexpr std::uint64_t T = UINT64_C(0x8000000000000000);  // integer bit alone
constexpr std::uint64_t Q = UINT64_C(0x4000000000000000);  // quiet bit of a NaN
constexpr std::uint64_t ONES = ~UINT64_C(0);

class X87Environment : public ::testing::Environment {
 public:
  void SetUp() override { X87LoadControlWord(kX87ControlWordExtended); }
};
[[maybe_unused]] ::testing::Environment* const x87Environment =
    ::testing::AddGlobalTestEnvironment(new X87Environment);

// ---- values ---------------------------------------------------------------

extF80 fin(bool sign, std::int32_t exp, std::uint64_t sig) {
  return {sign, extF80::finite, exp, sig};
}
extF80 zero(bool sign) { return {sign, extF80::zero, 0, 0}; }
extF80 inf(bool sign) { return {sign, extF80::infinity, 0, T}; }
extF80 qnan(bool sign, std::uint64_t payload) { return {sign, extF80::nan, 0, T | Q | payload}; }
extF80 snan(bool sign, std::uint64_t payload) {
  return {sign, extF80::nan, 0, T | payload};
}  // payload != 0
extF80 flt(float f) { return f32_to_extF80(f); }

// The x87 register format: 64-bit significand in the low 8 bytes, then
// sign and 15-bit biased exponent.
extF80 fromLongDouble(long double x) {
  unsigned char bytes[sizeof x];
  std::memcpy(bytes, &x, sizeof x);
  std::uint64_t sig;
  std::uint16_t signExp;
  std::memcpy(&sig, bytes, 8);
  std::memcpy(&signExp, bytes + 8, 2);
  const bool sign = (signExp >> 15) != 0;
  const int biased = signExp & 0x7FFF;
  if (biased == 0x7FFF) return {sign, (sig << 1) != 0 ? extF80::nan : extF80::infinity, 0, sig};
  if (biased == 0 && sig == 0) return zero(sign);
  // Denormals and unnormals never arise here; they would show up as a
  // significand without its integer bit and so as a mismatch.
  return fin(sign, biased - 16383, sig);
}

long double toLongDouble(const extF80& a) {
  const int biased = a.kind == extF80::finite ? a.exp + 16383 : a.kind == extF80::zero ? 0 : 0x7FFF;
  const std::uint16_t signExp = static_cast<std::uint16_t>((a.sign ? 0x8000 : 0) | biased);
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &a.sig, 8);
  std::memcpy(bytes + 8, &signExp, 2);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

std::string show(const extF80& a) {
  static const char* const kinds[] = {"zero", "finite", "inf", "nan"};
  std::ostringstream out;
  out << (a.sign ? '-' : '+') << kinds[a.kind] << " exp=" << a.exp << " sig=0x" << std::hex
      << a.sig;
  return out.str();
}

std::string showF32(std::uint32_t bits) {
  std::ostringstream out;
  out << "0x" << std::hex << bits;
  return out.str();
}

::testing::AssertionResult same(const extF80& got, const extF80& want) {
  if (got.sign == want.sign && got.kind == want.kind && got.exp == want.exp && got.sig == want.sig)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << show(got) << ", x87 gives " << show(want);
}

::testing::AssertionResult sameF32(std::uint32_t got, std::uint32_t want) {
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << showF32(got) << ", x87 gives " << showF32(want);
}

// ---- the two sides ----------------------------------------------------------

enum class Op { add, sub, mul, div };
const char* const opNames[] = {"add", "sub", "mul", "div"};

// The volatile accesses keep the compiler from folding anything: each
// operation is carried out by the FPU at run time.
long double hwLoad(float f) {
  volatile float v = f;
  return v;
}

float hwToF32(const extF80& a) {
  volatile long double v = toLongDouble(a);
  return static_cast<float>(v);
}

extF80 hwOp(Op op, const extF80& a, const extF80& b) {
  volatile long double x = toLongDouble(a), y = toLongDouble(b);
  switch (op) {
    case Op::add:
      return fromLongDouble(x + y);
    case Op::sub:
      return fromLongDouble(x - y);
    case Op::mul:
      return fromLongDouble(x * y);
    case Op::div:
      break;
  }
  return fromLongDouble(x / y);
}

extF80 swOp(Op op, const extF80& a, const extF80& b) {
  switch (op) {
    case Op::add:
      return extF80_add(a, b);
    case Op::sub:
      return extF80_sub(a, b);
    case Op::mul:
      return extF80_mul(a, b);
    case Op::div:
      break;
  }
  return extF80_div(a, b);
}

::testing::AssertionResult checkOp(Op op, const extF80& a, const extF80& b) {
  ::testing::AssertionResult r = same(swOp(op, a, b), hwOp(op, a, b));
  if (!r)
    r << "\n  in " << opNames[static_cast<int>(op)] << "(" << show(a) << ", " << show(b) << ")";
  return r;
}

::testing::AssertionResult checkToF32(const extF80& a) {
  ::testing::AssertionResult r = sameF32(Bits(extF80_to_f32(a)), Bits(hwToF32(a)));
  if (!r) r << "\n  converting " << show(a);
  return r;
}

struct Case {
  Op op;
  extF80 a, b;
};

// ---- conversions ------------------------------------------------------------

TEST(ExtF80Convert, FromF32EdgeCases) {
  const std::uint32_t patterns[] = {
      0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x00000002, 0x00000003, 0x00400000,
      0x007FFFFF, 0x807FFFFF, 0x00800000, 0x3F800000, 0x42000000, 0x40A00000, 0x41100000,
      0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000, 0x7FFFFFFF,
      0xFFC12345, 0x7F800001, 0xFF800001, 0x7FBFFFFF, 0xFFA00000,
  };
  for (const std::uint32_t p : patterns) {
    EXPECT_TRUE(same(f32_to_extF80(FromBits(p)), fromLongDouble(hwLoad(FromBits(p)))))
        << "from " << showF32(p);
  }
}

TEST(ExtF80Convert, ToF32EdgeCases) {
  const extF80 values[] = {
      // Around the overflow threshold 2^128 * (1 - 2^-25), halfway between FLT_MAX and 2^128.
      fin(0, 127, 0xFFFFFF0000000000),
      fin(0, 127, 0xFFFFFF7FFFFFFFFF),
      fin(0, 127, 0xFFFFFF8000000000),
      fin(0, 127, 0xFFFFFF8000000001),
      fin(0, 127, ONES),
      fin(0, 128, T),
      fin(0, 1000, T),
      // Around the smallest normal 2^-126 and the largest subnormal.
      fin(0, -126, T),
      fin(0, -127, ONES),
      fin(0, -127, 0xFFFFFF0000000000),
      fin(0, -127, 0xFFFFFEFFFFFFFFFF),
      fin(0, -127, 0xFFFFFE0000000000),
      fin(0, -127, 0xFFFFFE8000000000),
      fin(0, -127, T),
      // Around the smallest subnormal 2^-149 and half of it.
      fin(0, -149, T),
      fin(0, -149, ONES),
      fin(0, -149, 0xC000000000000000),
      fin(0, -148, 0xA000000000000000),
      fin(0, -148, 0xE000000000000000),
      fin(0, -150, T),
      fin(0, -150, T | 1),
      fin(0, -150, 0xC000000000000000),
      fin(0, -151, ONES),
      fin(0, -151, 0xC000000000000000),
      fin(0, -1000, T),
      fin(0, -140, 0x9234567890ABCDEF),
      // Ties at 24 bits, and one that rounding through 53 bits first would get wrong.
      fin(0, 0, 0x8000008000000000),
      fin(0, 0, 0x8000018000000000),
      fin(0, 0, 0x8000008000000001),
      fin(0, 0, 0x800000FFFFFFFFFF),
      fin(0, 0, 0x8000007FFFFFFFFF),
      fin(0, 0, 0xFFFFFF8000000000),
      fin(0, 0, 0xFFFFFF7FFFFFFFFF),
      fin(0, 0, 0x8000008000000010),
      fin(0, 5, 0xC000000000000000),
      // Specials.
      zero(0),
      inf(0),
      qnan(0, 0),
      qnan(0, Q - 1),
      qnan(0, UINT64_C(0x12345) << 40),
      qnan(0, 0xFFFFFFFFFF),
      snan(0, 1),
      snan(0, UINT64_C(0x2000000000000000)),
      snan(0, Q - 1),
  };
  for (extF80 v : values) {
    EXPECT_TRUE(checkToF32(v));
    v.sign = true;
    EXPECT_TRUE(checkToF32(v));
  }
}

TEST(ExtF80Convert, RandomToF32) {
  // Exponents over the whole binary32 range and a little beyond each end.
  std::mt19937_64 rng(0x7066);
  std::uniform_int_distribution<std::int32_t> exps(-160, 130);
  for (int i = 0; i < 1000000; ++i) {
    std::uint64_t sig = rng() | T;
    if (i & 1) sig &= ONES << (rng() % 64);  // trailing zeros make exact ties common
    ASSERT_TRUE(checkToF32(fin((rng() & 1) != 0, exps(rng), sig)));
  }
}

// ---- arithmetic ---------------------------------------------------------------

TEST(ExtF80Arith, EdgeCases) {
  const extF80 one = fin(0, 0, T);
  const extF80 c = fin(0, 0, 0xC000000000000000);
  const std::uint64_t p1 = 0x123456789ABCDEF, p2 = 0x3EDCBA987654321;
  const Case cases[] = {
      // Ties to even and carries in addition and subtraction.
      {Op::add, one, fin(0, -64, T)},
      {Op::add, fin(0, 0, T | 1), fin(0, -64, T)},
      {Op::add, fin(0, 0, ONES), fin(0, 0, T)},
      {Op::add, fin(0, 0, ONES - 1), fin(0, 0, T)},
      {Op::add, fin(0, 0, ONES), fin(0, -63, T)},
      {Op::add, fin(0, 0, ONES), fin(0, -64, T)},
      {Op::add, fin(1, 0, ONES), fin(1, 0, ONES)},
      {Op::sub, one, fin(0, -65, T)},
      {Op::sub, one, fin(0, -65, T | 1)},
      {Op::sub, one, fin(0, -64, T)},
      {Op::sub, fin(0, 0, T | 1), fin(0, -64, T)},
      {Op::sub, fin(0, 0, T | 2), fin(0, -64, T)},
      // Cancellation.
      {Op::sub, fin(0, 5, 0xDEADBEEF12345678), fin(0, 5, 0xDEADBEEF12345678)},
      {Op::add, fin(1, 5, 0xDEADBEEF12345678), fin(0, 5, 0xDEADBEEF12345678)},
      {Op::sub, one, fin(0, -1, ONES)},
      {Op::sub, fin(1, 0, T), fin(1, -1, ONES)},
      {Op::sub, fin(0, 0, T | 1), one},
      {Op::sub, fin(0, 3, c.sig), fin(0, 3, 0xBFFFFFFFFFFFFFFF)},
      {Op::add, flt(32.0f), flt(-32.0f)},
      {Op::sub, flt(-32.0f), flt(-32.0f)},
      // Zeros against numbers.
      {Op::add, zero(1), one},
      {Op::add, one, zero(1)},
      {Op::sub, zero(0), one},
      {Op::sub, one, zero(0)},
      {Op::sub, zero(1), flt(-32.0f)},
      // Infinities.
      {Op::sub, inf(0), flt(32.0f)},
      {Op::add, inf(1), flt(32.0f)},
      {Op::sub, flt(32.0f), inf(0)},
      {Op::add, inf(0), inf(0)},
      {Op::sub, inf(0), inf(0)},
      {Op::add, inf(0), inf(1)},
      {Op::sub, inf(0), inf(1)},
      {Op::sub, inf(1), zero(0)},
      {Op::mul, inf(0), flt(5.0f)},
      {Op::mul, flt(-5.0f), inf(0)},
      {Op::mul, inf(1), zero(0)},
      {Op::mul, zero(0), inf(0)},
      {Op::mul, inf(1), inf(1)},
      {Op::div, inf(0), flt(9.0f)},
      {Op::div, inf(1), flt(9.0f)},
      {Op::div, inf(0), inf(1)},
      {Op::div, flt(9.0f), inf(1)},
      {Op::div, zero(0), zero(1)},
      {Op::div, flt(5.0f), zero(1)},
      {Op::div, zero(1), flt(5.0f)},
      {Op::div, inf(0), zero(1)},
      {Op::div, zero(0), inf(1)},
      // NaNs: against numbers, against each other, signalling against quiet.
      {Op::add, qnan(0, p1), one},
      {Op::add, one, qnan(1, p1)},
      {Op::sub, one, qnan(1, p1)},
      {Op::sub, qnan(1, p1), one},
      {Op::mul, qnan(1, p1), flt(-5.0f)},
      {Op::div, flt(9.0f), qnan(0, p2)},
      {Op::add, qnan(0, p1), qnan(1, p2)},
      {Op::add, qnan(1, p2), qnan(0, p1)},
      {Op::sub, qnan(0, p2), qnan(0, p1)},
      {Op::mul, qnan(1, p1), qnan(0, p1)},
      {Op::div, qnan(0, p1), qnan(1, p1)},
      {Op::add, qnan(1, 0), qnan(0, 0)},
      {Op::add, snan(0, p1), one},
      {Op::mul, one, snan(1, p2)},
      {Op::add, snan(0, p2), qnan(1, p1)},
      {Op::sub, qnan(1, p1), snan(0, p2)},
      {Op::div, snan(0, p1), snan(1, p2)},
      {Op::mul, snan(0, p2), snan(1, p1)},
      {Op::sub, snan(1, p1), snan(0, p1)},
      {Op::add, qnan(0, p1), inf(1)},
      {Op::sub, inf(0), qnan(1, p1)},
      {Op::mul, qnan(0, p1), zero(1)},
      {Op::div, zero(0), qnan(1, p1)},
      {Op::div, qnan(0, p1), zero(0)},
      {Op::sub, inf(0), inf(0)},  // the default NaN, and it against others next
      {Op::add, qnan(1, 0), qnan(0, 1)},
      {Op::div, qnan(0, 1), qnan(1, 0)},
      // Ties to even in multiplication, products below and above 2^127.
      {Op::mul, c, fin(0, 0, T | 1)},
      {Op::mul, c, fin(0, 0, T | 3)},
      {Op::mul, c, fin(0, 0, c.sig | 2)},
      {Op::mul, c, fin(0, 0, c.sig | 6)},
      {Op::mul, fin(0, 0, ONES), fin(0, 0, ONES)},
      {Op::mul, fin(0, 0, ONES), fin(0, 0, T | 1)},
      {Op::mul, fin(1, 3, 0xFFFFFFFF00000000), fin(0, -7, 0xFFFFFFFF00000001)},
      {Op::mul, flt(5.0f), flt(9.0f)},
      // Division, which is never exactly halfway: results just around 1, 1/2 and thirds.
      {Op::div, one, flt(3.0f)},
      {Op::div, flt(2.0f), flt(3.0f)},
      {Op::div, flt(5.0f), flt(9.0f)},
      {Op::div, fin(0, 0, ONES), fin(0, 0, T | 1)},
      {Op::div, fin(0, 0, T), fin(0, 0, ONES)},
      {Op::div, fin(0, 0, ONES), fin(0, 0, ONES)},
      {Op::div, fin(0, 0, ONES - 1), fin(0, 0, ONES)},
      {Op::div, fin(0, 0, T), fin(0, 0, T | 1)},
      {Op::div, fin(0, 0, T | 1), fin(0, 0, ONES)},
      {Op::div, fin(1, 0, 0xAAAAAAAAAAAAAAAA), fin(0, 0, 0xFFFFFFFFFFFFFFFE)},
      // Remainders half the (odd) divisor less or plus one half.
      {Op::div, fin(0, 0, 0x88930AABE2D56AB8), fin(0, 0, 0x8C5C7FD0A6A3A451)},
      {Op::div, fin(0, 0, 0x9A6ACC2FCC57D6CA), fin(0, 0, 0xD23F0824128B2F33)},
      {Op::div, fin(0, 0, 0x95101D1772CD4087), fin(0, 0, 0x9818E811892F902B)},
      {Op::div, fin(0, 0, 0x937DFA626CCBAB34), fin(0, 0, 0x9531985D5D9DC9F9)},
  };
  for (const Case& k : cases) {
    EXPECT_TRUE(checkOp(k.op, k.a, k.b));
  }
}

TEST(ExtF80Arith, ZeroSigns) {
  const extF80 others[] = {zero(0), zero(1), flt(5.0f), flt(-5.0f), inf(0), inf(1)};
  for (const Op op : {Op::add, Op::sub, Op::mul, Op::div}) {
    for (const bool sign : {false, true}) {
      for (const extF80& other : others) {
        EXPECT_TRUE(checkOp(op, zero(sign), other));
        EXPECT_TRUE(checkOp(op, other, zero(sign)));
      }
    }
  }
}

TEST(ExtF80Arith, AlignmentShifts) {
  // Exponent differences around each word boundary of the alignment shift
  // and far past it, with significands that make the shifted-out part
  // exactly half, just above it, or all ones.
  const std::int32_t dists[] = {0,   1,   2,   31,  62,  63,  64,  65,  66,
                                100, 126, 127, 128, 129, 130, 200, 5000};
  const std::uint64_t bigSigs[] = {T, T | 1, T | 2, ONES, 0xC000000000000000};
  const std::uint64_t smallSigs[] = {T, T | 1, ONES, 0xC000000000000000, 0x8000000100000000};
  for (const std::int32_t d : dists) {
    for (const std::uint64_t bigSig : bigSigs) {
      for (const std::uint64_t smallSig : smallSigs) {
        for (const bool smallSign : {false, true}) {
          const extF80 big = fin(false, 7, bigSig), small = fin(smallSign, 7 - d, smallSig);
          for (const Op op : {Op::add, Op::sub}) {
            EXPECT_TRUE(checkOp(op, big, small));
            EXPECT_TRUE(checkOp(op, small, big));
          }
        }
      }
    }
  }
}

// A random operand: mostly finite, with significands that often end in long
// runs of zeros or ones, now and then a zero, infinity or NaN.
extF80 randomOperand(std::mt19937_64& rng) {
  const bool sign = (rng() & 1) != 0;
  const unsigned pick = static_cast<unsigned>(rng() % 64);
  if (pick == 0) return zero(sign);
  if (pick == 1) return inf(sign);
  if (pick == 2) return qnan(sign, rng() & (Q - 1));
  if (pick == 3) return snan(sign, (rng() & (Q - 1)) | 1);
  std::uint64_t sig = rng();
  const unsigned run = static_cast<unsigned>(rng() % 64);
  if (pick % 3 == 1) sig &= ONES << run;
  if (pick % 3 == 2) sig |= ~(ONES << run);
  // Mostly close exponents (overlapping significands), sometimes far apart.
  const std::int32_t spread = (pick & 4) ? 200 : 70;
  const std::int32_t exp = static_cast<std::int32_t>(rng() % (2 * spread + 1)) - spread;
  return fin(sign, exp, sig | T);
}

TEST(ExtF80Arith, RandomSignificands) {
  std::mt19937_64 rng(0x5EED);
  for (int i = 0; i < 1000000; ++i) {
    const extF80 a = randomOperand(rng);
    extF80 b = randomOperand(rng);
    if (i % 8 == 0 && a.kind == extF80::finite && b.kind == extF80::finite) {
      // Same top half: deep cancellation, and the first digit of the
      // quotient estimated at its limit.
      b.exp = a.exp;
      b.sig = (a.sig & 0xFFFFFFFF00000000) | (b.sig & 0xFFFFFFFF);
    }
    for (const Op op : {Op::add, Op::sub, Op::mul, Op::div}) {
      ASSERT_TRUE(checkOp(op, a, b));
    }
  }
}

TEST(ExtF80Arith, RandomFloatChains) {
  // Start from a random float bit pattern, then three random operations,
  // each with 32, 5, 9 or another random float on either side, checking
  // every intermediate result and its conversion back to binary32.
  std::mt19937_64 rng(0xC4A1);
  const extF80 constants[] = {flt(32.0f), flt(5.0f), flt(9.0f)};
  for (int i = 0; i < 1000000; ++i) {
    const std::uint32_t start = static_cast<std::uint32_t>(rng());
    extF80 v = f32_to_extF80(FromBits(start));
    ASSERT_TRUE(same(v, fromLongDouble(hwLoad(FromBits(start))))) << "from " << showF32(start);
    for (int step = 0; step < 3; ++step) {
      const std::uint64_t r = rng();
      const Op op = static_cast<Op>(r & 3);
      const unsigned which = static_cast<unsigned>((r >> 2) % 4);
      const extF80 other = which < 3 ? constants[which]
                                     : f32_to_extF80(FromBits(static_cast<std::uint32_t>(r >> 32)));
      const extF80 x = (r & 16) ? other : v, y = (r & 16) ? v : other;
      ASSERT_TRUE(checkOp(op, x, y)) << "\n  step " << step << " from " << showF32(start);
      v = swOp(op, x, y);
      ASSERT_TRUE(checkToF32(v)) << "\n  step " << step << " from " << showF32(start);
    }
  }
}

// Divisors that take the division through their reciprocal (two low zero
// bits, not a power of two) and others. Each instance has its divisor
// inlined as a constant, as the formulas have theirs, so that an optimising
// build checks the division with the reciprocal that the compiler works out,
// and any other build the same code as it runs at run time.
// Each divides a and also k times the divisor, so that exact quotients
// come up too.
template <std::uint64_t kSig, std::int32_t kExp>
::testing::AssertionResult checkDivByConstant(const extF80& a, const extF80& k) {
  const extF80 b = fin(false, kExp, kSig);
  for (const extF80& n : {a, extF80_mul(k, b)}) {
    ::testing::AssertionResult r = same(extF80_div(n, b), hwOp(Op::div, n, b));
    if (!r) return r << "\n  in div(" << show(n) << ", " << show(b) << ")";
  }
  return ::testing::AssertionSuccess();
}

TEST(ExtF80Arith, DivisionByConstants) {
  using Check = ::testing::AssertionResult (*)(const extF80&, const extF80&);
  const Check checks[] = {
      checkDivByConstant<UINT64_C(0x9000000000000000), 3>,   // 9
      checkDivByConstant<UINT64_C(0xA000000000000000), 2>,   // 5
      checkDivByConstant<UINT64_C(0xC000000000000000), 1>,   // 3
      checkDivByConstant<UINT64_C(0xE000000000000000), 2>,   // 7
      checkDivByConstant<UINT64_C(0xCCCCCD0000000000), -4>,  // 0.1f
      checkDivByConstant<UINT64_C(0xFFFFFF0000000000), 23>,  // 2^24 - 1
      checkDivByConstant<UINT64_C(0xFFFFFFFFFFFFFFFC), 0>,   // the largest such significand
      checkDivByConstant<UINT64_C(0x8000000000000004), 0>,   // the smallest
      checkDivByConstant<UINT64_C(0x8000000000000000), 1>,   // 2: a power of two
      checkDivByConstant<UINT64_C(0x8000000000000001), 0>,   // odd: the general division
      checkDivByConstant<UINT64_C(0xAAAAAAAAAAAAAAAA), -1>,  // one trailing zero
  };
  std::mt19937_64 rng(0xD1D0);
  for (int i = 0; i < 300000; ++i) {
    const extF80 a = randomOperand(rng);
    const extF80 k = flt(static_cast<float>(rng() % 100000 + 1));
    for (const Check check : checks) ASSERT_TRUE(check(a, k));
  }
}

// ---- the temperature formulas, step by step -------------------------------------

struct Steps {
  extF80 t1, t2, t3;
  std::uint32_t result;
};

Steps softFC(float fer) {
  Steps s;
  s.t1 = extF80_sub(f32_to_extF80(fer), f32_to_extF80(32.0f));
  s.t2 = extF80_mul(s.t1, f32_to_extF80(5.0f));
  s.t3 = extF80_div(s.t2, f32_to_extF80(9.0f));
  s.result = Bits(extF80_to_f32(s.t3));
  return s;
}

Steps softCF(float cel) {
  Steps s;
  s.t1 = extF80_mul(f32_to_extF80(cel), f32_to_extF80(9.0f));
  s.t2 = extF80_div(s.t1, f32_to_extF80(5.0f));
  s.t3 = extF80_add(s.t2, f32_to_extF80(32.0f));
  s.result = Bits(extF80_to_f32(s.t3));
  return s;
}

Steps hardFC(float fer) {
  volatile long double t1 = hwLoad(fer) - hwLoad(32.0f);
  volatile long double t2 = t1 * hwLoad(5.0f);
  volatile long double t3 = t2 / hwLoad(9.0f);
  return {fromLongDouble(t1), fromLongDouble(t2), fromLongDouble(t3), Bits(static_cast<float>(t3))};
}

Steps hardCF(float cel) {
  volatile long double t1 = hwLoad(cel) * hwLoad(9.0f);
  volatile long double t2 = t1 / hwLoad(5.0f);
  volatile long double t3 = t2 + hwLoad(32.0f);
  return {fromLongDouble(t1), fromLongDouble(t2), fromLongDouble(t3), Bits(static_cast<float>(t3))};
}

::testing::AssertionResult sameSteps(const Steps& got, const Steps& want) {
  const extF80* const gots[] = {&got.t1, &got.t2, &got.t3};
  const extF80* const wants[] = {&want.t1, &want.t2, &want.t3};
  for (int i = 0; i < 3; ++i) {
    ::testing::AssertionResult r = same(*gots[i], *wants[i]);
    if (!r) return r << " at t" << i + 1;
  }
  return sameF32(got.result, want.result);
}

TEST(ExtF80Formulas, KnownValues) {
  struct Known {
    bool fahrenheitToCelsius;
    std::uint32_t input, output;
  };
  const Known known[] = {
      {false, 0x5C0E3ACD, 0x5C8001B9}, {false, 0x6D6E6FDD, 0x6DD697E0},
      {true, 0x344CCCCD, 0xC18E38E3},  {false, 0x7F0E38E3, 0x7F7FFFFF},
      {false, 0x7F0E38E4, 0x7F800000}, {true, 0x7F7FFFFF, 0x7F0E38E3},
      {true, 0x42000000, 0x00000000},
  };
  for (const Known& k : known) {
    const float in = FromBits(k.input);
    const Steps soft = k.fahrenheitToCelsius ? softFC(in) : softCF(in);
    const Steps hard = k.fahrenheitToCelsius ? hardFC(in) : hardCF(in);
    EXPECT_EQ(showF32(soft.result), showF32(k.output)) << "software, from " << showF32(k.input);
    EXPECT_EQ(showF32(hard.result), showF32(k.output)) << "x87, from " << showF32(k.input);
  }
}

TEST(ExtF80Formulas, RandomFloats) {
  std::mt19937_64 rng(0xF0C0);
  for (int i = 0; i < 2000000; ++i) {
    const std::uint32_t bits = static_cast<std::uint32_t>(rng());
    const float in = FromBits(bits);
    ASSERT_TRUE(sameSteps(softFC(in), hardFC(in))) << "\n  ConvertFC from " << showF32(bits);
    ASSERT_TRUE(sameSteps(softCF(in), hardCF(in))) << "\n  ConvertCF from " << showF32(bits);
  }
}

}  // namespace

#else

TEST(ExtF80, NeedsX87) {
  GTEST_SKIP() << "the reference results come from the x87 FPU, which this target lacks";
}

#endif
