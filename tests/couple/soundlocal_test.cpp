// The explicit sound step under local time steps (viscsound.h): every cell
// at its own limit, cfl 2 rho_j w_j / (1.25 rate_w), on a Gmsh plate
// graded towards its wall (cells from 5e-4 to 0.03 high), where one
// limit for all would be the wall cells' and the cells' own limits differ
// by three orders. At the cells' own limits the viscous step alone settles
// (its changes fall), as it must: the weighted estimate bounds the largest
// eigenvalue of the weighted operator; at eight times them it blows up, so
// the estimate is not needlessly loose (measured: it still settles at three
// times them and blows up at six, a margin of 3 to 6 where the global
// limit's is 1.5 to 2 on a lattice). Cells on a team give the bits of one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "gmshgrid.h"
#include "soundrun.h"

namespace {

// A plate 0.3 long in a slab 0.1 high (examples/plate/plate.geo, coarse,
// first cell 5e-4) with a rough motion: sides 1 inlet, 2 and 3 outlets, 4
// and 6 symmetry, 5 the wall.
tMesh *Plate(const std::string &dir) {
  tMesh *mesh = Test_GmshMesh(dir, Test_SourcePath("examples/plate/plate.geo"),
                              {"-setnumber", "n", "0.5", "-setnumber", "wall", "5e-4"});
  if (!mesh) return nullptr;
  Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, 1.4);
  int k = 0;
  for (tVolElem *e = mesh->firstVol; e; e = e->next, k++) {
    e->v1 = 0.3 + 0.05 * std::sin(1.7 * k);
    e->v2 = 0.05 * std::cos(2.3 * k);
    e->v3 = 0.02 * std::sin(0.9 * k);
    e->p = 1 + 0.01 * std::cos(1.1 * k);
  }
  return mesh;
}

const std::vector<uint8_t> kPlate = {SIDE_INLET, SIDE_OUTLET, SIDE_OUTLET, SIDE_SYMMETRY,
                                     SIDE_WALL, SIDE_SYMMETRY};

// The run with local steps: its own step array, the limits hung on it
// (define and law as tSoundRun takes them).
struct tLocalRun : tSoundRun {
  std::vector<double> dt;
  explicit tLocalRun(tMesh *mesh, const std::function<void(tBoundSide *)> &define = {},
                     const tGasLaw &law = tGasLaw{})
      : tSoundRun(mesh, kPlate, Solver_StepEuler, 3e-3, 5.8e-3, define, law) {
    if (!ready()) return;
    dt.assign(solver->nElems, 0.0);
    solver->localDt = dt.data();
    if (!ViscousSound_UseLocalSteps(sound, nullptr)) sound = nullptr;
  }
  ~tLocalRun() {
    solver->localDt = nullptr;
    solver->localLimit = nullptr;
  }
  // n viscous steps alone, every cell at factor times its own limit.
  void steps(int n, double factor, tWorkers *workers = nullptr) {
    ViscStep_SetWorkers(visc, workers);
    Capture([&] {
      for (int i = 0; i < n; i++) {
        ViscStep_BeforeInviscid(visc);
        for (uint32_t j = 0; j < solver->nElems; j++) dt[j] = factor * sound->localLimit[j];
        ViscStep_ToDual(visc);
        ViscStep_Step(visc, 0.0);
        ViscStep_ToSolver(visc);
      }
    });
    ViscStep_SetWorkers(visc, nullptr);
  }
  // The largest change of a cell's velocity in one more step at factor
  // times the limits: it falls as the steps approach the viscous step's
  // steady state (the sides' velocities held), it grows where they are
  // unstable.
  double change(double factor) {
    std::vector<std::array<double, 5>> before = states();
    steps(1, factor);
    double most = 0;
    for (uint32_t j = 0; j < solver->nElems; j++)
      for (int a = 1; a < 4; a++)
        most = std::fmax(most, std::fabs(solver->elems[j].state[a] / solver->elems[j].state[0] -
                                         before[j][a] / before[j][0]));
    return most;
  }
  // The change after 11 and after 51 steps at factor times the limits.
  std::pair<double, double> changes(double factor) {
    steps(10, factor);
    double early = change(factor);
    steps(40, factor);
    return {early, change(factor)};
  }
};

class SoundLocal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir = new std::string(Test_TempDir("soundlocal")); }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir);
    delete dir;
  }
  static std::string *dir;
};
std::string *SoundLocal::dir = nullptr;

