// The scheme's options attached to a solver: local time steps (each cell's
// own CFL step, the step's dt the smallest), the implicit step's increments
// against its equation written out for one cell, the shock switch's marks,
// and the pool refusing at each allocation of every attachment.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "implicit.h"
#include "linrecon.h"
#include "scheme.h"
#include "shockswitch.h"
#include "solvertest.h"

namespace {

const double kKappa = 1.4;

// A box of random states (walls all round, densities and pressures from
// floor to floor + 1) marched by ec.
tSolver *BoxSolver(int n, uint64_t seed, double floor = 0.5) {
  tMesh *m = Box(n, kKappa);
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, Sides_Create(m), 0.85, Solver_StepEulerCauchy); });
  if (!s) return nullptr;
  Solver_UseFaceSumScale(s);
  RandomStates(s, seed, floor);
  s->quiet = 1;
  return s;
}

double Rate(const tSolver *s, uint32_t k) {
  const double *q = s->elems[k].state;
  double v = std::sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0];
  return (std::sqrt(kKappa * PressureOf(q, kKappa) / q[0]) + v) * s->elems[k].waveScale;
}

}  // namespace

// Each cell steps by CFL over its own wave rate, the solution's time by the
// smallest; a target that clips the step shrinks every cell's in proportion.
TEST(Scheme, LocalTimeStepsAreEachCellsOwn) {
  tSolver *s = BoxSolver(4, 3);
  ASSERT_NE(s, nullptr);
  tSchemeChoice c = Scheme_Defaults();
  c.localSteps = 1;
  const char *failed;
  ASSERT_EQ(Scheme_Attach(s, &c, &failed), 1);
  for (double target : {1e20, 1e-4}) {
    s->time = 0;
    s->target = target;
    std::vector<double> rate(s->nElems);
    double largest = 0;
    for (uint32_t k = 0; k < s->nElems; k++) largest = std::max(largest, rate[k] = Rate(s, k));
    Solver_Step(s);
    double dt = std::min(0.85 / largest, target);
    EXPECT_DOUBLE_EQ(s->dt, dt);
    EXPECT_DOUBLE_EQ(s->time, dt);
    for (uint32_t k = 0; k < s->nElems; k++)
      EXPECT_NEAR(s->localDt[k], dt * largest / rate[k], 1e-13 * dt * largest / rate[k]) << k;
  }
  Mesh_Free(s->mesh);
}

