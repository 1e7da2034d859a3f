// Strong shock tubes on an unstructured channel meshed by Gmsh (1 x 0.05 x
// 0.05, cells of 0.02), marched by the library alone as the sound physics
// does (face-sum time step): Toro's tests 1 to 5 (E. F. Toro, Riemann
// Solvers and Numerical Methods for Fluid Dynamics, 3rd ed., table 4.1, his
// discontinuities and end times) and pressure ratios of 10^4 to 10^6 over
// gas at rest, in first order with every integrator and in second order with
// ec and rk4. Before the mends second order ended in NaN within 1 to 120
// steps on most of them (a cell of test 3 held p = 0.0064 below the least
// initial 0.01 after one step). Each run must reach its end time with a
// positive density and pressure in every cell at every step, no value below
// the exact solution's least by more than 5% of its range (the exact solver
// of tools/exactriemann; first order dips by up to 2% where a wave crosses
// tetrahedra of every shape, second order by up to 3.1%), and in second
// order an L1 density error below first order's. With flux strong (the
// shock switch and its strong set) in every order and integrator the rise
// above the exact largest must stay within 1% of the range as well (Toro's
// test 5 within what first order makes in one dimension; see kSlowRise): with
// the exact flux second order's density rises by 24-75% of the range one
// cell behind the shock, in cells on the channel's edges, and HLLE alone
// leaves 7-12% there (the rise is printed for every run).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>
#include <cmath>
#include <filesystem>
#include <string>

#include "console.h"
#include "gmshgrid.h"
#include "flowsetup.h"
#include "linrecon.h"
#include "shockswitch.h"
#include "solvertest.h"

namespace {

const double kKappa = 1.4;
const double kArea = 0.05 * 0.05;  // the channel's cross-section

struct tTube {
  const char *name;
  tRiemannState left, right;
  double x0, endTime;  // the discontinuity and the end (0: the waves travel 0.4)
  double rise;         // what flux strong may rise above the exact range, over it
};

// The rise above the exact range that flux strong may leave, over the
// range: 1%. The exact solution's plateaus are the range's ends, and a
// scheme that makes no new extrema can only come near them; what the
// strong set leaves on this channel is below 0.1% (bench/strongshock_bench:
// 0.004-0.09% at lc 0.02, up to 0.85% at 0.01 in the cells on the channel's
// edges), where the exact flux leaves 24-74% in second order.
const double kRise = 0.01;
// Toro's test 5 holds a slowly moving shock (speed -0.2 against a flow of
// 8.7 behind it), behind which Godunov schemes shed pressure waves even in
// first order and in one dimension (S. Jin and J.-G. Liu, J. Comput. Phys.
// 126, 1996): on a lattice channel one cell across, first order with the
// exact flux rises 9-10% above the range (100 and 200 cells). Flux strong
// may not rise above that.
const double kSlowRise = 0.10;

const tTube kTubes[] = {
    {"toro1", {1, 0.75, 1}, {0.125, 0, 0.1}, 0.3, 0.2, kRise},
    {"toro2", {1, -2, 0.4}, {1, 2, 0.4}, 0.5, 0.15, kRise},
    {"toro3", {1, 0, 1000}, {1, 0, 0.01}, 0.5, 0.012, kRise},
    {"toro4", {1, 0, 0.01}, {1, 0, 100}, 0.4, 0.035, kRise},
    {"toro5", {5.99924, 19.5975, 460.894}, {5.99242, -6.19633, 46.0950}, 0.8, 0.012, kSlowRise},
    {"ratio1e4", {1, 0, 1e4}, {1, 0, 1}, 0.5, 0, kRise},
    {"ratio1e5", {1, 0, 1e5}, {1, 0, 1}, 0.5, 0, kRise},
    {"ratio1e6", {1, 0, 1e6}, {1, 0, 1}, 0.5, 0, kRise},
};

void PrintTo(const tTube &t, std::ostream *os) { *os << t.name; }

// The channel, meshed once per test program and read again for each run.
tMesh *Channel() {
  static std::string grid;
  if (grid.empty()) {
    std::string dir = Test_TempDir("strongshock");
    tMesh *m = Test_GmshChannel(0.02, dir);
    if (!m) return nullptr;
    Mesh_Free(m);
    grid = dir + "/mesh.grid";
  }
  return Test_ReadGrid(grid);
}

struct tOutcome {
  bool ran = false;      // reached the end time with every state positive
  int steps = 0;
  double l1 = 0;         // integral over x of |rho - exact|
  double under = 0;      // the deepest fall below the exact least density or pressure, over its range
  double over = 0;       // the highest rise above the exact largest, over its range
  uint64_t fallbacks = 0;
};

double EndTime(const tTube &t, const tRiemannSolution &x) {
  if (t.endTime > 0) return t.endTime;
  double c = std::sqrt(kKappa * t.left.p / t.left.rho);
  double shock = x.uStar * x.rhoStarRight / (x.rhoStarRight - t.right.rho);
  return 0.4 / std::max(c, shock);
}

tOutcome March(const tTube &t, int order, tSolver_Integrator integrator, bool strong) {
  tOutcome o;
  tMesh *m = Channel();
  if (!m) return o;
  tBoundSide *sides = Test_ShockTube(m, t.left, t.right, t.x0, kKappa);
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, sides, 0.85, integrator); });
  if (!s || (order == 2 && !LinRecon_Attach(s))) return o;
  if (strong && (!ShockSwitch_Attach(s) || !ShockSwitch_Strong(s))) return o;
  Solver_UseFaceSumScale(s);
  tRiemannSolution x = ExactRiemann_Solve(t.left, t.right, kKappa);
  s->target = EndTime(t, x);
  double rho[2] = {std::min({t.left.rho, t.right.rho, x.rhoStarLeft, x.rhoStarRight}),
                   std::max({t.left.rho, t.right.rho, x.rhoStarLeft, x.rhoStarRight})};
  double p[2] = {std::min({t.left.p, t.right.p, x.pStar}), std::max({t.left.p, t.right.p, x.pStar})};
  bool positive = true;
  Capture([&] {
    while (positive && std::fabs(s->time - s->target) >= 1e-20 && o.steps < 20000) {
      Solver_Step(s);
      o.steps++;
      for (uint32_t k = 0; k < s->nElems && positive; k++) {
        const double *q = s->elems[k].state;
        double pk = PressureOf(q, kKappa);
        positive = q[0] > 0 && pk > 0 && std::isfinite(q[0]) && std::isfinite(pk);
        o.under = std::max({o.under, (rho[0] - q[0]) / (rho[1] - rho[0]), (p[0] - pk) / (p[1] - p[0])});
        o.over = std::max({o.over, (q[0] - rho[1]) / (rho[1] - rho[0]), (pk - p[1]) / (p[1] - p[0])});
      }
    }
  });
  o.ran = positive && std::fabs(s->time - s->target) < 1e-20;
  for (uint32_t k = 0; k < s->nElems && o.ran; k++) {
    double c[3];
    Centroid(s->elems[k].elem, c);
    double exact = ExactRiemann_Sample(x, (c[0] - t.x0) / s->time).rho;
    o.l1 += std::fabs(s->elems[k].state[0] - exact) / s->elems[k].invVol / kArea;
  }
  o.fallbacks = LinRecon_Fallbacks(s);
  Mesh_Free(m);
  return o;
}

