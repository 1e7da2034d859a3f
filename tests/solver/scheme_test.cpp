// The scheme's options attached to a solver: local time steps (each cell's
// own CFL step, the step's dt the smallest), the implicit step's increments
// against its equation written out for one cell, the shock switch's marks
// and its strong set's (first-order cells, mirror-state walls),
// and the pool refusing at each allocation of every attachment.
#include <gtest/gtest.h>

#include <array>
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

// The strong set: a cell whose pressure jumps by more than 5% across a face
// towards a neighbour whose velocity is lower along the line between them
// (compressed) takes first-order face states and HLLE at its faces; the
// same jump in an expansion marks nothing (the 8% jump is below the plain
// switch's half).
TEST(Scheme, TheStrongSetFlattensTheCompressedCells) {
  for (double sign : {1.0, -1.0}) {
    tSolver *s = BoxSolver(5, 7);
    ASSERT_NE(s, nullptr);
    std::vector<std::array<double, 3>> c(s->nElems);
    for (uint32_t k = 0; k < s->nElems; k++) {
      Centroid(s->elems[k].elem, c[k].data());
      tPrim w = c[k][0] < 0.5 ? tPrim{1, 0.3 * sign, 0, 0, 1.08} : tPrim{1, 0, 0, 0, 1};
      Conserved(w, kKappa, s->elems[k].state);
    }
    ASSERT_EQ(ShockSwitch_Attach(s), 1);
    ASSERT_EQ(ShockSwitch_Strong(s), 1);
    ShockSwitch_Update(s, nullptr);
    int flat = 0;
    std::vector<bool> expected(s->nElems, false);
    for (int32_t j = 0; j < s->nFaces; j++) {
      const tFace *f = &s->faces[j];
      if (f->side) continue;
      uint32_t a = f->owner, b = (uint32_t)f->neighbour;
      double pa = PressureOf(s->elems[a].state, kKappa), pb = PressureOf(s->elems[b].state, kKappa);
      if (!(std::fabs(pa - pb) > 0.05 * std::min(pa, pb))) continue;
      double dv = 0;  // the velocity's change from a to b along the line from a to b
      for (int i = 0; i < 3; i++)
        dv += (s->elems[b].state[i + 1] - s->elems[a].state[i + 1]) * (c[b][i] - c[a][i]);
      if (dv < 0) expected[a] = expected[b] = true;  // a line either way
    }
    for (uint32_t k = 0; k < s->nElems; k++) {
      EXPECT_EQ(ShockSwitch_Flat(s, k), (int)expected[k]) << k << " sign " << sign;
      flat += expected[k];
    }
    for (int32_t j = 0; j < s->nFaces; j++) {
      const tFace *f = &s->faces[j];
      bool either = ShockSwitch_Flat(s, f->owner) || (!f->side && ShockSwitch_Flat(s, f->neighbour));
      EXPECT_EQ(ShockSwitch_Takes(s, j), (int)either) << j;
    }
    if (sign > 0) {
      EXPECT_GT(flat, 0);
    } else {
      EXPECT_EQ(flat, 0);
    }
    EXPECT_EQ(ShockSwitch_MirrorWalls(s), 1);
    Mesh_Free(s->mesh);
  }
}

// The strong set's walls: a tetrahedron walled on all four faces, its gas
// moving, takes at each wall the star pressure of the Riemann problem of
// its state against the mirror image (the exact solution of
// tools/exactriemann), so its momentum changes by the sum of those
// pressures over the faces; with the plain walls (the cell's own pressure)
// the sum is zero.
TEST(Scheme, TheStrongSetsWallsTakeTheMirrorProblemsPressure) {
  const tPrim w = {1, 0.5, -0.3, 0.2, 1};
  const int32_t walls[4] = {1, 1, 1, 1};
  for (bool strong : {false, true}) {
    tMesh *m = OneTet(walls, w, kKappa);
    tSolver *s = nullptr;
    Capture([&] { s = Solver_Create(m, Sides_Create(m), 0.85, Solver_StepEulerCauchy); });
    ASSERT_NE(s, nullptr);
    if (strong) {
      ASSERT_TRUE(ShockSwitch_Attach(s) && ShockSwitch_Strong(s));
    }
    for (int i = 0; i < 5; i++) s->elems[0].resid[i] = 0;
    Solver_Residual(s);
    double expected[3] = {0, 0, 0};
    for (int32_t j = 0; j < s->nFaces && strong; j++) {
      const tFace *f = &s->faces[j];
      double un = w.v1 * f->normal[0] + w.v2 * f->normal[1] + w.v3 * f->normal[2];
      double pw = ExactRiemann_Solve({w.rho, un, w.p}, {w.rho, -un, w.p}, kKappa).pStar;
      for (int i = 0; i < 3; i++) expected[i] += (pw - w.p) * f->normal[i] * f->area * s->elems[0].invVol;
    }
    const double *r = s->elems[0].resid;
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[4], 0);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(r[i + 1], expected[i], 1e-5) << i << " strong " << strong;
    if (strong) {
      EXPECT_GT(std::fabs(expected[0]) + std::fabs(expected[1]) + std::fabs(expected[2]), 0.1);
    }
    Mesh_Free(m);
  }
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
      {"strong set", [](tSolver *s) { return ShockSwitch_Attach(s) && ShockSwitch_Strong(s); },
       [](const tSolver *s) { return s->shock == nullptr || !s->shock->strong; }},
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
