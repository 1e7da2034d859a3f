// .dmsh record pipe (see dmshpipe.h): one producer thread, a ring of four
// buffers under one mutex.
//
// produced counts the buffers handed to the reader, taken those it has
// given back; the producer fills buffer produced % 4 while fewer than four
// are out, the reader empties buffer taken % 4 while taken < produced. The
// buffer that ends the values (all read, an absent one, or a number out of
// range) is marked last. stop tells the producer that the reader wants no
// more, so Finish never waits for values nobody takes.
#include "dmshpipe.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "dualmesh.h"

#include "tokenblock.h"

enum { PIPE_VALUES = 16384, PIPE_BUFFERS = 4 };

namespace {

struct tBuffer {
  uint32_t count;  // values held
  bool last;       // no values follow this buffer
  union {
    double reals[PIPE_VALUES];
    int32_t ints[PIPE_VALUES];
  };
  tDmshShape shapes[PIPE_VALUES / 4];  // of the elements in ints
};

}  // namespace

struct tDmshPipe {
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;  // a buffer was handed over or given back, or stop
  tBuffer buffers[PIPE_BUFFERS];
  uint64_t produced, taken;
  bool stop;
  tBuffer *current;  // the reader's buffer, or none before the first
  uint32_t at;       // next value in current
  int32_t n, m;
  tTokenBlock block;  // the producer's
  std::vector<double> coords;  // the producer's copy of the points
  bool shaped;                 // every element got its shape
};

void DmshShape_Measure(const int32_t *k, const double *coords, tDmshShape *s) {
  for (int i = 0; i < 4; i++) s->sorted[i] = k[i];
  for (int i = 1; i < 4; i++) {  // as the element sorts its corners by rank
    int32_t key = s->sorted[i];
    int j = i - 1;
    for (; j >= 0 && s->sorted[j] > key; j--) s->sorted[j + 1] = s->sorted[j];
    s->sorted[j + 1] = key;
  }
  const double *at[4];
  for (int i = 0; i < 4; i++) at[i] = &coords[3 * (size_t)(s->sorted[i] - 1)];
  DualElem_Geometry(at, &s->volume, s->grad);
}

// Keeps a coordinate; a copy that cannot grow ends the shapes.
static void keep(tDmshPipe *p, double v) {
  if (!p->shaped) return;
  try {
    p->coords.push_back(v);
  } catch (const std::bad_alloc &) {
    p->shaped = false;
    std::vector<double>().swap(p->coords);
  }
}

// Waits for a free buffer; none once the reader has stopped.
static tBuffer *freeBuffer(tDmshPipe *p) {
  std::unique_lock<std::mutex> hold(p->lock);
  p->changed.wait(hold, [p] { return p->stop || p->produced - p->taken < PIPE_BUFFERS; });
  if (p->stop) return nullptr;
  tBuffer *b = &p->buffers[p->produced % PIPE_BUFFERS];
  b->count = 0;
  b->last = false;
  return b;
}

static void handOver(tDmshPipe *p) {
  {
    std::lock_guard<std::mutex> hold(p->lock);
    p->produced++;
  }
  p->changed.notify_all();
}

// Fills buffers with count reals (ints false) or point numbers; false once
// the values have ended (the last buffer is handed over) or the reader
// stopped.
static bool produce(tDmshPipe *p, int64_t count, bool ints) {
  tBuffer *b = nullptr;
  for (int64_t i = 0; i < count; i++) {
    if (!b && !(b = freeBuffer(p))) return false;
    bool present, stopHere = false;
    if (ints) {
      int32_t &v = b->ints[b->count];
      present = TokenBlock_GetInt(&p->block, &v) != 0;
      stopHere = present && (v < 1 || v > p->n);
    } else {
      present = TokenBlock_GetDouble(&p->block, &b->reals[b->count]) != 0;
      if (present) keep(p, b->reals[b->count]);
    }
    if (present) b->count++;
    if (ints && present && !stopHere && b->count % 4 == 0 && p->shaped)
      DmshShape_Measure(&b->ints[b->count - 4], p->coords.data(), &b->shapes[b->count / 4 - 1]);
    if (!present || stopHere) {
      b->last = true;
      handOver(p);
      return false;
    }
    if (b->count == PIPE_VALUES) {
      handOver(p);
      b = nullptr;
    }
  }
  if (b) handOver(p);
  return true;
}

static void run(tDmshPipe *p) {
  if (!produce(p, 3 * (int64_t)p->n, false)) return;
  if (!produce(p, 4 * (int64_t)p->m, true)) return;
  tBuffer *b = freeBuffer(p);  // an empty last buffer ends the values
  if (!b) return;
  b->last = true;
  handOver(p);
}

tDmshPipe *DmshPipe_Start(FILE *stream, int32_t n, int32_t m) {
  tDmshPipe *p = new (std::nothrow) tDmshPipe();
  if (!p) return nullptr;
  p->n = n;
  p->m = m;
  p->shaped = true;
  TokenBlock_Start(&p->block, stream);
  try {
    p->thread = std::thread(run, p);
  } catch (const std::system_error &) {
    delete p;
    return nullptr;
  }
  return p;
}

// The reader's buffer with a value left, or none when the values ended.
static tBuffer *readable(tDmshPipe *p) {
  while (!p->current || p->at == p->current->count) {
    if (p->current && p->current->last) return nullptr;
    std::unique_lock<std::mutex> hold(p->lock);
    if (p->current) {
      p->taken++;
      p->changed.notify_all();
    }
    p->changed.wait(hold, [p] { return p->produced > p->taken; });
    p->current = &p->buffers[p->taken % PIPE_BUFFERS];
    p->at = 0;
  }
  return p->current;
}

int DmshPipe_NextReal(tDmshPipe *p, double *value) {
  tBuffer *b = readable(p);
  if (value) *value = b ? b->reals[p->at] : 0.0;
  if (b) p->at++;
  return b != nullptr;
}

int DmshPipe_NextInt(tDmshPipe *p, int32_t *value) {
  tBuffer *b = readable(p);
  if (value) *value = b ? b->ints[p->at] : 0;
  if (b) p->at++;
  return b != nullptr;
}

const int32_t *DmshPipe_Ahead(const tDmshPipe *p, uint32_t *count) {
  *count = p->current ? p->current->count - p->at : 0;
  return *count ? p->current->ints + p->at : nullptr;
}

const tDmshShape *DmshPipe_Shape(const tDmshPipe *p) {
  if (!p->shaped || !p->current || p->at < 4 || p->at % 4) return nullptr;
  return &p->current->shapes[p->at / 4 - 1];
}

void DmshPipe_Finish(tDmshPipe *p) {
  if (!p) return;
  {
    std::lock_guard<std::mutex> hold(p->lock);
    p->stop = true;
  }
  p->changed.notify_all();
  p->thread.join();
  TokenBlock_End(&p->block);
  delete p;
}
