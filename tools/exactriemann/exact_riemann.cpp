// Exact Riemann solver, after the textbook construction: the pressure
// functions f_K of the two waves (shock branch above p_K, rarefaction branch
// at or below), Newton iteration on f_L(p) + f_R(p) + u_R - u_L = 0 from the
// two-rarefaction estimate to full double precision, and sampling wave by
// wave. f is increasing and concave, so after at most one step Newton
// approaches the root monotonically from below; a step that would leave
// p > 0 is cut back instead.
#include "exact_riemann.h"

#include <cmath>

namespace {

struct tWave {  // one side of the problem with its gas constants
  double rho, u, p, c;
};

}  // namespace

static tWave waveOf(const tRiemannState &s, double g) {
  return {s.rho, s.u, s.p, std::sqrt(g * s.p / s.rho)};
}

// f_K(p) and its derivative.
static void pressureFunction(const tWave &k, double g, double p, double *f, double *df) {
  if (p > k.p) {
    double a = 2 / ((g + 1) * k.rho), b = (g - 1) / (g + 1) * k.p;
    double root = std::sqrt(a / (b + p));
    *f = (p - k.p) * root;
    *df = root * (1 - (p - k.p) / (2 * (b + p)));
  } else {
    double ratio = p / k.p;
    *f = 2 * k.c / (g - 1) * (std::pow(ratio, (g - 1) / (2 * g)) - 1);
    *df = std::pow(ratio, -(g + 1) / (2 * g)) / (k.rho * k.c);
  }
}

static double twoRarefactionEstimate(const tWave &l, const tWave &r, double g) {
  double z = (g - 1) / (2 * g);
  double num = l.c + r.c - 0.5 * (g - 1) * (r.u - l.u);
  double den = l.c / std::pow(l.p, z) + r.c / std::pow(r.p, z);
  return std::pow(num / den, 1 / z);
}

static double starDensity(const tWave &k, double g, double pStar) {
  if (pStar > k.p) {
    double q = pStar / k.p, m = (g - 1) / (g + 1);
    return k.rho * (q + m) / (m * q + 1);
  }
  return k.rho * std::pow(pStar / k.p, 1 / g);
}

tRiemannSolution ExactRiemann_Solve(tRiemannState left, tRiemannState right, double kappa) {
  tRiemannSolution s = {left, right, kappa, 0, 0, 0, 0, 0, false};
  double g = kappa;
  tWave l = waveOf(left, g), r = waveOf(right, g);
  if (2 / (g - 1) * (l.c + r.c) <= r.u - l.u) {
    s.vacuum = true;
    return s;
  }
  double p = twoRarefactionEstimate(l, r, g);
  double fl = 0, fr = 0;
  for (int it = 0; it < 100; it++) {
    double dl, dr;
    pressureFunction(l, g, p, &fl, &dl);
    pressureFunction(r, g, p, &fr, &dr);
    double next = p - (fl + fr + r.u - l.u) / (dl + dr);
    if (next <= 0) next = 0.1 * p;
    s.iterations = it + 1;
    bool done = std::fabs(next - p) <= 1e-16 * (next + p);
    p = next;
    if (done) break;
  }
  double dl, dr;  // the functions once more at the root, for u*
  pressureFunction(l, g, p, &fl, &dl);
  pressureFunction(r, g, p, &fr, &dr);
  s.pStar = p;
  s.uStar = 0.5 * (l.u + r.u) + 0.5 * (fr - fl);
  s.rhoStarLeft = starDensity(l, g, p);
  s.rhoStarRight = starDensity(r, g, p);
  return s;
}

// Inside a rarefaction fan of side sign (-1 left, +1 right) at x/t = x.
static tRiemannState fan(const tWave &k, double g, double sign, double x) {
  double base = 2 / (g + 1) - sign * (g - 1) / ((g + 1) * k.c) * (k.u - x);
  double rho = k.rho * std::pow(base, 2 / (g - 1));
  double u = 2 / (g + 1) * (-sign * k.c + (g - 1) / 2 * k.u + x);
  return {rho, u, k.p * std::pow(base, 2 * g / (g - 1))};
}

// The left (sign -1) or right (sign +1) half of the solution, with the
// star state of that side.
static tRiemannState sampleSide(const tWave &k, double g, double sign, double pStar,
                                double uStar, double rhoStar, double x) {
  tRiemannState side = {k.rho, k.u, k.p};
  tRiemannState star = {rhoStar, uStar, pStar};
  if (pStar > k.p) {  // shock
    double q = pStar / k.p;
    double speed = k.u + sign * k.c * std::sqrt((g + 1) / (2 * g) * q + (g - 1) / (2 * g));
    return sign * (x - speed) >= 0 ? side : star;
  }
  double head = k.u + sign * k.c;
  double tail = uStar + sign * k.c * std::pow(pStar / k.p, (g - 1) / (2 * g));
  if (sign * (x - head) >= 0) return side;
  if (sign * (x - tail) <= 0) return star;
  return fan(k, g, sign, x);
}

static tRiemannState sampleVacuum(const tWave &l, const tWave &r, double g, double x) {
  double leftFront = l.u + 2 * l.c / (g - 1), rightFront = r.u - 2 * r.c / (g - 1);
  if (x <= l.u - l.c) return {l.rho, l.u, l.p};
  if (x >= r.u + r.c) return {r.rho, r.u, r.p};
  if (x < leftFront) return fan(l, g, -1, x);
  if (x > rightFront) return fan(r, g, 1, x);
  return {0, 0.5 * (leftFront + rightFront), 0};
}

tRiemannState ExactRiemann_Sample(const tRiemannSolution &s, double x) {
  double g = s.kappa;
  tWave l = waveOf(s.left, g), r = waveOf(s.right, g);
  if (s.vacuum) return sampleVacuum(l, r, g, x);
  if (x <= s.uStar) return sampleSide(l, g, -1, s.pStar, s.uStar, s.rhoStarLeft, x);
  return sampleSide(r, g, 1, s.pStar, s.uStar, s.rhoStarRight, x);
}
