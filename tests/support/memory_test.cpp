// Memory pool: sizes, placement, splitting, merging, best fit, arena return,
// the counters and refused arenas, seen through block addresses relative to
// the arenas the recording allocator handed out.
#include <cstring>
#include <map>
#include <random>

#include "pooltest.h"
#include "token.h"

namespace {

const size_t HEADER = 32;
const size_t FIRST_REST = 65536 - 16 - HEADER;  // left in an arena after one 16-byte block

TEST_F(PoolTest, ZeroBytesGiveNoneAndPrintNothing) {
  void *p = &p;
  EXPECT_EQ(Captured([&] { p = Memory_Get(0); }), "");
  EXPECT_EQ(p, nullptr);
  EXPECT_TRUE(recorder.requests.empty());
  Memory_Free(nullptr);  // ignored
}

TEST_F(PoolTest, RoundsUpTo16AndPlacesBlocksBackToBack) {
  char *a = Get(1);
  ASSERT_EQ(recorder.live.size(), 1u);
  EXPECT_EQ(recorder.live[0].second, ARENA);
  EXPECT_EQ(Memory_UsedBytes(), baseUsed + ARENA);
  EXPECT_EQ(a, Arena(0) + PAYLOAD_OFFSET);
  char *b = Get(16);
  char *c = Get(17);
  char *d = Get(1);
  EXPECT_EQ(b - a, 16 + 32);  // capacity 16 + header
  EXPECT_EQ(c - b, 16 + 32);
  EXPECT_EQ(d - c, 32 + 32);  // 17 bytes took 32
  for (char *p : {a, b, c, d}) EXPECT_EQ((uintptr_t)p % 16, 0u);
  EXPECT_EQ(recorder.live.size(), 1u);
}

TEST_F(PoolTest, FillsAnArenaToTheLastByteBeforeTakingAnother) {
  char *a = Get(1);
  char *rest = Get(FIRST_REST);
  EXPECT_EQ(rest, a + 48);
  EXPECT_EQ(recorder.live.size(), 1u);
  char *next = Get(1);
  ASSERT_EQ(recorder.live.size(), 2u);
  EXPECT_EQ(next, Arena(1) + PAYLOAD_OFFSET);
}

// A remainder of 16 bytes cannot hold a header, so the whole block goes out.
TEST_F(PoolTest, HandsOutAWholeBlockWhenTheRemainderCannotHoldAHeader) {
  char *a = Get(1);
  char *p = Get(FIRST_REST - 16);
  EXPECT_EQ(p, a + 48);
  Get(1);
  EXPECT_EQ(recorder.live.size(), 2u);  // nothing was left in the first arena
  Free(p);
  // p's block still has the full capacity: it is the exact fit for FIRST_REST
  // (the second arena's remainder has the same capacity but was filed earlier).
  EXPECT_EQ(Get(FIRST_REST), p);
  EXPECT_EQ(recorder.live.size(), 2u);
}

TEST_F(PoolTest, BareHeaderJoinsNoListAndIsAbsorbedFromBelow) {
  char *a = Get(48);
  char *guard = Get(16);
  Free(a);
  char *x = Get(16);  // splits a's 48 bytes: 16 + header + capacity 0
  EXPECT_EQ(x, a);
  char *y = Get(16);  // the bare header offers nothing
  EXPECT_EQ(y, guard + 48);
  EXPECT_EQ(Memory_Check(), 1);
  Free(x);  // absorbs the bare header: capacity 48 again
  EXPECT_EQ(Get(48), a);
  EXPECT_EQ(recorder.live.size(), 1u);
}

TEST_F(PoolTest, BareHeaderIsAbsorbedFromAbove) {
  char *a = Get(48);
  char *guard = Get(16);
  char *guard2 = Get(16);
  Free(a);
  EXPECT_EQ(Get(16), a);  // bare header at a + 16
  Free(guard);            // the bare header absorbs it: capacity 0 + 16 + 32
  EXPECT_EQ(Get(48), a + 48);
  EXPECT_EQ(guard2, guard + 48);
  EXPECT_EQ(Memory_Check(), 1);
}

struct MergeCase {
  const char *name;
  std::vector<int> freeOrder;  // indices of the three 16-byte blocks
  size_t request;              // fits exactly the merged block at block 0
};

TEST_F(PoolTest, MergesFreedNeighboursIntoOneBlock) {
  const MergeCase cases[] = {
      {"lower then upper", {0, 1}, 16 + 16 + 32},
      {"upper then lower", {1, 0}, 16 + 16 + 32},
      {"middle last", {0, 2, 1}, 3 * 16 + 2 * 32},
      {"middle first", {1, 2, 0}, 3 * 16 + 2 * 32},
  };
  for (const MergeCase &c : cases) {
    char *block[3] = {Get(16), Get(16), Get(16)};
    char *guard = Get(16);
    for (int i : c.freeOrder) Free(block[i]);
    EXPECT_EQ(Memory_Check(), 1) << c.name;
    char *merged = Get(c.request);
    EXPECT_EQ(merged, block[0]) << c.name;
    char *after = Get(16);  // the merged block was used up exactly
    EXPECT_GT(after, guard) << c.name;
  }
  EXPECT_EQ(recorder.live.size(), 1u);
}

struct FitCase {
  const char *name;
  std::vector<size_t> sizes;   // blocks, each followed by an in-use guard
  std::vector<int> freeOrder;  // the last freed heads its list
  size_t request;
  int chosen;                  // index into sizes, -1: none of them
};

TEST_F(PoolTest, SearchesBestFitFromTheRequestsClass) {
  const FitCase cases[] = {
      {"smaller replaces larger", {64, 48}, {1, 0}, 40, 1},
      {"exact fit ends the walk", {64, 48, 48}, {1, 2, 0}, 48, 2},
      {"first of equals is kept", {96, 96}, {0, 1}, 80, 1},
      {"next class when own is empty", {128, 96}, {1, 0}, 48, 1},
      {"own class before larger ones", {64, 128}, {1, 0}, 64, 0},
      {"too small in own class", {48, 128}, {0, 1}, 64, 1},
      {"class 0", {32, 16}, {1, 0}, 16, 1},
      {"none fits", {48, 32}, {0, 1}, 96, -1},
  };
  for (const FitCase &c : cases) {
    std::vector<char *> blocks;
    char *top = nullptr;
    for (size_t size : c.sizes) {
      blocks.push_back(Get(size));
      top = Get(16);
    }
    for (int i : c.freeOrder) Free(blocks[i]);
    char *got = Get(c.request);
    if (c.chosen >= 0) {
      EXPECT_EQ(got, blocks[c.chosen]) << c.name;
    } else {
      EXPECT_GT(got, top) << c.name;  // from the arena's remainder
    }
    // Take every leftover below the case's last guard, so that the next case
    // starts with empty small lists.
    for (char *p = Get(16); p < top; p = Get(16)) {
    }
  }
  EXPECT_EQ(recorder.live.size(), 1u);
  EXPECT_EQ(Memory_Check(), 1);
}

TEST_F(PoolTest, OversizedRequestsGetArenasOfTheirOwn) {
  struct { size_t request, arena; } cases[] = {
      {100000, 100000 + 96}, {65536, ARENA}, {65537, 65552 + 96}, {70001, 70016 + 96}};
  for (auto c : cases) {
    size_t before = Memory_UsedBytes();
    char *p = Get(c.request);
    ASSERT_EQ(recorder.live.size(), 1u) << c.request;
    EXPECT_EQ(recorder.live[0].second, c.arena) << c.request;
    EXPECT_EQ(p, Arena(0) + PAYLOAD_OFFSET);
    EXPECT_EQ(Memory_UsedBytes(), before + c.arena);
    EXPECT_GE(Memory_PeakBytes(), Memory_UsedBytes());
    Free(p);
    EXPECT_TRUE(recorder.live.empty()) << c.request;
    EXPECT_EQ(Memory_UsedBytes(), before);
  }
}

TEST_F(PoolTest, GivesAnArenaBackWhenItsLastBlockIsFreed) {
  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}};
  for (const std::vector<int> &order : orders) {
    char *block[3] = {Get(100), Get(5000), Get(200)};
    ASSERT_EQ(recorder.live.size(), 1u);
    size_t peak = Memory_PeakBytes();
    EXPECT_GE(peak, baseUsed + ARENA);
    for (size_t i = 0; i < order.size(); i++) {
      EXPECT_EQ(recorder.live.size(), 1u) << "returned before the last block";
      Free(block[order[i]]);
    }
    EXPECT_TRUE(recorder.live.empty());
    EXPECT_EQ(Memory_UsedBytes(), baseUsed);
    EXPECT_EQ(Memory_PeakBytes(), peak);
  }
}

