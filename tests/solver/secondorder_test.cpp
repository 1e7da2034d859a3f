// Second order in space against the exact solution of shock tubes on
// lattice channels, marched by the library alone as the sound physics does
// (face-sum time step): the L1 density error of Sod's problem and of Toro's
// strong-shock problem (his test 3) at two resolutions against first order,
// the over- and undershoots at Sod's contact and shock, the 123 problem
// (two rarefactions pulling towards vacuum) positive. (Gas at rest with
// noise and a uniform flow on a Gmsh mesh: soundphysics_test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "console.h"
#include "linrecon.h"
#include "solvertest.h"

namespace {

const double kKappa = 1.4;
// Below 101 points second order's error no longer falls faster (51 to 101:
// 1.77 times against first order's 1.78); the runs take seconds, in the
// sanitizer build too.
const int kCoarse = 101, kFine = 201;

struct tProblem {
  const char *name;
  tRiemannState left, right;
  double endTime;  // on the channel's x from -3 to 3
  bool outlets;    // physical outlets at the ends (walls otherwise)
};

// Lattice points across the channel: 2 (one cell) for the errors and the
// positivity; the over- and undershoots take 3, two cells across (a
// channel one cell across has every tetrahedron on a wall, which adds a dip
// of 1.1-1.2% of the jump behind Sod's contact in second order).
const int kNarrow = 2, kWide = 3;

// Toro's tests 1 to 3 scaled from [0, 1] to the channel's length of 6.
const tProblem kSod = {"Sod", {1.0, 0.0, 1.0}, {0.125, 0.0, 0.1}, 1.0, false};
const tProblem k123 = {"123", {1.0, -2.0, 0.4}, {1.0, 2.0, 0.4}, 0.9, true};
const tProblem kStrong = {"Toro 3", {1.0, 0.0, 1000.0}, {1.0, 0.0, 0.01}, 0.072, false};

struct tTube {
  double l1 = -1;                // integral over x of |rho - exact|
  double minRho = 1e300, minP = 1e300;  // over every step
  uint64_t fallbacks = 0;
  int steps = 0;
  std::vector<double> x, rho;  // per lattice layer along x at the end: its middle, mean density
  tRiemannSolution exact;
};

void SetState(tVolElem *e, const tRiemannState &w) {
  e->rho = w.rho, e->v1 = w.u, e->v2 = e->v3 = 0, e->p = w.p;
}

// The problem marched to its end time on a channel of nx points.
tTube March(const tProblem &pb, int nx, int across, int order, tSolver_Integrator integrator) {
  tTube t;
  tLatticeBox box = Lattice_Channel(nx, across);
  tMesh *m = Lattice_Build(&box);
  if (!m) return t;
  m->kappa = kKappa;
  for (tVolElem *e = m->firstVol; e; e = e->next) {
    double c[3];
    Centroid(e, c);
    SetState(e, c[0] < 0 ? pb.left : pb.right);
  }
  tBoundSide *sides = Sides_Create(m);
  if (pb.outlets) {
    const tRiemannState &l = pb.left, &r = pb.right;
    Sides_SetOutlet(sides, 1, l.rho, l.u, 0, 0, l.p, 0, kKappa);
    Sides_SetOutlet(sides, 2, r.rho, r.u, 0, 0, r.p, 0, kKappa);
  }
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, sides, 0.85, integrator); });
  if (!s || (order == 2 && !LinRecon_Attach(s))) return t;
  Solver_UseFaceSumScale(s);
  s->target = pb.endTime;
  Capture([&] {
    while (std::fabs(s->time - s->target) >= 1e-20 && t.steps < 100000) {
      Solver_Step(s);
      t.steps++;
      for (uint32_t k = 0; k < s->nElems; k++) {
        const double *q = s->elems[k].state;
        t.minRho = std::min(t.minRho, q[0]);
        t.minP = std::min(t.minP, PressureOf(q, kKappa));
      }
    }
  });
  t.exact = ExactRiemann_Solve(pb.left, pb.right, kKappa);
  double area = (box.y1 - box.y0) * (box.z1 - box.z0), dx = (box.x1 - box.x0) / (nx - 1);
  t.l1 = 0;
  t.rho.assign(nx - 1, 0.0);
  for (uint32_t k = 0; k < s->nElems; k++) {
    double c[3], volume = 1 / s->elems[k].invVol;
    Centroid(s->elems[k].elem, c);
    double rho = s->elems[k].state[0];
    t.l1 += std::fabs(rho - ExactRiemann_Sample(t.exact, c[0] / s->time).rho) * volume / area;
    int layer = std::min(nx - 2, std::max(0, (int)std::floor((c[0] - box.x0) / dx)));
    t.rho[layer] += rho * volume / (area * dx);
  }
  for (int i = 0; i < nx - 1; i++) t.x.push_back(box.x0 + (i + 0.5) * dx);
  t.fallbacks = LinRecon_Fallbacks(s);
  Mesh_Free(m);
  return t;
}

