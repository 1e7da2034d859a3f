// Pool test fixture: a recording system allocator and a drained pool.
//
// The pool is process-wide, so a test cannot assume it is fresh. The fixture
// first takes every free byte the pool holds (with the system refusing new
// arenas), which leaves all free lists empty: from then on every request is
// served from arenas that the test itself causes, whose addresses the
// recorder knows. Everything is given back in TearDown, which also checks
// that bytes used are back where they started. Every request of a pool test
// also runs the literal search of the class lists, and TearDown checks that
// it never chose differently from the fast one.
#ifndef TESTS_SUPPORT_POOLTEST_H
#define TESTS_SUPPORT_POOLTEST_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "memory.h"
#include "runprog.h"

struct tRecorder {
  std::vector<std::pair<char *, size_t>> live;  // arenas handed out, oldest first
  std::vector<size_t> requests;                 // every size asked for
  size_t freed = 0;                             // arenas given back
  bool refuseAll = false;
  size_t refuseCall = 0;                        // 1-based request to refuse (0: none)
};

inline tRecorder recorder;

inline void *RecordAlloc(size_t size) {
  recorder.requests.push_back(size);
  if (recorder.refuseAll || recorder.requests.size() == recorder.refuseCall) return nullptr;
  char *p = (char *)malloc(size);
  if (p) recorder.live.push_back({p, size});
  return p;
}

inline void RecordFree(void *arena) {
  auto &live = recorder.live;
  auto at = std::find_if(live.begin(), live.end(),
                         [arena](const std::pair<char *, size_t> &a) { return a.first == arena; });
  EXPECT_NE(at, live.end()) << "arena given back that the recorder never handed out";
  if (at != live.end()) live.erase(at);
  recorder.freed++;
  free(arena);
}

// Output of f() on the console.
template <class F>
std::string Captured(F f) {
  return Test_CaptureStdout([](void *p) { (*static_cast<F *>(p))(); }, &f);
}

inline // Brings the console's cursor column to 0 without showing anything.
void ToLineStart() {
  if (!Console_AtLineStart()) Captured([] { Console_Write("\n", 1); });
}

inline const char *const NO_MEMORY = "Error (Memory_Get): Not enough memory\n";

class PoolTest : public ::testing::Test {
 protected:
  static constexpr size_t ARENA = 65536 + 96;  // a standard arena
  static constexpr size_t PAYLOAD_OFFSET = 64;  // arena and first block headers

  std::vector<void *> drained;
  std::vector<void *> held;
  size_t baseUsed = 0;

  void SetUp() override {
    ToLineStart();
    baseUsed = Memory_UsedBytes();
    recorder = tRecorder();
    Memory_SetSystem(RecordAlloc, RecordFree);
    Memory_SetCheckSearch(1);
    recorder.refuseAll = true;
    std::string out = Captured([this] {
      for (void *p; (p = Memory_Get(16)) != nullptr;) drained.push_back(p);
    });
    EXPECT_EQ(out, NO_MEMORY);
    recorder = tRecorder();
    ASSERT_EQ(Memory_Check(), 1);
  }

  void TearDown() override {
    for (void *p : held) Memory_Free(p);
    for (void *p : drained) Memory_Free(p);
    Memory_SetSystem(nullptr, nullptr);
    EXPECT_EQ(Memory_SetCheckSearch(0), 0) << "fast and literal search chose differently";
    EXPECT_EQ(Memory_Check(), 1);
    EXPECT_EQ(Memory_UsedBytes(), baseUsed);
    EXPECT_TRUE(recorder.live.empty()) << recorder.live.size() << " arenas still held";
  }

  // A block the fixture gives back at the end unless the test frees it.
  char *Get(size_t n) {
    char *p = (char *)Memory_Get(n);
    if (p) held.push_back(p);
    return p;
  }
  void Free(void *p) {
    held.erase(std::find(held.begin(), held.end(), p));
    Memory_Free(p);
  }
  char *Arena(size_t i) const { return recorder.live.at(i).first; }
};

#endif
