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
// neighbourhood spans [lo, hi].
double LinLimit_Factor(const tLimitRule *rule, double w, double lo, double hi, const double *d,
                       int n);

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
