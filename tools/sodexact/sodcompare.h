// The exact shock-tube solution on the channel and its comparison with a
// computed centre line. A case is two constant states split at x = split at
// time 0; at time t the exact density at x is the self-similar solution at
// (x - split) / t. A computed cell value is a mean over its lattice cell, so
// it is compared with the exact mean over the same cell (cell bounds halfway
// between neighbouring centres, the end cells mirrored), not with a point
// value, which would charge a cell for a jump that passes through it.
#ifndef TOOLS_SODCOMPARE_H
#define TOOLS_SODCOMPARE_H

#include "centreline.h"
#include "exact_riemann.h"

struct tSodCase {
  tRiemannState left, right;
  double kappa;
  double split;  // x of the initial discontinuity
  double time;   // time of the comparison, > 0
};

// Positions of the waves at the case's time: the outer edge and the inner
// edge of each non-linear wave (equal for a shock), and the contact.
struct tSodWaves {
  bool leftShock, rightShock;
  double leftOuter, leftInner, contact, rightInner, rightOuter;
};

// The classic problem of Sod: (1, 0, 1) left, (0.125, 0, 0.1) right,
// kappa 1.4, split at 0, time t.
tSodCase SodCompare_Sod(double time);
// The exact state at x.
tRiemannState SodCompare_State(const tRiemannSolution *solution, const tSodCase *sod, double x);
// Mean exact density over [a, b] (a < b): exact on the constant pieces,
// 64 midpoints on each piece of a rarefaction fan.
double SodCompare_MeanDensity(const tRiemannSolution *solution, const tSodCase *sod, double a,
                              double b);
// Bounds of cell i of the line; one cell alone spans [lo, hi].
void SodCompare_CellBounds(const tCentreLine *line, int32_t i, double lo, double hi, double *a,
                           double *b);
// Sum over the cells of |rho - exact mean| times the cell width; writes the
// exact mean of every cell into exactMean (n values) when it is not none.
double SodCompare_L1(const tRiemannSolution *solution, const tSodCase *sod,
                     const tCentreLine *line, double lo, double hi, double *exactMean);
// Where the waves stand at the case's time.
tSodWaves SodCompare_Waves(const tRiemannSolution *solution, const tSodCase *sod);

#endif
