// Memory pool: the best-fit choice under adversarial layouts. A model kept
// by the test predicts every choice from the free blocks the test made (the
// smallest capacity that fits, the most recently filed of equals), without
// the pool's help; the fixture also runs the pool's literal search of the
// class lists beside every request. Random traffic with frees in random
// order, refusals and sizes at every class boundary is checked against that
// literal search.
#include <algorithm>
#include <cstring>
#include <random>

#include "pooltest.h"

namespace {

const size_t HEADER = 32;
const size_t ARENA_CAPACITY = 65536;

size_t Rounded(size_t n) { return (n + 15) & ~(size_t)15; }

// The pool's listed free blocks as best fit must see them.
class FitModel {
 public:
  void File(char *payload, size_t capacity) { blocks.push_back({payload, capacity, filed++}); }

  // The block s bytes must get, or none; takes it and files the rest that
  // a split leaves (nothing when the rest cannot hold a header, a bare
  // header when it holds nothing else).
  char *Take(size_t s) {
    auto best = blocks.end();
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
      if (it->capacity < s) continue;
      if (best == blocks.end() || it->capacity < best->capacity ||
          (it->capacity == best->capacity && it->filed > best->filed))
        best = it;
    }
    if (best == blocks.end()) return nullptr;
    tFree b = *best;
    blocks.erase(best);
    if (b.capacity >= s + HEADER + 16) File(b.payload + s + HEADER, b.capacity - s - HEADER);
    return b.payload;
  }

 private:
  struct tFree {
    char *payload;
    size_t capacity;
    uint64_t filed;  // later filed, nearer the head of its list
  };
  std::vector<tFree> blocks;
  uint64_t filed = 0;
};

class SearchTest : public PoolTest {
 protected:
  FitModel model;
  size_t left = 0;  // capacity of the free rest of the newest arena

  // Places one block of n bytes and an in-use 16-byte guard above it, each
  // block in the rest of the newest arena (which is used up first when the
  // pair does not fit), so that a freed block merges with nothing.
  char *Place(size_t n) {
    size_t s = Rounded(n);
    if (s + 2 * HEADER + 16 > left) {
      if (left >= 16) Get(left);
      left = ARENA_CAPACITY;
    }
    char *p = Get(n);
    char *guard = Get(16);
    EXPECT_EQ(guard, p + s + HEADER);
    left -= s + 2 * HEADER + 16;
    return p;
  }

  // Frees the placed blocks in the given order after using up the newest
  // arena: then the freed blocks are all the pool offers.
  void FreeInOrder(const std::vector<char *> &blocks, const std::vector<size_t> &sizes,
                   const std::vector<int> &order) {
    if (left >= 16) Get(left);
    left = 0;
    for (int i : order) {
      Free(blocks[i]);
      model.File(blocks[i], Rounded(sizes[i]));
    }
    EXPECT_EQ(Memory_Check(), 1);
  }

  // One request, compared with the model: a block it names, a refusal when
  // the system refuses and nothing fits, else the start of a new arena.
  void Request(size_t n, bool refuse, const std::string &what) {
    size_t s = Rounded(n);
    char *expected = model.Take(s);
    recorder.refuseAll = refuse;
    size_t arenas = recorder.live.size();
    char *got = nullptr;
    std::string out = Captured([&] { got = Get(n); });
    recorder.refuseAll = false;
    if (expected) {
      EXPECT_EQ(got, expected) << what << ": " << n << " bytes";
      EXPECT_EQ(out, "") << what;
    } else if (refuse) {
      EXPECT_EQ(got, nullptr) << what << ": " << n << " bytes";
      EXPECT_EQ(out, NO_MEMORY) << what;
    } else {
      ASSERT_EQ(recorder.live.size(), arenas + 1) << what << ": " << n << " bytes";
      EXPECT_EQ(got, Arena(arenas) + PAYLOAD_OFFSET) << what;
      model.File(got, std::max(s, ARENA_CAPACITY));
      EXPECT_EQ(model.Take(s), got) << what;
    }
  }