TEST_F(PoolTest, ReturnsAnArenaWhoseOnlyBlockWasHandedOutWhole) {
  char *p = Get(65536 - 16);  // 16 bytes over: no room for a header
  EXPECT_EQ(p, Arena(0) + PAYLOAD_OFFSET);
  Get(1);
  ASSERT_EQ(recorder.live.size(), 2u);
  char *first = Arena(0);
  Free(p);
  ASSERT_EQ(recorder.live.size(), 1u);
  EXPECT_NE(Arena(0), first);
}

TEST_F(PoolTest, PeakKeepsTheHighestBytesUsed) {
  char *a = Get(1);
  char *b = Get(200000);
  size_t top = baseUsed + ARENA + 200096;
  EXPECT_EQ(Memory_UsedBytes(), top);
  EXPECT_GE(Memory_PeakBytes(), top);
  size_t peak = Memory_PeakBytes();
  Free(b);
  Free(a);
  EXPECT_EQ(Memory_UsedBytes(), baseUsed);
  EXPECT_EQ(Memory_PeakBytes(), peak);
  Get(1);  // a new arena below the peak leaves the peak alone
  EXPECT_EQ(Memory_UsedBytes(), baseUsed + ARENA);
  EXPECT_EQ(Memory_PeakBytes(), peak);
}

