// Solver_Flux against exact values, its own edge cases, and the independent
// exact Riemann solver of tests/common.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "console.h"
#include "solvertest.h"

namespace {

struct tFluxCase {
  const char *name;
  tPrim left, right;
  double n[3];
};

class FluxTest : public ::testing::Test {
 protected:
  tSolver solver = {};

  void SetKappa(double kappa) { solver.kappa = kappa; }
  void Flux(const tPrim &l, const tPrim &r, const double *n, double *F) {
    double L[5], R[5];
    Conserved(l, solver.kappa, L);
    Conserved(r, solver.kappa, R);
    Solver_Flux(&solver, L, R, n, F);
  }
  double DifferenceToExact(const tPrim &l, const tPrim &r, const double *n) {
    double L[5], R[5], F[5], E[5];
    Conserved(l, solver.kappa, L);
    Conserved(r, solver.kappa, R);
    Solver_Flux(&solver, L, R, n, F);
    ReferenceFlux(L, R, n, solver.kappa, E);
    for (int i = 0; i < 5; i++) EXPECT_TRUE(std::isfinite(F[i])) << "component " << i;
    return FluxDifference(F, E);
  }
  void SetUp() override { SetKappa(1.4); }
};

const double kX[3] = {1, 0, 0};

// A unit normal from two angles.
void UnitNormal(double theta, double phi, double *n) {
  n[0] = std::sin(theta) * std::cos(phi);
  n[1] = std::sin(theta) * std::sin(phi);
  n[2] = std::cos(theta);
}

// A primitive state whose velocity is u along n plus a tangential part t.
tPrim Along(double rho, double u, double p, const double *n, const double *t) {
  return {rho, u * n[0] + t[0], u * n[1] + t[1], u * n[2] + t[2], p};
}

}  // namespace

TEST_F(FluxTest, ShockTubeToSixDigits) {
  double F[5];
  Flux({1, 0, 0, 0, 1}, {0.125, 0, 0, 0, 0.1}, kX, F);
  EXPECT_NEAR(F[0], 0.395391, 5e-7);
  EXPECT_NEAR(F[1], 0.669837, 5e-7);
  EXPECT_EQ(F[2], 0.0);
  EXPECT_EQ(F[3], 0.0);
  EXPECT_NEAR(F[4], 1.154038, 5e-7);
  EXPECT_LT(DifferenceToExact({1, 0, 0, 0, 1}, {0.125, 0, 0, 0, 0.1}, kX), 1e-6);
}

// Equal states give the physical flux of that state, whatever kappa: the
// first iterate is already the state's own pressure.
TEST_F(FluxTest, EqualStatesGiveThePhysicalFlux) {
  const tPrim states[] = {
      {1, 0, 0, 0, 1}, {1.3, 0.4, -0.2, 0.7, 2.5}, {0.2, -3, 1, 0.5, 0.05}, {5, 10, 0, 0, 100}};
  const double kappas[] = {1.4, 5.0 / 3.0, 1.2};
  double n[3];
  for (double kappa : kappas) {
    SetKappa(kappa);
    for (const tPrim &w : states) {
      for (int a = 0; a < 4; a++) {
        UnitNormal(0.3 + 0.7 * a, 1.1 * a, n);
        double q[5], F[5];
        Conserved(w, kappa, q);
        Solver_Flux(&solver, q, q, n, F);
        double un = w.v1 * n[0] + w.v2 * n[1] + w.v3 * n[2];
        double expect[5] = {w.rho * un, q[1] * un + w.p * n[0], q[2] * un + w.p * n[1],
                            q[3] * un + w.p * n[2], un * (q[4] + w.p)};
        for (int i = 0; i < 5; i++) {
          EXPECT_NEAR(F[i], expect[i], 1e-12 * (1 + std::fabs(expect[i])))
              << "kappa " << kappa << " rho " << w.rho << " component " << i;
        }
      }
    }
  }
}

