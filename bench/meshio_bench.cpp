// .grid write/read throughput and neighbour-lookup time on a box lattice of
// about 10^6 tetrahedra (56^3 points, 998250 tetrahedra). The console (the
// progress bars) is sent to /dev/null while a benchmark runs so that only
// the figures show. Rates are MB of .grid text per second, one core.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "console.h"
#include "lattice.h"
#include "mesh.h"
#include "topology.h"

namespace {

const int kPoints = 56;  // per axis

// Built on the first call and kept for the whole process; the benchmarks share it, so none of them
// may free it.
tMesh *lattice() {
  static tMesh *mesh = nullptr;
  if (!mesh) {
    tLatticeBox box = {kPoints, kPoints, kPoints, 0, 1, 0, 1, 0, 1, 1, 2, 3};
    mesh = Lattice_Build(&box);
    Mesh_SetInitialState(mesh, 1.2, 10, 0.5, -0.25, 1e5, 1.4);
  }
  return mesh;
}

// The process number keeps runs going on at the same time from overwriting each other's file.
std::string gridPath() { return "/tmp/meshio_bench_" + std::to_string(getpid()) + ".grid"; }

// Sends standard output to /dev/null while alive.
struct tQuiet {
  int saved;
  tQuiet() {
    // Text still pending belongs to the old output and must leave before descriptor 1 is switched.
    Console_Flush();
    saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~tQuiet() {
    // The same order on the way back: what was printed meanwhile is flushed to /dev/null before
    // the saved descriptor returns.
    Console_Flush();
    dup2(saved, 1);
    close(saved);
  }
};

long fileSize(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return 0;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fclose(f);
  return n;
}

void writeGrid(tMesh *mesh, const std::string &path) {
  FILE *f = fopen(path.c_str(), "wb");
  Mesh_Write(mesh, f, nullptr);
  fclose(f);
}

void BM_MeshWrite(benchmark::State &state) {
  tMesh *mesh = lattice();
  std::string path = gridPath();
  tQuiet quiet;
  // Each pass times opening, writing and closing, so the final flush of the stream counts too.
  for (auto _ : state) writeGrid(mesh, path);
  long bytes = fileSize(path);
  remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["tets"] = mesh->nVol;
  state.counters["MB"] = bytes / 1e6;
}

void BM_MeshRead(benchmark::State &state) {
  std::string path = gridPath();
  tQuiet quiet;
  // The input is written once, outside the timed loop.
  writeGrid(lattice(), path);
  long bytes = fileSize(path);
  int32_t nVol = 0;
  for (auto _ : state) {
    FILE *f = fopen(path.c_str(), "rb");
    tMesh *mesh = Mesh_Read(f, nullptr);
    fclose(f);
    if (!mesh) {
      state.SkipWithError("Mesh_Read failed");
      // Leaving the loop rather than the function lets the temporary file still be removed below.
      break;
    }
    // Copied out now, since the mesh is gone when the counters are set.
    nVol = mesh->nVol;
    // Freeing is kept out of the figure, yet done in every pass so that only one mesh read from
    // the file is held at a time.
    state.PauseTiming();
    Mesh_Free(mesh);
    state.ResumeTiming();
  }
  remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["tets"] = nVol;
  state.counters["MB"] = bytes / 1e6;
}

void BM_FindNeighbours(benchmark::State &state) {
  tMesh *mesh = lattice();
  tQuiet quiet;
  double seconds = 0;
  for (auto _ : state) {
    // The mesh outlives the pass, so a mark left by an earlier search is cleared first.
    mesh->neighboursDone = 0;
    // A separate clock around the call alone leaves the reset out of ns_per_tet.
    auto start = std::chrono::steady_clock::now();
    Mesh_FindNeighbours(mesh);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["tets"] = mesh->nVol;
  // The sum covers all passes: 0.3 s over 3 passes of 998,250 tetrahedra gives about 100 ns.
  state.counters["ns_per_tet"] = seconds * 1e9 / (static_cast<double>(mesh->nVol) * state.iterations());
}

BENCHMARK(BM_MeshWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MeshRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindNeighbours)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
