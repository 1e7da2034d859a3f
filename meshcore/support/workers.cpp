// Workers (see workers.h): std::thread with one mutex and two condition
// variables. The library's own threads are few and long-lived, and a
// barrier per call is all the loops need, so a small team of our own keeps
// the schedule in our hands (part k is always part k) without a runtime
// library that the sanitizer and fuzz builds would have to carry too.
//
// A call publishes its task by bumping the generation counter; a thread
// runs its part when it sees a generation it has not run yet, and the last
// thread to finish wakes the caller. Waiting spins on the counters for
// kSpinMicroseconds before it sleeps on the condition variable, so the
// back-to-back calls of one step cost no system call, while a team that
// has nothing to do (the serial parts of a run, the saves) does not hold
// its processors.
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

static const int kSpinMicroseconds = 50;

struct tWorkers {
  int n;                   // parts, threads + 1
  std::thread *threads;    // n - 1 of them, for parts 1..n-1
  int started;             // threads running
  std::mutex lock;
  std::condition_variable wake;      // a new generation (or stop)
  std::condition_variable finished;  // pending reached 0
  std::atomic<uint64_t> generation;  // tasks published so far
  std::atomic<int> pending;          // parts 1..n-1 of the task still running
  tWorkers_Task task;
  void *context;
  bool stop;
};

static void relax(void) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins up to kSpinMicroseconds for ready() to hold, then sleeps on cv.
template <typename tReady>
static void waitUntil(tWorkers *w, std::condition_variable &cv, tReady ready) {
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
  for (int i = 1;; i++) {
    if (ready()) return;
    relax();
    if (i % 64 == 0 && std::chrono::steady_clock::now() > until) break;
  }
  std::unique_lock<std::mutex> hold(w->lock);
  cv.wait(hold, ready);
}

static void serve(tWorkers *w, int part) {
  uint64_t seen = 0;
  for (;;) {
    waitUntil(w, w->wake, [&] { return w->generation.load(std::memory_order_acquire) != seen; });
    seen = w->generation.load(std::memory_order_acquire);
    if (w->stop) return;
    w->task(w->context, part, w->n);
    if (w->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard<std::mutex> hold(w->lock);
      w->finished.notify_one();
    }
  }
}

// Publishes the next generation (a task, or the stop) to every thread.
static void publish(tWorkers *w) {
  {
    std::lock_guard<std::mutex> hold(w->lock);
    w->generation.fetch_add(1, std::memory_order_release);
  }
  w->wake.notify_all();
}

static void stopAll(tWorkers *w) {
  w->stop = true;
  publish(w);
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
  w->generation.store(0);
  w->pending.store(0);
  try {
    for (; w->started < n - 1; w->started++) w->threads[w->started] = std::thread(serve, w, w->started + 1);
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

void Workers_Run(tWorkers *workers, tWorkers_Task task, void *context) {
  tWorkers *w = workers;
  if (!w || w->n == 1) {
    task(context, 0, 1);
    return;
  }
  w->task = task;
  w->context = context;
  w->pending.store(w->n - 1, std::memory_order_relaxed);
  publish(w);
  task(context, 0, w->n);
  waitUntil(w, w->finished, [&] { return w->pending.load(std::memory_order_acquire) == 0; });
}

void Workers_Share(uint32_t n, int part, int parts, uint32_t *lo, uint32_t *hi) {
  uint32_t base = n / (uint32_t)parts, extra = n % (uint32_t)parts, k = (uint32_t)part;
  *lo = k * base + (k < extra ? k : extra);
  *hi = *lo + base + (k < extra ? 1 : 0);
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
