// Cost of a second-order step against a first-order one on the same grid,
// one thread: the inviscid step of the sound physics (face-sum time step)
// with the given integrator on Sod's two states split at x = 0, first and
// second order alternating block by block from the same start state, so
// that both see the same machine. Prints microseconds per cell and step of
// each block, then each order's median and range and the ratios.
//
//   secondorder_bench GRID [STEPS [REPS [ec|rk4]]]   (defaults 5 5 ec)
//
// Not a Google Benchmark: the alternation is the point (bench/
// secondorder_bench.sh runs it pinned to one core beside the peer).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console.h"
#include "linrecon.h"
#include "mesh.h"
#include "sides.h"
#include "solver.h"

namespace {

struct tOrderRun {
  tSolver *solver;
  std::vector<double> start;  // conserved states of the start
  std::vector<double> us;     // per block: microseconds per cell and step
};

tMesh *readGrid(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) return nullptr;
  tMesh *m = Mesh_Read(f, nullptr);
  fclose(f);
  if (!m) return nullptr;
  m->kappa = 1.4;
  for (tVolElem *e = m->firstVol; e; e = e->next) {
    double x = 0.25 * (e->vertex[0]->x + e->vertex[1]->x + e->vertex[2]->x + e->vertex[3]->x);
    bool left = x < 0;
    e->rho = left ? 1 : 0.125, e->v1 = e->v2 = e->v3 = 0, e->p = left ? 1 : 0.1;
  }
  return m;
}

// One block of steps from the start state; microseconds per cell-step.
double block(tOrderRun *r, int steps) {
  tSolver *s = r->solver;
  for (uint32_t k = 0; k < s->nElems; k++) memcpy(s->elems[k].state, &r->start[5 * k], 40);
  s->time = 0;
  s->target = 1e20;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; i++) Solver_Step(s);
  std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  return d.count() * 1e6 / steps / s->nElems;
}

FILE *out = stdout;  // the figures; the steps' console lines go to /dev/null

void summary(const char *name, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  fprintf(out, "%s: median %.4f us/(cell*step), range %.4f-%.4f\n", name, v[v.size() / 2], v.front(),
         v.back());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "Syntax: secondorder_bench GRID [STEPS [REPS [ec|rk4]]]\n");
    return 1;
  }
  int steps = argc > 2 ? atoi(argv[2]) : 5, reps = argc > 3 ? atoi(argv[3]) : 5;
  bool rk4 = argc > 4 && strcmp(argv[4], "rk4") == 0;
  if (steps < 1 || reps < 1) return 1;
  out = fdopen(dup(1), "w");
  int null = open("/dev/null", O_WRONLY);
  if (!out || null < 0 || dup2(null, 1) < 0) return 4;
  tMesh *m = readGrid(argv[1]);
  if (!m) {
    fprintf(out, "Error: Can't read the grid '%s'\n", argv[1]);
    return 2;
  }
  tOrderRun runs[2];
  for (int o = 0; o < 2; o++) {
    runs[o].solver = Solver_Create(m, Sides_Create(m), 0.85,
                                   rk4 ? Solver_StepRK4 : Solver_StepEulerCauchy);
    if (!runs[o].solver || (o == 1 && !LinRecon_Attach(runs[o].solver))) return 3;
    Solver_UseFaceSumScale(runs[o].solver);
    for (uint32_t k = 0; k < runs[o].solver->nElems; k++)
      runs[o].start.insert(runs[o].start.end(), runs[o].solver->elems[k].state,
                           runs[o].solver->elems[k].state + 5);
  }
  fprintf(out, "%u cells, %s, %d steps a block, %d blocks of each order\n", runs[0].solver->nElems,
         rk4 ? "rk4" : "ec", steps, reps);
  std::vector<double> ratio;
  for (int i = 0; i < reps; i++) {
    for (int o = 0; o < 2; o++) runs[o].us.push_back(block(&runs[o], steps));
    ratio.push_back(runs[1].us.back() / runs[0].us.back());
    fprintf(out, "block %d: order 1 %.4f, order 2 %.4f us/(cell*step), ratio %.3f\n", i + 1,
           runs[0].us.back(), runs[1].us.back(), ratio.back());
  }
  summary("order 1", runs[0].us);
  summary("order 2", runs[1].us);
  std::sort(ratio.begin(), ratio.end());
  fprintf(out, "ratio order 2 / order 1: median %.3f, range %.3f-%.3f\n", ratio[ratio.size() / 2],
         ratio.front(), ratio.back());
  fflush(out);
  return 0;
}