TEST_F(PoolTest, RefusedArenaLeavesThePoolUnchanged) {
  char *a = Get(48);
  char *guard = Get(16);
  Free(a);
  size_t used = Memory_UsedBytes(), peak = Memory_PeakBytes();
  recorder.refuseCall = recorder.requests.size() + 1;
  void *p = &p;
  EXPECT_EQ(Captured([&] { p = Memory_Get(100000); }), NO_MEMORY);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(recorder.requests.back(), 100000u + 96);
  EXPECT_EQ(Memory_UsedBytes(), used);
  EXPECT_EQ(Memory_PeakBytes(), peak);
  EXPECT_EQ(Memory_Check(), 1);
  EXPECT_EQ(Get(48), a);  // the free block is where it was
  EXPECT_EQ(Get(16), guard + 48);
  EXPECT_NE(Get(100000), nullptr);  // only that one arena was refused
}

TEST_F(PoolTest, RefusingTheSecondArenaKeepsTheFirstArenasBlocks) {
  recorder.refuseCall = 2;
  std::vector<char *> blocks;
  std::string out = Captured([&] {
    for (char *p; (p = (char *)Memory_Get(1000)) != nullptr;) {
      memset(p, (int)blocks.size(), 1000);
      blocks.push_back(p);
    }
  });
  EXPECT_EQ(out, NO_MEMORY);
  // 1000 bytes take 1008 + 32 of the 65536 + 32 behind the first header:
  // 63 blocks, then 16 bytes are left.
  EXPECT_EQ(blocks.size(), 63u);
  EXPECT_EQ(recorder.requests.size(), 2u);
  EXPECT_EQ(Memory_UsedBytes(), baseUsed + ARENA);
  for (size_t i = 0; i < blocks.size(); i++) {
    EXPECT_EQ(blocks[i][0], (char)i);
    EXPECT_EQ(blocks[i][999], (char)i);
  }
  EXPECT_NE(Get(16), nullptr);  // the 16 bytes left still serve
  EXPECT_EQ(recorder.requests.size(), 2u);
  EXPECT_EQ(Memory_Check(), 1);
  for (char *p : blocks) Memory_Free(p);
}

