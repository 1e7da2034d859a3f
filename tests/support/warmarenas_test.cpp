// Warm arenas under the memory pool: the pool's counters take exactly the
// same values as with malloc for the same traffic, blocks keep what is
// written into them, the helpers fault in the memory beyond the last arena
// and an arena given back leaves no resident pages; after the stop the pool
// is whole and serves on. One start per process, so one test does it all.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "memory.h"
#include "warmarenas.h"

namespace {

struct tKept {
  unsigned char *block;
  size_t filled;  // bytes set to value
  unsigned char value;
};

// Pool traffic of mixed sizes (small records, arenas of their own, frees in
// random order); the bytes used after every step.
std::vector<size_t> traffic(std::vector<tKept> *kept) {
  std::mt19937 g(4);
  std::vector<tKept> live;
  std::vector<size_t> used;
  for (int i = 0; i < 4000; i++) {
    size_t size = g() % 10 == 0 ? 70000 + g() % 3000000 : 16 + g() % 600;
    tKept k = {(unsigned char *)Memory_Get(size), size < 4096 ? size : 4096, (unsigned char)i};
    EXPECT_NE(k.block, nullptr);
    memset(k.block, k.value, k.filled);
    live.push_back(k);
    if (g() % 3 == 0) {
      size_t k = g() % live.size();
      Memory_Free(live[k].block);
      live.erase(live.begin() + (long)k);
    }
    used.push_back(Memory_UsedBytes());
  }
  *kept = live;
  return used;
}

bool resident(const void *p, size_t bytes) {
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  uintptr_t a = (uintptr_t)p & ~(uintptr_t)(page - 1);
  std::vector<unsigned char> in((bytes + page - 1) / page + 1);
  if (mincore((void *)a, (uintptr_t)p + bytes - a, in.data()) != 0) return false;
  for (unsigned char c : in)
    if (!(c & 1)) return false;
  return true;
}

TEST(WarmArenas, SameCountersKeptContentsFaultedAheadAndGivenBack) {
  EXPECT_EQ(WarmArenas_Start(0), 0);
  std::vector<tKept> kept;
  std::vector<size_t> cold = traffic(&kept);
  for (const tKept &k : kept) Memory_Free(k.block);
  ASSERT_EQ(Memory_UsedBytes(), 0u);
  size_t peak = Memory_PeakBytes();

  ASSERT_EQ(WarmArenas_Start(2), 1);
  EXPECT_EQ(traffic(&kept), cold);
  EXPECT_EQ(Memory_PeakBytes(), peak);
  EXPECT_EQ(Memory_Check(), 1);

  // A big block comes from the warm range: once the helpers have run, the
  // memory behind it is resident although nothing touched it.
  char *big = (char *)Memory_Get(8u << 20);
  ASSERT_NE(big, nullptr);
  bool warm = false;
  for (int i = 0; i < 400 && !warm; i++) {
    warm = resident(big + (8u << 20) + 4096, 4u << 20);
    if (!warm) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(warm) << "the helpers faulted nothing in";
  // Given back, its pages go (all but the partial ones at its ends).
  memset(big, 1, 8u << 20);
  Memory_Free(big);
  EXPECT_FALSE(resident(big + 8192, 4096));

  WarmArenas_Stop();
  // The pool serves on from malloc and gives the warm arenas back properly.
  void *later = Memory_Get(100000);
  ASSERT_NE(later, nullptr);
  memset(later, 2, 100000);
  Memory_Free(later);
  for (const tKept &k : kept) {
    EXPECT_EQ(k.block[0], k.value);
    EXPECT_EQ(k.block[k.filled - 1], k.value);
    Memory_Free(k.block);
  }
  EXPECT_EQ(Memory_UsedBytes(), 0u);
  EXPECT_EQ(Memory_Check(), 1);
  EXPECT_EQ(WarmArenas_Start(2), 0) << "one start per process";
}

}  // namespace
