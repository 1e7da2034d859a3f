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
  std::atomic<int> calls[64];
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

}  // namespace

TEST(WorkersTest, EveryPartRunsOncePerCallAndCallsDoNotOverlap) {
  for (int n : {1, 2, 3, 8, 17}) {
    tWorkers *w = Workers_Create(n);
    ASSERT_NE(w, nullptr) << n;
    EXPECT_EQ(Workers_Count(w), n);
    tCount c;
    for (auto &k : c.calls) k = 0;
    c.wrongParts = 0;
    c.seen.assign(n, -1);
    for (c.round = 0; c.round < 300; c.round++) Workers_Run(w, countPart, &c);
    for (int p = 0; p < n; p++) EXPECT_EQ(c.calls[p], 300) << "part " << p << " of " << n;
    EXPECT_EQ(c.wrongParts, 0) << n;
    Workers_Free(w);
  }
  // No team: part 0 of 1 on the caller.
  tCount c;
  for (auto &k : c.calls) k = 0;
  c.wrongParts = 0;
  c.seen.assign(1, -1);
  c.round = 0;
  Workers_Run(nullptr, countPart, &c);
  EXPECT_EQ(c.calls[0], 1);
  EXPECT_EQ(c.wrongParts, 0);
  EXPECT_EQ(Workers_Count(nullptr), 1);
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