  // Gives every block back, which returns every arena the test took.
  void Clear() {
    for (void *p : held) Memory_Free(p);
    held.clear();
    model = FitModel();
    left = 0;
    EXPECT_TRUE(recorder.live.empty());
  }
};

struct tLayoutCase {
  const char *name;
  std::vector<size_t> sizes;     // placed blocks, each with a guard above
  std::vector<int> freeOrder;    // indices; the last freed heads its list
  std::vector<size_t> requests;
  bool refuse;                   // the system refuses arenas meanwhile
};

std::vector<int> Ascending(size_t n) {
  std::vector<int> order(n);
  for (size_t i = 0; i < n; i++) order[i] = (int)i;
  return order;
}

// Pairs 16 * 2^i and 16 * 2^i + 16 (two classes) for i = 0..11, the larger
// one freed later; requests at both sides of every boundary.
tLayoutCase ClassBoundaries() {
  tLayoutCase c = {"class boundaries", {}, {}, {}, true};
  for (size_t i = 0; i < 12; i++) {
    size_t top = (size_t)16 << i;
    c.sizes.push_back(top);
    c.sizes.push_back(top + 16);
  }
  c.freeOrder = Ascending(c.sizes.size());
  for (size_t i = 0; i < 12; i++) {
    size_t top = (size_t)16 << i;
    for (size_t n : {top, top + 1, top - 15, top + 16}) c.requests.push_back(n);
  }
  return c;
}

// Three blocks with the smallest capacity of each class: a request for the
// top of a class finds only too small blocks there and takes the next
// class's smallest.
tLayoutCase TailsInEveryClass() {
  tLayoutCase c = {"tails in every class, none an exact fit", {}, {}, {}, true};
  for (int copy = 0; copy < 3; copy++) {
    c.sizes.push_back(16);
    for (size_t i = 1; i < 12; i++) c.sizes.push_back(((size_t)16 << (i - 1)) + 16);
  }
  c.freeOrder = Ascending(c.sizes.size());
  std::reverse(c.freeOrder.begin() + 12, c.freeOrder.end());
  for (size_t i = 0; i < 12; i++) c.requests.push_back((size_t)16 << i);
  for (size_t i = 0; i < 12; i++) c.requests.push_back(((size_t)16 << i) - 1);
  return c;
}

TEST_F(SearchTest, ChoosesTheSmallestFitAndTheNewestOfEquals) {
  const tLayoutCase cases[] = {
      {"newest of many equal capacities", {96, 96, 96, 96, 96, 96, 96, 96},
       {3, 0, 7, 5, 1, 6, 2, 4}, {96, 96, 81, 90, 96, 96, 96, 96, 96}, true},
      {"exact fits among larger ones, older and newer", {64, 48, 80, 48, 64, 48},
       {0, 1, 2, 3, 4, 5}, {48, 48, 33, 64, 48, 64, 80, 17}, true},
      {"splits file their rest as the newest block", {256, 96, 96}, {1, 0, 2},
       {144, 80, 80, 80}, true},
      {"bare headers join no list", {48, 48, 64}, {0, 1, 2}, {16, 16, 32, 16, 16}, true},
      ClassBoundaries(),
      TailsInEveryClass(),
      {"near the largest bucket", {65456, 32768, 65440, 65456}, {0, 1, 2, 3},
       {65456, 32000, 65457, 65536, 65537, 65552, 65456, 100000, 16}, false},
      {"no fit with the system refusing", {32, 64, 32}, {0, 1, 2},
       {80, 64, 48, 32, 32, 16, 16}, true},
  };
  for (const tLayoutCase &c : cases) {
    std::vector<char *> blocks;
    for (size_t n : c.sizes) blocks.push_back(Place(n));
    FreeInOrder(blocks, c.sizes, c.freeOrder);
    for (size_t n : c.requests) Request(n, c.refuse, c.name);
    EXPECT_EQ(Memory_Check(), 1) << c.name;
    ASSERT_EQ(Memory_SetCheckSearch(1), 0) << c.name << ": the literal search differed";
    Clear();
  }
}

