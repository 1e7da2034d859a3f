// Skipping the viscous step: where it is allowed, the rounding it does
// instead gives the bits of the full round trip (the legacy step record's
// transfers and step with zero coefficients) and prints
// nothing either way; every condition that lets the full step print a
// message or change a bit refuses the skip.
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "coupletest.h"
#include "team.h"
#include "viscskip.h"
#include "viscstep.h"

namespace {

// The lattice case with its dual mesh coupled as flowrun couples it.
struct tSkipCase {
  tLatticeCase lattice;
  tSolver *solver = lattice.solver;
  tDualMesh *dual = lattice.read();

  tSkipCase() {
    if (dual) Capture([&] { DualMesh_Connect(solver, lattice.mesh, dual, SIDE_WALL); });
  }
  ~tSkipCase() {
    if (dual) DualMesh_Free(dual);
  }

  // Random states with subsonic and supersonic velocities, momenta of -0
  // and +0 among them, over a few decades of density.
  void RandomStates(uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    for (uint32_t k = 0; k < solver->nElems; k++) {
      double *q = solver->elems[k].state, rho = std::exp(3 * u(gen));
      q[0] = rho;
      for (int a = 1; a <= 3; a++) {
        int pick = (int)(gen() % 5);
        q[a] = pick == 0 ? -0.0 : pick == 1 ? 0.0 : rho * 3 * u(gen);
      }
      q[4] = (0.5 + 0.5 * u(gen) + 0.5) / 0.4 + 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / rho;
    }
  }

  std::vector<tSolverElem> Elems() const {
    return std::vector<tSolverElem>(solver->elems, solver->elems + solver->nElems);
  }
  void Restore(const std::vector<tSolverElem> &e) {
    memcpy(solver->elems, e.data(), e.size() * sizeof(tSolverElem));
  }
  // The full step as the coupled step takes it (the legacy step record
  // with its transfers); returns its console output.
  std::string FullStep(double dt) {
    return Capture([&] {
      tViscStep *visc = ViscStep_Legacy(dual, solver, 0.0, 0.0);
      ViscStep_Ready(visc);
      ViscStep_ToDual(visc);
      ViscStep_Step(visc, dt);
      ViscStep_ToSolver(visc);
      ViscStep_Free(visc);
    });
  }
};

long FirstDifference(const tSolver *s, const std::vector<tSolverElem> &e) {
  for (uint32_t k = 0; k < s->nElems; k++)
    if (memcmp(s->elems[k].state, e[k].state, sizeof e[k].state) != 0) return k;
  return -1;
}

}  // namespace

TEST(ViscousSkipTest, RoundingGivesTheBitsOfTheFullRoundTrip) {
  tSkipCase c;
  ASSERT_NE(c.dual, nullptr);
  tViscousSkip skip;
  ASSERT_EQ(ViscousSkip_Prepare(&skip, c.dual, c.solver, 0.0, -0.0), 1);
  EXPECT_GT(skip.minDualV, 0.0);
  tWorkers *workers[] = {nullptr, Workers_Create(3)};
  for (uint64_t seed = 1; seed <= 20; seed++) {
    c.RandomStates(seed);
    c.solver->dt = seed % 4 == 0 ? 0.0 : 1e-3 * seed;
    std::vector<tSolverElem> start = c.Elems();
    EXPECT_EQ(c.FullStep(c.solver->dt), "") << seed;
    std::vector<tSolverElem> full = c.Elems();
    EXPECT_NE(FirstDifference(c.solver, start), -1) << "the round trip rounds, seed " << seed;
    for (tWorkers *w : workers) {
      c.Restore(start);
      EXPECT_EQ(ViscousSkip_Step(&skip, c.solver, w), 1) << seed;
      EXPECT_EQ(FirstDifference(c.solver, full), -1) << "seed " << seed << ", "
                                                      << Workers_Count(w) << " threads";
    }
  }
  Workers_Free(workers[1]);
}

// The check the coupled step takes from the inviscid step's last pass
// (solver->bounded, set as the new states are applied) against the skip's
// own pass over the states, after steps of random states and of states
// with one value out of the bounds before the step, serial and on a team.
TEST(ViscousSkipTest, TheSteppedCheckGivesTheCheckPassVerdict) {
  tSkipCase c;
  ASSERT_NE(c.dual, nullptr);
  tViscousSkip skip;
  ASSERT_EQ(ViscousSkip_Prepare(&skip, c.dual, c.solver, 0.0, 0.0), 1);
  tWorkers *workers = Workers_Create(3);
  tSolverTeam *team = SolverTeam_Create(c.solver, workers);
  ASSERT_NE(team, nullptr);
  const double outside[] = {0.0, -1.0, 1e-31, 2e30, NAN, HUGE_VAL, 1.0};
  int refused = 0, taken = 0;
  for (uint64_t seed = 1; seed <= 14; seed++) {
    c.RandomStates(seed);
    if (seed % 3 == 0) c.solver->elems[seed % c.solver->nElems].state[seed % 5] = outside[seed % 7];
    c.solver->target = 1e20;
    c.solver->integrate = Solver_StepEuler;
    std::string out = Capture([&] {
      if (seed % 2) Solver_Step(c.solver);
      else Solver_StepTeam(team);
    });
    ASSERT_NE(out.find("L^infty"), std::string::npos) << out;
    int plain = ViscousSkip_Check(&skip, c.solver, nullptr);
    EXPECT_EQ(ViscousSkip_CheckStepped(&skip, c.solver), plain) << seed;
    (plain ? taken : refused)++;
  }
  EXPECT_GT(taken, 0);
  EXPECT_GT(refused, 0);
  SolverTeam_Free(team);
  Workers_Free(workers);
}

