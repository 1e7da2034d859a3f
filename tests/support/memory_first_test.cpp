// The pool's counters from the very start of a process. This executable
// holds this one test only, so the pool is untouched when it begins.
#include <gtest/gtest.h>

#include "memory.h"

namespace {

TEST(MemoryFirstRequest, TakesOneStandardArenaAndCountsItsBytes) {
  // Only a repeated run (--gtest_repeat) finds the pool used before.
  if (Memory_PeakBytes() != 0) GTEST_SKIP() << "needs a process whose pool is untouched";
  ASSERT_EQ(Memory_UsedBytes(), 0u);
  void *first = Memory_Get(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Memory_UsedBytes(), 65536u + 96);
  EXPECT_EQ(Memory_PeakBytes(), 65536u + 96);
  EXPECT_EQ(Memory_PeakBytes() / 1024, 64u);  // "Memory used: 64 KB"

  void *big = Memory_Get(100000);
  EXPECT_EQ(Memory_UsedBytes(), 65632u + 100096);
  Memory_Free(big);
  EXPECT_EQ(Memory_UsedBytes(), 65632u);
  EXPECT_EQ(Memory_PeakBytes(), 65632u + 100096);
  Memory_Free(first);
  EXPECT_EQ(Memory_UsedBytes(), 0u);
  EXPECT_EQ(Memory_PeakBytes(), 65632u + 100096);
  void *again = Memory_Get(1);
  EXPECT_EQ(Memory_UsedBytes(), 65632u);
  EXPECT_EQ(Memory_PeakBytes(), 65632u + 100096);
  Memory_Free(again);
  EXPECT_EQ(Memory_Check(), 1);
}

}  // namespace