// Random layouts of few distinct capacities (many equals), freed in random
// order, then random requests near those capacities.
TEST_F(SearchTest, RandomLayoutsOfFewCapacities) {
  std::mt19937 random(7);
  for (int round = 0; round < 6; round++) {
    std::vector<size_t> capacities;
    for (int i = 0; i < 6; i++) capacities.push_back(16 * (1 + random() % (round < 3 ? 16 : 2048)));
    std::vector<size_t> sizes;
    for (int i = 0; i < 200; i++) sizes.push_back(capacities[random() % capacities.size()]);
    std::vector<char *> blocks;
    for (size_t n : sizes) blocks.push_back(Place(n));
    std::vector<int> order = Ascending(sizes.size());
    std::shuffle(order.begin(), order.end(), random);
    FreeInOrder(blocks, sizes, order);
    for (int i = 0; i < 300; i++) {
      size_t base = capacities[random() % capacities.size()];
      size_t n = base - std::min(base - 1, (size_t)(random() % 40)) + (random() % 4 == 0 ? 16 : 0);
      Request(n, random() % 3 != 0, "round " + std::to_string(round));
    }
    ASSERT_EQ(Memory_Check(), 1);
    Clear();
  }
  EXPECT_TRUE(recorder.live.empty());
}

// Sizes at both sides of every class boundary, small records and oversized
// ones; frees in random order merge blocks of all kinds. The fixture's
// literal search checks every choice.
TEST_F(PoolTest, RandomTrafficAtClassBoundariesMatchesTheLiteralSearch) {
  std::vector<size_t> boundary;
  for (size_t i = 0; i <= 12; i++) {
    size_t top = (size_t)16 << i;
    for (size_t n : {top - 16, top - 15, top, top + 1, top + 16}) {
      if (n > 0) boundary.push_back(n);
    }
  }
  for (size_t n : {65536, 65537, 65552, 100000}) boundary.push_back(n);
  std::mt19937 random(99);
  std::vector<void *> live;
  size_t refused = 0;
  std::string out = Captured([&] {
    for (int step = 0; step < 40000; step++) {
      if (live.size() < 20 || random() % 100 < (live.size() < 800 ? 55u : 45u)) {
        size_t n = random() % 2 ? boundary[random() % boundary.size()] : 1 + random() % 300;
        recorder.refuseAll = random() % 40 == 0;
        void *p = Memory_Get(n);
        recorder.refuseAll = false;
        if (p) live.push_back(p); else refused++;
      } else {
        size_t i = random() % live.size();
        Memory_Free(live[i]);
        live[i] = live.back();
        live.pop_back();
      }
      if (step % 2000 == 0) {
        ASSERT_EQ(Memory_Check(), 1);
      }
    }
    std::shuffle(live.begin(), live.end(), random);
    for (void *p : live) Memory_Free(p);
  });
  EXPECT_GT(refused, 0u);
  std::string expected;
  for (size_t i = 0; i < refused; i++) expected += NO_MEMORY;
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(recorder.live.empty());
}

// A write into a freed block breaks its bucket links; the walk names it.
TEST_F(PoolTest, CheckFindsABrokenBucketLink) {
  char *a = Get(96);
  Get(16);
  Free(a);
  char *saved[2];
  memcpy(saved, a, sizeof saved);
  char *bogus[2] = {a, saved[1]};  // a back link where the head has none
  memcpy(a, bogus, sizeof bogus);
  int ok = 1;
  EXPECT_EQ(Captured([&] { ok = Memory_Check(); }),
            "Error (Memory_Check): broken bucket back link (bucket 5, capacity 96)\n");
  EXPECT_EQ(ok, 0);
  memcpy(a, saved, sizeof saved);
  EXPECT_EQ(Memory_Check(), 1);
}

}  // namespace