TEST_F(FluxTest, GasAtRestPushesOnlyWithItsPressure) {
  double n[3], F[5];
  UnitNormal(1.0, 2.0, n);
  Flux({0.7, 0, 0, 0, 3}, {2.1, 0, 0, 0, 3}, n, F);
  EXPECT_EQ(F[0], 0.0);
  EXPECT_EQ(F[4], 0.0);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(F[i + 1], 3 * n[i], 1e-14);
}

// States flying apart faster than the gas can follow: every iterate falls
// below the floor, so the star pressure stays at 1e-6 and the face, at rest
// between two symmetric fans, only carries that pressure.
TEST_F(FluxTest, PressureFloorHoldsBetweenStatesFlyingApart) {
  double n[3], t[3] = {0, 0, 0}, F[5];
  UnitNormal(0.4, 0.9, n);
  Flux(Along(1, -7, 1, n, t), Along(1, 7, 1, n, t), n, F);
  EXPECT_EQ(F[0], 0.0);
  EXPECT_EQ(F[4], 0.0);
  for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(F[i + 1], 1e-6 * n[i]);
  // Slower separation passes the floor on the way and ends at the true star
  // pressure (p* = 0.0071, to the accuracy that the iteration's absolute
  // tolerance of 1e-6 on the mass fluxes leaves at such a low pressure).
  EXPECT_LT(DifferenceToExact(Along(1, -3, 1, n, t), Along(1, 3, 1, n, t), n), 1e-5);
}

// Low pressures separating into a near vacuum whose star pressure lies below
// 1e-6: the floor scales with the lower side pressure, so the star state
// keeps in step with the waves. The first pair is a face of a second-order
// run of Toro's test 3 on a Gmsh channel (p* about 7e-8): an absolute floor
// put u* on the wrong side and the fan's density was NaN. In the others the
// face lies in a fan, in the star region, or beyond a fan of the other side.
TEST_F(FluxTest, NearVacuumBelowTheOldFloorGivesTheExactFlux) {
  const double n[3] = {0.0086166325655669361, -0.97396561100126477, -0.22653198941907313};
  const double L[5] = {1.0175233448443191, -0.02939028046197989, 0.39811138231843912,
                       -0.28866860391688437, 0.13252433446815814};
  const double R[5] = {1.0028221568520448, -0.00028987687710829713, 0.01052412809787559,
                       -0.28765205738787047, 0.041454828975279509};
  double F[5], E[5];
  Solver_Flux(&solver, L, R, n, F);
  ReferenceFlux(L, R, n, solver.kappa, E);
  for (int i = 0; i < 5; i++) ASSERT_TRUE(std::isfinite(F[i])) << "component " << i;
  EXPECT_LT(FluxDifference(F, E), 1e-4);
  const double t[3] = {0, 0, 0};
  const tFluxCase cases[] = {
      {"slow right", {1, -0.3, 0, 0, 5e-3}, {1, 0.05, 0, 0, 6e-5}, {1, 0, 0}},
      {"slow left", {1, -0.05, 0, 0, 6e-5}, {1, 0.3, 0, 0, 5e-3}, {1, 0, 0}},
      {"low both", {0.01, -0.02, 0, 0, 1e-7}, {0.02, 0.02, 0, 0, 2e-7}, {1, 0, 0}},
  };
  for (const tFluxCase &c : cases) {
    tPrim l = Along(c.left.rho, c.left.v1, c.left.p, c.n, t);
    tPrim r = Along(c.right.rho, c.right.v1, c.right.p, c.n, t);
    EXPECT_LT(DifferenceToExact(l, r, c.n), 1e-4) << c.name;
  }
}

// e at which the flux's own pressure and sound-speed formulas give c = |u|
// exactly for rho 1 and momentum (u, 0, 0), found by stepping e one unit in
// the last place at a time.
static double EnergyWithSonicSpeed(double kappa, double u) {
  double e = 1 / (kappa * (kappa - 1)) + 0.5 * u * u;
  for (int step = 0; step < 64; step++) {
    double c = std::sqrt(kappa * ((e - 0.5 * (u * u) / 1) * (kappa - 1)) / 1);
    if (c == std::fabs(u)) return e;
    e = std::nextafter(e, c < std::fabs(u) ? 10.0 : 0.0);
  }
  return -1;
}

