// Support module figures: token reader throughput, pool get/free cost,
// progress update cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "memory.h"
#include "progress.h"
#include "token.h"

static std::string gridLikeText(size_t lines) {
  std::string text;
  char line[128];
  for (size_t i = 0; i < lines; i++) {
    snprintf(line, sizeof line, "%zu %zu %zu %zu 1.2345678901 0.5 -0.25 101325.0 *c\n", i + 1,
             i + 2, i + 3, i + 4);
    text += line;
  }
  return text;
}

static void BM_TokenReadInts(benchmark::State &state) {
  std::string text = gridLikeText(200000);
  FILE *f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  for (auto _ : state) {
    rewind(f);
    int64_t sum = 0;
    for (int32_t v; Token_GetInt(f, &v);) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
  fclose(f);
}
BENCHMARK(BM_TokenReadInts)->Unit(benchmark::kMillisecond);

static void BM_TokenReadDoubles(benchmark::State &state) {
  std::string text = gridLikeText(200000);
  FILE *f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  for (auto _ : state) {
    rewind(f);
    double sum = 0;
    for (double v; Token_GetDouble(f, &v);) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
  fclose(f);
}
BENCHMARK(BM_TokenReadDoubles)->Unit(benchmark::kMillisecond);

// A mesh reader's pattern: many small records, all kept.
static void BM_MemoryGetSmallRecords(benchmark::State &state) {
  const size_t n = 1000000;
  std::vector<void *> blocks(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; i++) blocks[i] = Memory_Get(40 + (i % 3) * 16);
    state.PauseTiming();
    for (size_t i = 0; i < n; i++) Memory_Free(blocks[i]);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MemoryGetSmallRecords)->Unit(benchmark::kMillisecond);

static void BM_MemoryFreeSmallRecords(benchmark::State &state) {
  const size_t n = 1000000;
  std::vector<void *> blocks(n);
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < n; i++) blocks[i] = Memory_Get(40 + (i % 3) * 16);
    state.ResumeTiming();
    for (size_t i = 0; i < n; i++) Memory_Free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MemoryFreeSmallRecords)->Unit(benchmark::kMillisecond);

// Get/free churn over a working set of live blocks.
static void BM_MemoryChurn(benchmark::State &state) {
  const size_t live = 10000;
  std::vector<void *> blocks(live);
  for (size_t i = 0; i < live; i++) blocks[i] = Memory_Get(16 + (i * 7919) % 512);
  uint32_t x = 12345;
  for (auto _ : state) {
    x = x * 1103515245u + 12345u;
    size_t i = (x >> 8) % live;
    Memory_Free(blocks[i]);
    blocks[i] = Memory_Get(16 + (x >> 4) % 512);
  }
  for (void *p : blocks) Memory_Free(p);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoryChurn);

// Small gets in a large pool, as in coupling a dual mesh: range(0) MB of kept
// records of a dual mesh's sizes (points of 144 bytes, then elements of 160)
// leave a 64-byte tail in every 64 KiB arena, all in the list that 48-byte
// requests search, and none of them an exact fit. Each timed round gets 1000
// blocks of 48 and 16 bytes; they are freed untimed, which restores the pool.
static void BM_MemoryGetInLargePool(benchmark::State &state) {
  const size_t held = (size_t)state.range(0) << 20;
  std::vector<void *> kept;
  for (size_t bytes = 0; bytes < held; bytes += 176 + 16 * (bytes > held / 3)) {
    kept.push_back(Memory_Get(bytes > held / 3 ? 160 : 144));
  }
  const size_t round = 1000;
  std::vector<void *> blocks(round);
  for (auto _ : state) {
    for (size_t i = 0; i < round; i++) blocks[i] = Memory_Get(i % 4 ? 48 : 16);
    state.PauseTiming();
    for (size_t i = round; i-- > 0;) Memory_Free(blocks[i]);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * round);
  state.counters["pool_MB"] = (double)(Memory_UsedBytes() >> 20);
  for (void *p : kept) Memory_Free(p);
}
BENCHMARK(BM_MemoryGetInLargePool)->Arg(64)->Arg(256)->Arg(1200)->Unit(benchmark::kMicrosecond);

static void BM_ProgressUpdate(benchmark::State &state) {
  FILE *saved = stdout;
  stdout = fopen("/dev/null", "w");
  const uint32_t n = 1000000;
  for (auto _ : state) {
    Progress_Start("Reading", n);
    for (uint32_t i = 1; i <= n; i++) Progress_Update(i);
    Progress_Finish();
  }
  fclose(stdout);
  stdout = saved;
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ProgressUpdate)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
