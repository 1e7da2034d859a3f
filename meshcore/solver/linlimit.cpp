// The limiting of one cell's face states (see linlimit.h).
#include "linlimit.h"

#include <cmath>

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