// A state or step size the skip does not vouch for leaves the state as it
// was and sends the caller to the full step. For a negative dt the full
// step does differ: it turns a velocity of -0 into +0.
TEST(ViscousSkipTest, StatesAndStepsOutsideTheBoundsAreRefused) {
  tSkipCase c;
  ASSERT_NE(c.dual, nullptr);
  tViscousSkip skip;
  ASSERT_EQ(ViscousSkip_Prepare(&skip, c.dual, c.solver, 0.0, 0.0), 1);
  struct tBad {
    const char *name;
    int component;
    double value, dt;
  } bad[] = {{"density 0", 0, 0.0, 1e-3},         {"negative density", 0, -1.0, 1e-3},
             {"density below 1e-30", 0, 1e-31, 1e-3}, {"density above 1e30", 0, 2e30, 1e-3},
             {"huge momentum", 2, -2e30, 1e-3},   {"NaN energy", 4, NAN, 1e-3},
             {"infinite momentum", 1, HUGE_VAL, 1e-3}, {"negative dt", 1, -0.0, -1e-9},
             {"dt -0", 1, -0.0, -0.0},            {"NaN dt", 1, 0.0, NAN},
             {"infinite dt", 1, 0.0, HUGE_VAL}};
  for (const tBad &b : bad) {
    c.RandomStates(3);
    c.solver->elems[5].state[b.component] = b.value;
    c.solver->dt = b.dt;
    std::vector<tSolverElem> start = c.Elems();
    EXPECT_EQ(ViscousSkip_Step(&skip, c.solver, nullptr), 0) << b.name;
    EXPECT_EQ(FirstDifference(c.solver, start), -1) << b.name;
  }
  c.RandomStates(3);
  c.solver->elems[5].state[1] = -0.0;
  c.FullStep(-1e-9);
  EXPECT_FALSE(std::signbit(c.solver->elems[5].state[1]));
}

// Set-up conditions: coefficients, point viscosity, a boundary record
// without averaging elements, an element without a linked point, a linked
// point without volume, an inlet without gas. Each refuses the skip.
TEST(ViscousSkipTest, RunsTheFullStepCouldChangeAreRefusedAtTheStart) {
  tSkipCase c;
  ASSERT_NE(c.dual, nullptr);
  tViscousSkip skip;
  EXPECT_EQ(ViscousSkip_Prepare(&skip, c.dual, c.solver, 1e-3, 0.0), 0);
  EXPECT_EQ(ViscousSkip_Prepare(&skip, c.dual, c.solver, 0.0, 1e-3), 0);
  EXPECT_EQ(ViscousSkip_Prepare(&skip, c.dual, c.solver, NAN, 0.0), 0);
  EXPECT_EQ(ViscousSkip_Prepare(&skip, nullptr, c.solver, 0.0, 0.0), 0);
  EXPECT_EQ(skip.possible, 0);
  EXPECT_EQ(ViscousSkip_Step(&skip, c.solver, nullptr), 0);

  tDualPoint *linked = nullptr;
  for (tDualPoint *p = c.dual->points; p && !linked; p = p->next)
    if (p->solverElem >= 0) linked = p;
  ASSERT_NE(linked, nullptr);
  struct tChange {
    const char *name;
    std::function<void()> make, undo;
  };
  tAvgInfo *record = c.dual->avgInfos;
  ASSERT_NE(record, nullptr);
  tAvgIndex *list = record->averagepoints;
  int32_t link = linked->solverElem;
  double dualV = linked->dualV;
  tBoundSide inlet = c.solver->sides[0];
  const tChange changes[] = {
      {"point viscosity", [&] { linked->muExtra = 0.1; }, [&] { linked->muExtra = 0.0; }},
      {"empty averaging list", [&] { record->averagepoints = nullptr; },
       [&] { record->averagepoints = list; }},
      {"element without a linked point", [&] { linked->solverElem = -1; },
       [&] { linked->solverElem = link; }},
      {"link out of range", [&] { linked->solverElem = (int32_t)c.solver->nElems; },
       [&] { linked->solverElem = link; }},
      {"dualV 0", [&] { linked->dualV = 0.0; }, [&] { linked->dualV = dualV; }},
      {"inlet density 0", [&] { c.solver->sides[0].state[0] = 0.0; },
       [&] { c.solver->sides[0] = inlet; }},
  };
  for (const tChange &ch : changes) {
    ch.make();
    EXPECT_EQ(ViscousSkip_Prepare(&skip, c.dual, c.solver, 0.0, 0.0), 0) << ch.name;
    ch.undo();
    EXPECT_EQ(ViscousSkip_Prepare(&skip, c.dual, c.solver, 0.0, 0.0), 1) << ch.name;
  }
}
