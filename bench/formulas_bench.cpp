// SPDX-License-Identifier: MIT
// Nanoseconds per conversion of the two formulas alone, in each working
// arithmetic: the software extF80 one, which every target has, and the x87
// long double one where the target has it. A plain double arithmetic runs
// the same steps as a reference for what ordinary hardware floating point
// costs; it is not exact and the program never uses it.
//
// This file is compiled twice (see CMakeLists.txt): once as the program,
// with everything above, and once more with GRADOVERT_NO_INT128 defined and
// GRADOVERT_BENCH_PORTABLE_PART set, where it adds only the software
// arithmetic built without 128-bit integers.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "conversion/formula_steps.h"
#include "conversion/working_precision.h"

using namespace gradovert;

namespace {

#ifndef GRADOVERT_BENCH_PORTABLE_PART
using DoubleReference = NativeArithmetic<double>;
#endif

constexpr std::size_t kArguments = 4096;  // a power of two, for the index mask

// Varied finite arguments, the same in every benchmark: half of them
// temperatures a person would type (-500 to 1500 with two decimals), half
// arbitrary finite floats of every magnitude and sign, subnormals included.
const std::vector<float>& Arguments() {
  static const std::vector<float> args = [] {
    std::vector<float> v;
    v.reserve(kArguments);
    std::uint32_t state = 0x2545F491u;
    auto next = [&state] {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      return state;
    };
    while (v.size() < kArguments) {
      const std::uint32_t r = next();
      if (v.size() % 2 == 0) {
        v.push_back(static_cast<float>(static_cast<int>(r % 200000u) - 50000) / 100.0f);
      } else if ((r & 0x7F800000u) != 0x7F800000u) {  // no infinity or NaN
        float f = 0;
        std::memcpy(&f, &r, sizeof f);
        v.push_back(f);
      }
    }
    return v;
  }();
  return args;
}

template <float (*Convert)(float)>
void BM_Convert(benchmark::State& state) {
  const std::vector<float>& args = Arguments();
  std::size_t i = 0;
  for (auto _ : state) {
    float result = Convert(args[i]);
    benchmark::DoNotOptimize(result);
    i = (i + 1) & (kArguments - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

#ifdef GRADOVERT_BENCH_PORTABLE_PART
#if GRADOVERT_EXTF80_INT128
#error "the portable part must be built with GRADOVERT_NO_INT128"
#endif
BENCHMARK(BM_Convert<ConvertFCIn<SoftwareExtended>>)
    ->Name("ConvertFCIn<SoftwareExtended> no int128");
BENCHMARK(BM_Convert<ConvertCFIn<SoftwareExtended>>)
    ->Name("ConvertCFIn<SoftwareExtended> no int128");
#else
BENCHMARK(BM_Convert<ConvertFCIn<SoftwareExtended>>)->Name("ConvertFCIn<SoftwareExtended>");
BENCHMARK(BM_Convert<ConvertCFIn<SoftwareExtended>>)->Name("ConvertCFIn<SoftwareExtended>");
#if GRADOVERT_HAVE_HARDWARE_EXTENDED
BENCHMARK(BM_Convert<ConvertFCIn<HardwareExtended>>)->Name("ConvertFCIn<HardwareExtended>");
BENCHMARK(BM_Convert<ConvertCFIn<HardwareExtended>>)->Name("ConvertCFIn<HardwareExtended>");
#endif
BENCHMARK(BM_Convert<ConvertFCIn<DoubleReference>>)->Name("reference ConvertFCIn<double>");
BENCHMARK(BM_Convert<ConvertCFIn<DoubleReference>>)->Name("reference ConvertCFIn<double>");

BENCHMARK_MAIN();
#endif
