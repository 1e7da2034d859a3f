// Workers (see workers.h): std::thread with one mutex and two condition
// variables. The library's own threads are few and long-lived, and a
// barrier per call is all the loops need, so a small team of our own keeps
// the schedule in our hands without a runtime library that the sanitizer
// and fuzz builds would have to carry too.
//
// One 64-bit word publishes a task and hands out its parts: the task's
// generation (32 bits), its number of parts and the next part to give (16
// bits each). A thread claims a part by advancing the word, which succeeds
// only while the generation is the one it saw, so a thread that wakes up
// after its task is over can never take a part of the next task for the
// old one. The task and its context are written before the word and read
// after a claim; the caller changes them only after every part of the
// task has been counted in done, so no thread reads them while they
// change. Waiting spins on the counters for kSpinMicroseconds before it
// sleeps on a condition variable, so the back-to-back calls of one step
// cost no system call, while a team with nothing to do (the serial parts
// of a run, the saves) does not hold its processors.
#include "workers.h"

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "console.h"

static const int kSpinMicroseconds = 100;

struct tWorkers {
  int n;                   // threads, the caller counted
  std::thread *threads;    // the n - 1 others
  int started;             // of those, running
  std::mutex lock;
  std::condition_variable wake;      // a new generation
  std::condition_variable finished;  // done reached the task's parts
  alignas(64) std::atomic<uint64_t> claim;  // generation, parts, next part
  alignas(64) std::atomic<int> done;        // parts of the task finished
  tWorkers_Task task;
  void *context;
  bool stop;
};

static uint32_t generationOf(uint64_t claim) { return (uint32_t)(claim >> 32); }
static int partsOf(uint64_t claim) { return (int)((claim >> 16) & 0xffff); }
static int nextOf(uint64_t claim) { return (int)(claim & 0xffff); }

// Spins up to kSpinMicroseconds for ready() to hold, then sleeps on cv.
template <typename tReady>
static void waitUntil(tWorkers *w, std::condition_variable &cv, tReady ready) {
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
  for (int i = 1;; i++) {
    if (ready()) return;
    if (i % 64 == 0 && std::chrono::steady_clock::now() > until) break;
  }
  std::unique_lock<std::mutex> hold(w->lock);
  cv.wait(hold, ready);
}

// Claims and runs parts of generation g until none is left.
static void runParts(tWorkers *w, uint32_t g) {
  for (;;) {
    uint64_t c = w->claim.load(std::memory_order_acquire);
    if (generationOf(c) != g || nextOf(c) >= partsOf(c)) return;
    if (!w->claim.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) continue;
    int parts = partsOf(c);
    w->task(w->context, nextOf(c), parts);
    if (w->done.fetch_add(1, std::memory_order_acq_rel) + 1 == parts) {
      std::lock_guard<std::mutex> hold(w->lock);
      w->finished.notify_one();
    }
  }
}

static void serve(tWorkers *w) {
  uint32_t seen = 0;
  for (;;) {
    waitUntil(w, w->wake, [&] {
      return generationOf(w->claim.load(std::memory_order_acquire)) != seen;
    });
    seen = generationOf(w->claim.load(std::memory_order_acquire));
    if (w->stop) return;
    runParts(w, seen);
  }
}

// Publishes the next generation with parts parts (a task, or the stop).
static uint32_t publish(tWorkers *w, int parts) {
  uint32_t g = generationOf(w->claim.load(std::memory_order_relaxed)) + 1;
  {
    std::lock_guard<std::mutex> hold(w->lock);
    w->claim.store((uint64_t)g << 32 | (uint64_t)parts << 16, std::memory_order_release);
  }
  w->wake.notify_all();
  return g;
}

static void stopAll(tWorkers *w) {
  w->stop = true;
  publish(w, 0);
  for (int i = 0; i < w->started; i++) w->threads[i].join();
}

tWorkers *Workers_Create(int n) {
  if (n < 1 || n > WORKERS_MAX) {
    Console_Error("Workers_Create", "%d threads: expected 1 to %d", n, WORKERS_MAX);
    return nullptr;
  }
  tWorkers *w = new (std::nothrow) tWorkers();
  if (w) w->threads = new (std::nothrow) std::thread[n - 1 ? n - 1 : 1];
  if (!w || !w->threads) {
    delete w;
    Console_Error("Workers_Create", "Not enough memory for %d threads", n);
    return nullptr;
  }
  w->n = n;
  w->claim.store(0);
  w->done.store(0);
  try {
    for (; w->started < n - 1; w->started++) w->threads[w->started] = std::thread(serve, w);
  } catch (const std::system_error &e) {
    Console_Error("Workers_Create", "thread %d of %d cannot be started: %s", w->started + 2, n,
                  e.what());
    Workers_Free(w);
    return nullptr;
  }
  return w;
}

void Workers_Free(tWorkers *workers) {
  if (!workers) return;
  stopAll(workers);
  delete[] workers->threads;
  delete workers;
}

int Workers_Count(const tWorkers *workers) { return workers ? workers->n : 1; }

int Workers_Parts(const tWorkers *workers) {
  return workers && workers->n > 1 ? 2 * workers->n : 1;
}

void Workers_Run(tWorkers *workers, int parts, tWorkers_Task task, void *context) {
  tWorkers *w = workers;
  if (!w || w->n == 1 || parts == 1) {
    for (int p = 0; p < parts; p++) task(context, p, parts);
    return;
  }
  w->task = task;
  w->context = context;
  w->done.store(0, std::memory_order_relaxed);
  uint32_t g = publish(w, parts);
  runParts(w, g);
  waitUntil(w, w->finished, [&] { return w->done.load(std::memory_order_acquire) == parts; });
}

void Workers_Share(uint32_t n, int part, int parts, uint32_t *lo, uint32_t *hi) {
  uint32_t base = n / (uint32_t)parts, extra = n % (uint32_t)parts, k = (uint32_t)part;
  *lo = k * base + (k < extra ? k : extra);
  *hi = *lo + base + (k < extra ? 1 : 0);
}

int Workers_PartOf(const uint32_t *cut, int parts, uint32_t x) {
  int lo = 0, hi = parts - 1;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (cut[mid] <= x) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

int Workers_Available(void) {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? (int)n : 1;
}
