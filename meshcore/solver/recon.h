// Linear least-squares reconstruction at the solver cells: per tetrahedron,
// the value at its centroid of the linear function that fits best (in the
// least-squares sense over the centroids) its own value and those behind its
// four faces. The sound physics computes the viscous stresses from it: the
// first-order flux carries a shear flow by a grid-scale pattern of
// velocities that cancels its face-normal jumps, which a stress computed
// from the raw cell values damps (and the flux rebuilds out of the flow
// every step: an extra decay of some 10% at 8 cells across, 180% in a
// one-cell slab); the reconstruction averages the pattern away and keeps
// smooth fields.
//
// Behind an interior face is the neighbour; behind a boundary face a ghost
// at the cell's centroid mirrored in the face plane, holding the cell's own
// velocity as the side asks: -v at a no-slip wall (zero on the face), 2 v_w
// - v at a moving wall (its velocity v_w on the face: the part 2 w v_w that
// no cell value gives is the cell's bias, applied apart from the linear
// gather), v mirrored in the plane at a symmetry side, v at an inlet,
// outlet or far field (zero gradient). Every cell thus fits five points for four coefficients; the
// ghosts fold into a 3 x 3 weight of the cell's own value. Linear fields are
// kept exactly away from the boundary, and near it the fields the ghosts
// describe (zero on a wall, mirror-symmetric at a symmetry side). A fit
// whose points lie nearly on a plane leaves the cell as it is.
//
// Per cell: four neighbour indices (-1 for a ghost), their weights and the
// symmetric own weight, 96 bytes; 28 bytes more per cell beside a moving
// wall (none without one).
//
// The same fit gives the gradient of a scalar (tReconGradient, for the
// second-order face states): the fitted function's slope, with every ghost
// holding the cell's own value (zero gradient across the boundary), so the
// ghosts fold into a vector weight of the cell's own value. The weights of
// each component sum to zero (a constant has no slope) and reproduce linear
// fields exactly away from the boundary; a degenerate fit gives zero
// weights (no slope). Per cell 148 bytes.
#ifndef MESHCORE_RECON_H
#define MESHCORE_RECON_H

#include <cstdint>

#include "solver.h"

struct tRecon {
  uint32_t nCells;
  int32_t (*nb)[4];   // per cell: face neighbours (index in elems), -1 none
  double (*w)[4];     // per cell: weights of nb[0..3]
  double (*self)[6];  // per cell: own weight xx, yy, zz, xy, xz, yz
  uint32_t nBias;     // cells beside a moving wall
  uint32_t *biasCell; // their indices, ascending (none without any)
  double (*bias)[3];  // and their biases
};

// Builds the weights over the solver's cells (ghost kinds from its side
// table; a side without a record is a wall); none without a solver or when
// memory runs out (error line of the pool).
tRecon *Recon_Create(const tSolver *solver);
void Recon_Free(tRecon *recon);
// out[3 i ..] = self_i in[3 i ..] + sum over the neighbours k of w_ik
// in[3 k ..] (three components per cell, nCells cells).
void Recon_Gather(const tRecon *recon, const double *in, double *out);
// Adds each cell's bias (the moving walls' share of its fit) to out[3 i ..]:
// Recon_Gather then Recon_AddBias gives the reconstruction of the velocity
// with the walls' own velocities, Recon_Gather alone its linear part.
void Recon_AddBias(const tRecon *recon, double *out);
// The transpose, added to out: out[3 i ..] += self_i in[3 i ..] and
// out[3 k ..] += w_ik in[3 i ..]. The sum over the cells is kept except for
// what the ghosts take: the wall ghosts' share of the force and the normal
// part of the symmetry ghosts' share.
void Recon_Scatter(const tRecon *recon, const double *in, double *out);
// Sum of the absolute weights of cell i (own weight by its rows).
double Recon_AbsWeight(const tRecon *recon, uint32_t i);

struct tReconGradient {
  uint32_t nCells;
  int32_t (*nb)[4];      // per cell: face neighbours (index in elems), -1 none
  double (*w)[4][3];     // per cell: gradient weights of nb[0..3]
  double (*self)[3];     // per cell: gradient weight of its own value
};

// The gradient weights over the solver's cells (grad u_i = self_i u_i +
// sum_k w_ik u_nb[k]); none without a solver or when memory runs out.
tReconGradient *Recon_CreateGradient(const tSolver *solver);
void Recon_FreeGradient(tReconGradient *gradient);

#endif
