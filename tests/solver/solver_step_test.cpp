// Solver_Step and the integrators: the console line, the CFL step and its
// clipping, the stage bookkeeping against literal versions with copies,
// conservation in a closed box, and the write-back to the mesh.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <random>

#include "console.h"
#include "solvertest.h"

namespace {

tSolver *Build(tMesh *m, tSolver_Integrator integrator) {
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, Sides_Create(m), 0.85, integrator); });
  return s;
}

// A smooth, clearly non-uniform flow: a density and pressure bump with a
// swirl, everywhere subsonic.
void SmoothStates(tSolver *s) {
  for (uint32_t k = 0; k < s->nElems; k++) {
    double c[3];
    Centroid(s->elems[k].elem, c);
    double bump = std::exp(-10 * ((c[0] - 0.4) * (c[0] - 0.4) + (c[1] - 0.5) * (c[1] - 0.5)));
    tPrim w = {1 + 0.5 * bump, 0.3 * (c[1] - 0.5), -0.3 * (c[0] - 0.5), 0.1 * c[2], 1 + bump};
    Conserved(w, s->kappa, s->elems[k].state);
  }
}

std::vector<std::vector<double>> States(const tSolver *s) {
  std::vector<std::vector<double>> q(s->nElems);
  for (uint32_t k = 0; k < s->nElems; k++) q[k].assign(s->elems[k].state, s->elems[k].state + 5);
  return q;
}

void SetStates(tSolver *s, const std::vector<std::vector<double>> &q) {
  for (uint32_t k = 0; k < s->nElems; k++) {
    for (int i = 0; i < 5; i++) s->elems[k].state[i] = q[k][i];
  }
}

// The right-hand side at states q, through a fresh resid.
std::vector<std::vector<double>> Rhs(tSolver *s, const std::vector<std::vector<double>> &q) {
  SetStates(s, q);
  for (uint32_t k = 0; k < s->nElems; k++) {
    for (int i = 0; i < 5; i++) s->elems[k].resid[i] = 0;
  }
  Solver_Residual(s);
  std::vector<std::vector<double>> r(s->nElems);
  for (uint32_t k = 0; k < s->nElems; k++) r[k].assign(s->elems[k].resid, s->elems[k].resid + 5);
  return r;
}

// q + a * r
std::vector<std::vector<double>> Axpy(const std::vector<std::vector<double>> &q, double a,
                                      const std::vector<std::vector<double>> &r) {
  auto out = q;
  for (size_t k = 0; k < q.size(); k++) {
    for (int i = 0; i < 5; i++) out[k][i] = q[k][i] + a * r[k][i];
  }
  return out;
}

double MaxAbs(const std::vector<std::vector<double>> &q) {
  double m = 0;
  for (const auto &row : q) {
    for (double v : row) m = std::fmax(m, std::fabs(v));
  }
  return m;
}

// An integrator that leaves a known right-hand side: 2.5 in the density of
// the first tetrahedron, -1 in the second, and notes whether the first
// console fragment had been flushed by then.
long gSeenBytes;
void KnownRhs(tSolver *s) {
  struct stat st;
  gSeenBytes = fstat(1, &st) == 0 ? st.st_size : -1;
  s->elems[0].resid[0] = 2.5;
  s->elems[1].resid[0] = -1;
  s->elems[1].resid[4] = 4;
}

}  // namespace

TEST(StepTest, PrintsTheStepAndTheNormOnOneLine) {
  tPrim rest = {1, 0, 0, 0, 1};
  tMesh *m = TwoTets(rest, rest, 1.4);
  tSolver *s = Build(m, KnownRhs);
  ASSERT_NE(s, nullptr);
  s->target = 0.001;  // far below the CFL step: the step is cut to it
  double rho0 = s->elems[0].state[0], e1 = s->elems[1].state[4];
  ASSERT_TRUE(Console_AtLineStart());
  std::string out = Capture([&] { Solver_Step(s); });
  EXPECT_EQ(out, "Timestep 0.001, L^infty 2.5\n");
  EXPECT_EQ(gSeenBytes, (long)strlen("Timestep 0.001"));
  EXPECT_EQ(s->dt, 0.001);
  EXPECT_EQ(s->lInf, 2.5);
  EXPECT_EQ(s->time, 0.001);
  EXPECT_EQ(s->elems[0].state[0], rho0 - 0.001 * 2.5);
  EXPECT_EQ(s->elems[1].state[4], e1 - 0.001 * 4);
  Mesh_Free(m);
}

