// The limiting of one cell's face states (see linlimit.h).
#include "linlimit.h"

#include <cmath>

// Barth-Jespersen: the largest phi <= 1 with w + phi d within [lo, hi] for
// every face's change d, from the largest rise and fall alone (division
// rounds monotonically, so (hi - w) / up is the least of the (hi - w) / d
// over the rising faces, bit for bit).
static double barth(double w, double lo, double hi, const double *d, int n) {
  double up = 0, down = 0;
  for (int k = 0; k < n; k++) {
    if (d[k] > up) up = d[k];
    if (d[k] < down) down = d[k];
  }
  double phi = 1;
  if (up > 0 && hi - w < up) phi = (hi - w) / up;
  if (down < 0 && lo - w > down) {
    double fall = (lo - w) / down;
    if (fall < phi) phi = fall;
  }
  return phi;
}

// Venkatakrishnan's factor of one face's change d towards a neighbourhood
// bound at distance room (of d's sign): (room^2 + eps^2 + 2 d room) /
// (room^2 + 2 d^2 + d room + eps^2), at most 1. It stays near 1 while the
// changes are small against epsilon (smooth extrema) and is smooth in the
// values, which a steady residual needs.
static double venkat(double d, double room, double eps2) {
  if (d == 0) return 1;
  double r2 = room * room;
  double phi = (r2 + eps2 + 2 * d * room) / (r2 + 2 * d * d + d * room + eps2);
  return phi < 1 ? phi : 1;
}

double LinLimit_Factor(const tLimitRule *rule, double w, double lo, double hi, const double *d,
                       int n) {
  if (!rule->smooth) return barth(w, lo, hi, d, n);
  double phi = 1;
  for (int k = 0; k < n; k++) {
    double f = venkat(d[k], d[k] > 0 ? hi - w : lo - w, rule->eps2);
    if (f < phi) phi = f;
  }
  return phi < 0 ? 0 : phi;
}

static double pressureOf(const double *q, double kappa) {
  return (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) * (kappa - 1);
}

// The admissible step along d (linlimit.h): g(t) = rho(t) (E(t) - eMin) -
// |m(t)|^2 / 2 is a quadratic in t, positive at 0 (the cell), and the set
// where it is positive is an interval from 0 (the pressure is concave in
// the conserved state).
double LinLimit_Admissible(const double *c, const double *d, double rhoMin, double eMin) {
  double t = 1;
  if (c[0] + d[0] < rhoMin) t = (c[0] - rhoMin) / -d[0];
  double e = c[4] - eMin;
  double A = d[0] * d[4] - 0.5 * (d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
  double B = c[0] * d[4] + d[0] * e - (c[1] * d[1] + c[2] * d[2] + c[3] * d[3]);
  double C = c[0] * e - 0.5 * (c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
  if (A * t * t + B * t + C >= 0) return t;
  // A root in (0, t): the smaller positive one of A t^2 + B t + C.
  double root;
  if (A == 0) {
    root = -C / B;
  } else {
    double disc = B * B - 4 * A * C;
    double s = sqrt(disc > 0 ? disc : 0);
    double q = B >= 0 ? -0.5 * (B + s) : -0.5 * (B - s);  // no cancellation
    double r1 = q / A, r2 = q != 0 ? C / q : t;
    root = t;
    if (r1 > 0 && r1 < root) root = r1;
    if (r2 > 0 && r2 < root) root = r2;
  }
  return root > 0 && root < t ? root : 0;
}

int LinLimit_Positive(const double *cell, double kappa, double floor, double (*q)[5], int n) {
  double shift[5] = {0, 0, 0, 0, 0};
  if (n == 4)
    for (int v = 0; v < 5; v++)
      shift[v] = cell[v] - 0.25 * (((q[0][v] + q[1][v]) + q[2][v]) + q[3][v]);
  double rhoMin = floor * cell[0];
  double eMin = floor * pressureOf(cell, kappa) / (kappa - 1);
  double theta = 1;
  int changed = 0;
  double d[4][5];
  for (int k = 0; k < n; k++) {
    for (int v = 0; v < 5; v++) d[k][v] = q[k][v] + shift[v] - cell[v];
    double t = LinLimit_Admissible(cell, d[k], rhoMin, eMin);
    if (!(t >= 0)) t = 0;  // not a number
    if (t < 1) changed++;
    if (t < theta) theta = t;
  }
  for (int k = 0; k < n; k++)
    for (int v = 0; v < 5; v++) q[k][v] = theta > 0 ? cell[v] + theta * d[k][v] : cell[v];
  return changed;
}
