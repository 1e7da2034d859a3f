// The Sod shock tube along a channel lattice, marched by Solver_Step alone
// and compared with the exact solution: the L1 error of the density falls
// as the lattice is refined.
#include <gtest/gtest.h>

#include <cmath>

#include "console.h"
#include "solvertest.h"

namespace {

const double kKappa = 1.4, kEndTime = 1.0;

// L1 density error (integral over x of |rho - exact|) after marching the
// shock tube on a channel of nx points along x to kEndTime.
double SodError(int nx, tSolver_Integrator integrator, int *steps) {
  tLatticeBox box = Lattice_Channel(nx, 2);
  tMesh *m = Lattice_Build(&box);
  if (!m) return -1;
  m->kappa = kKappa;
  for (tVolElem *e = m->firstVol; e; e = e->next) {
    double c[3];
    Centroid(e, c);
    bool left = c[0] < 0;
    e->rho = left ? 1.0 : 0.125;
    e->p = left ? 1.0 : 0.1;
  }
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, Sides_Create(m), 0.85, integrator); });
  if (!s) return -1;
  s->target = kEndTime;
  *steps = 0;
  Capture([&] {
    while (std::fabs(s->time - s->target) >= 1e-20 && *steps < 100000) {
      Solver_Step(s);
      ++*steps;
    }
  });
  tRiemannSolution exact = ExactRiemann_Solve({1.0, 0, 1.0}, {0.125, 0, 0.1}, kKappa);
  double area = (box.y1 - box.y0) * (box.z1 - box.z0), error = 0;
  for (uint32_t k = 0; k < s->nElems; k++) {
    double c[3];
    Centroid(s->elems[k].elem, c);
    double rho = ExactRiemann_Sample(exact, c[0] / s->time).rho;
    error += std::fabs(s->elems[k].state[0] - rho) / s->elems[k].invVol / area;
  }
  Mesh_Free(m);
  return error;
}

}  // namespace

TEST(SodTest, DensityErrorFallsAsTheLatticeIsRefined) {
  const int sizes[] = {31, 61, 121, 241};
  const tSolver_Integrator integrators[] = {Solver_StepRK4, Solver_StepEuler};
  const char *names[] = {"rk4", "euler"};
  for (int i = 0; i < 2; i++) {
    double previous = 1e9;
    for (int nx : sizes) {
      int steps = 0;
      double error = SodError(nx, integrators[i], &steps);
      Console_Printf("Sod %s, %i points along the channel: %i steps, L1 density error %.4g\n",
                     names[i], nx, steps, error);
      RecordProperty(std::string("l1_") + names[i] + "_" + std::to_string(nx),
                     std::to_string(error));
      ASSERT_GT(error, 0);
      EXPECT_LT(error, 0.8 * previous) << names[i] << " nx " << nx;
      previous = error;
    }
    EXPECT_LT(previous, 0.05) << names[i];
  }
}