// One implicit step on states whose increments keep their positivity: the
// state moves by the increments, which satisfy the equation of implicit.h
// with the neighbours' increments of the sweep before the last, and the
// residual the step reports is the explicit one's.
TEST(Scheme, ImplicitIncrementsSolveTheirEquation) {
  tSolver *s = BoxSolver(4, 5, 5.0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(Implicit_Attach(s, 0.0), 0);
  ASSERT_EQ(Implicit_Attach(s, 0.1), 1);
  std::vector<double> before(5 * s->nElems);
  for (uint32_t k = 0; k < s->nElems; k++)
    for (int i = 0; i < 5; i++) before[5 * k + i] = s->elems[k].state[i];
  auto expect = CellResidual(s);
  Solver_Step(s);
  const tImplicit *m = s->implicit;
  double worst = 0, scale = 0;
  for (uint32_t k = 0; k < s->nElems; k++) {
    EXPECT_LT(FluxDifference(s->elems[k].resid, expect[k].data()), 1e-6) << k;
    for (int i = 0; i < 5; i++)
      EXPECT_DOUBLE_EQ(s->elems[k].state[i], before[5 * k + i] + m->dq[k][i]) << k;
    // The equation with the last increments of the neighbours (next holds
    // the sweep before the last).
    double lhs[5];
    for (int i = 0; i < 5; i++) lhs[i] = m->diag[k] * m->dq[k][i] + s->elems[k].resid[i] / s->elems[k].invVol;
    for (int l = 0; l < 4; l++) {
      int32_t j = m->nb[k][l];
      if (j < 0) continue;
      double q[5], moved[5], f0[5], f1[5];
      for (int i = 0; i < 5; i++) q[i] = before[5 * j + i], moved[i] = q[i] + m->next[j][i];
      const double *a = m->area[k][l];
      auto flux = [&](const double *u, double *f) {
        double un = (u[1] * a[0] + u[2] * a[1] + u[3] * a[2]) / u[0], p = PressureOf(u, kKappa);
        f[0] = u[0] * un;
        for (int d = 0; d < 3; d++) f[d + 1] = u[d + 1] * un + p * a[d];
        f[4] = (u[4] + p) * un;
      };
      flux(q, f0);
      flux(moved, f1);
      for (int i = 0; i < 5; i++) lhs[i] += 0.5 * (f1[i] - f0[i] - m->lambda[k][l] * m->next[j][i]);
    }
    for (int i = 0; i < 5; i++) {
      worst = std::max(worst, std::fabs(lhs[i]));
      scale = std::max(scale, std::fabs(s->elems[k].resid[i] / s->elems[k].invVol));
    }
  }
  EXPECT_LT(worst, 1e-10 * scale);
  Mesh_Free(s->mesh);
}

// A cell is marked where the pressure across one of its faces jumps by more
// than half the lower one; a face takes HLLE when either cell is marked.
TEST(Scheme, TheShockSwitchMarksTheCellsAtAJump) {
  tSolver *s = BoxSolver(5, 7);
  ASSERT_NE(s, nullptr);
  for (uint32_t k = 0; k < s->nElems; k++) {
    double c[3];
    Centroid(s->elems[k].elem, c);
    tPrim w = {1, 0, 0, 0, c[0] < 0.5 ? 3.0 : 1.0};
    Conserved(w, kKappa, s->elems[k].state);
  }
  ASSERT_EQ(ShockSwitch_Attach(s), 1);
  ShockSwitch_Update(s, nullptr);
  int marked = 0, hlle = 0;
  for (uint32_t k = 0; k < s->nElems; k++) {
    bool jump = false;
    for (int32_t j = 0; j < s->nFaces; j++) {
      const tFace *f = &s->faces[j];
      if (f->side || (f->owner != k && (uint32_t)f->neighbour != k)) continue;
      double a = PressureOf(s->elems[f->owner].state, kKappa);
      double b = PressureOf(s->elems[f->neighbour].state, kKappa);
      jump = jump || std::fabs(a - b) > 0.5 * std::min(a, b);
    }
    EXPECT_EQ(s->shock->marked[k], jump) << k;
    marked += jump;
  }
  for (int32_t j = 0; j < s->nFaces; j++) hlle += ShockSwitch_Takes(s, j);
  EXPECT_GT(marked, 0);
  EXPECT_GT(hlle, marked);
  Mesh_Free(s->mesh);
}

// The pool refusing at each allocation of every attachment: nothing is
// attached (the solver as it was), the pool is sound; with enough arenas it
// attaches.
TEST(Scheme, RefusedMemoryAtEachAllocationAttachesNothing) {
  struct {
    const char *name;
    bool (*attach)(tSolver *);
    bool (*none)(const tSolver *);
  } const rows[] = {
      {"shock switch", [](tSolver *s) { return ShockSwitch_Attach(s) != 0; },
       [](const tSolver *s) { return s->shock == nullptr; }},
      {"implicit step", [](tSolver *s) { return Implicit_Attach(s, 50) != 0; },
       [](const tSolver *s) { return s->implicit == nullptr && s->localDt == nullptr; }},
      {"local steps",
       [](tSolver *s) {
         tSchemeChoice c = Scheme_Defaults();
         c.localSteps = 1;
         const char *failed;
         return Scheme_Attach(s, &c, &failed) != 0;
       },
       [](const tSolver *s) { return s->localDt == nullptr; }},
  };
  for (const auto &row : rows) {
    tSolver *s = BoxSolver(4, 1);
    ASSERT_NE(s, nullptr);
    int refusals = ArenaSweep([&] { return row.attach(s); },
                              [&](bool made, const std::string &out) {
                                if (!made) {
                                  EXPECT_TRUE(row.none(s)) << row.name;
                                  EXPECT_NE(out.find("Not enough memory"), std::string::npos)
                                      << row.name << out;
                                }
                                EXPECT_EQ(Memory_Check(), 1) << row.name;
                              });
    EXPECT_GE(refusals, 1) << row.name;
    EXPECT_FALSE(row.none(s)) << row.name << ": never attached";
    Mesh_Free(s->mesh);
  }
}