// At the ties of the sampling the solution is continuous, so whichever
// branch a tie takes must give the exact flux; a wrong fan formula or a
// wrong side shows up here.
TEST_F(FluxTest, TiesOfTheSamplingGiveTheExactFlux) {
  // Left rarefaction head at speed exactly 0 (u_L = c_L) and, mirrored, the
  // right one: both go on into the fan and find the side state there.
  double eHead = EnergyWithSonicSpeed(1.4, 1.0);
  ASSERT_GT(eHead, 0);
  double L[5] = {1, 1, 0, 0, eHead}, R[5], F[5], E[5];
  Conserved({1, 2, 0, 0, 0.5}, 1.4, R);
  Solver_Flux(&solver, L, R, kX, F);
  ReferenceFlux(L, R, kX, 1.4, E);
  EXPECT_LT(FluxDifference(F, E), 1e-6) << "left head";
  double Lm[5], Rm[5] = {1, -1, 0, 0, eHead};
  Conserved({1, -2, 0, 0, 0.5}, 1.4, Lm);
  Solver_Flux(&solver, Lm, Rm, kX, F);
  ReferenceFlux(Lm, Rm, kX, 1.4, E);
  EXPECT_LT(FluxDifference(F, E), 1e-6) << "right head";

  // u* exactly 0 (both normal velocities are exactly 0, the pressures
  // equal) with different densities and tangential velocities: the face
  // carries the pressure alone.
  double n[3];
  UnitNormal(0.8, 0.3, n);
  double ta[3] = {n[1], -n[0], 0}, tb[3] = {-n[1], n[0], 0};
  Flux(Along(1, 0, 2, n, ta), Along(0.5, 0, 2, n, tb), n, F);
  EXPECT_EQ(F[0], 0.0);
  EXPECT_EQ(F[4], 0.0);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(F[i + 1], 2 * n[i], 1e-14);

  // Stationary shocks: the Rankine-Hugoniot states of a Mach-2 flow on
  // either side put the shock on the face; both sides of it give the same
  // flux.
  double m2 = 4, g = 1.4, rho1 = 1, p1 = 1, u1 = 2 * std::sqrt(g * p1 / rho1);
  double rho2 = rho1 * (g + 1) * m2 / ((g - 1) * m2 + 2);
  double p2 = p1 * (2 * g * m2 - (g - 1)) / (g + 1);
  double u2 = rho1 * u1 / rho2;
  const tFluxCase shocks[] = {
      {"left shock at rest", {rho1, u1, 0, 0, p1}, {rho2, u2, 0, 0, p2}, {1, 0, 0}},
      {"right shock at rest", {rho2, -u2, 0, 0, p2}, {rho1, -u1, 0, 0, p1}, {1, 0, 0}}};
  for (const tFluxCase &c : shocks) {
    EXPECT_LT(DifferenceToExact(c.left, c.right, c.n), 1e-6) << c.name;
    Flux(c.left, c.right, c.n, F);
    const tPrim &up = c.left.v1 > 0 ? c.left : c.right;
    EXPECT_NEAR(F[0], up.rho * up.v1, 1e-6) << c.name;
  }
}