class StrongShock : public ::testing::TestWithParam<tTube> {};

struct tRunKind {
  const char *name;
  int order;
  tSolver_Integrator integrator;
  bool strong;  // flux strong: the shock switch with its strong set
};

// Built with FLOWCHAIN_SANITIZE, ec alone in either order.
const tRunKind kKinds[] = {
#if !FLOWCHAIN_SANITIZE
    {"order 1 euler", 1, Solver_StepEuler, false},
    {"order 1 rk4", 1, Solver_StepRK4, false},
#endif
    {"order 1 ec", 1, Solver_StepEulerCauchy, false},
    {"order 2 ec", 2, Solver_StepEulerCauchy, false},
#if !FLOWCHAIN_SANITIZE
    {"order 2 rk4", 2, Solver_StepRK4, false},
    {"order 1 euler strong", 1, Solver_StepEuler, true},
    {"order 1 rk4 strong", 1, Solver_StepRK4, true},
#endif
    {"order 1 ec strong", 1, Solver_StepEulerCauchy, true},
    {"order 2 ec strong", 2, Solver_StepEulerCauchy, true},
#if !FLOWCHAIN_SANITIZE
    {"order 2 rk4 strong", 2, Solver_StepRK4, true},
#endif
};


}  // namespace

TEST_P(StrongShock, RunsToTheEndPositiveInEveryOrderAndIntegrator) {
  const tTube &t = GetParam();
  double firstL1[2] = {0, 0};  // order 1 ec, exact and strong
  for (const tRunKind &k : kKinds) {
    tOutcome o = March(t, k.order, k.integrator, k.strong);
    Console_Printf("%s %s: %s after %d steps, L1 %.4g, below the exact range by %.3g%%, above "
                   "by %.3g%% of it, %llu fallbacks\n",
                   t.name, k.name, o.ran ? "ran to the end" : "STOPPED", o.steps, o.l1,
                   100 * o.under, 100 * o.over, (unsigned long long)o.fallbacks);
    RecordProperty(std::string(k.name) + " over", std::to_string(o.over));
    ASSERT_TRUE(o.ran) << t.name << " " << k.name;
    EXPECT_LE(o.under, 0.05) << t.name << " " << k.name;
    if (k.order == 1 && k.integrator == Solver_StepEulerCauchy) firstL1[k.strong] = o.l1;
    if (k.order == 2) {
      EXPECT_LT(o.l1, firstL1[k.strong]) << t.name << " " << k.name;
    }
    if (k.strong) {
      EXPECT_LE(o.over, t.rise) << t.name << " " << k.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GmshChannel, StrongShock, ::testing::ValuesIn(kTubes),
                         [](const ::testing::TestParamInfo<tTube> &i) { return std::string(i.param.name); });

namespace {

// The largest spread of the velocity over a cross-section of the lattice
// channel, against |u*|: over each layer of cubes of the star region (from
// the left wave's tail to the shock, clear of both by two layers) the
// largest distance of a cell's velocity from the layer's mean velocity.
double LatticeSpread(bool hybrid) {
  const tTube &t = kTubes[2];  // Toro's test 3
#if FLOWCHAIN_SANITIZE
  const int nx = 33, across = 5;  // the sanitizers' shorter run
#else
  const int nx = 129, across = 5;
#endif
  tLatticeBox box = {nx, across, across, 0, 1, 0, 0.05, 0, 0.05, 1, 2, 3};
  tMesh *m = Lattice_Build(&box);
  if (!m) return -1;
  tBoundSide *sides = Test_ShockTube(m, t.left, t.right, t.x0, kKappa);
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, sides, 0.85, Solver_StepEulerCauchy); });
  if (!s || !LinRecon_Attach(s) || (hybrid && !ShockSwitch_Attach(s))) return -1;
  Solver_UseFaceSumScale(s);
  s->target = t.endTime;
  Capture([&] {
    while (std::fabs(s->time - s->target) >= 1e-20) Solver_Step(s);
  });
  tRiemannSolution x = ExactRiemann_Solve(t.left, t.right, kKappa);
  double dx = 1.0 / (nx - 1), tail = x.uStar - std::sqrt(kKappa * x.pStar / x.rhoStarLeft);
  double shock = x.uStar * x.rhoStarRight / (x.rhoStarRight - t.right.rho);
  double from = t.x0 + tail * t.endTime + 2 * dx, to = t.x0 + shock * t.endTime - 2 * dx;
  std::vector<std::array<double, 4>> sum(nx, {0, 0, 0, 0});  // per layer: velocity sums, count
  std::vector<std::array<double, 3>> v(s->nElems);
  std::vector<int> layer(s->nElems);
  for (uint32_t k = 0; k < s->nElems; k++) {
    double c[3];
    Centroid(s->elems[k].elem, c);
    layer[k] = c[0] > from && c[0] < to ? (int)(c[0] / dx) : -1;
    for (int a = 0; a < 3; a++) v[k][a] = s->elems[k].state[a + 1] / s->elems[k].state[0];
    if (layer[k] < 0) continue;
    for (int a = 0; a < 3; a++) sum[layer[k]][a] += v[k][a];
    sum[layer[k]][3] += 1;
  }
  double spread = 0;
  for (uint32_t k = 0; k < s->nElems; k++) {
    if (layer[k] < 0) continue;
    const auto &l = sum[layer[k]];
    double d2 = 0;
    for (int a = 0; a < 3; a++) d2 += std::pow(v[k][a] - l[a] / l[3], 2);
    spread = std::max(spread, std::sqrt(d2) / std::fabs(x.uStar));
  }
  Mesh_Free(m);
  return spread;
}

}  // namespace

// Toro's test 3 in second order on a lattice channel four cells across (128
// layers): behind the shock the exact flux lets the velocity break into
// branches across the channel (26% of u*); the shock switch's HLLE next to
// the shock keeps the spread below 10% and under half of it (3.7% on 256
// layers: bench/strongshock_bench). Built with FLOWCHAIN_SANITIZE both run
// on 32 layers, too few for the branches to show: that they run at all.
TEST(StrongShockLattice, TheShockSwitchKeepsTheVelocityFromBranching) {
  double exact = LatticeSpread(false), hybrid = LatticeSpread(true);
  Console_Printf("Toro 3, lattice 4 cells across: velocity spread %.3g%% of u* (exact flux), "
                 "%.3g%% (shock switch)\n", 100 * exact, 100 * hybrid);
  ASSERT_GE(exact, 0);
  ASSERT_GE(hybrid, 0);
#if !FLOWCHAIN_SANITIZE
  EXPECT_LT(hybrid, 0.5 * exact);
  EXPECT_LT(hybrid, 0.10);
#endif
}