TEST_F(PoolTest, FailsRequestsThatFitNoClassWithTheErrorLine) {
  recorder.refuseAll = true;
  const size_t largest = (size_t)16 << 28;
  for (size_t size : {largest + 1, SIZE_MAX, SIZE_MAX - 15}) {
    void *p = &p;
    EXPECT_EQ(Captured([&] { p = Memory_Get(size); }), NO_MEMORY) << size;
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_TRUE(recorder.requests.empty());  // refused before asking the system
  void *p = &p;
  EXPECT_EQ(Captured([&] { p = Memory_Get(largest); }), NO_MEMORY);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(recorder.requests.size(), 1u);  // the largest class is still asked for
  EXPECT_EQ(recorder.requests[0], largest + 96);
}

TEST_F(PoolTest, TokenStringWithoutMemoryIsNone) {
  FILE *f = tmpfile();
  fputs("name", f);
  rewind(f);
  recorder.refuseAll = true;
  char mark;
  char *text = &mark;
  EXPECT_EQ(Captured([&] { text = Token_ReadString(f); }), NO_MEMORY);
  EXPECT_EQ(text, nullptr);
  fclose(f);
}

// Many gets and frees of random sizes, some with the system refusing: no
// two live blocks overlap, every block lies inside an arena and keeps its
// content, the pool stays consistent, and all bytes come back at the end.
TEST_F(PoolTest, RandomTrafficKeepsBlocksApartAndReturnsEverything) {
  std::mt19937 random(20240611);
  std::map<char *, size_t> live;  // payload -> requested size
  size_t refusedGets = 0;
  auto inArena = [](char *p, size_t n) {
    for (auto &a : recorder.live) {
      if (p >= a.first + PAYLOAD_OFFSET && p + n <= a.first + a.second - HEADER) return true;
    }
    return false;
  };
  auto size = [&random]() -> size_t {
    unsigned pick = random() % 100;
    if (pick < 80) return 1 + random() % 256;
    if (pick < 97) return 1 + random() % 8000;
    return 60000 + random() % 150000;
  };
  auto freeOne = [&](std::map<char *, size_t>::iterator at) {
    char fill = (char)((uintptr_t)at->first >> 4);
    EXPECT_EQ(at->first[0], fill);
    EXPECT_EQ(at->first[at->second - 1], fill);
    Memory_Free(at->first);
    live.erase(at);
  };
  std::string out = Captured([&] {
    for (int step = 0; step < 60000; step++) {
      bool get = live.size() < 50 || random() % 100 < (live.size() < 1500 ? 55u : 40u);
      if (get) {
        size_t n = size();
        recorder.refuseAll = random() % 50 == 0;
        size_t used = Memory_UsedBytes();
        char *p = (char *)Memory_Get(n);
        recorder.refuseAll = false;
        if (!p) {
          refusedGets++;
          EXPECT_EQ(Memory_UsedBytes(), used);
          continue;
        }
        ASSERT_EQ((uintptr_t)p % 16, 0u);
        ASSERT_TRUE(inArena(p, n));
        auto next = live.lower_bound(p);
        if (next != live.end()) {
          ASSERT_LE(p + n, next->first);
        }
        if (next != live.begin()) {
          auto prev = std::prev(next);
          ASSERT_LE(prev->first + prev->second, p);
        }
        live[p] = n;
        memset(p, (char)((uintptr_t)p >> 4), n);
      } else {
        auto at = live.begin();
        std::advance(at, random() % live.size());
        freeOne(at);
      }
      if (step % 1000 == 0) {
        ASSERT_EQ(Memory_Check(), 1);
      }
    }
    while (!live.empty()) {
      auto at = live.begin();
      std::advance(at, random() % live.size());
      freeOne(at);
    }
  });
  EXPECT_GT(refusedGets, 0u);
  std::string expected;
  for (size_t i = 0; i < refusedGets; i++) expected += NO_MEMORY;
  EXPECT_EQ(out, expected);
  EXPECT_EQ(Memory_Check(), 1);
  EXPECT_TRUE(recorder.live.empty());
  EXPECT_GT(recorder.freed, 3u);
}

}  // namespace
