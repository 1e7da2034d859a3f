// The inviscid solver on a box lattice of about 10^6 tetrahedra (56^3
// points, 998 250 tetrahedra, about 2.03 * 10^6 faces), one core:
// - Solver_Residual: one right-hand side, reported in ns per face;
// - Solver_Step with Runge-Kutta 4 (four right-hand sides plus the CFL
//   scan and the update), reported in s per tetrahedron-step;
// - Solver_Flux alone on random moderate states, in ns per call.
// The flow is a smooth bump with a swirl and a fixed inlet / physical
// outlet, so that neighbouring states differ and the star-pressure
// iteration does real work on every face.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "lattice.h"
#include "sides.h"
#include "solver.h"

namespace {

struct tCase {
  int n = 0;
  tMesh *mesh = nullptr;
  tSolver *solver = nullptr;
};

// A smooth, clearly non-uniform subsonic flow.
static void setFlow(tSolver *s) {
  for (uint32_t k = 0; k < s->nElems; k++) {
    const tVolElem *e = s->elems[k].elem;
    double c[3] = {0, 0, 0};
    for (int v = 0; v < 4; v++) {
      c[0] += 0.25 * e->vertex[v]->x;
      c[1] += 0.25 * e->vertex[v]->y;
      c[2] += 0.25 * e->vertex[v]->z;
    }
    double bump = std::exp(-10 * ((c[0] - 0.4) * (c[0] - 0.4) + (c[1] - 0.5) * (c[1] - 0.5)));
    double rho = 1 + 0.5 * bump, v1 = 0.3 * (c[1] - 0.5) + 0.2, v2 = -0.3 * (c[0] - 0.5);
    double v3 = 0.1 * c[2], p = 1 + bump;
    double *q = s->elems[k].state;
    q[0] = rho;
    q[1] = rho * v1;
    q[2] = rho * v2;
    q[3] = rho * v3;
    q[4] = p / 0.4 + 0.5 * rho * (v1 * v1 + v2 * v2 + v3 * v3);
  }
}

// One lattice and solver per size, built on first use.
static tCase &caseOf(int n) {
  static tCase c;
  if (c.n == n) return c;
  tLatticeBox box = {n, n, n, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 1, 2, 3};
  c.n = n;
  c.mesh = Lattice_Build(&box);
  if (!c.mesh) return c;
  c.mesh->kappa = 1.4;
  tBoundSide *sides = Sides_Create(c.mesh);
  Sides_SetInlet(sides, 1, 1.0, 0.2, 0.0, 0.0, 1.0, 1, 1.4);
  Sides_SetOutlet(sides, 2, 1.0, 0.2, 0.0, 0.0, 1.0, 0, 1.4);
  c.solver = Solver_Create(c.mesh, sides, 0.85, Solver_StepRK4);
  if (c.solver) setFlow(c.solver);
  return c;
}

static void clearResid(tSolver *s) {
  for (uint32_t k = 0; k < s->nElems; k++) {
    for (int i = 0; i < 5; i++) s->elems[k].resid[i] = 0;
  }
}

static void BM_Residual(benchmark::State &state) {
  tCase &c = caseOf((int)state.range(0));
  if (!c.solver) {
    state.SkipWithError("no solver");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    clearResid(c.solver);
    state.ResumeTiming();
    Solver_Residual(c.solver);
    benchmark::ClobberMemory();
  }
  state.counters["faces"] = c.solver->nFaces;
  state.counters["s_per_face"] =
      benchmark::Counter(c.solver->nFaces, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

// Solver_Step prints one console line per step; the benchmark sends it to
// /dev/null so that only the timing shows.
static void BM_StepRK4(benchmark::State &state) {
  tCase &c = caseOf((int)state.range(0));
  if (!c.solver) {
    state.SkipWithError("no solver");
    return;
  }
  fflush(stdout);
  int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  for (auto _ : state) {
    Solver_Step(c.solver);
    benchmark::ClobberMemory();
  }
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(null);
  state.counters["tetrahedra"] = c.solver->nElems;
  state.counters["s_per_tet_step"] =
      benchmark::Counter(c.solver->nElems, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

static void BM_Flux(benchmark::State &state) {
  enum { PAIRS = 4096 };
  static double states[PAIRS][2][5], normals[PAIRS][3];
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> unit(0, 1), sym(-1, 1);
  for (int j = 0; j < PAIRS; j++) {
    for (int side = 0; side < 2; side++) {
      double rho = 0.1 + 0.9 * unit(gen), p = 0.1 + 0.9 * unit(gen), v[3];
      for (double &x : v) x = 0.5 * sym(gen);
      double *q = states[j][side];
      q[0] = rho;
      for (int i = 0; i < 3; i++) q[i + 1] = rho * v[i];
      q[4] = p / 0.4 + 0.5 * rho * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    double theta = std::acos(sym(gen)), phi = 2 * M_PI * unit(gen);
    normals[j][0] = std::sin(theta) * std::cos(phi);
    normals[j][1] = std::sin(theta) * std::sin(phi);
    normals[j][2] = std::cos(theta);
  }
  tSolver solver = {};
  solver.kappa = 1.4;
  double F[5];
  for (auto _ : state) {
    for (int j = 0; j < PAIRS; j++) {
      Solver_Flux(&solver, states[j][0], states[j][1], normals[j], F);
      benchmark::DoNotOptimize(F);
    }
  }
  state.counters["s_per_flux"] = benchmark::Counter(
      PAIRS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Flux);
BENCHMARK(BM_Residual)->Arg(56)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StepRK4)->Arg(56)->Unit(benchmark::kMillisecond)->MinTime(4.0);

BENCHMARK_MAIN();
