// The guide's Mach 2 ramp (examples/ramp/ramp.geo, Gmsh, cells of 0.05)
// marched to a steady state by the library alone as the sound physics does
// (face-sum time step, ec): every equation's residual (the largest |R| over
// the cells, over its largest in the first 5 steps) down 8 orders with
// global and with local time steps and with the implicit step, which must
// all reach the same state (the steady state does not depend on the path);
// in second order with Venkatakrishnan's limiter (Barth and Jespersen's
// stalls: bench/steady_bench.sh) the shock angle within 0.2 degrees and the
// plateau's pressure within 0.1% of the exact oblique shock (beta 39.31
// degrees, p2/p1 1.7066 for Mach 2 and 10 degrees: NACA report 1135).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "console.h"
#include "flowsetup.h"
#include "gmshgrid.h"
#include "linrecon.h"
#include "scheme.h"
#include "solvertest.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kRatio = 1.7066, kBeta = 39.31 * kPi / 180, kRamp = 10 * kPi / 180;
#if FLOWCHAIN_SANITIZE
const double kDrop = 4, kApart = 1e-3;  // the sanitizers' shorter runs: 4 orders, 1e-3 apart
#else
const double kDrop = 8, kApart = 1e-5;
#endif

tMesh *RampMesh() {
  static std::string grid;
  if (grid.empty()) {
    std::string dir = Test_TempDir("steady-ramp");
    tMesh *m = Test_GmshMesh(dir, Test_SourcePath("examples/ramp/ramp.geo"),
                             {"-setnumber", "lc", "0.05", "-format", "msh22"});
    if (!m) return nullptr;
    Mesh_Free(m);
    grid = dir + "/mesh.grid";
  }
  return Test_ReadGrid(grid);
}

struct tSteady {
  bool converged = false;
  int steps = 0;
  std::vector<double> q;  // the states, 5 per cell
  double beta = 0, ratio = 0;
};

// The shock angle (the line through the foot that fits the centroids of
// the cells between 25% and 75% of the jump, 0.3 to 0.9 along the shock)
// and the mean pressure of the plateau (clear of the ramp and the shock by
// two cells).
void Measure(const tSolver *s, tSteady *r) {
  double sxy = 0, sxx = 0, p = 0;
  int n = 0;
  for (uint32_t k = 0; k < s->nElems; k++) {
    double c[3];
    Centroid(s->elems[k].elem, c);
    double pk = PressureOf(s->elems[k].state, 1.4), level = (pk - 1) / (kRatio - 1);
    double along = c[0] * std::cos(kBeta) + c[1] * std::sin(kBeta);
    double behind = c[0] * std::sin(kBeta) - c[1] * std::cos(kBeta);
    if (along > 0.3 && along < 0.9 && std::fabs(behind) < 0.2 && level > 0.25 && level < 0.75) {
      double w = 1 / s->elems[k].invVol;
      sxy += w * c[0] * c[1], sxx += w * c[0] * c[0];
    }
    if (c[0] > 0.4 && c[0] < 0.9 && c[1] > c[0] * std::tan(kRamp) + 0.1 && behind > 0.1) {
      p += pk;
      n++;
    }
  }
  r->beta = std::atan(sxy / sxx) * 180 / kPi;
  r->ratio = n ? p / n : 0;
}

tSteady March(int order, const tSchemeChoice &choice) {
  tSteady r;
  tMesh *m = RampMesh();
  if (!m) return r;
  tBoundSide *sides = Test_RampFlow(m);
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, sides, 0.85, Solver_StepEulerCauchy); });
  const char *failed;
  if (!s || (order == 2 && !LinRecon_Attach(s))) return r;
  Solver_UseFaceSumScale(s);
  if (!Scheme_Attach(s, &choice, &failed)) return r;
  s->quiet = 1;
  double scale[5] = {0, 0, 0, 0, 0};
  for (; r.steps < 20000 && !r.converged; r.steps++) {
    Solver_Step(s);
    double fell = 1e9;
    for (int e = 0; e < 5; e++) {
      double largest = 0;
      for (uint32_t k = 0; k < s->nElems; k++)
        largest = std::max(largest, std::fabs(s->elems[k].resid[e]));
      if (r.steps < 5) scale[e] = std::max(scale[e], largest);
      if (scale[e] > 0) fell = std::min(fell, -std::log10(largest / scale[e]));
    }
    r.converged = r.steps >= 5 && fell >= kDrop;
  }
  for (uint32_t k = 0; k < s->nElems; k++) r.q.insert(r.q.end(), s->elems[k].state, s->elems[k].state + 5);
  Measure(s, &r);
  Mesh_Free(m);
  return r;
}

// The largest difference of two runs' states, against the free stream's
// (density 1.4, momentum 2.8, energy 5.3).
double Apart(const tSteady &a, const tSteady &b) {
  static const double kScale[5] = {1.4, 2.8, 2.8, 2.8, 5.3};
  double worst = 0;
  for (size_t i = 0; i < a.q.size() && i < b.q.size(); i++)
    worst = std::max(worst, std::fabs(a.q[i] - b.q[i]) / kScale[i % 5]);
  return a.q.size() == b.q.size() ? worst : 1e9;
}

tSchemeChoice Choice(bool local, bool implicit, bool venkat) {
  tSchemeChoice c = Scheme_Defaults();
  c.localSteps = local;
  c.implicitStep = implicit;
  if (venkat) c.limiter = LINRECON_VENKATAKRISHNAN;
  return c;
}

void Report(const char *name, const tSteady &r) {
  Console_Printf("%s: %s in %d steps, shock angle %.3f degrees, p2/p1 %.5f\n", name,
                 r.converged ? "converged" : "NOT converged", r.steps, r.beta, r.ratio);
}

}  // namespace

// First order: global, local and implicit steps reach one steady state (to
// 1e-5 of the free stream's values at 8 orders), local steps in fewer steps
// than global ones, the implicit step in fewer again.
TEST(SteadyRamp, GlobalLocalAndImplicitStepsReachOneState) {
  tSteady global = March(1, Choice(false, false, false)), local = March(1, Choice(true, false, false));
  tSteady implicit = March(1, Choice(true, true, false));
  Report("order 1, global", global);
  Report("order 1, local", local);
  Report("order 1, implicit", implicit);
  ASSERT_TRUE(global.converged && local.converged && implicit.converged);
  EXPECT_LT(Apart(global, local), kApart);
  EXPECT_LT(Apart(global, implicit), kApart);
  EXPECT_LT(local.steps, global.steps);
  EXPECT_LT(2 * implicit.steps, local.steps);
}

// Second order with Venkatakrishnan's limiter, local and implicit steps:
// the residual down 8 orders, one state, the exact shock to the stated
// tolerances.
TEST(SteadyRamp, SecondOrderWithTheSmoothLimiterConvergesToTheExactShock) {
  tSteady local = March(2, Choice(true, false, true)), implicit = March(2, Choice(true, true, true));
  Report("order 2 Venkatakrishnan, local", local);
  Report("order 2 Venkatakrishnan, implicit", implicit);
  ASSERT_TRUE(local.converged && implicit.converged);
  EXPECT_LT(Apart(local, implicit), kApart);
  EXPECT_NEAR(local.beta, 39.31, 0.2);
  EXPECT_NEAR(local.ratio, kRatio, 0.001 * kRatio);
  EXPECT_LT(implicit.steps, local.steps);
}
