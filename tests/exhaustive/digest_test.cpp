// SPDX-License-Identifier: MIT
// The digest of the program's own formulas, whatever working arithmetic this
// target picks, against the constants that the x87 gives on x86-64.
//
// Built twice: as a quick test over the sample of digest.h, and with
// GRADOVERT_EVERY_ARGUMENT over all 2^32 arguments, spread over the
// processors that the process may use
// (GRADOVERT_EXHAUSTIVE_THREADS=N limits it to N threads).
#include "digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include "conversion/formulas.h"
#include "conversion/working_precision.h"
#include "thread_count.h"

using namespace gradovert;

namespace {

// The functions that the menu calls, as the program links them.
struct ProgramFormulas {
  static float FC(float x) { return ConvertFC(x); }
  static float CF(float x) { return ConvertCF(x); }
};

#ifndef GRADOVERT_EVERY_ARGUMENT

TEST(SampleDigest, ProgramFormulas) {
  const std::uint64_t digest = SampleDigest<ProgramFormulas>();
  EXPECT_EQ(digest, kSampleDigest) << "digest 0x" << std::hex << digest;
}

#if GRADOVERT_HAVE_HARDWARE_EXTENDED
// Where both arithmetics exist, each on its own gives the constant.
TEST(SampleDigest, SoftwareAndX87Arithmetic) {
  EXPECT_EQ(SampleDigest<FormulasIn<SoftwareExtended>>(), kSampleDigest);
  EXPECT_EQ(SampleDigest<FormulasIn<HardwareExtended>>(), kSampleDigest);
}
#endif

#else

TEST(EveryArgumentDigest, ProgramFormulas) {
  constexpr std::uint32_t kBlocks =
      static_cast<std::uint32_t>((std::uint64_t{1} << 32) / kDigestBlock);
  std::vector<std::uint64_t> blocks(kBlocks);
  std::atomic<std::uint32_t> next{0};
  std::vector<std::thread> workers;
  const unsigned threads = ScanThreadCount();
  const auto start = std::chrono::steady_clock::now();
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&next, &blocks] {
      for (std::uint32_t b; (b = next.fetch_add(1)) < kBlocks;) {
        const std::uint32_t first = b * kDigestBlock;
        blocks[b] = BlockHash<ProgramFormulas>([first](std::uint32_t i) { return first + i; },
                                               kDigestBlock);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << "2^32 arguments on " << threads << " threads in " << took.count() << " s\n";
  const std::uint64_t digest = JoinBlocks(blocks);
  EXPECT_EQ(digest, kEveryArgumentDigest) << "digest 0x" << std::hex << digest;
}

#endif

}  // namespace
