// The inviscid solver on a box lattice of about 10^6 tetrahedra (56^3
// points, 998 250 tetrahedra, about 2.03 * 10^6 faces), one core:
// - Solver_Residual: one right-hand side, reported in ns per face (also on
//   20^3 points, 41 154 tetrahedra, whose arrays stay in the cache: the
//   two figures side by side show what the memory traffic costs);
// - Solver_Step with Runge-Kutta 4 (four right-hand sides plus the CFL
//   scan and the update), reported in s per tetrahedron-step;
// - Solver_Flux alone on random moderate states, in ns per call.
// The flow is a smooth bump with a swirl and a fixed inlet / physical
// outlet, so that neighbouring states differ and the star-pressure
// iteration does real work on every face.
//
// The main job's workload besides: Sod's shock tube in the channel lattice
// of 185 x 12 x 12 points (133 584 tetrahedra, the peer comparison's 10^5
// grid), marched with Euler to t = 0.5 so that the rarefaction, contact and
// shock lie inside; Solver_Flux on the state pairs of a sample of its
// interior faces (the literal flux of the tests beside it), Solver_Residual
// on the whole channel, and the residual and an Euler step on a team of 1,
// 2, 4 and 8 threads (ns per face, s per tetrahedron-step).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

// The literal flux of the tests.
#include "../tests/solver/flux_literal.h"
#include "lattice.h"
#include "sides.h"
#include "solver.h"
#include "team.h"
#include "workers.h"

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

// Solver_Step prints one console line per step; benchmarks send it to
// /dev/null so that only the timing shows.
struct tQuiet {
  int saved, null;
  tQuiet() {
    fflush(stdout);
    saved = dup(1);
    null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
  }
  ~tQuiet() {
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
  }
};

// The Sod channel at t = 0.5, built on first use.
static tSolver *sodCase(void) {
  static tSolver *solver = nullptr;
  if (solver) return solver;
  tLatticeBox box = Lattice_Channel(185, 12);
  tMesh *mesh = Lattice_Build(&box);
  if (!mesh) return nullptr;
  mesh->kappa = 1.4;
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    double x = 0;
    for (int v = 0; v < 4; v++) x += 0.25 * e->vertex[v]->x;
    e->rho = x < 0 ? 1.0 : 0.125;
    e->v1 = e->v2 = e->v3 = 0;
    e->p = x < 0 ? 1.0 : 0.1;
  }
  tBoundSide *sides = Sides_Create(mesh);
  Sides_SetInlet(sides, 1, 1.0, 0.0, 0.0, 0.0, 1.0, 0, 1.4);
  Sides_SetOutlet(sides, 2, 0.125, 0.0, 0.0, 0.0, 0.1, 0, 1.4);
  tQuiet quiet;
  solver = Solver_Create(mesh, sides, 0.85, Solver_StepEuler);
  if (!solver) return nullptr;
  solver->target = 0.5;
  while (std::fabs(solver->time - solver->target) >= 1e-20) Solver_Step(solver);
  return solver;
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

static void BM_StepRK4(benchmark::State &state) {
  tCase &c = caseOf((int)state.range(0));
  if (!c.solver) {
    state.SkipWithError("no solver");
    return;
  }
  {
    tQuiet quiet;
    for (auto _ : state) {
      Solver_Step(c.solver);
      benchmark::ClobberMemory();
    }
  }
  state.counters["tetrahedra"] = c.solver->nElems;
  state.counters["s_per_tet_step"] =
      benchmark::Counter(c.solver->nElems, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

typedef void (*tFluxFn)(const tSolver *, const double *, const double *, const double *,
                        double *);

// The flux as first written (the tests' oracle), timed beside the tuned one
// in the same run so that the ratio means something on a shared machine.
static void literalFlux(const tSolver *s, const double *l, const double *r, const double *n,
                        double *F) {
  literal::Flux(s->kappa, l, r, n, F);
}

template <tFluxFn flux>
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
      flux(&solver, states[j][0], states[j][1], normals[j], F);
      benchmark::DoNotOptimize(F);
    }
  }
  state.counters["s_per_flux"] = benchmark::Counter(
      PAIRS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every 8th interior face of the Sod channel: owner and neighbour state and
// the normal, copied together so that the pairs stay in the cache.
template <tFluxFn flux>
static void BM_FluxSod(benchmark::State &state) {
  tSolver *s = sodCase();
  if (!s) {
    state.SkipWithError("no solver");
    return;
  }
  std::vector<double> pairs;
  for (int32_t j = 0; j < s->nFaces; j += 8) {
    const tFace *f = &s->faces[j];
    if (f->side) continue;
    const double *o = s->elems[f->owner].state, *nb = s->elems[f->neighbour].state;
    pairs.insert(pairs.end(), o, o + 5);
    pairs.insert(pairs.end(), nb, nb + 5);
    pairs.insert(pairs.end(), f->normal, f->normal + 3);
  }
  size_t n = pairs.size() / 13;
  double F[5];
  for (auto _ : state) {
    for (size_t j = 0; j < n; j++) {
      const double *p = &pairs[13 * j];
      flux(s, p, p + 5, p + 10, F);
      benchmark::DoNotOptimize(F);
    }
  }
  state.counters["pairs"] = (double)n;
  state.counters["s_per_flux"] = benchmark::Counter(
      (double)n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

static void BM_ResidualSod(benchmark::State &state) {
  tSolver *s = sodCase();
  if (!s) {
    state.SkipWithError("no solver");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    clearResid(s);
    state.ResumeTiming();
    Solver_Residual(s);
    benchmark::ClobberMemory();
  }
  state.counters["faces"] = s->nFaces;
  state.counters["s_per_face"] = benchmark::Counter(
      s->nFaces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One team per thread count, kept for the whole run.
static tSolverTeam *teamOf(tSolver *s, int threads) {
  static tSolverTeam *teams[WORKERS_MAX + 1];
  if (!teams[threads]) teams[threads] = SolverTeam_Create(s, Workers_Create(threads));
  return teams[threads];
}

static void BM_ResidualSodTeam(benchmark::State &state) {
  tSolver *s = sodCase();
  tSolverTeam *team = s ? teamOf(s, (int)state.range(0)) : nullptr;
  if (!team) {
    state.SkipWithError("no team");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    clearResid(s);
    state.ResumeTiming();
    Solver_ResidualTeam(team);
    benchmark::ClobberMemory();
  }
  state.counters["s_per_face"] = benchmark::Counter(
      s->nFaces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Steps of 0 s (target = time), so the channel's state stays what it is.
static void BM_StepSodTeam(benchmark::State &state) {
  tSolver *s = sodCase();
  tSolverTeam *team = s ? teamOf(s, (int)state.range(0)) : nullptr;
  if (!team) {
    state.SkipWithError("no team");
    return;
  }
  {
    tQuiet quiet;
    for (auto _ : state) {
      Solver_StepTeam(team);
      benchmark::ClobberMemory();
    }
  }
  state.counters["s_per_tet_step"] = benchmark::Counter(
      s->nElems, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Flux, Solver_Flux);
BENCHMARK_TEMPLATE(BM_Flux, literalFlux);
BENCHMARK_TEMPLATE(BM_FluxSod, Solver_Flux);
BENCHMARK_TEMPLATE(BM_FluxSod, literalFlux);
BENCHMARK(BM_ResidualSod)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ResidualSodTeam)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_StepSodTeam)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Residual)->Arg(20)->Arg(56)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StepRK4)->Arg(56)->Unit(benchmark::kMillisecond)->MinTime(4.0);

BENCHMARK_MAIN();
