// Limited linear reconstruction: the second-order face states of the
// inviscid scheme. Before every right-hand side, each cell gets the
// least-squares gradient of its primitive variables (rho, v1, v2, v3, p;
// weights from recon.h, ghosts at the boundary holding the cell's value),
// limited so that the value at each of its four face centroids stays
// within the range of the cell and its face neighbours: Barth and
// Jespersen's limiter (the largest factor in [0, 1] that keeps that range
// exactly; the default), or Venkatakrishnan's smooth one (LinRecon_
// SetLimiter: it lets a face value pass the range by an amount that its
// constant K sets, epsilon^2 = (K h)^3 of the cell's own density, sound
// speed or pressure squared, h^3 the cell's volume; smooth in the values,
// so that a steady residual can keep falling). The limited linear function
// gives the state on the cell's side of each face, boundary faces
// included, which the face loop hands to the flux in place of the cell
// states.
//
// Two rules make the face states safe at strong shocks on tetrahedra of
// every orientation (both were measured on Gmsh channels, where the plain
// limiter blew up):
// - The velocity's components, each limited on its own, then shrink by
//   one common factor: the least that keeps every face's normal velocity
//   within the range of the neighbourhood's velocities along that face's
//   normal. Limiting the Cartesian components one by one keeps each in
//   range but not the velocity across a tilted face: the neighbours'
//   velocity along a face became outflow at a cell at rest, which drained
//   it (cells ahead of Sod's shock fell 8% below the gas they were, and a
//   cell of Toro's test 3 reached negative pressure after 3e-5 s for any
//   time step). One factor for the whole vector (the least of all) would
//   do as well but spreads the ramp's shock over 1.2 cells instead of 0.84.
// - The conserved face states are shifted by one increment so that their
//   mean is the cell's state (a linear function's mean over the four face
//   centroids is its value at the centroid), then drawn towards the cell's
//   state by the one factor that leaves every face at least a thousandth
//   of the cell's density and pressure. Linear primitives give face states
//   whose kinetic energy the cell does not have (15 times the cell's
//   energy next to the near vacuum of Toro's test 2); with the cell's state
//   a convex combination of admissible face states, a step of small enough
//   CFL number keeps every cell positive (Perthame and Shu; Zhang and Shu).
//   The shift is zero at a contact (the conserved state is then linear in
//   the density) and of second order where the flow is smooth.
// The face states that the scaling changed are counted (the statistics'
// "Positivity fallbacks").
//
// For steady runs the limiter's factors can be frozen (LinRecon_Freeze):
// from the next update on, every cell keeps the factors it had then, so
// that the limiter no longer switches as the residual falls.
//
// Passes per cell only read the cells' states and write their own rows, so
// a team's parts share them out with the same bits for every thread count.
// A cell's face states lie together in its own row (written in one sweep
// of the cells, read by the face loop as it reads the cells' states in
// first order); each face knows its slot in either cell's row, and each
// slot its face's normal (kept in the row: read from the face array it was
// a cache miss per face, 15% of a second-order step). Sizes per cell: the
// gradient weights (148 bytes), 4 face offsets, the primitives and the 4
// face states (296 bytes), 4 face normals (96 bytes), a slot count; per
// face 2 slot numbers: about 550 bytes per tetrahedron, from the memory
// pool, and 40 more once the factors freeze.
#ifndef MESHCORE_LINRECON_H
#define MESHCORE_LINRECON_H

#include <cstdint>

#include "recon.h"
#include "solver.h"

struct tSolverTeam;  // team.h

enum { LINRECON_BARTH = 0, LINRECON_VENKATAKRISHNAN = 1 };  // the limiters
enum { LINRECON_LIVE = 0, LINRECON_FREEZING = 1, LINRECON_FROZEN = 2 };  // the factors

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
  double (*normal)[4][3];  // per cell and slot: the face's unit normal out of the cell
  uint8_t limiter;         // LINRECON_BARTH (at attach) or LINRECON_VENKATAKRISHNAN
  double constant;         // Venkatakrishnan's K
  uint8_t freeze;          // LINRECON_LIVE (at attach), _FREEZING, _FROZEN
  double (*held)[5];       // once frozen, per cell: the factors of the five primitives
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
// The limiter from now on: LINRECON_BARTH or LINRECON_VENKATAKRISHNAN with
// its constant K; nothing for a first-order solver or another value.
void LinRecon_SetLimiter(tSolver *solver, uint8_t limiter, double constant);
// Freezes the limiter's factors at the next update (see the note); 1, or 0
// when memory runs out (after the pool's error line; the factors stay
// live). Nothing (1) for a first-order solver or factors already frozen.
int LinRecon_Freeze(tSolver *solver);
// 1 when the factors are frozen or freeze at the next update.
int LinRecon_Frozen(const tSolver *solver);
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
