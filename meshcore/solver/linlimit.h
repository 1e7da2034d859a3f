// The limiting of one cell's second-order face states (linrecon.h says why
// each rule is there): the limiter factor of a value, the velocity's factor
// along the face normals, and the shift and scaling that make the conserved
// face states average to the cell's state with a positive density and
// pressure at every face; the admissible share of a step (which the
// implicit step's increments take too). Plain functions of one cell's
// numbers; no state, no allocation.
#ifndef MESHCORE_LINLIMIT_H
#define MESHCORE_LINLIMIT_H

#include <cstdint>

// What a limiter factor is computed with.
struct tLimitRule {
  uint8_t smooth;  // 0: Barth and Jespersen; 1: Venkatakrishnan
  double eps2;     // Venkatakrishnan's epsilon^2 of the cell, in the value's scale squared
};

// The largest factor phi in [0, 1] (Barth-Jespersen), or Venkatakrishnan's
// smooth factor, for a value w whose face changes are d[0 .. n) and whose
// neighbourhood spans [lo, hi]: inline, since the reconstruction takes 6
// of them per cell and face.
// Barth-Jespersen: the largest phi <= 1 with w + phi d within [lo, hi] for
// every face's change d, from the largest rise and fall alone (division
// rounds monotonically, so (hi - w) / up is the least of the (hi - w) / d
// over the rising faces, bit for bit).
inline double LinLimit_Barth(double w, double lo, double hi, const double *d, int n) {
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
inline double LinLimit_Venkat(double d, double room, double eps2) {
  if (d == 0) return 1;
  double r2 = room * room;
  double phi = (r2 + eps2 + 2 * d * room) / (r2 + 2 * d * d + d * room + eps2);
  return phi < 1 ? phi : 1;
}

inline double LinLimit_Factor(const tLimitRule *rule, double w, double lo, double hi,
                              const double *d, int n) {
  if (!rule->smooth) return LinLimit_Barth(w, lo, hi, d, n);
  double phi = 1;
  for (int k = 0; k < n; k++) {
    double f = LinLimit_Venkat(d[k], d[k] > 0 ? hi - w : lo - w, rule->eps2);
    if (f < phi) phi = f;
  }
  return phi < 0 ? 0 : phi;
}


// The largest t in [0, 1] for which the conserved state c + t d keeps a
// density of at least rhoMin and an internal energy per volume of at least
// eMin (c itself must: 0 when no t > 0 does or d is not a number).
double LinLimit_Admissible(const double *c, const double *d, double rhoMin, double eMin);
// The conserved face states q[0 .. n) of a cell of conserved state cell:
// shifted by one common increment so that their mean is the cell's state
// (n 4: the mean of a linear function over a tetrahedron's four face
// centroids is its value at the centroid), then drawn towards the cell's
// state by the one factor in [0, 1] that gives every face a density and a
// pressure of at least floor times the cell's; a face state that is not a
// number takes the cell's state. Returns the faces that the scaling or the
// fallback changed.
int LinLimit_Positive(const double *cell, double kappa, double floor, double (*q)[5], int n);

#endif