// Toro's five test problems (kappa 1.4), along several normals with and
// without a tangential velocity, and seen from frames that move along the
// normal so that the face lies in each region of the solution in turn. The bounds are the measured
// differences with a margin: problem 2 (star pressure 0.0019 between two strong rarefactions)
// carries 1.2e-5, which the iteration's own stopping rule leaves (a change of the mass fluxes below
// 1e-6, not their error); the others are near 2e-8.
TEST_F(FluxTest, ToroProblemsAgreeWithTheExactSolver) {
  const tFluxCase tests[] = {
      {"1 Sod", {1.0, 0.0, 0, 0, 1.0}, {0.125, 0.0, 0, 0, 0.1}, {0, 0, 0}},
      {"2 123 problem", {1.0, -2.0, 0, 0, 0.4}, {1.0, 2.0, 0, 0, 0.4}, {0, 0, 0}},
      {"3 left blast", {1.0, 0.0, 0, 0, 1000.0}, {1.0, 0.0, 0, 0, 0.01}, {0, 0, 0}},
      {"4 right blast", {1.0, 0.0, 0, 0, 0.01}, {1.0, 0.0, 0, 0, 100.0}, {0, 0, 0}},
      {"5 shock collision",
       {5.99924, 19.5975, 0, 0, 460.894},
       {5.99242, -6.19633, 0, 0, 46.0950},
       {0, 0, 0}},
  };
  const double limits[] = {1e-6, 5e-5, 1e-6, 1e-6, 1e-6};
  for (int t = 0; t < 5; t++) {
    const tFluxCase &c = tests[t];
    double worst = 0;
    double cMax =
        std::fmax(std::sqrt(1.4 * c.left.p / c.left.rho), std::sqrt(1.4 * c.right.p / c.right.rho));
    for (int a = 0; a < 6; a++) {
      double n[3], tang[3];
      UnitNormal(0.2 + 0.5 * a, 0.7 * a, n);
      double other[3] = {n[1] - n[2], n[2] - n[0], n[0] - n[1]};  // orthogonal to n
      for (int i = 0; i < 3; i++) tang[i] = (a % 2) * 0.6 * other[i];
      // Seen from frames moving along n, the face passes through every wave.
      for (int k = -4; k <= 4; k++) {
        double shift = 0.5 * k * cMax;
        tPrim l = Along(c.left.rho, c.left.v1 + shift, c.left.p, n, tang);
        tPrim r = Along(c.right.rho, c.right.v1 + shift, c.right.p, n, tang);
        worst = std::fmax(worst, DifferenceToExact(l, r, n));
      }
    }
    Console_Printf("Toro test %s: largest relative flux difference %.3g\n", c.name, worst);
    RecordProperty(std::string("toro") + std::to_string(t + 1), std::to_string(worst));
    EXPECT_LT(worst, limits[t]) << c.name;
  }
}

// Largest component difference over the largest exact component.
static double NormDifference(const double *F, const double *E) {
  double num = 0, den = 0;
  for (int i = 0; i < 5; i++) {
    num = std::fmax(num, std::fabs(F[i] - E[i]));
    den = std::fmax(den, std::fabs(E[i]));
  }
  return num / den;
}

// Random moderate states (pressure and density ratios up to 10, no vacuum
// in reach) along random normals. The iteration stops when the mass fluxes
// change by less than 1e-6 between iterates, which for slowly converging
// states leaves up to a few 1e-6 of the flux: all states agree with the
// exact solver to 1e-5 of the flux's size, 99 in 100 to 1e-6. Swapping the
// sides with the normal reversed only reverses the flux.
TEST_F(FluxTest, RandomModerateStatesAgreeWithTheExactSolver) {
  std::mt19937_64 gen(20240611);
  std::uniform_real_distribution<double> unit(0, 1), sym(-1, 1);
  double worst = 0, worstSwap = 0;
  int above = 0, trials = 3000;
  for (int trial = 0; trial < trials; trial++) {
    double n[3];
    double theta = std::acos(sym(gen)), phi = 2 * M_PI * unit(gen);
    UnitNormal(theta, phi, n);
    tPrim w[2];
    for (tPrim &s : w) {
      s.rho = 0.1 + 0.9 * unit(gen);
      s.v1 = 0.5 * sym(gen);
      s.v2 = 0.5 * sym(gen);
      s.v3 = 0.5 * sym(gen);
      s.p = 0.1 + 0.9 * unit(gen);
    }
    double L[5], R[5], F[5], E[5], G[5], m[3] = {-n[0], -n[1], -n[2]};
    Conserved(w[0], 1.4, L);
    Conserved(w[1], 1.4, R);
    Solver_Flux(&solver, L, R, n, F);
    ReferenceFlux(L, R, n, 1.4, E);
    double d = NormDifference(F, E);
    worst = std::fmax(worst, d);
    if (d >= 1e-6) above++;
    EXPECT_LT(d, 1e-5) << "trial " << trial;
    Solver_Flux(&solver, R, L, m, G);
    for (int i = 0; i < 5; i++) G[i] = -G[i];
    worstSwap = std::fmax(worstSwap, NormDifference(G, F));
  }
  Console_Printf("random states: largest relative flux difference %.3g, %i of %i above 1e-6\n",
                 worst, above, trials);
  EXPECT_LE(above, trials / 100);
  EXPECT_LT(worstSwap, 1e-12);
}

