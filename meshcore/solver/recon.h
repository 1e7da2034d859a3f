// Linear least-squares reconstruction at the solver cells: per tetrahedron,
// the value at its centroid of the linear function that fits its own value
// and those of its face neighbours best (in the least-squares sense over the
// centroids). The sound physics computes the viscous stresses from it: the
// first-order flux carries a shear flow by a grid-scale pattern of
// velocities that cancels its face-normal jumps, which a stress computed
// from the raw cell values would damp (and the flux rebuild out of the flow
// every step, an extra decay of some 10% at 8 cells across); the
// reconstruction is exact for linear fields and averages the pattern away.
//
// A cell with all four face neighbours has five data points for the four
// coefficients and takes weights on all five (summing to 1, some may be
// negative); a cell on the boundary has four points or fewer, whose fit
// passes through its own value, so its weight is 1 on itself. Per cell: four
// neighbour indices (-1 none) and five weights, 56 bytes.
#ifndef MESHCORE_RECON_H
#define MESHCORE_RECON_H

#include <cstdint>

#include "solver.h"

struct tRecon {
  uint32_t nCells;
  int32_t (*nb)[4];   // per cell: face neighbours (index in elems), -1 none
  double (*w)[5];     // per cell: weight of itself, then of nb[0..3]
};

// Builds the weights over the solver's cells; none without a solver or when
// memory runs out (error line of the pool).
tRecon *Recon_Create(const tSolver *solver);
void Recon_Free(tRecon *recon);
// out[3 i + a] = sum over the data points k of cell i of w_ik in[3 k + a]
// (three components per cell, nCells cells).
void Recon_Gather(const tRecon *recon, const double *in, double *out);
// The transpose: out[3 k + a] += w_ik in[3 i + a] for every cell i and data
// point k (sums are kept, so the total of each component is conserved).
void Recon_Scatter(const tRecon *recon, const double *in, double *out);

#endif
