// Steady viscous runs marched four ways: the sound physics' viscous step
// explicit or implicit ("viscous implicit"), with one time step or each
// cell's own ("timestep local"), to the residual drop ("converge"). A
// steady state is where the inviscid and the viscous sums cancel, which
// no time step enters: the runs with local steps and the implicit runs
// must reach one state within the solver's tolerance, with the bits of one
// thread on three. The explicit step with one time step takes the viscous
// sums after the inviscid step (a time-accurate splitting), whose steady
// state carries a share of the step size: it is shown, and held to the
// discretisation's size only.
//
// The case: the boundary layer growing along a no-slip floor in a channel
// (inlet at x = 0, outlet at x = 0.5, a slip top, a slab one cell thick
// with symmetry faces), Re 20 on its length: the flow is viscous everywhere,
// the inviscid fluxes do not balance anywhere, and the explicit viscous
// limit binds in the cells at the wall (local steps differ from cell to
// cell by the flow's speed and the cells' limits).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "flowcase.h"

namespace {

const double kU = 0.5;   // the inlet's speed (sound speed 1)

struct tVariant {
  const char *name;
  std::vector<std::string> options;
};

const tVariant kVariants[] = {
    {"explicit, global", {}},
    {"explicit, local", {"timestep local"}},
    {"implicit, global", {"viscous implicit"}},
    {"implicit, local", {"timestep local", "viscous implicit"}},
};

// The channel as a lattice of cubes 1/16 across: side 1 the inlet, 2 the
// outlet, 3 the floor (a wall), 4 the top and the slab's faces (symmetry).
tCaseMesh Channel(const std::string &dir) {
  tLatticeBox box{9, 5, 2, 0.0, 0.5, 0.0, 0.25, 0.0, 0.0625, 1, 2, 3};
  return Case_MakeMesh(box, dir, "channel", 1.4, [](const tXyz &) {
    return tPrim{1, kU, 0, 0, 1 / 1.4};
  }, [](tMesh *mesh) {
    for (tSurfElem *t = mesh->firstSurf; t; t = t->next) {
      tPoint *const *v = t->vertex;
      bool top = v[0]->y == 0.25 && v[1]->y == 0.25 && v[2]->y == 0.25;
      bool face = (v[0]->z == v[1]->z && v[1]->z == v[2]->z);
      if (t->side == 3 && (top || face)) t->side = 4;
    }
  });
}

tCaseConfig Config(const tCaseMesh &m, const tVariant &v) {
  tCaseConfig c = Case_Config(m, true);
  c.rmi = "0.0125";
  c.heatCond = "0.0243";   // Prandtl number 0.72
  c.time = "1000";         // a bound: the residual drop ends the run
  std::string free = " 1 0.5 0 0 0.714285714285714";
  c.sides = {"1 inlet fixed" + free, "2 outlet physical" + free, "4 symmetry"};
  c.options = {"physics sound"};
  c.options.insert(c.options.end(), v.options.begin(), v.options.end());
  c.options.push_back("converge 8");
  return c;
}

// The largest difference of velocity over the cells, over kU.
double VelocityGap(const std::vector<tPrim> &a, const std::vector<tPrim> &b) {
  double gap = 0;
  for (size_t k = 0; k < a.size(); k++)
    for (int i = 1; i < 4; i++) gap = std::fmax(gap, std::fabs(a[k][i] - b[k][i]));
  return gap / kU;
}

// The largest relative difference of density and pressure over the cells.
double ThermoGap(const std::vector<tPrim> &a, const std::vector<tPrim> &b) {
  double gap = 0;
  for (size_t k = 0; k < a.size(); k++)
    for (int i : {0, 4}) gap = std::fmax(gap, std::fabs(a[k][i] / b[k][i] - 1));
  return gap;
}

// The steady state of the channel run as variant v (edit, when given,
// changes the configuration) to the residual drop, and its steps.
void SteadyState(const std::string &dir, const tCaseMesh &m, const tVariant &v,
                 const std::function<void(tCaseConfig *)> &edit, std::vector<tPrim> *state,
                 int *steps) {
  tCaseConfig c = Config(m, v);
  c.out = "steady.sol";
  if (edit) edit(&c);
  tRunResult r = Case_Run(dir, c);
  ASSERT_EQ(r.status, 0) << v.name << "\n" << r.err.substr(0, 3000) << r.out.substr(0, 3000);
  EXPECT_NE(Test_ReadFile(dir + "/stat.txt").find("Stopped by: the residual drop"),
            std::string::npos)
      << v.name;
  *state = Case_ReadSol(dir + "/steady.sol");
  ASSERT_EQ(state->size(), m.volume.size()) << v.name;
  *steps = (int)Case_Lines(Test_ReadFile(dir + "/conv.txt")).size();
}

TEST(FlowrunSteadyViscous, OneSteadyStateWhateverTheTimeSteps) {
  tCaseDir temp("flowrun-steady-viscous");
  const std::string &dir = temp.path;
  tCaseMesh m = Channel(dir);
  ASSERT_FALSE(m.dmsh.empty());
  std::vector<std::vector<tPrim>> states(4);
  std::vector<int> steps(4);
  for (int k = 0; k < 4; k++) {
    ASSERT_NO_FATAL_FAILURE(SteadyState(dir, m, kVariants[k], {}, &states[k], &steps[k]));
  }
  // The boundary layer is there: the floor's cells are slower than the inlet.
  double slowest = kU;
  for (const tPrim &w : states[1]) slowest = std::fmin(slowest, w[1]);
  EXPECT_LT(slowest, 0.5 * kU);
  for (size_t k = 0; k < states.size(); k++)
    printf("%s: %d steps; velocity %.3g of U, density and pressure %.3g from the explicit local "
           "run's\n",
           kVariants[k].name, steps[k], VelocityGap(states[k], states[1]),
           ThermoGap(states[k], states[1]));
  // Local explicit, global implicit and local implicit: one state.
  for (size_t k : {2u, 3u}) {
    EXPECT_LT(VelocityGap(states[k], states[1]), 1e-6) << kVariants[k].name;
    EXPECT_LT(ThermoGap(states[k], states[1]), 1e-7) << kVariants[k].name;
  }
  // The splitting's share in the global explicit run: within the layer's
  // discretisation error (a cell's change of velocity across the wall
  // cells is 0.1 U and more), not the solver's tolerance.
  EXPECT_LT(VelocityGap(states[0], states[1]), 0.02);
}

// The floor held at a temperature above the stream's (0.9 against 0.714)
// and Sutherland's law with a Prandtl number: explicit local steps (each
// cell's own limit from the law's coefficients), the implicit step (its
// coupled form with the wall's held velocity and eps) on one step and on
// local steps reach one steady state, where the floor has heated the layer.
TEST(FlowrunSteadyViscous, OneSteadyStateUnderSutherlandsLawWithAHeatedFloor) {
  tCaseDir temp("flowrun-steady-viscous-law");
  const std::string &dir = temp.path;
  tCaseMesh m = Channel(dir);
  ASSERT_FALSE(m.dmsh.empty());
  auto law = [](tCaseConfig *c) {
    c->sides.push_back("3 isothermal 0.9");
    c->options.insert(c->options.begin() + 1, {"viscosity sutherland", "sutherland_mu 0.0125",
                                               "sutherland_T 0.714", "sutherland_S 0.29",
                                               "prandtl 0.72"});
  };
  std::vector<std::vector<tPrim>> states(4);
  std::vector<int> steps(4);
  for (int k : {1, 2, 3}) {
    ASSERT_NO_FATAL_FAILURE(SteadyState(dir, m, kVariants[k], law, &states[k], &steps[k]));
  }
  double hottest = 0;
  for (const tPrim &w : states[1]) hottest = std::fmax(hottest, w[4] / w[0]);
  EXPECT_GT(hottest, 0.8);  // the stream's p / rho is 0.714
  for (size_t k : {2u, 3u}) {
    printf("%s: %d steps; velocity %.3g of U, density and pressure %.3g from the explicit local "
           "run's\n",
           kVariants[k].name, steps[k], VelocityGap(states[k], states[1]),
           ThermoGap(states[k], states[1]));
    EXPECT_LT(VelocityGap(states[k], states[1]), 1e-6) << kVariants[k].name;
    EXPECT_LT(ThermoGap(states[k], states[1]), 1e-7) << kVariants[k].name;
  }
}

// The local steps' runs, explicit and implicit, give the bits of one
// thread on three.
TEST(FlowrunSteadyViscous, LocalStepsGiveTheBitsOfOneThread) {
  tCaseDir temp("flowrun-steady-viscous-threads");
  const std::string &dir = temp.path;
  tCaseMesh m = Channel(dir);
  ASSERT_FALSE(m.dmsh.empty());
  for (const tVariant &v : {kVariants[1], kVariants[3]}) {
    tCaseConfig c = Config(m, v);
    c.time = "0.5";
    c.options.pop_back();
    std::string files[2];
    for (int k = 0; k < 2; k++) {
      c.out = k ? "three.sol" : "one.sol";
      tRunResult r = Case_Run(dir, c, {"-j", k ? "3" : "1"});
      ASSERT_EQ(r.status, 0) << v.name << "\n" << r.err.substr(0, 3000) << r.out.substr(0, 3000);
      files[k] = Test_ReadFile(dir + "/" + c.out);
    }
    EXPECT_FALSE(files[0].empty());
    EXPECT_EQ(files[0], files[1]) << v.name;
  }
}

}  // namespace
