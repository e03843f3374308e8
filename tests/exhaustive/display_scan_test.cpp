// SPDX-License-Identifier: MIT
// The display of every one of the 2^32 single-precision values by both of
// its formattings: the short path that an ordinary temperature takes
// (std::to_chars) and the stream's own. The two must write the same text
// for every value; where the C++ library has no std::to_chars for double,
// both are the stream's and the scan shows only that it ran.
//
// The values are spread over the processors that the process may use
// (thread_count.h); GRADOVERT_EXHAUSTIVE_THREADS=N limits the scan to N
// threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "../float_bits.h"
#include "chunked_scan.h"
#include "conversion/display.h"
#include "thread_count.h"

using namespace gradovert;

namespace {

// A put area that one value's text always fits in, emptied for each value.
class FixedBuffer : public std::streambuf {
 public:
  FixedBuffer() { Reset(); }
  void Reset() { setp(text_, text_ + sizeof text_); }
  const char* Begin() const { return pbase(); }
  std::size_t Size() const { return static_cast<std::size_t>(pptr() - pbase()); }

 private:
  char text_[64];
};

struct Difference {
  std::uint32_t bits;
  std::string shortPath;
  std::string stream;
};

struct Tally {
  static constexpr std::size_t kKept = 16;
  std::uint64_t scanned = 0;
  std::uint64_t shortTaken = 0;
  std::uint64_t differences = 0;
  std::vector<Difference> first;
};

void ScanRange(std::uint32_t begin, std::uint32_t count, Tally& tally) {
  FixedBuffer shortBuf, streamBuf;
  std::ostream shortOut(&shortBuf), streamOut(&streamBuf);
  for (std::uint64_t b = begin; b < std::uint64_t{begin} + count; ++b) {
    const float v = FromBits(static_cast<std::uint32_t>(b));
    shortBuf.Reset();
    streamBuf.Reset();
    tally.shortTaken += TakesShortPath(shortOut, v);
    WriteTemperature(shortOut, v);
    WriteTemperatureThroughStream(streamOut, v);
    if (shortBuf.Size() != streamBuf.Size() ||
        !std::equal(shortBuf.Begin(), shortBuf.Begin() + shortBuf.Size(), streamBuf.Begin())) {
      if (++tally.differences <= Tally::kKept) {
        tally.first.push_back({static_cast<std::uint32_t>(b),
                               std::string(shortBuf.Begin(), shortBuf.Size()),
                               std::string(streamBuf.Begin(), streamBuf.Size())});
      }
    }
  }
  tally.scanned += count;
}

Tally ScanEveryValue() {
  const unsigned threads = ScanThreadCount();
  std::vector<Tally> tallies(threads);
  const auto start = std::chrono::steady_clock::now();
  ScanEveryPatternInChunks(
      threads, [] {},
      [&tallies](unsigned t, std::uint32_t first, std::uint32_t count) {
        ScanRange(first, count, tallies[t]);
      });
  Tally all;
  for (unsigned t = 0; t < threads; ++t) {
    all.scanned += tallies[t].scanned;
    all.shortTaken += tallies[t].shortTaken;
    all.differences += tallies[t].differences;
    all.first.insert(all.first.end(), tallies[t].first.begin(), tallies[t].first.end());
  }
  std::sort(all.first.begin(), all.first.end(),
            [](const Difference& x, const Difference& y) { return x.bits < y.bits; });
  if (all.first.size() > Tally::kKept) all.first.resize(Tally::kKept);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << "displayed " << all.scanned << " values (" << all.shortTaken
            << " by the short path) on " << threads << " threads in " << took.count() << " s\n";
  return all;
}

TEST(EveryValue, BothFormattingsWriteTheSameText) {
  const Tally t = ScanEveryValue();
  EXPECT_EQ(t.scanned, std::uint64_t{1} << 32);
  std::ostringstream found;
  for (const Difference& d : t.first) {
    found << "\n  bits 0x" << std::hex << std::uppercase << d.bits << std::dec << ": short path \""
          << d.shortPath << "\", stream \"" << d.stream << "\"";
  }
  EXPECT_EQ(t.differences, 0u) << "first at" << found.str();
#if GRADOVERT_HAVE_DOUBLE_TO_CHARS
  // Every finite value: all but the 2^24 - 2 NaNs and the two infinities.
  EXPECT_EQ(t.shortTaken, (std::uint64_t{1} << 32) - (std::uint64_t{1} << 24));
#endif
}

}  // namespace
