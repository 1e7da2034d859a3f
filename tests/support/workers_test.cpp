// Workers: every part runs exactly once per call with its own index, each
// call is a barrier, the shares cover a range in order, and team sizes out
// of range are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "console.h"
#include "runprog.h"
#include "workers.h"

namespace {

struct tCount {
  std::atomic<int> calls[WORKERS_MAX_PARTS];
  std::atomic<int> wrongParts;
  int round;
  std::vector<int> seen;  // per part: the round it last ran in
};

void countPart(void *context, int part, int parts) {
  tCount *c = static_cast<tCount *>(context);
  c->calls[part]++;
  if (parts != (int)c->seen.size()) c->wrongParts++;
  // The previous call has finished everywhere before this one starts.
  if (c->seen[part] != c->round - 1) c->wrongParts++;
  c->seen[part] = c->round;
}

void Clear(tCount *c, int parts) {
  for (auto &k : c->calls) k = 0;
  c->wrongParts = 0;
  c->seen.assign(parts, -1);
}

}  // namespace

// Teams of several sizes with fewer, as many and more parts than threads,
// each call's parts all run once before the next call's.
TEST(WorkersTest, EveryPartRunsOncePerCallAndCallsDoNotOverlap) {
  for (int n : {1, 2, 3, 8, 17}) {
    tWorkers *w = Workers_Create(n);
    ASSERT_NE(w, nullptr) << n;
    EXPECT_EQ(Workers_Count(w), n);
    EXPECT_EQ(Workers_Parts(w), n == 1 ? 1 : 2 * n);
    for (int parts : {1, 2, n, Workers_Parts(w), WORKERS_MAX_PARTS}) {
      tCount c;
      Clear(&c, parts);
      for (c.round = 0; c.round < 200; c.round++) Workers_Run(w, parts, countPart, &c);
      for (int p = 0; p < parts; p++)
        EXPECT_EQ(c.calls[p], 200) << "part " << p << " of " << parts << ", " << n << " threads";
      EXPECT_EQ(c.wrongParts, 0) << parts << " parts, " << n << " threads";
    }
    Workers_Free(w);
  }
  // No team: the parts in order on the caller.
  tCount c;
  Clear(&c, 3);
  c.round = 0;
  Workers_Run(nullptr, 3, countPart, &c);
  for (int p = 0; p < 3; p++) EXPECT_EQ(c.calls[p], 1);
  EXPECT_EQ(c.wrongParts, 0);
  EXPECT_EQ(Workers_Count(nullptr), 1);
  EXPECT_EQ(Workers_Parts(nullptr), 1);
  Workers_Free(nullptr);
}

TEST(WorkersTest, SharesCoverTheRangeInOrderWithSizesWithinOne) {
  const struct {
    uint32_t n;
    int parts;
  } cases[] = {{0, 1}, {0, 4}, {1, 4}, {7, 3}, {10, 10}, {1000003, 8}, {5, 256}};
  for (const auto &c : cases) {
    uint32_t next = 0, smallest = UINT32_MAX, largest = 0;
    for (int p = 0; p < c.parts; p++) {
      uint32_t lo, hi;
      Workers_Share(c.n, p, c.parts, &lo, &hi);
      EXPECT_EQ(lo, next) << c.n << " in " << c.parts << ", part " << p;
      EXPECT_LE(lo, hi);
      next = hi;
      smallest = std::min(smallest, hi - lo);
      largest = std::max(largest, hi - lo);
    }
    EXPECT_EQ(next, c.n) << c.n << " in " << c.parts;
    EXPECT_LE(largest - smallest, 1u) << c.n << " in " << c.parts;
  }
}

TEST(WorkersTest, TeamSizesOutOfRangeAreRefused) {
  struct tCreate {
    int n;
    tWorkers *w;
  };
  for (int n : {0, -1, WORKERS_MAX + 1}) {
    tCreate c = {n, nullptr};
    std::string out = Test_CaptureStdout(
        [](void *a) {
          tCreate *c = static_cast<tCreate *>(a);
          c->w = Workers_Create(c->n);
        },
        &c);
    EXPECT_EQ(c.w, nullptr) << n;
    EXPECT_EQ(out, "Error (Workers_Create): " + std::to_string(n) + " threads: expected 1 to " +
                       std::to_string(WORKERS_MAX) + "\n");
  }
}

TEST(WorkersTest, AvailableProcessorsAreAtLeastOne) { EXPECT_GE(Workers_Available(), 1); }