// dt = cfl / max (c + |v|) waveScale, and a step that would pass target
// ends on it.
TEST(StepTest, StepSizeFollowsTheCflConditionAndStopsAtTarget) {
  const int32_t walls[4] = {1, 1, 1, 1};
  tPrim gas = {1.2, 0.3, -0.4, 1.2, 2.0};
  tMesh *m = OneTet(walls, gas, 1.4);
  tSolver *s = Build(m, Solver_StepEuler);
  ASSERT_NE(s, nullptr);
  double speed = std::sqrt(0.09 + 0.16 + 1.44), c = std::sqrt(1.4 * 2.0 / 1.2);
  double expect = 0.85 / ((c + speed) * 3 * std::sqrt(3.0));
  Capture([&] { Solver_Step(s); });
  EXPECT_NEAR(s->dt, expect, 1e-15 * expect);
  EXPECT_EQ(s->time, s->dt);

  double time = s->time;
  s->target = time + 0.25 * expect;
  Capture([&] { Solver_Step(s); });
  EXPECT_EQ(s->dt, s->target - time);
  EXPECT_NEAR(s->time, s->target, 1e-17);

  // An outside limit below the CFL step sizes the step, one above it does
  // not, and target still cuts the step after the limit.
  s->target = 1e20;
  for (double factor : {0.5, 2.0}) {
    const double *q = s->elems[0].state;
    double m2 = q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    double cNow = std::sqrt((q[4] - 0.5 * m2 / q[0]) * 1.4 * 0.4 / q[0]);
    double cfl = 0.85 / ((cNow + std::sqrt(m2) / q[0]) * 3 * std::sqrt(3.0));
    s->dtLimit = factor * cfl;
    Capture([&] { Solver_Step(s); });
    EXPECT_NEAR(s->dt, std::fmin(factor, 1.0) * cfl, 1e-14 * cfl) << factor;
  }
  double cfl = s->dt;
  s->dtLimit = 0.5 * cfl;
  s->target = s->time + 0.1 * cfl;
  time = s->time;
  Capture([&] { Solver_Step(s); });
  EXPECT_EQ(s->dt, s->target - time);
  Mesh_Free(m);
}

TEST(StepTest, EulerLeavesTheStageStoresAlone) {
  tMesh *m = Box(3, 1.4);
  tSolver *s = Build(m, Solver_StepEuler);
  ASSERT_NE(s, nullptr);
  SmoothStates(s);
  for (uint32_t k = 0; k < s->nElems; k++) {
    for (int i = 0; i < 5; i++) {
      s->elems[k].stage1[i] = 11 + i;
      s->elems[k].stage2[i] = 22 + i;
      s->elems[k].stage3[i] = 33 + i;
    }
  }
  auto q0 = States(s);
  auto k1 = Rhs(s, q0);
  SetStates(s, q0);
  Capture([&] { Solver_Step(s); });
  auto expect = Axpy(q0, -s->dt, k1);
  for (uint32_t k = 0; k < s->nElems; k++) {
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(s->elems[k].stage1[i], 11 + i);
      EXPECT_EQ(s->elems[k].stage2[i], 22 + i);
      EXPECT_EQ(s->elems[k].stage3[i], 33 + i);
      EXPECT_EQ(s->elems[k].state[i], expect[k][i]);
    }
  }
  Mesh_Free(m);
}

