// SPDX-License-Identifier: MIT
// How many threads a scan of every argument starts: one for each processor
// that this process may run on, or GRADOVERT_EXHAUSTIVE_THREADS when it is
// set to a positive number (at most 1024).
//
// std::thread::hardware_concurrency() counts the processors online, not the
// ones the process may use: under `taskset -c 0,1` on a 15-core machine it
// says 15, and 15 threads then share 2 processors. On Linux the affinity
// mask is counted instead (qemu-user passes the call through to the host).
#ifndef GRADOVERT_TESTS_EXHAUSTIVE_THREAD_COUNT_H
#define GRADOVERT_TESTS_EXHAUSTIVE_THREAD_COUNT_H

#include <algorithm>
#include <cstdlib>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace gradovert {

// The processors this process may run on, at least 1.
inline unsigned UsableProcessors() {
#if defined(__linux__) && defined(CPU_COUNT)
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int n = CPU_COUNT(&mask);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

inline unsigned ScanThreadCount() {
  if (const char* wanted = std::getenv("GRADOVERT_EXHAUSTIVE_THREADS")) {
    const long n = std::strtol(wanted, nullptr, 10);
    if (n > 0) return static_cast<unsigned>(std::min(n, 1024L));
  }
  return UsableProcessors();
}

}  // namespace gradovert

#endif
