// The tuned Solver_Flux against its literal form (flux_literal.h): the same
// bits for every input. The inputs are drawn to reach every path of the
// literal form: all ten sampling outcomes, both mass-flux branches and the
// switch between them at r = 0.999, several relaxation passes and the
// give-up, the pressure floor, near-vacuum and supersonic states moving
// either way, gases other than kappa 1.4, and states that are no gas at
// all (negative pressure, zero density, infinities, NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "flux_literal.h"
#include "solvertest.h"

namespace {

struct tDraw {
  double L[5], R[5], n[3];
  double kappa;
};

// Conserved state of rho, normal velocity u along n, tangential t, p.
void Make(double rho, double u, double p, const double *n, const double *t, double kappa,
          double *q) {
  tPrim w = {rho, u * n[0] + t[0], u * n[1] + t[1], u * n[2] + t[2], p};
  Conserved(w, kappa, q);
}

class Draws {
 public:
  explicit Draws(uint64_t seed) : gen(seed) {}

  double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen); }
  double LogUniform(double a, double b) { return std::exp(Uniform(std::log(a), std::log(b))); }
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); }

  // A unit normal: random, or along an axis either way.
  void Normal(double *n) {
    if (Below(4) == 0) {
      n[0] = n[1] = n[2] = 0;
      n[Below(3)] = Below(2) ? 1.0 : -1.0;
      return;
    }
    double theta = std::acos(Uniform(-1, 1)), phi = Uniform(0, 2 * M_PI);
    n[0] = std::sin(theta) * std::cos(phi);
    n[1] = std::sin(theta) * std::sin(phi);
    n[2] = std::cos(theta);
  }
  // A tangential velocity of up to size a (none one time in four).
  void Tangent(const double *n, double a, double *t) {
    double o[3] = {n[1] - n[2], n[2] - n[0], n[0] - n[1]};
    double s = Below(4) == 0 ? 0 : Uniform(-a, a);
    for (int i = 0; i < 3; i++) t[i] = s * o[i];
  }
  double Kappa() {
    static const double kappas[] = {1.4, 1.4, 1.4, 1.2, 5.0 / 3.0, 1.1, 3.0};
    return kappas[Below(7)];
  }

  // Moderate states as in the solver's benchmark: ratios up to 10.
  tDraw Moderate() {
    tDraw d;
    d.kappa = Kappa();
    Normal(d.n);
    for (double *q : {d.L, d.R}) {
      double t[3];
      Tangent(d.n, 0.5, t);
      Make(Uniform(0.1, 1), Uniform(-0.5, 0.5), Uniform(0.1, 1), d.n, t, d.kappa, q);
    }
    return d;
  }
  // Densities and pressures over many decades, normal Mach numbers up to 6
  // either way: strong shocks, strong fans, near-vacuum, supersonic sides.
  tDraw Wide() {
    tDraw d;
    d.kappa = Kappa();
    Normal(d.n);
    for (double *q : {d.L, d.R}) {
      double rho = LogUniform(1e-9, 1e4), p = LogUniform(1e-11, 1e6);
      double c = std::sqrt(d.kappa * p / rho), t[3];
      Tangent(d.n, 2 * c, t);
      Make(rho, Uniform(-6, 6) * c, p, d.n, t, d.kappa, q);
    }
    return d;
  }
  // Neighbouring cells of a smooth flow: the right state a small relative
  // change of the left one (or the same), the common case of a run.
  tDraw Near() {
    static const double sizes[] = {0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-4, 1e-3, 1e-2};
    tDraw d;
    d.kappa = Kappa();
    Normal(d.n);
    double rho = Uniform(0.1, 2), p = Uniform(0.1, 2), t[3];
    double c = std::sqrt(d.kappa * p / rho);
    Tangent(d.n, c, t);
    double u = Uniform(-1.5, 1.5) * c;
    Make(rho, u, p, d.n, t, d.kappa, d.L);
    double e = sizes[Below(8)];
    for (int i = 0; i < 5; i++) d.R[i] = d.L[i] * (1 + e * Uniform(-1, 1));
    if (Below(2)) std::swap(d.L, d.R);
    return d;
  }
  // Pressures whose first trial P = (pL + pR) / 2 lands within a few units
  // in the last place of r = 0.999 on one side: the switch between the two
  // mass-flux branches.
  tDraw BranchEdge() {
    tDraw d;
    d.kappa = 1.4;
    Normal(d.n);
    double pL = Uniform(0.5, 2), pR = pL * (2 * 0.999 - 1);
    for (int k = Below(9) - 4; k != 0; k += k > 0 ? -1 : 1)
      pR = std::nextafter(pR, k > 0 ? 10.0 : 0.0);
    double t[3] = {0, 0, 0}, u = Uniform(-1e-3, 1e-3);
    Make(Uniform(0.5, 2), u, pL, d.n, t, d.kappa, d.L);
    Make(Uniform(0.5, 2), u, pR, d.n, t, d.kappa, d.R);
    if (Below(2)) std::swap(d.L, d.R);
    return d;
  }
  // Gas flying apart: the iterates fall below the pressure floor.
  tDraw Apart() {
    tDraw d;
    d.kappa = Kappa();
    Normal(d.n);
    double t[3] = {0, 0, 0};
    double s = LogUniform(0.5, 50);
    Make(LogUniform(1e-6, 1), -s, LogUniform(1e-8, 1), d.n, t, d.kappa, d.L);
    Make(LogUniform(1e-6, 1), s, LogUniform(1e-8, 1), d.n, t, d.kappa, d.R);
    return d;
  }
  // Anything: random bit patterns of plausible sign and size, zeros,
  // infinities and NaN, negative pressure (energy below the kinetic part).
  tDraw NoGas() {
    static const double specials[] = {0.0, -0.0, 1.0, -1.0, 1e-300, -1e-300, 1e300,
                                      HUGE_VAL, -HUGE_VAL, NAN, -NAN, 4.9e-324};
    tDraw d;
    d.kappa = Below(5) ? 1.4 : specials[Below(12)];
    Normal(d.n);
    for (double *q : {d.L, d.R}) {
      for (int i = 0; i < 5; i++) q[i] = Below(3) ? Uniform(-2, 2) : specials[Below(12)];
      if (Below(2)) q[0] = std::fabs(q[0]);
    }
    return d;
  }

 private:
  std::mt19937_64 gen;
};