// The reference itself: star states of Toro's table (five digits).
TEST(ExactRiemannTest, StarStatesOfToroTable) {
  struct {
    tRiemannState l, r;
    double p, u, rhoL, rhoR;
  } rows[] = {
      {{1, 0, 1}, {0.125, 0, 0.1}, 0.30313, 0.92745, 0.42632, 0.26557},
      {{1, -2, 0.4}, {1, 2, 0.4}, 0.00189, 0.0, 0.02185, 0.02185},
      {{1, 0, 1000}, {1, 0, 0.01}, 460.894, 19.5975, 0.57506, 5.99924},
      {{1, 0, 0.01}, {1, 0, 100}, 46.0950, -6.19633, 5.99242, 0.57511},
      {{5.99924, 19.5975, 460.894},
       {5.99242, -6.19633, 46.0950},
       1691.64,
       8.68975,
       14.2823,
       31.0426},
  };
  for (const auto &row : rows) {
    tRiemannSolution s = ExactRiemann_Solve(row.l, row.r, 1.4);
    ASSERT_FALSE(s.vacuum);
    // The table's values carry five or six digits, the small ones fewer.
    EXPECT_NEAR(s.pStar, row.p, 1e-5 * row.p + 6e-6);
    EXPECT_NEAR(s.uStar, row.u, 1e-5 * std::fabs(row.u) + 6e-6);
    EXPECT_NEAR(s.rhoStarLeft, row.rhoL, 1e-5 * row.rhoL + 6e-6);
    EXPECT_NEAR(s.rhoStarRight, row.rhoR, 1e-5 * row.rhoR + 6e-6);
  }
}

TEST(ExactRiemannTest, SamplingCrossesEveryWaveOfSod) {
  tRiemannSolution s = ExactRiemann_Solve({1, 0, 1}, {0.125, 0, 0.1}, 1.4);
  tRiemannState far = ExactRiemann_Sample(s, -2), fanMid = ExactRiemann_Sample(s, -0.5);
  tRiemannState starL = ExactRiemann_Sample(s, 0.5), starR = ExactRiemann_Sample(s, 1.2);
  tRiemannState right = ExactRiemann_Sample(s, 2);
  EXPECT_EQ(far.rho, 1.0);
  EXPECT_EQ(right.rho, 0.125);
  EXPECT_NEAR(starL.rho, 0.42632, 5e-5);
  EXPECT_NEAR(starR.rho, 0.26557, 5e-5);
  EXPECT_NEAR(starR.p, 0.30313, 5e-5);
  // Inside the fan the flow is isentropic: p / rho^kappa stays that of the left.
  EXPECT_NEAR(fanMid.p / std::pow(fanMid.rho, 1.4), 1.0, 1e-12);
  EXPECT_GT(fanMid.rho, starL.rho);
  EXPECT_LT(fanMid.rho, 1.0);
  // The face of the shock tube lies behind the fan, in the star region.
  tRiemannState face = ExactRiemann_Sample(s, 0.0);
  EXPECT_EQ(face.rho, starL.rho);
  EXPECT_EQ(face.u, s.uStar);
  tRiemannSolution v = ExactRiemann_Solve({1, -10, 1}, {1, 10, 1}, 1.4);
  EXPECT_TRUE(v.vacuum);
  EXPECT_EQ(ExactRiemann_Sample(v, 0).rho, 0.0);
  EXPECT_EQ(ExactRiemann_Sample(v, -20).rho, 1.0);
}