TEST_F(SoundLocal, OwnLimitsDifferAndHoldWhereEightTimesThemBlowUp) {
  tLocalRun r(Plate(*dir));
  ASSERT_TRUE(r.ready());
  r.steps(1, 1.0);
  double small = HUGE_VAL, large = 0;
  for (uint32_t j = 0; j < r.solver->nElems; j++) {
    small = std::fmin(small, r.sound->localLimit[j]);
    large = std::fmax(large, r.sound->localLimit[j]);
  }
  double global = ViscousSound_TimeLimit(r.sound);
  printf("Own limits %.3g to %.3g, the global limit %.3g\n", small, large, global);
  EXPECT_GT(large, 100 * small);
  // The smallest own limit is the global one's size: both bound the same
  // wall cells (the weights take a share of the global estimate's room).
  EXPECT_GT(small, 0.3 * global);
  EXPECT_LT(small, 3 * global);

  auto [early, late] = r.changes(1.0);
  tLocalRun blow(Plate(*dir));
  ASSERT_TRUE(blow.ready());
  auto [blowEarly, blowLate] = blow.changes(8.0);
  printf("Largest velocity change a step, after 11 and 51 steps: %.3g, %.3g at the limits, %.3g, "
         "%.3g at eight times them\n",
         early, late, blowEarly, blowLate);
  EXPECT_LT(late, 0.5 * early);
  EXPECT_TRUE(!std::isfinite(blowLate) || blowLate > 10 * blowEarly);
}

// Under Sutherland's law (the conductivity from a Prandtl number) with the
// wall isothermal: the cells' own limits take the law's coefficients as
// the global limit does, the largest of the field as it is at every step.
// Heated to four times its temperature (density unchanged) every own limit
// falls by the factor the global limit falls by, the law's viscosity of the
// field's largest temperature before (about 1) over after (about 4); and
// the viscous step alone still settles at the own limits. (It settles at
// eight and at 24 times them as well, where the same coefficients held
// constant, a Prandtl number's conductivity, blow up at eight: the law's
// step acts below the coefficients both limits take.)
TEST_F(SoundLocal, OwnLimitsUnderSutherlandsLawFollowTheFieldsTemperature) {
  const tGasLaw law = {GAS_SUTHERLAND, 3e-3, 1.0, 0.4, 0.72};
  auto coldWall = [](tBoundSide *sides) { Sides_SetIsothermal(sides, 5, 1.0); };
  tLocalRun r(Plate(*dir), coldWall, law);
  ASSERT_TRUE(r.ready());
  ASSERT_TRUE(r.sound->sutherland);
  Capture([&] { ViscStep_BeforeInviscid(r.visc); });
  std::vector<double> before(r.sound->localLimit, r.sound->localLimit + r.solver->nElems);
  double global = ViscousSound_TimeLimit(r.sound);
  for (uint32_t j = 0; j < r.solver->nElems; j++) {
    double *q = r.solver->elems[j].state;
    double kinetic = 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0];
    q[4] = kinetic + 4.0 * (q[4] - kinetic);
  }
  Capture([&] { ViscStep_BeforeInviscid(r.visc); });
  double ratio = ViscousSound_TimeLimit(r.sound) / global;
  printf("Heated four times: the global limit times %.4f\n", ratio);
  EXPECT_LT(ratio, 0.45);  // mu as T^(3/2) / (T + S): 0.714 at 1, 1.818 at 4
  for (uint32_t j = 0; j < r.solver->nElems; j++)
    ASSERT_NEAR(r.sound->localLimit[j] / before[j], ratio, 1e-12 * ratio) << "cell " << j;

  tLocalRun settle(Plate(*dir), coldWall, law);
  ASSERT_TRUE(settle.ready());
  auto [early, late] = settle.changes(1.0);
  printf("Under the law, largest velocity change a step after 11 and 51 steps at the limits: "
         "%.3g, %.3g\n", early, late);
  EXPECT_LT(late, 0.5 * early);
}

TEST_F(SoundLocal, TeamsGiveTheBitsOfOneThread) {
  std::vector<std::array<double, 5>> states[2];
  for (int t = 0; t < 2; t++) {
    tLocalRun r(Plate(*dir));
    ASSERT_TRUE(r.ready());
    tWorkers *workers = t ? Workers_Create(3) : nullptr;
    r.steps(5, 1.0, workers);
    Workers_Free(workers);
    states[t] = r.states();
  }
  ASSERT_EQ(states[0].size(), states[1].size());
  EXPECT_EQ(memcmp(states[0].data(), states[1].data(), states[0].size() * sizeof states[0][0]), 0);
}

}  // namespace
