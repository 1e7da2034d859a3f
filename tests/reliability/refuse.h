// Helpers of the reliability tests: a system allocator behind the pool that
// refuses the k-th arena it is asked for (or every arena from the k-th on),
// a drain that takes every free byte of the pool so that the next
// allocations must ask for arenas, and console capture of a lambda.
#ifndef TESTS_RELIABILITY_REFUSE_H
#define TESTS_RELIABILITY_REFUSE_H

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "memory.h"
#include "runprog.h"

inline std::string CaptureConsole(const std::function<void()> &fn) {
  return Test_CaptureStdout([](void *arg) { (*(const std::function<void()> *)arg)(); },
                            (void *)&fn);
}

// While alive, the pool's arenas come through here: arena number at (from
// 0) is refused, and with fromThere every later one too.
class ArenaRefusal {
 public:
  ArenaRefusal(int at, bool fromThere) {
    state() = {at, fromThere, 0, 0};
    Memory_SetSystem(alloc, free);
  }
  ~ArenaRefusal() { Memory_SetSystem(nullptr, nullptr); }
  int asked() const { return state().asked; }      // arenas asked for so far
  int refused() const { return state().refused; }  // of which refused

 private:
  struct tState {
    int at;
    bool fromThere;
    int asked, refused;
  };
  static tState &state() {
    static tState s;
    return s;
  }
  static void *alloc(size_t size) {
    tState &s = state();
    int k = s.asked++;
    if (k == s.at || (s.fromThere && k > s.at)) {
      s.refused++;
      return nullptr;
    }
    return malloc(size);
  }
};

// Takes every free block of the pool (largest requests first) without
// asking the system for more; Release gives them back.
class PoolDrain {
 public:
  PoolDrain() {
    CaptureConsole([this] {
      ArenaRefusal none(0, true);
      for (size_t size = (size_t)1 << 20; size >= 16; size /= 2)
        for (void *p; (p = Memory_Get(size)) != nullptr;) held_.push_back(p);
    });
  }
  ~PoolDrain() { Release(); }
  void Release() {
    for (void *p : held_) Memory_Free(p);
    held_.clear();
  }

 private:
  std::vector<void *> held_;
};

#endif