// The in-place multi-stage bookkeeping against the textbook schemes with
// copies of every stage state: the same combined right-hand side, and the
// start state back up to rounding.
TEST(StepTest, MultiStageIntegratorsMatchTheirLiteralForms) {
  for (int rk4 = 0; rk4 < 2; rk4++) {
    tMesh *m = Box(4, 1.4);
    tBoundSide *sides = Sides_Create(m);
    Sides_SetInlet(sides, 1, 1.2, 0.4, 0, 0, 1.3, 0, 1.4);
    Sides_SetOutlet(sides, 2, 1.0, 0.4, 0, 0, 1.0, 0, 1.4);
    tSolver *s = nullptr;
    tSolver_Integrator integrator = rk4 ? Solver_StepRK4 : Solver_StepEulerCauchy;
    Capture([&] { s = Solver_Create(m, sides, 0.85, integrator); });
    ASSERT_NE(s, nullptr);
    SmoothStates(s);
    s->dt = 0.02;
    auto q0 = States(s);
    std::vector<std::vector<double>> R;
    auto k1 = Rhs(s, q0);
    if (rk4) {
      auto k2 = Rhs(s, Axpy(q0, -0.5 * s->dt, k1));
      auto k3 = Rhs(s, Axpy(q0, -0.5 * s->dt, k2));
      auto k4 = Rhs(s, Axpy(q0, -s->dt, k3));
      R = k1;
      for (size_t k = 0; k < R.size(); k++) {
        for (int i = 0; i < 5; i++)
          R[k][i] = (k1[k][i] + 2 * k2[k][i] + 2 * k3[k][i] + k4[k][i]) / 6;
      }
    } else {
      auto k2 = Rhs(s, Axpy(q0, -s->dt, k1));
      R = Axpy(k1, 1, k2);
      for (auto &row : R) {
        for (double &v : row) v *= 0.5;
      }
    }
    SetStates(s, q0);
    for (uint32_t k = 0; k < s->nElems; k++) {
      for (int i = 0; i < 5; i++) s->elems[k].resid[i] = 0;
    }
    s->integrate(s);
    double scale = MaxAbs(R), qScale = MaxAbs(q0);
    for (uint32_t k = 0; k < s->nElems; k++) {
      for (int i = 0; i < 5; i++) {
        EXPECT_NEAR(s->elems[k].resid[i], R[k][i], 1e-11 * scale) << (rk4 ? "rk4" : "ec");
        EXPECT_NEAR(s->elems[k].state[i], q0[k][i], 1e-14 * qScale) << (rk4 ? "rk4" : "ec");
      }
    }
    Mesh_Free(m);
  }
}

// A closed box of walls: one step of each integrator keeps total mass and
// energy; gas at rest stays at rest with L^infty 0.
TEST(StepTest, ClosedBoxConservesMassAndEnergy) {
  const tSolver_Integrator integrators[3] = {Solver_StepEuler, Solver_StepEulerCauchy,
                                             Solver_StepRK4};
  for (tSolver_Integrator integrator : integrators) {
    tMesh *m = Box(5, 1.4);
    tSolver *s = Build(m, integrator);
    ASSERT_NE(s, nullptr);
    SmoothStates(s);
    double mass = Total(s, 0), energy = Total(s, 4);
    Capture([&] { Solver_Step(s); });
    EXPECT_GT(s->lInf, 0.01);
    EXPECT_NEAR(Total(s, 0), mass, 1e-12 * mass);
    EXPECT_NEAR(Total(s, 4), energy, 1e-12 * energy);

    tPrim rest = {1.3, 0, 0, 0, 0.9};
    for (uint32_t k = 0; k < s->nElems; k++) Conserved(rest, 1.4, s->elems[k].state);
    std::string out = Capture([&] { Solver_Step(s); });
    EXPECT_EQ(s->lInf, 0.0);
    EXPECT_NE(out.find(", L^infty 0\n"), std::string::npos) << out;
    for (uint32_t k = 0; k < s->nElems; k++) {
      EXPECT_EQ(s->elems[k].state[0], 1.3);
      EXPECT_NEAR(s->elems[k].state[1], 0.0, 1e-12);
    }
    Mesh_Free(m);
  }
}

TEST(StepTest, UpdateMeshWritesPrimitiveStatesBack) {
  tMesh *m = Box(3, 1.4);
  tSolver *s = Build(m, Solver_StepRK4);
  ASSERT_NE(s, nullptr);
  SmoothStates(s);
  Capture([&] { Solver_Step(s); });
  std::string out = Capture([&] { Solver_UpdateMesh(s); });
  EXPECT_EQ(out, Pass("Updating mesh"));
  for (uint32_t k = 0; k < s->nElems; k++) {
    const double *q = s->elems[k].state;
    const tVolElem *e = s->elems[k].elem;
    EXPECT_EQ(e->rho, q[0]);
    EXPECT_EQ(e->v1, q[1] / q[0]);
    EXPECT_EQ(e->v2, q[2] / q[0]);
    EXPECT_EQ(e->v3, q[3] / q[0]);
    EXPECT_NEAR(e->p, PressureOf(q, 1.4), 1e-15 * e->p);
  }
  // Built again from the written mesh, the solver starts from the same state.
  tSolver *again = Build(m, Solver_StepRK4);
  ASSERT_NE(again, nullptr);
  for (uint32_t k = 0; k < s->nElems; k++) {
    for (int i = 0; i < 5; i++) EXPECT_NEAR(again->elems[k].state[i], s->elems[k].state[i], 1e-14);
  }
  Mesh_Free(m);
}
