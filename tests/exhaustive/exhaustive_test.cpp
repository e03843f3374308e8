// SPDX-License-Identifier: MIT
// Every one of the 2^32 single-precision arguments through both formulas, in
// the software arithmetic and in the x87 one. The two must agree on all 32
// bits of every result, NaNs included, and every result must keep the rules
// that hold over all arguments: no subnormal, no negative zero, zero only
// where it belongs, and overflow exactly past the largest convertible value.
//
// The results also give the digest of digest.h, the constant that every
// other target checks against: the software results are hashed, and the x87
// ones, being the same, give the same digest.
//
// The arguments are spread over the processors that the process may use
// (thread_count.h); GRADOVERT_EXHAUSTIVE_THREADS=N
// limits the scan to N threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../float_bits.h"
#include "chunked_scan.h"
#include "conversion/formula_steps.h"
#include "conversion/fpu_setup.h"
#include "conversion/working_precision.h"
#include "conversion/x87.h"
#include "digest.h"
#include "thread_count.h"

using namespace gradovert;

namespace {

enum Formula { kFC, kCF };
const char* const kFormulaName[] = {"ConvertFC", "ConvertCF"};

constexpr std::uint32_t kSign = 0x80000000u;
constexpr std::uint32_t kInf = 0x7F800000u;
constexpr std::uint32_t kMaxFinite = 0x7F7FFFFFu;
constexpr std::uint32_t kSmallestNormal = 0x00800000u;
// The largest magnitude that ConvertCF still takes to a finite result.
constexpr std::uint32_t kLastFiniteCF = 0x7F0E38E3u;
constexpr std::uint32_t kThirtyTwo = 0x42000000u;

// The rule that result r of formula f for argument a breaks, or nullptr.
const char* BrokenRule(Formula f, std::uint32_t a, std::uint32_t r) {
  const std::uint32_t aSign = a & kSign;
  const std::uint32_t aMag = a & ~kSign;
  const std::uint32_t rMag = r & ~kSign;
  if (rMag != 0 && rMag < kSmallestNormal) return "subnormal result";
  if (r == kSign) return "negative zero";
  if (aMag > kInf) return rMag > kInf ? nullptr : "NaN argument without NaN result";
  if (aMag == kInf) return r == a ? nullptr : "infinite argument without the same infinity";
  if (f == kFC) {
    if ((r == 0) != (a == kThirtyTwo)) return "zero from ConvertFC other than exactly for 32";
    if (rMag >= kInf) return "ConvertFC of a finite argument not finite";
    return nullptr;
  }
  if (r == 0) return "zero from ConvertCF";
  if (aMag == kLastFiniteCF && r != (aSign | kMaxFinite)) {
    return "last finite argument not giving the largest finite result of its sign";
  }
  if (aMag <= kLastFiniteCF && rMag >= kInf) return "overflow at or below the boundary";
  if (aMag > kLastFiniteCF && r != (aSign | kInf))
    return "no infinity of the sign above the boundary";
  return nullptr;
}

struct Mismatch {
  std::uint32_t arg;
  Formula formula;
  std::uint32_t soft;
  std::uint32_t hard;
};

struct Violation {
  std::uint32_t arg;
  Formula formula;
  const char* path;
  std::uint32_t result;
  const char* rule;
};

// What one thread, and then the whole scan, found. Only the findings at the
// lowest arguments are kept, the rest are counted.
struct Tally {
  static constexpr std::size_t kKept = 16;
  std::uint64_t scanned = 0;
  std::uint64_t mismatches[2] = {0, 0};
  std::uint64_t violations = 0;
  std::vector<Mismatch> firstMismatches[2];
  std::vector<Violation> firstViolations;

  void Check(std::uint32_t a, Formula f, const char* path, std::uint32_t r) {
    if (const char* rule = BrokenRule(f, a, r)) {
      ++violations;
      Keep(firstViolations, {{a, f, path, r, rule}});
    }
  }

  void Compare(std::uint32_t a, Formula f, std::uint32_t soft, std::uint32_t hard) {
    if (soft != hard) {
      ++mismatches[f];
      Keep(firstMismatches[f], {{a, f, soft, hard}});
    }
    if (soft == hard) {
      Check(a, f, "both arithmetics", soft);
    } else {
      Check(a, f, "software", soft);
      Check(a, f, "x87", hard);
    }
  }

  void Add(const Tally& other) {
    scanned += other.scanned;
    mismatches[kFC] += other.mismatches[kFC];
    mismatches[kCF] += other.mismatches[kCF];
    violations += other.violations;
    for (int f : {kFC, kCF}) {
      Keep(firstMismatches[f], other.firstMismatches[f]);
    }
    Keep(firstViolations, other.firstViolations);
  }