// Bits equal, or NaN of the same sign in both: the sign shows in a written
// value ("-nan"). The payload a NaN carries is not compared, nor the sign
// when an input is a NaN without the sign bit: the NaN that an invalid
// operation makes has it set, and which of two NaNs an operation passes on
// is the compiler's choice of operand order, not the method's.
bool SameBits(double a, double b, bool positiveNaN = false) {
  if (std::isnan(a) && std::isnan(b)) return positiveNaN || std::signbit(a) == std::signbit(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether an input of d (kappa included) is a NaN without the sign bit.
bool PositiveNaN(const tDraw &d) {
  bool any = std::isnan(d.kappa) && !std::signbit(d.kappa);
  for (const double *q : {d.L, d.R})
    for (int i = 0; i < 5; i++) any = any || (std::isnan(q[i]) && !std::signbit(q[i]));
  return any;
}

std::string Describe(const tDraw &d) {
  char text[512];
  snprintf(text, sizeof text,
           "kappa %a\nL %a %a %a %a %a\nR %a %a %a %a %a\nn %a %a %a", d.kappa, d.L[0], d.L[1],
           d.L[2], d.L[3], d.L[4], d.R[0], d.R[1], d.R[2], d.R[3], d.R[4], d.n[0], d.n[1],
           d.n[2]);
  return text;
}

struct tCoverage {
  long branch[literal::BRANCHES + 1] = {};
  long multiPass = 0, floored = 0, rarefaction = 0, gaveUp = 0, noGas = 0;
};

// Compares one draw; counts the literal form's path into cov.
bool Compare(const tDraw &d, tCoverage *cov) {
  tSolver solver = {};
  solver.kappa = d.kappa;
  double F[5], E[5];
  literal::tTrace trace;
  literal::Flux(d.kappa, d.L, d.R, d.n, E, &trace);
  Solver_Flux(&solver, d.L, d.R, d.n, F);
  cov->branch[trace.branch]++;
  if (trace.passes > 1) cov->multiPass++;
  if (trace.floored) cov->floored++;
  if (trace.rarefactionFlux) cov->rarefaction++;
  if (trace.gaveUp) cov->gaveUp++;
  bool finite = true;
  for (int i = 0; i < 5; i++) finite = finite && std::isfinite(E[i]);
  if (!finite) cov->noGas++;
  bool positive = PositiveNaN(d);
  for (int i = 0; i < 5; i++) {
    if (SameBits(F[i], E[i], positive)) continue;
    ADD_FAILURE() << "component " << i << ": " << F[i] << " (" << std::hexfloat << F[i]
                  << ") against the literal " << E[i] << " (" << E[i] << ")" << std::defaultfloat
                  << "\n"
                  << Describe(d);
    return false;
  }
  return true;
}

}  // namespace

// Every family of draws, a few hundred thousand draws in all; each family
// reaches the paths it is named for, and together they reach all of them.
TEST(FluxIdentityTest, TunedFluxGivesTheLiteralBitsOnEveryPath) {
  struct tFamily {
    const char *name;
    tDraw (Draws::*draw)();
    int count;
  };
  const tFamily families[] = {
      {"moderate", &Draws::Moderate, 60000}, {"wide", &Draws::Wide, 120000},
      {"near", &Draws::Near, 60000},         {"branch edge", &Draws::BranchEdge, 20000},
      {"apart", &Draws::Apart, 20000},       {"no gas", &Draws::NoGas, 4000},
  };
  tCoverage all;
  for (const tFamily &f : families) {
    Draws draws(std::hash<std::string>()(f.name));
    tCoverage cov;
    int failures = 0;
    for (int i = 0; i < f.count && failures < 5; i++)
      if (!Compare((draws.*f.draw)(), &cov)) failures++;
    EXPECT_EQ(failures, 0) << f.name;
    for (int b = 0; b <= literal::BRANCHES; b++) all.branch[b] += cov.branch[b];
    all.multiPass += cov.multiPass;
    all.floored += cov.floored;
    all.rarefaction += cov.rarefaction;
    all.gaveUp += cov.gaveUp;
    all.noGas += cov.noGas;
    if (std::string(f.name) == "apart") {
      EXPECT_GT(cov.floored, f.count / 2);
    }
    if (std::string(f.name) == "branch edge") {
      EXPECT_GT(cov.rarefaction, 0);
    }
  }
  for (int b = 0; b < literal::BRANCHES; b++) EXPECT_GT(all.branch[b], 0) << "branch " << b;
  EXPECT_GT(all.multiPass, 0);
  EXPECT_GT(all.gaveUp, 0);
  EXPECT_GT(all.noGas, 0);
}

// Solver_FluxBatch on runs of draws from every family, in batches of 1 to 9
// faces: faces that converge after different numbers of iterations share a
// batch, and each still gets its own literal bits.
TEST(FluxIdentityTest, BatchesGiveTheLiteralBitsOfEachFace) {
  Draws draws(7);
  tDraw (Draws::*const families[])() = {&Draws::Moderate, &Draws::Wide,  &Draws::Near,
                                        &Draws::BranchEdge, &Draws::Apart, &Draws::NoGas};
  int failures = 0;
  for (int round = 0; round < 4000 && failures < 5; round++) {
    int n = 1 + draws.Below(9);
    tDraw d[9];
    const double *L[9], *R[9], *N[9];
    double F[9][5], *out[9];
    double kappa = draws.Below(3) ? 1.4 : 5.0 / 3.0;
    for (int k = 0; k < n; k++) {
      d[k] = (draws.*families[draws.Below(6)])();
      d[k].kappa = kappa;
      L[k] = d[k].L, R[k] = d[k].R, N[k] = d[k].n, out[k] = F[k];
    }
    tSolver solver = {};
    solver.kappa = kappa;
    Solver_FluxBatch(&solver, n, L, R, N, out);
    for (int k = 0; k < n; k++) {
      double E[5];
      literal::Flux(kappa, d[k].L, d[k].R, d[k].n, E);
      for (int i = 0; i < 5; i++) {
        if (SameBits(F[k][i], E[i], PositiveNaN(d[k]))) continue;
        ADD_FAILURE() << "face " << k << " of " << n << ", component " << i << ": " << F[k][i]
                      << " against the literal " << E[i] << "\n"
                      << Describe(d[k]);
        failures++;
        break;
      }
    }
  }
}

// A Mach-2 flow at speed u (along x, negative for a flow to the left) into
// the Rankine-Hugoniot state behind its shock: a shock nearly at rest on
// the face, in front of the face (left) for u > 0, behind it for u < 0.
void ShockAtRest(double u, tDraw *d) {
  double g = 1.4, m2 = 4, rho2 = (g + 1) * m2 / ((g - 1) * m2 + 2);
  double p2 = (2 * g * m2 - (g - 1)) / (g + 1), u2 = 2 * std::sqrt(g) / rho2;
  const double x[3] = {1, 0, 0}, none[3] = {0, 0, 0};
  d->kappa = g;
  memcpy(d->n, x, sizeof x);
  Make(1, u, 1, x, none, g, u > 0 ? d->L : d->R);
  Make(rho2, u > 0 ? u2 : -u2, p2, x, none, g, u > 0 ? d->R : d->L);
}

double ShockSpeed(const tDraw &d) {
  literal::tTrace t;
  double F[5];
  literal::Flux(d.kappa, d.L, d.R, d.n, F, &t);
  return t.shockSpeed;
}

// The flow speed near u0 for which the shock's sampled speed is exactly 0,
// found by bisection; NaN when there is none between the two neighbours.
double SpeedWithShockAtRest(double u0) {
  double a = u0 * 0.999, b = u0 * 1.001;
  tDraw d;
  ShockAtRest(a, &d);
  bool aPositive = ShockSpeed(d) > 0;
  for (int it = 0; it < 200; it++) {
    double m = 0.5 * (a + b);
    if (m == a || m == b) break;
    ShockAtRest(m, &d);
    if ((ShockSpeed(d) > 0) == aPositive) a = m;
    else b = m;
  }
  for (double u : {a, b}) {
    ShockAtRest(u, &d);
    if (ShockSpeed(d) == 0) return u;
  }
  return NAN;
}

// The exact ties of the sampling, where one comparison decides between two
// formulas: u* = 0, rarefaction heads and shocks at speed 0, and the
// mirrored cases; and the switch of the mass flux at r = 0.999 exactly.
TEST(FluxIdentityTest, TiesOfTheSamplingGiveTheLiteralBits) {
  tCoverage cov;
  const double x[3] = {1, 0, 0}, none[3] = {0, 0, 0};
  tDraw d;
  d.kappa = 1.4;
  memcpy(d.n, x, sizeof x);
  // u* exactly 0 from mirrored states, with and without tangential flow.
  for (double u : {0.0, 0.3, -0.3, 2.0, -2.0}) {
    double t[3] = {0, 0.25, -0.5};
    Make(1, u, 1, x, t, 1.4, d.L);
    Make(1, -u, 1, x, none, 1.4, d.R);
    EXPECT_TRUE(Compare(d, &cov)) << "mirrored " << u;
  }
  // Rarefaction heads at speed exactly 0: c = |u| found by nudging e.
  for (double sign : {1.0, -1.0}) {
    double u = sign, e = 1 / (1.4 * 0.4) + 0.5;
    for (int k = 0; k < 64; k++) {
      double c = std::sqrt(1.4 * ((e - 0.5 * (u * u) / 1) * 0.4) / 1);
      if (c == 1.0) break;
      e = std::nextafter(e, c < 1.0 ? 10.0 : 0.0);
    }
    double q[5] = {1, u, 0, 0, e}, other[5];
    Make(1, 2 * sign, 0.5, x, none, 1.4, other);
    memcpy(sign > 0 ? d.L : d.R, q, sizeof q);
    memcpy(sign > 0 ? d.R : d.L, other, sizeof other);
    EXPECT_TRUE(Compare(d, &cov)) << "head " << sign;
  }
  // Shocks at rest on the face, left and right: the star state.
  tCoverage atRest;
  for (double u0 : {2 * std::sqrt(1.4), -2 * std::sqrt(1.4)}) {
    double u = SpeedWithShockAtRest(u0);
    ASSERT_FALSE(std::isnan(u)) << "no flow speed puts the shock exactly at rest near " << u0;
    ShockAtRest(u, &d);
    EXPECT_TRUE(Compare(d, &atRest)) << "shock at rest, flow " << u;
  }
  EXPECT_EQ(atRest.branch[literal::LEFT_SHOCK_STAR], 1);
  EXPECT_EQ(atRest.branch[literal::RIGHT_SHOCK_STAR], 1);
  // p 1000 and 998 (kappa 1.5 makes both exact): the first trial pressure is
  // 999, r = 999 / 1000 is the double 0.999 itself on the left side.
  for (double u : {0.0, 0.01, -0.01}) {
    tDraw e;
    e.kappa = 1.5;
    memcpy(e.n, x, sizeof x);
    Make(1, u, 1000, x, none, 1.5, e.L);
    Make(2, u, 998, x, none, 1.5, e.R);
    EXPECT_EQ((e.L[4] - 0.5 * (e.L[1] * e.L[1]) / e.L[0]) * 0.5, 1000.0);
    EXPECT_TRUE(Compare(e, &cov)) << "r = 0.999, u " << u;
    std::swap(e.L, e.R);
    EXPECT_TRUE(Compare(e, &cov)) << "r = 0.999 on the right, u " << u;
  }
}
