// Limited linear reconstruction: the second-order face states of the
// inviscid scheme. Before every right-hand side, each cell gets the
// least-squares gradient of its primitive variables (rho, v1, v2, v3, p;
// weights from recon.h, ghosts at the boundary holding the cell's value),
// limited by Barth and Jespersen's limiter: per variable the largest factor
// in [0, 1] that keeps the value at each of its four face centroids within
// the range of the cell and its face neighbours. The limited linear function
// gives the state on the cell's side of each face, boundary faces included,
// which the face loop hands to the same exact-Riemann flux in place of the
// cell states. Barth-Jespersen keeps that range exactly (Venkatakrishnan's
// smooth variant lets a face value pass it by a tunable amount), so no new
// extremum appears at a contact or a shock.
//
// A face state whose density or pressure is not positive (only possible
// when a neighbour's is not, or under rounding next to a vacuum) takes the
// cell's own state instead; such faces are counted.
//
// Passes per cell only read the cells' states and write their own rows, so
// a team's parts share them out with the same bits for every thread count.
// A cell's face states lie together in its own row (written in one sweep
// of the cells, read by the face loop as it reads the cells' states in
// first order); each face knows its slot in either cell's row. Sizes per
// cell: the gradient weights (148 bytes), 4 face offsets, the primitives
// and the 4 face states (296 bytes), a slot count; per face 2 slot numbers:
// about 450 bytes per tetrahedron, from the memory pool.
#ifndef MESHCORE_LINRECON_H
#define MESHCORE_LINRECON_H

#include <cstdint>

#include "recon.h"
#include "solver.h"

struct tSolverTeam;  // team.h

struct tLinRecon {
  uint32_t nCells;
  int32_t nFaces;
  tReconGradient *gradient;
  uint8_t *slots;          // per cell: its faces (4 in a closed mesh)
  uint8_t *slot;           // per face j: its slot in the owner's row (2 j) and in
                           // the neighbour's (2 j + 1)
  double (*offset)[4][3];  // per cell and slot: face centroid less the cell's centroid
  double (*prim)[5];       // per cell: rho, v1, v2, v3, p of the state in hand
  double (*face)[4][5];    // per cell and slot: the conserved face state
  uint64_t fallbacks;      // face states that took the cell's state, all passes so far
  const uint8_t *counted;  // per cell: nonzero where its fallbacks count (none: every
                           // cell; a part of a run counts its own cells alone)
};

// Builds the reconstruction for solver and hangs it on solver->linear, so
// that its face loop computes second order from then on; 1, or 0 without a
// solver or memory (after the pool's error line; the solver stays first
// order).
int LinRecon_Attach(tSolver *solver);
// The face states of every cell from the states in hand (by the team's
// parts when there is a team), adding the fallbacks to the count; nothing
// for a first-order solver.
void LinRecon_Update(tSolver *solver, tSolverTeam *team);
// 1 when the solver computes second order (the reconstruction is attached).
int LinRecon_Active(const tSolver *solver);
// The positivity fallbacks so far: 0 for none or a first-order solver.
uint64_t LinRecon_Fallbacks(const tSolver *solver);
// From now on only the cells marked nonzero in counted (one entry per cell;
// none: every cell) count their fallbacks: a part of a run over processes
// counts its own cells alone. Nothing for a first-order solver.
void LinRecon_CountOnly(tSolver *solver, const uint8_t *counted);
// The fallbacks so far become n (a run over processes reports the sum over
// its parts); nothing for a first-order solver.
void LinRecon_SetFallbacks(tSolver *solver, uint64_t n);

#endif