  template <class Finding>
  static void Keep(std::vector<Finding>& kept, const std::vector<Finding>& more) {
    kept.insert(kept.end(), more.begin(), more.end());
    std::sort(kept.begin(), kept.end(),
              [](const Finding& x, const Finding& y) { return x.arg < y.arg; });
    if (kept.size() > kKept) kept.resize(kKept);
  }
};

// The digest's block hashes of the software results, indexed by block. The
// x87 results give the same digest exactly when none of them differs.
using BlockHashes = std::vector<std::uint64_t>;

// The digest's blocks are hashed four at a time, one argument of each in
// turn: each block's hash is still the same sequence of steps, but the four
// sequences are independent, so they overlap instead of waiting on each other.
constexpr std::uint32_t kLanes = 4;

// Arguments first to first + count - 1, count a multiple of kLanes blocks.
void ScanRange(std::uint32_t first, std::uint32_t count, Tally& tally, BlockHashes& hashes) {
  for (std::uint64_t group = first; group < std::uint64_t{first} + count;
       group += kLanes * kDigestBlock) {
    std::uint64_t h0 = kFnvOffset, h1 = kFnvOffset, h2 = kFnvOffset, h3 = kFnvOffset;
    for (std::uint32_t i = 0; i < kDigestBlock; ++i) {
      std::uint32_t fc[kLanes], cf[kLanes];
      for (std::uint32_t lane = 0; lane < kLanes; ++lane) {
        const std::uint32_t arg = static_cast<std::uint32_t>(group + lane * kDigestBlock + i);
        const float x = FromBits(arg);
        fc[lane] = Bits(ConvertFCIn<SoftwareExtended>(x));
        cf[lane] = Bits(ConvertCFIn<SoftwareExtended>(x));
        tally.Compare(arg, kFC, fc[lane], Bits(ConvertFCIn<HardwareExtended>(x)));
        tally.Compare(arg, kCF, cf[lane], Bits(ConvertCFIn<HardwareExtended>(x)));
      }
      h0 = FnvAdd(FnvAdd(h0, fc[0], 4), cf[0], 4);
      h1 = FnvAdd(FnvAdd(h1, fc[1], 4), cf[1], 4);
      h2 = FnvAdd(FnvAdd(h2, fc[2], 4), cf[2], 4);
      h3 = FnvAdd(FnvAdd(h3, fc[3], 4), cf[3], 4);
    }
    static_assert(kLanes == 4, "one hash variable per lane");
    const std::size_t block = group / kDigestBlock;
    hashes[block] = h0;
    hashes[block + 1] = h1;
    hashes[block + 2] = h2;
    hashes[block + 3] = h3;
  }
  tally.scanned += count;
}

void StartAtDoublePrecision() { X87LoadControlWord(kX87ControlWordDouble); }

struct Scan {
  Tally tally;
  BlockHashes hashes;
};

Scan ScanEveryArgument() {
  const unsigned threads = ScanThreadCount();
  std::vector<Tally> tallies(threads);
  constexpr std::size_t kBlocks = (std::uint64_t{1} << 32) / kDigestBlock;
  static_assert(kScanChunk % (kLanes * kDigestBlock) == 0, "chunks of whole groups of blocks");
  Scan scan;
  scan.hashes.assign(kBlocks, 0);
  const auto start = std::chrono::steady_clock::now();
  ScanEveryPatternInChunks(
      threads,
      [] {
        // The x87 control word belongs to each thread. Every worker starts
        // from the 53-bit precision that Windows gives a new process and then
        // makes the program's start-up setting, so the scan also shows that
        // this setting alone brings the x87 to the working precision.
        StartAtDoublePrecision();
        SetUpFloatingPointUnit();
      },
      [&tallies, &hashes = scan.hashes](unsigned t, std::uint32_t first, std::uint32_t count) {
        ScanRange(first, count, tallies[t], hashes);
      });
  Tally& all = scan.tally;
  for (unsigned t = 0; t < threads; ++t) {
    all.Add(tallies[t]);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << "scanned " << all.scanned << " arguments on " << threads << " threads in "
            << took.count() << " s\n";
  return scan;
}

const Scan& TheScan() {
  static const Scan scan = ScanEveryArgument();
  return scan;
}

const Tally& EveryArgument() { return TheScan().tally; }

std::string Hex(std::uint32_t b) {
  std::ostringstream s;
  s << "0x" << std::hex << std::uppercase;
  s.width(8);
  s.fill('0');
  s << b;
  return s.str();
}

TEST(EveryArgument, AllAreScanned) { EXPECT_EQ(EveryArgument().scanned, std::uint64_t{1} << 32); }

TEST(EveryArgument, SoftwareAndX87AgreeOnEveryBit) {
  const Tally& t = EveryArgument();
  for (int f : {kFC, kCF}) {
    std::ostringstream found;
    for (const Mismatch& m : t.firstMismatches[f]) {
      found << "\n  " << kFormulaName[m.formula] << "(" << Hex(m.arg) << "): software "
            << Hex(m.soft) << ", x87 " << Hex(m.hard);
    }
    EXPECT_EQ(t.mismatches[f], 0u) << kFormulaName[f] << " results differ, first at" << found.str();
  }
}

TEST(EveryArgument, ResultsKeepTheRulesForAllArguments) {
  const Tally& t = EveryArgument();
  std::ostringstream found;
  for (const Violation& v : t.firstViolations) {
    found << "\n  " << kFormulaName[v.formula] << "(" << Hex(v.arg) << ") in " << v.path << " = "
          << Hex(v.result) << ": " << v.rule;
  }
  EXPECT_EQ(t.violations, 0u) << found.str();
}

std::string Hex64(std::uint64_t d) {
  std::ostringstream s;
  s << "0x" << std::hex << std::uppercase << d;
  return s.str();
}

TEST(EveryArgument, BothArithmeticsGiveTheDigest) {
  const std::uint64_t digest = JoinBlocks(TheScan().hashes);
  EXPECT_EQ(digest, kEveryArgumentDigest) << "software digest " << Hex64(digest);
  const Tally& t = EveryArgument();
  EXPECT_EQ(t.mismatches[kFC] + t.mismatches[kCF], 0u)
      << "the x87 results differ from the software ones, so their digest does too";
}

}  // namespace
