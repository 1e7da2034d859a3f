// Medit_WriteDual on a dual mesh of about 10^6 tetrahedra: a 55^3 lattice of
// cubes, six tetrahedra per cube (every inner face shared by two), built
// directly with DualMesh_AddPoint/AddElem. Goal: under 10 s per write.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dualmesh.h"
#include "medit.h"

// Cuts n cubes per axis into six tetrahedra each, on (n + 1)^3 points: n = 55 gives 175,616 points
// and 998,250 tetrahedra.
static tDualMesh *LatticeDual(int n) {
  tDualMesh *m = DualMesh_Create();
  std::vector<tDualPoint *> p;
  const int s = n + 1;
  for (int z = 0; z < s; z++)
    for (int y = 0; y < s; y++)
      for (int x = 0; x < s; x++) {
        tDualPoint *q = DualMesh_AddPoint(m, x * 0.1, y * 0.1, z * 0.1);
        q->q[0] = 1.0 + 0.01 * x;
        q->q[1] = 0.1 * y;
        q->q[4] = 2.5;
        // With x running fastest, point (x, y, z) lands at index x + s * (y + s * z), which the
        // element loop relies on.
        p.push_back(q);
      }
  // The six orders of the axes: each tetrahedron walks the cube's edges from its lowest to its
  // highest corner, so all six share that diagonal and neighbouring cubes split their common face
  // alike.
  const int path[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int z = 0; z < n; z++)
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++)
        for (const auto &axes : path) {
          int c[3] = {x, y, z};
          tDualPoint *v[4];
          v[0] = p[c[0] + s * (c[1] + s * c[2])];
          for (int k = 0; k < 3; k++) {
            // For cube (0,0,0) the order {1, 0, 2} visits (0,0,0), (0,1,0), (1,1,0) and (1,1,1).
            c[axes[k]]++;
            v[k + 1] = p[c[0] + s * (c[1] + s * c[2])];
          }
          DualMesh_AddElem(m, v[0], v[1], v[2], v[3]);
        }
  return m;
}

static void BM_MeditWriteDual(benchmark::State &state) {
  tDualMesh *m = LatticeDual((int)state.range(0));
  char dirName[] = "/tmp/fc-meditbench-XXXXXX";
  std::string dir = mkdtemp(dirName) ? dirName : "/tmp";
  std::string prefix = dir + "/lattice";
  // The writer's messages and progress bars go to /dev/null meanwhile.
  fflush(stdout);
  int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  for (auto _ : state) Medit_WriteDual(m, prefix.c_str(), 1.4);
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(null);
  state.counters["elems"] = m->nElems;
  // The inverted rate is seconds / (elements * 1e-9), that is ns per element: 998,250 elements in
  // 2 s show about 2003.
  state.counters["ns/elem"] = benchmark::Counter(
      (double)m->nElems * state.iterations() * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The fallback /tmp itself must never be removed.
  if (dir != "/tmp") std::filesystem::remove_all(dir);
  DualMesh_Free(m);
}
BENCHMARK(BM_MeditWriteDual)->Arg(20)->Arg(55)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);

BENCHMARK_MAIN();
