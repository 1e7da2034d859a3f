// The implicit sound step (soundimplicit.h) on lattices and their TetGen
// dual meshes: the bits of one thread on a team; the energy kept and the
// motion damped at steps of many explicit limits, where the explicit step
// blows up; a resting gas left as it is; the operator on increments the
// run's operator's difference; and a shear mode's decay at backward Euler's
// rate for the step taken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lattice.h"
#include "soundimplicit.h"
#include "soundop.h"
#include "soundrun.h"

namespace {

const double kPi = 3.14159265358979323846;

// A box lattice with its state from init (soundrun.h).
tMesh *Box(int nx, int ny, int nz, double x1, double y1, double z1, const tSoundInit &init) {
  return SoundBox(nx, ny, nz, x1, y1, z1, init);
}

void Stirred(const tXyz &c, double *w) {
  w[0] = 1 + 0.2 * std::sin(3 * c[0] + c[1]);
  w[1] = 0.1 * std::sin(2 * kPi * c[1]);
  w[2] = 0.05 * std::cos(kPi * c[2]);
  w[3] = 0.1 * std::sin(kPi * c[0]) * std::cos(c[1]);
  w[4] = 1 + 0.1 * std::cos(2 * c[0] * c[2]);
}

double Kinetic(const tSoundRun &r) {
  double k = 0;
  for (uint32_t j = 0; j < r.solver->nElems; j++) {
    const double *q = r.solver->elems[j].state;
    k += 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0] * r.volume[j];
  }
  return k;
}

bool Finite(const tSoundRun &r) {
  for (uint32_t j = 0; j < r.solver->nElems; j++)
    for (int a = 0; a < 5; a++)
      if (!std::isfinite(r.solver->elems[j].state[a])) return false;
  return true;
}

// Inlet, outlet, wall and symmetry sides (x min, x max, y faces, z faces).
tMesh *Mixed() {
  tMesh *mesh = Box(6, 5, 4, 1.2, 1.0, 0.8, Stirred);
  for (tSurfElem *t = mesh->firstSurf; t; t = t->next) {
    double z = t->vertex[0]->z;
    if ((z == 0.0 || z == 0.8) && t->vertex[1]->z == z && t->vertex[2]->z == z) t->side = 4;
  }
  return mesh;
}

const std::vector<uint8_t> kMixed = {SIDE_INLET, SIDE_OUTLET, SIDE_WALL, SIDE_SYMMETRY};

TEST(SoundImplicit, TeamsGiveTheBitsOfOneThread) {
  std::vector<std::array<double, 5>> states[2];
  for (int k = 0; k < 2; k++) {
    tSoundRun r(Mixed(), kMixed, Solver_StepEuler, 0.03, 0.05);
    ASSERT_TRUE(r.ready());
    double dt = 30 * ViscStep_TimeLimit(r.visc);
    r.remakeImplicit(0.03, 0.05);
    ASSERT_TRUE(r.ready());
    tWorkers *workers = k ? Workers_Create(3) : nullptr;
    ViscStep_SetWorkers(r.visc, workers);
    for (int i = 0; i < 4; i++) r.viscousStep(dt);
    ViscStep_SetWorkers(r.visc, nullptr);
    Workers_Free(workers);
    states[k] = r.states();
  }
  ASSERT_EQ(states[0].size(), states[1].size());
  EXPECT_EQ(memcmp(states[0].data(), states[1].data(), states[0].size() * sizeof states[0][0]), 0);
}

// A closed box of walls, viscous and heat-conducting, at steps of 50
// explicit limits: the total energy stays (the final update is the
// explicit step's conservative one), the motion decays; the explicit step
// at the same steps blows up.
TEST(SoundImplicit, StableAndConservativeAtManyExplicitLimits) {
  tSoundRun r(Box(6, 6, 6, 1, 1, 1, Stirred), {}, Solver_StepEuler, 0.01, 0.02);
  ASSERT_TRUE(r.ready());
  double dt = 50 * ViscStep_TimeLimit(r.visc);
  {
    tSoundRun e(Box(6, 6, 6, 1, 1, 1, Stirred), {}, Solver_StepEuler, 0.01, 0.02);
    ASSERT_TRUE(e.ready());
    double k0 = Kinetic(e);
    for (int i = 0; i < 20 && Finite(e); i++) e.viscousStep(dt);
    EXPECT_TRUE(!Finite(e) || Kinetic(e) > 10 * k0) << "the explicit step should not hold";
  }
  r.remakeImplicit(0.01, 0.02);
  ASSERT_TRUE(r.ready());
  double e0 = r.totals()[3], k = Kinetic(r), worst = 0;
  for (int i = 0; i < 20; i++) {
    r.viscousStep(dt);
    ASSERT_TRUE(Finite(r)) << i;
    double now = Kinetic(r);
    EXPECT_LE(now, k * (1 + 1e-12)) << i;
    k = now;
    worst = std::fmax(worst, std::fabs(r.totals()[3] / e0 - 1));
  }
  uint64_t iterations, solves;
  SoundImplicit_Counts(r.sound, &iterations, &solves);
  printf("Closed box, 20 implicit steps of 50 explicit limits: energy within %.3g, kinetic energy "
         "%.3g of the start, %.1f iterations a step\n",
         worst, k / Kinetic(tSoundRun(Box(6, 6, 6, 1, 1, 1, Stirred), {}, Solver_StepEuler, 0.01,
                                      0.02)),
         (double)iterations / (double)solves);
  EXPECT_LT(worst, 1e-12);
}

