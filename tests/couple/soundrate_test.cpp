// The sound step's time limit (soundrate.h): its Lanczos estimates of the
// largest eigenvalues of the force and heat operators against a long power
// iteration on the same operator (the plain way: one operator at a time,
// from a rough field, until the Rayleigh quotient settles), on a lattice and
// on a Gmsh duct (the estimate's bits on a team: viscflat_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "gmshgrid.h"
#include "soundop.h"
#include "soundrun.h"

namespace {

// The largest eigenvalue of V^-1 A (A the force operator for unit viscosity,
// which 0, or the heat operator for unit conductivity, which 1) by power
// iteration in the volume-weighted inner product, until the Rayleigh
// quotient moves by less than 1e-9 relative over 100 iterations.
double PowerRate(tViscousSound *s, int which) {
  uint32_t n = s->solver->nElems;
  int width = which == 0 ? 3 : 1;
  std::vector<double> x((size_t)width * n), y(x.size());
  for (size_t i = 0; i < x.size(); i++) x[i] = std::sin(1.7 * (double)i) + 0.3 * std::cos(0.3 * (double)i);
  auto inner = [&](const std::vector<double> &a, const std::vector<double> &b) {
    double sum = 0;
    for (uint32_t j = 0; j < n; j++)
      for (int k = 0; k < width; k++) sum += a[width * j + k] * b[width * j + k] / s->solver->elems[j].invVol;
    return sum;
  };
  double rate = 0, before = -1;
  for (int it = 1; it <= 20000; it++) {
    double norm = std::sqrt(inner(x, x));
    for (double &v : x) v /= norm;
    for (uint32_t j = 0; j < n; j++) {
      for (int a = 0; a < 3; a++) s->cellIn[j][a] = which == 0 ? x[3 * j + a] : 0.0;
      s->cellEps[j] = which == 1 ? x[j] : 0.0;
    }
    SoundOp_Apply(s, which == 0 ? 1.0 : 0.0, which == 1 ? 1.0 : 0.0,
                  SOUND_OP_GEOMETRIC | SOUND_OP_NO_WORK);
    for (uint32_t j = 0; j < n; j++) {
      double iv = s->solver->elems[j].invVol;
      if (which == 0)
        for (int a = 0; a < 3; a++) y[3 * j + a] = s->cellOut[j][a] * iv;
      else y[j] = s->cellRank[j] != SOUND_NO_RANK ? s->sum[s->cellRank[j]][3] * iv : 0.0;
    }
    rate = inner(x, y);
    x.swap(y);
    if (it % 100 == 0) {
      if (std::fabs(rate - before) <= 1e-9 * rate) break;
      before = rate;
    }
  }
  return rate;
}

// Both estimates within 4% below the power iteration's limits (they come
// from below: Ritz values never pass the largest eigenvalue).
void ExpectCloseBelow(tSoundRun &run, const char *name) {
  ASSERT_NE(run.sound, nullptr) << name;
  tViscousSound *s = run.sound;
  double force = s->rateMomentum, heat = s->rateHeat;
  double powerForce = PowerRate(s, 0), powerHeat = PowerRate(s, 1);
  ::testing::Test::RecordProperty(std::string(name) + " force estimate over power iteration",
                 std::to_string(force / powerForce));
  ::testing::Test::RecordProperty(std::string(name) + " heat estimate over power iteration",
                 std::to_string(heat / powerHeat));
  EXPECT_LE(force, powerForce * (1 + 1e-6)) << name;
  EXPECT_GE(force, 0.96 * powerForce) << name;
  EXPECT_LE(heat, powerHeat * (1 + 1e-6)) << name;
  EXPECT_GE(heat, 0.96 * powerHeat) << name;
}

TEST(SoundRate, EstimatesComeWithinFourPerCentBelowThePowerIteration) {
  tSoundInit rest = [](const tXyz &, double *w) {
    w[0] = 1, w[1] = w[2] = w[3] = 0, w[4] = 1;
  };
  {
    const std::vector<uint8_t> kinds = {SIDE_OUTLET, SIDE_WALL, SIDE_SYMMETRY};
    tSoundRun lattice(SoundBox(7, 5, 4, 1.4, 1.0, 0.8, rest), kinds, nullptr, 0.03, 0.05);
    ExpectCloseBelow(lattice, "lattice");
  }
  std::string dir = Test_TempDir("soundrate");
  Test_WriteFile(dir + "/duct.geo", Test_GmshDuct("2", "0.25"));
  tMesh *mesh = Test_GmshMesh(dir, "duct.geo");
  ASSERT_NE(mesh, nullptr) << "gmsh or gmshimport failed";
  Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, 1.4);
  {
    tSoundRun gmsh(mesh, {}, nullptr, 0.03, 0.05);
    ExpectCloseBelow(gmsh, "Gmsh duct");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
