// What one core streams from and to memory: a copy of 256 MiB (read and
// write), far beyond the caches, best of the repetitions. bench/peer_bench.sh
// divides each step's least memory traffic by it (the step's traffic floor).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

static void BM_StreamCopy(benchmark::State &state) {
  const size_t n = 32u << 20;  // doubles in each array: 256 MiB
  std::vector<double> a(n, 1.0), b(n, 0.0);
  for (auto _ : state) {
    memcpy(b.data(), a.data(), n * sizeof(double));
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(2 * n * sizeof(double)));
}
BENCHMARK(BM_StreamCopy)->Repetitions(5)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
