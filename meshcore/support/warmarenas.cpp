// Warm arenas (see warmarenas.h).
//
// The range is as large as the machine's memory, reserved without backing
// (MAP_NORESERVE): only pages that are touched or faulted in cost memory.
// Every arena is preceded by a 64-byte header holding its size, so that one
// given back can return its whole pages (MADV_DONTNEED); its addresses are
// not handed out again, which keeps the range growing upwards. handedOut is
// the range's used length, lastStart where the latest arena begins; helper k
// of n faults in the 2 MB steps k, k + n, k + 2n, ... from lastStart on, up
// to handedOut + 6 MB, and sleeps when it is there; the pool's thread wakes
// the helpers each time handedOut has grown by a step. A range that runs out
// (or an arena larger than what is left) is served by malloc.
#include "warmarenas.h"

#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "memory.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it and nothing is faulted in
#endif

static const size_t kAhead = (size_t)6 << 20;  // faulted in beyond the last arena
static const size_t kStep = (size_t)2 << 20;    // one madvise call
static const size_t kHeader = 64;               // the arena's size, before it
enum { MAX_HELPERS = 4 };

static char *range;          // the reserved addresses, or none while off
static size_t rangeBytes;
static size_t handedOut;     // bytes of the range in use or given back
static size_t lastStart;     // offset of the latest arena's header
static size_t notified;      // handedOut when the helpers were last woken
static std::mutex lock;      // handedOut, lastStart, stopping
static std::condition_variable moved;
static bool stopping;
static std::thread helpers[MAX_HELPERS];
static int nHelpers;

static size_t pageBytes(void) { return (size_t)sysconf(_SC_PAGESIZE); }

// Gives the whole pages of [from, to) back to the system.
static void release(char *from, char *to) {
  size_t page = pageBytes();
  uintptr_t a = ((uintptr_t)from + page - 1) & ~(uintptr_t)(page - 1);
  uintptr_t b = (uintptr_t)to & ~(uintptr_t)(page - 1);
  if (a < b) madvise((void *)a, b - a, MADV_DONTNEED);
}

static void *warmAlloc(size_t size) {
  size_t need = kHeader + ((size + 63) & ~(size_t)63);
  char *block = nullptr;
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (range && need <= rangeBytes - handedOut) {
      block = range + handedOut;
      lastStart = handedOut;
      handedOut += need;
      // Waking the helpers costs a system call: once per step is enough.
      wake = handedOut >= notified + kStep;
      if (wake) notified = handedOut;
    }
  }
  if (!block) return malloc(size);
  if (wake) moved.notify_all();
  *(size_t *)block = need;
  return block + kHeader;
}

static void warmFree(void *arena) {
  char *p = (char *)arena;
  if (!range || p < range || p >= range + rangeBytes) {
    free(arena);
    return;
  }
  char *block = p - kHeader;
  release(block, block + *(size_t *)block);
}

// Faults in this helper's steps as the arenas advance.
static void help(int k) {
  size_t next = (size_t)k * kStep;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock);
      moved.wait(hold, [&] { return stopping || next < handedOut + kAhead; });
      if (stopping) return;
      // Steps below the latest arena were touched by the pool already.
      size_t round = (size_t)nHelpers * kStep;
      while (next + kStep <= lastStart) next += round;
    }
    if (next >= rangeBytes) return;
    size_t n = rangeBytes - next < kStep ? rangeBytes - next : kStep;
    if (madvise(range + next, n, MADV_POPULATE_WRITE) != 0) return;
    next += (size_t)nHelpers * kStep;
  }
}

static void stopHelpers(void) {
  {
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
  }
  moved.notify_all();
  for (int k = 0; k < MAX_HELPERS; k++)
    if (helpers[k].joinable()) helpers[k].join();
}

static bool reserve(void) {
  long pages = sysconf(_SC_PHYS_PAGES);
  if (pages <= 0) return false;
  rangeBytes = (size_t)pages * pageBytes();
  void *r = mmap(nullptr, rangeBytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (r == MAP_FAILED) return false;
  range = (char *)r;
  return true;
}

int WarmArenas_Start(int n) {
  if (range || n < 1) return 0;
  if (n > MAX_HELPERS) n = MAX_HELPERS;
  if (!reserve()) return 0;
  nHelpers = n;
  try {
    for (int k = 0; k < n; k++) helpers[k] = std::thread(help, k);
  } catch (const std::system_error &) {
    stopHelpers();  // a team short of a helper would leave its steps cold
    munmap(range, rangeBytes);
    range = nullptr;
    return 0;
  }
  Memory_SetSystem(warmAlloc, warmFree);
  return 1;
}

void WarmArenas_Stop(void) {
  if (!range || stopping) return;
  stopHelpers();
  Memory_SetSystem(nullptr, nullptr);
  // What the helpers faulted in beyond the last arena goes back.
  size_t end = handedOut + kAhead + (size_t)nHelpers * kStep;
  release(range + handedOut, range + (end < rangeBytes ? end : rangeBytes));
}