// A gas at rest at one temperature: every sum is zero, so the predictor is
// zero and the state stays as it was, bit for bit but for the transfers'
// rounding.
TEST(SoundImplicit, RestingGasStaysAtRest) {
  tSoundRun r(Box(5, 5, 5, 1, 1, 1,
                  [](const tXyz &, double *w) { w[0] = 1.3, w[1] = w[2] = w[3] = 0, w[4] = 0.9; }),
              {}, Solver_StepEuler, 0.02, 0.04);
  ASSERT_TRUE(r.ready());
  double dt = 40 * ViscStep_TimeLimit(r.visc);
  r.remakeImplicit(0.02, 0.04);
  std::vector<std::array<double, 5>> before = r.states();
  for (int i = 0; i < 5; i++) r.viscousStep(dt);
  std::vector<std::array<double, 5>> after = r.states();
  for (size_t j = 0; j < before.size(); j++)
    for (int a = 0; a < 5; a++) EXPECT_NEAR(after[j][a], before[j][a], 1e-14) << j << " " << a;
  uint64_t iterations, solves;
  SoundImplicit_Counts(r.sound, &iterations, &solves);
  EXPECT_EQ(iterations, 0u);
}

// SOUND_OP_INCREMENT: the operator on an increment is the run's operator at
// U + d less the run's at U, with every side kind (so the solve's operator
// is the linear part of the step's).
TEST(SoundImplicit, IncrementOperatorIsTheDifferenceOfTheRunsOperator) {
  tSoundRun r(Mixed(), kMixed, Solver_StepEuler, 0.03, 0.05);
  ASSERT_TRUE(r.ready());
  tViscousSound *s = r.sound;
  uint32_t n = r.solver->nElems;
  std::vector<std::array<double, 4>> u(n), d(n), out[3];
  for (uint32_t j = 0; j < n; j++) {
    const double *q = r.solver->elems[j].state;
    u[j] = {q[1] / q[0], q[2] / q[0], q[3] / q[0], 2.0 + 0.1 * std::sin((double)j)};
    d[j] = {0.01 * std::cos(0.7 * j), -0.02 * std::sin(1.1 * j), 0.005 * (j % 3), 0.03 * std::cos(j)};
  }
  auto run = [&](int which, int real) {
    for (uint32_t j = 0; j < n; j++) {
      for (int a = 0; a < 3; a++)
        s->cellIn[j][a] = which == 0 ? u[j][a] : which == 1 ? u[j][a] + d[j][a] : d[j][a];
      s->cellEps[j] = which == 0 ? u[j][3] : which == 1 ? u[j][3] + d[j][3] : d[j][3];
    }
    Capture([&] { SoundOp_Apply(s, s->mu, s->lambda, real); });
    out[which].resize(n);
    for (uint32_t j = 0; j < n; j++) {
      for (int a = 0; a < 3; a++) out[which][j][a] = s->cellOut[j][a];
      out[which][j][3] = s->sum[s->cellRank[j]][3];
    }
  };
  run(0, SOUND_OP_REAL | SOUND_OP_NO_WORK);
  run(1, SOUND_OP_REAL | SOUND_OP_NO_WORK);
  run(2, SOUND_OP_INCREMENT | SOUND_OP_NO_WORK);
  double scale = 0;
  for (uint32_t j = 0; j < n; j++)
    for (int a = 0; a < 4; a++) scale = std::fmax(scale, std::fabs(out[2][j][a]));
  ASSERT_GT(scale, 0.0);
  for (uint32_t j = 0; j < n; j++)
    for (int a = 0; a < 4; a++)
      EXPECT_NEAR(out[1][j][a] - out[0][j][a], out[2][j][a], 1e-11 * scale) << j << " " << a;
}

// u = 0.01 sin(pi y) sin(pi z) along a no-slip duct, viscosity 0.5: the
// implicit step at steps of many explicit limits decays it per step by
// backward Euler's factor 1 / (1 + lambda dt) for the mode's physical rate
// lambda, within the mesh's error (the explicit step's rate here: 0.995 of
// lambda at 8 cells across).
TEST(SoundImplicit, ShearModeDecaysAtBackwardEulersRate) {
  const double mu = 0.5, lambda = 2 * kPi * kPi * mu;
  tSoundRun r(Box(16, 8, 8, 4, 1, 1,
                  [](const tXyz &c, double *w) {
                    w[0] = 1, w[1] = 0.01 * std::sin(kPi * c[1]) * std::sin(kPi * c[2]);
                    w[2] = w[3] = 0, w[4] = 1;
                  }),
              {}, Solver_StepEuler, mu, 0.0);
  ASSERT_TRUE(r.ready());
  double limit = ViscStep_TimeLimit(r.visc), dt = 40 * limit;
  r.remakeImplicit(mu, 0.0);
  auto amplitude = [&] {
    double num = 0, den = 0;
    for (size_t i = 0; i < r.centre.size(); i++) {
      const tXyz &c = r.centre[i];
      if (c[0] < 1.5 || c[0] > 2.5) continue;
      double s = std::sin(kPi * c[1]) * std::sin(kPi * c[2]);
      num += r.solver->elems[i].state[1] / r.solver->elems[i].state[0] * s * r.volume[i];
      den += s * s * r.volume[i];
    }
    return num / den;
  };
  double a0 = amplitude();
  const int steps = 4;
  for (int i = 0; i < steps; i++) r.viscousStep(dt);
  double perStep = std::pow(amplitude() / a0, 1.0 / steps), euler = 1 / (1 + lambda * dt);
  printf("Shear mode, implicit steps of %.0f explicit limits (lambda dt %.2f): factor per step "
         "%.4f, backward Euler's %.4f\n", dt / limit, lambda * dt, perStep, euler);
  // The step's rate ln(1 / factor) / dt within 3% of backward Euler's.
  EXPECT_NEAR(std::log(perStep) / std::log(euler), 1.0, 0.03);
}

}  // namespace