struct tIntegrator {
  const char *name;
  tSolver_Integrator step;
};
const tIntegrator kIntegrators[] = {{"ec", Solver_StepEulerCauchy}, {"rk4", Solver_StepRK4}};

}  // namespace

// The L1 table: for Sod second order at least 1.5 times below first order
// at the finer lattice and falling faster from the coarser to the finer;
// behind Toro's strong shock (a density ratio near 6 in a few cells) below
// first order at the finer and falling faster.
TEST(SecondOrderTest, ShockTubeErrorsAreWellBelowFirstOrderAndFallFaster) {
  for (const tProblem &pb : {kSod, kStrong}) {
    for (const tIntegrator &in : kIntegrators) {
      double e[2][2];  // [order - 1][coarse, fine]
      for (int order = 1; order <= 2; order++) {
        int n = 0;
        for (int nx : {kCoarse, kFine}) {
          tTube t = March(pb, nx, kNarrow, order, in.step);
          ASSERT_GT(t.l1, 0) << pb.name;
          e[order - 1][n++] = t.l1;
          Console_Printf("%s %s order %d, %d points: %d steps, L1 density error %.4g, "
                         "%llu fallbacks\n",
                         pb.name, in.name, order, nx, t.steps, t.l1,
                         (unsigned long long)t.fallbacks);
          RecordProperty(std::string("l1_") + pb.name + "_" + in.name + "_o" +
                             std::to_string(order) + "_" + std::to_string(nx),
                         std::to_string(t.l1));
        }
      }
      EXPECT_LT((pb.name == kSod.name ? 1.5 : 1.0) * e[1][1], e[0][1]) << pb.name << " " << in.name;
      EXPECT_GT(e[1][0] / e[1][1], e[0][0] / e[0][1]) << pb.name << " " << in.name;
    }
  }
}

// Density at Sod's contact and shock within 1% of each jump of the exact
// plateaus, in the mean over each lattice layer (the problem is one
// dimensional; single tetrahedra carry a grid-scale pattern of some 1% in
// either order): layers from halfway between the rarefaction's tail and the
// contact to halfway between contact and shock keep within [rho*R, rho*L],
// those beyond within [rho_R, rho*R].
TEST(SecondOrderTest, SodContactAndShockHaveNoOverOrUndershoot) {
  for (const tIntegrator &in : kIntegrators) {
    tTube t = March(kSod, kFine, kWide, 2, in.step);
    ASSERT_FALSE(t.x.empty());
    const tRiemannSolution &x = t.exact;
    double T = kSod.endTime;
    double cL = std::sqrt(kKappa * x.pStar / x.rhoStarLeft);
    double tail = (x.uStar - cL) * T, contact = x.uStar * T, start = 0.5 * (tail + contact);
    double shockSpeed = x.uStar * x.rhoStarRight / (x.rhoStarRight - kSod.right.rho);
    double middle = 0.5 * (contact + shockSpeed * T);
    double jumpC = x.rhoStarLeft - x.rhoStarRight, jumpS = x.rhoStarRight - kSod.right.rho;
    double worstC = 0, worstS = 0;
    for (size_t k = 0; k < t.x.size(); k++) {
      double r = t.rho[k];
      if (t.x[k] > start && t.x[k] <= middle)
        worstC = std::max({worstC, r - x.rhoStarLeft, x.rhoStarRight - r});
      if (t.x[k] > middle) worstS = std::max({worstS, r - x.rhoStarRight, kSod.right.rho - r});
    }
    Console_Printf("Sod %s order 2: overshoot %.3g%% of the contact's jump, %.3g%% of the "
                   "shock's\n", in.name, 100 * worstC / jumpC, 100 * worstS / jumpS);
    EXPECT_LE(worstC, 0.01 * jumpC) << in.name;
    EXPECT_LE(worstS, 0.01 * jumpS) << in.name;
  }
}

// Two rarefactions of Mach 2.7 leave a near vacuum (p* 0.0019): density and
// pressure stay positive in every cell and step.
TEST(SecondOrderTest, TheOneTwoThreeProblemStaysPositive) {
  for (const tIntegrator &in : kIntegrators) {
    tTube t = March(k123, kFine, kNarrow, 2, in.step);
    ASSERT_GT(t.l1, 0) << in.name;
    Console_Printf("123 %s order 2: least density %.4g, least pressure %.4g, L1 %.4g, %llu "
                   "fallbacks\n", in.name, t.minRho, t.minP, t.l1,
                   (unsigned long long)t.fallbacks);
    EXPECT_GT(t.minRho, 0) << in.name;
    EXPECT_GT(t.minP, 0) << in.name;
  }
}
