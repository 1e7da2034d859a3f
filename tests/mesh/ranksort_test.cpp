// Rank sort: tables in every shape (the newest-first descending one that is
// reversed, ascending, random, descending but for one pair, tiny) come out
// in ascending rank, and the progress bar is the same whole bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mesh_checks.h"
#include "ranksort.h"

namespace {

struct tRecord {
  uint32_t rank;
};

std::vector<tRecord *> table(std::vector<tRecord> &records, const std::vector<uint32_t> &order) {
  std::vector<tRecord *> t;
  for (uint32_t i : order) t.push_back(&records[i]);
  return t;
}

TEST(RankSort, EveryShapeComesOutAscendingUnderOneWholeBar) {
  const uint32_t n = 5000;
  std::vector<tRecord> records(n);
  std::mt19937 g(9);
  for (uint32_t i = 0; i < n; i++) records[i].rank = 3 * i + (uint32_t)(g() % 3);  // ascending, gaps
  std::vector<uint32_t> descending(n), ascending(n), random(n);
  for (uint32_t i = 0; i < n; i++) descending[i] = n - 1 - i, ascending[i] = i;
  random = ascending;
  std::shuffle(random.begin(), random.end(), g);
  std::vector<uint32_t> onePair = descending;
  std::swap(onePair[1000], onePair[1001]);
  const std::vector<uint32_t> shapes[] = {descending, ascending, random, onePair, {1, 0}, {0}, {}};
  for (const std::vector<uint32_t> &shape : shapes) {
    std::vector<tRecord *> t = table(records, shape);
    std::string bar = Captured([&] {
      Progress_Start("Sorting", (uint32_t)t.size());
      RankSort_Sort(t.data(), (uint32_t)t.size());
      Progress_Finish();
    });
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end(),
                               [](const tRecord *a, const tRecord *b) { return a->rank < b->rank; }))
        << shape.size();
    std::vector<uint32_t> sorted = shape;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(t, table(records, sorted)) << shape.size();
    EXPECT_EQ(bar, ProgressBytes("Sorting")) << shape.size();
  }
}

}  // namespace
