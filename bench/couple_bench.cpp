// DualMesh_Connect and the viscous step of each physics (the step record
// flowrun holds, on one thread) on a box lattice of about 10^6 solver tetrahedra (56^3 points) and the
// dual mesh TetGen makes of its boundary vertices and centroids (about
// 1.02 * 10^6 points), the two steps also on 32^3 points (180,000
// tetrahedra) for a quicker comparison. Goals: the coupling under 10 s on
// one core; the viscous steps reported in ns per dual element (the sound
// one's set-up, with the estimate of its time limit, is not timed).
// TetGen and the .dmsh reading are set-up, not timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

// The TetGen round trip of the tests (tests/common).
#include "dualgen.h"
#include "runprog.h"

#include "couple.h"
#include "dualmesh.h"
#include "lattice.h"
#include "sides.h"
#include "solver.h"
#include "viscstep.h"

namespace {

struct tCase {
  int n = 0;
  tMesh *mesh = nullptr;
  tSolver *solver = nullptr;
  std::string dir, dmsh;  // TetGen's files (some 600 MB), removed at the end
};

static tCase theCase;

// One lattice and dual mesh per size, built on first use.
static tCase &caseOf(int n) {
  tCase &c = theCase;
  if (c.n == n) return c;
  tLatticeBox box = {n, n, n, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 1, 2, 3};
  c.n = n;
  c.mesh = Lattice_Build(&box);
  tBoundSide *sides = Sides_Create(c.mesh);
  Sides_SetInlet(sides, 1, 1.0, 0.5, 0.0, 0.0, 1.0, 1, 1.4);
  Sides_SetOutlet(sides, 2, 1.0, 0.0, 0.0, 0.0, 1.0, 0, 1.4);
  Mesh_SetInitialState(c.mesh, 1.0, 0.5, 0.0, 0.0, 1.0, 1.4);
  c.solver = Solver_Create(c.mesh, sides, 0.85, nullptr);
  c.dir = Test_TempDir("couplebench");
  c.dmsh = Test_MakeDualMesh(c.mesh, c.dir, "lattice", 7200);
  return c;
}

static tDualMesh *readDual(const tCase &c) {
  FILE *f = fopen(c.dmsh.c_str(), "rb");
  if (!f) return nullptr;
  tDualMesh *dual = DualMesh_Read(f);
  fclose(f);
  return dual;
}

static void BM_DualMeshConnect(benchmark::State &state) {
  tCase &c = caseOf((int)state.range(0));
  if (!c.solver || c.dmsh.empty()) {
    state.SkipWithError("no solver or no dual mesh");
    return;
  }
  uint32_t points = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tDualMesh *dual = readDual(c);
    if (!dual) {
      state.SkipWithError("dual mesh not read");
      break;
    }
    points = dual->nPoints;
    state.ResumeTiming();
    DualMesh_Connect(c.solver, c.mesh, dual, SIDE_WALL);
    state.PauseTiming();
    DualMesh_Free(dual);
    state.ResumeTiming();
  }
  state.counters["solver_elems"] = c.solver->nElems;
  state.counters["dual_points"] = points;
}
BENCHMARK(BM_DualMeshConnect)->Arg(56)->Iterations(2)->Unit(benchmark::kSecond);

// The case's dual mesh, coupled and holding the solver's state; none (and
// the benchmark skipped) when there is none.
static tDualMesh *coupledDual(tCase &c, benchmark::State &state) {
  tDualMesh *dual = c.solver && !c.dmsh.empty() ? readDual(c) : nullptr;
  if (!dual) {
    state.SkipWithError("no dual mesh");
    return nullptr;
  }
  DualMesh_Connect(c.solver, c.mesh, dual, SIDE_WALL);
  DualMesh_FromSolver(dual, c.solver);
  return dual;
}

// Seconds per dual element ("116n" reads 116 ns).
static void perElement(benchmark::State &state, const tDualMesh *dual) {
  state.counters["dual_elems"] = dual->nElems;
  state.counters["time_per_elem"] = benchmark::Counter(
      (double)dual->nElems,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The viscous step of a physics as flowrun holds it (one thread).
static void stepOf(benchmark::State &state, tViscStep *visc, tDualMesh *dual) {
  if (visc) {
    ViscStep_Ready(visc);
    ViscStep_ToDual(visc);
    for (auto _ : state) ViscStep_Step(visc, 1e-6);
    perElement(state, dual);
  } else {
    state.SkipWithError("no viscous step");
  }
  ViscStep_Free(visc);
  DualMesh_Free(dual);
}

static void BM_ViscousStep(benchmark::State &state) {
  tDualMesh *dual = coupledDual(caseOf((int)state.range(0)), state);
  if (dual) stepOf(state, ViscStep_Legacy(dual, theCase.solver, 1e-3, 1e-3), dual);
}
BENCHMARK(BM_ViscousStep)->Arg(32)->Arg(56)->MinTime(3.0)->Unit(benchmark::kMillisecond);

static void BM_ViscousSoundStep(benchmark::State &state) {
  tDualMesh *dual = coupledDual(caseOf((int)state.range(0)), state);
  if (dual)
    stepOf(state, ViscStep_Sound(dual, theCase.solver, 1e-3, 1e-3, nullptr, 1, nullptr), dual);
}
BENCHMARK(BM_ViscousSoundStep)->Arg(32)->Arg(56)->MinTime(3.0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (!theCase.dir.empty()) std::filesystem::remove_all(theCase.dir, ignored);
  return 0;
}
