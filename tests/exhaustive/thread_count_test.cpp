// SPDX-License-Identifier: MIT
// The scans start one thread for each processor the process may use, not for
// each processor online, and GRADOVERT_EXHAUSTIVE_THREADS overrides that.
#include "thread_count.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__linux__)
#include <sched.h>
#endif

using namespace gradovert;

namespace {

void SetThreadsVariable(const char* value) {
#if defined(_WIN32)
  ASSERT_EQ(_putenv_s("GRADOVERT_EXHAUSTIVE_THREADS", value ? value : ""), 0);
#else
  ASSERT_EQ(value ? setenv("GRADOVERT_EXHAUSTIVE_THREADS", value, 1)
                  : unsetenv("GRADOVERT_EXHAUSTIVE_THREADS"),
            0);
#endif
}

#if defined(__linux__) && defined(CPU_COUNT)
// Narrowed to one processor, as `taskset -c 0` would, the count follows.
TEST(ScanThreads, FollowTheAffinityMask) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned narrowed = UsableProcessors();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(narrowed, 1u);
  EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&before)));
}
#endif

TEST(ScanThreads, EnvironmentOverridesWithinBounds) {
  struct Case {
    const char* value;
    unsigned expected;  // 0: the usable processors
  };
  const Case cases[] = {{"3", 3}, {"5000", 1024}, {"0", 0}, {"-2", 0}, {"many", 0}};
  for (const Case& c : cases) {
    SetThreadsVariable(c.value);
    EXPECT_EQ(ScanThreadCount(), c.expected ? c.expected : UsableProcessors()) << c.value;
  }
  SetThreadsVariable(nullptr);
  EXPECT_EQ(ScanThreadCount(), UsableProcessors());
}

}  // namespace
