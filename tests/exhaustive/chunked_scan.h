// SPDX-License-Identifier: MIT
// Every one of the 2^32 bit patterns, in chunks of 2^20 consecutive ones,
// spread over threads: each thread takes the next chunk not yet taken until
// none is left, so that a thread slowed down by others does not hold the
// scan up.
#ifndef GRADOVERT_TESTS_EXHAUSTIVE_CHUNKED_SCAN_H
#define GRADOVERT_TESTS_EXHAUSTIVE_CHUNKED_SCAN_H

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace gradovert {

constexpr std::uint32_t kScanChunk = 1u << 20;

// Starts `threads` threads; thread t calls setUp() once, then
// scan(t, first, count) for each chunk it takes. Returns when every chunk is
// scanned.
template <typename SetUp, typename ScanChunk>
void ScanEveryPatternInChunks(unsigned threads, SetUp setUp, ScanChunk scan) {
  constexpr std::uint32_t kChunks =
      static_cast<std::uint32_t>((std::uint64_t{1} << 32) / kScanChunk);
  std::atomic<std::uint32_t> nextChunk{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&nextChunk, &setUp, &scan, t] {
      setUp();
      for (std::uint32_t c; (c = nextChunk.fetch_add(1)) < kChunks;) {
        scan(t, c * kScanChunk, kScanChunk);
      }
    });
  }
  for (std::thread& w : workers) w.join();
}

}  // namespace gradovert

#endif
