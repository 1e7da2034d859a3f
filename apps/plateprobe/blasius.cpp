// Blasius's boundary layer (see blasius.h).
#include "blasius.h"

#include <cmath>

// f, f', f'' from eta 0 with f''(0) = shear, to BLASIUS_END; the table
// when given; f'(BLASIUS_END).
static double integrate(double shear, double *slope) {
  // y holds f, f' and f'' at the current eta, and the step h is 0.005. Both wall values of f and
  // f' are 0, so shear is the one free starting value.
  double y[3] = {0.0, 0.0, shear}, h = 1.0 / BLASIUS_PER;
  auto rhs = [](const double *u, double *d) {
    d[0] = u[1], d[1] = u[2], d[2] = -0.5 * u[0] * u[2];
  };
  if (slope) slope[0] = 0.0;
  for (int k = 1; k <= BLASIUS_END * BLASIUS_PER; k++) {
    double k1[3], k2[3], k3[3], k4[3], u[3];
    rhs(y, k1);
    for (int a = 0; a < 3; a++) u[a] = y[a] + 0.5 * h * k1[a];
    rhs(u, k2);
    for (int a = 0; a < 3; a++) u[a] = y[a] + 0.5 * h * k2[a];
    rhs(u, k3);
    for (int a = 0; a < 3; a++) u[a] = y[a] + h * k3[a];
    rhs(u, k4);
    for (int a = 0; a < 3; a++) y[a] += h / 6 * (k1[a] + 2 * k2[a] + 2 * k3[a] + k4[a]);
    if (slope) slope[k] = y[1];
  }
  return y[1];
}

void Blasius_Solve(tBlasius *b) {
  // Bisection keeps the root between lo and hi; the width 0.3 falls below 1e-12 after 39 halvings,
  // so the limit of 60 is not reached.
  double lo = 0.2, hi = 0.5;  // f'(end) - 1 changes sign between them
  for (int it = 0; it < 60 && hi - lo > 1e-12; it++) {
    double mid = 0.5 * (lo + hi);
    if (integrate(mid, nullptr) < 1.0) lo = mid;
    else hi = mid;
  }
  b->wallShear = 0.5 * (lo + hi);
  integrate(b->wallShear, b->slope);
}

double Blasius_Velocity(const tBlasius *b, double eta) {
  if (!(eta > 0.0)) return 0.0;
  double at = eta * BLASIUS_PER;
  // Ending here keeps k at most 2399, so k + 1 stays within the table's last entry, 2400. For eta
  // 1.0025, at is 200.5: k is 200 and t is 0.5.
  if (at >= BLASIUS_END * BLASIUS_PER) return 1.0;
  int k = (int)at;
  double t = at - k;
  return (1 - t) * b->slope[k] + t * b->slope[k + 1];
}

double Blasius_Friction(const tBlasius *b, double reX) { return 2.0 * b->wallShear / sqrt(reX); }
