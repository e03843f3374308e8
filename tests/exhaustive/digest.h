// SPDX-License-Identifier: MIT
// A digest of the results of both formulas over a sequence of arguments, the
// same on every target that computes the same results.
//
// The arguments are taken in blocks of at most 2^16, in order. A block's hash
// is FNV-1a 64 over, for each argument in turn, the 32-bit result of
// ConvertFC and then that of ConvertCF, each as four bytes, least significant
// first. The digest is FNV-1a 64 over the blocks' hashes in order, each as
// eight bytes, least significant first. Blocks can be hashed on several
// threads and joined in order afterwards.
#ifndef GRADOVERT_TESTS_EXHAUSTIVE_DIGEST_H
#define GRADOVERT_TESTS_EXHAUSTIVE_DIGEST_H

#include <cstdint>
#include <vector>

#include "../float_bits.h"
#include "conversion/formula_steps.h"

namespace gradovert {

constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325u;
constexpr std::uint64_t kFnvPrime = 0x00000100000001B3u;

constexpr std::uint32_t kDigestBlock = 1u << 16;

// The digest of all 2^32 arguments, from 0 to 0xFFFFFFFF, in 2^16 blocks.
constexpr std::uint64_t kEveryArgumentDigest = 0xCE5241068872CD4Cu;

// The digest of the sample (SampleArguments below), in 2^8 + 1 blocks.
constexpr std::uint64_t kSampleDigest = 0x00C698FAA6E8DB7Fu;

inline std::uint64_t FnvAdd(std::uint64_t h, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    h ^= (value >> (8 * i)) & 0xFFu;
    h *= kFnvPrime;
  }
  return h;
}

// The formulas over one arithmetic of working_precision.h.
template <class Arith>
struct FormulasIn {
  static float FC(float x) { return ConvertFCIn<Arith>(x); }
  static float CF(float x) { return ConvertCFIn<Arith>(x); }
};

// The hash of one block: results of both formulas for each argument.
template <class Formulas, class Arguments>
std::uint64_t BlockHash(const Arguments& argumentAt, std::uint32_t count) {
  std::uint64_t h = kFnvOffset;
  for (std::uint32_t i = 0; i < count; ++i) {
    const float x = FromBits(argumentAt(i));
    h = FnvAdd(h, Bits(Formulas::FC(x)), 4);
    h = FnvAdd(h, Bits(Formulas::CF(x)), 4);
  }
  return h;
}

inline std::uint64_t JoinBlocks(const std::vector<std::uint64_t>& blockHashes) {
  std::uint64_t h = kFnvOffset;
  for (std::uint64_t b : blockHashes) h = FnvAdd(h, b, 8);
  return h;
}

// The sample: 2^24 arguments spread evenly over all bit patterns, one in
// every 256, with the low byte varying too (argument i is i * 256 + i mod
// 256), then the boundaries of the formulas, both signs.
constexpr std::uint32_t kSampleSpread = 1u << 24;

inline std::uint32_t SpreadArgument(std::uint32_t i) { return (i << 8) | (i & 0xFFu); }

constexpr std::uint32_t kSampleBoundaries[] = {
    0x00000000u, 0x80000000u,                            // zeros
    0x00000001u, 0x80000001u, 0x00800000u, 0x80800000u,  // smallest subnormal, normal
    0x42000000u, 0xC2000000u,                            // 32, the only zero of ConvertFC
    0xC18E38E3u, 0xC18E38E4u, 0x418E38E3u, 0x418E38E4u,  // next to -160/9
    0x7F0E38E3u, 0x7F0E38E4u, 0xFF0E38E3u, 0xFF0E38E4u,  // last finite ConvertCF, first infinite
    0x7F7FFFFFu, 0xFF7FFFFFu,                            // largest finite
    0x7F800000u, 0xFF800000u,                            // infinities
    0x7FC00000u, 0xFFC00000u, 0x7FFFFFFFu, 0xFFFFFFFFu,  // quiet NaNs
    0x7F800001u, 0xFFBFFFFFu,                            // signalling NaNs
};
constexpr std::uint32_t kSampleBoundaryCount =
    sizeof kSampleBoundaries / sizeof kSampleBoundaries[0];

template <class Formulas>
std::uint64_t SampleDigest() {
  std::vector<std::uint64_t> blocks;
  for (std::uint32_t first = 0; first < kSampleSpread; first += kDigestBlock) {
    blocks.push_back(BlockHash<Formulas>(
        [first](std::uint32_t i) { return SpreadArgument(first + i); }, kDigestBlock));
  }
  blocks.push_back(BlockHash<Formulas>([](std::uint32_t i) { return kSampleBoundaries[i]; },
                                       kSampleBoundaryCount));
  return JoinBlocks(blocks);
}

}  // namespace gradovert

#endif
