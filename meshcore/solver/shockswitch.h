// Shock switch: the option that takes the HLLE flux (hlle.cpp) instead of
// the exact one at the faces of cells next to a strong shock. Strong plane
// shocks break into velocity branches behind them with the exact flux, in
// either order and growing in time (a lattice channel four cells across,
// Toro's test 3: the velocity's spread over a cross-section 3.7% of u* at t
// = 0.004, 26% at 0.012 in second order): the shock instability of fluxes
// that keep contacts. HLLE damps it but smears contacts, so it is taken
// only where the shock is.
//
// Before every right-hand side each cell is marked when the pressure
// jumps across one of its faces by more than half the lower pressure
// (SHOCKSWITCH_JUMP: a normal shock of Mach 1.2 in air); a face takes HLLE
// when either of its cells is marked (a boundary face: its cell). The mark
// of a cell reads its own and its face neighbours' states only, so a
// team's parts share the pass out with the same bits for every thread
// count. Sizes per cell: 4 neighbours and a mark, 17 bytes, from the pool;
// with the strong set, 4 unit vectors between centroids more (96 bytes).
//
// The strong set (`flux strong`, ShockSwitch_Strong) adds two rules that
// measurement on Gmsh channels showed the shocked gas needs beside HLLE
// (bench/strongshock_bench --where): the density rising above the exact
// range sat one cell behind the shock, in cells on the channel's edges
// (two slip walls), and grew there for hundreds of steps, not at the start.
// - A cell compressed across a face (the velocity falls along the line
//   from its centroid to the neighbour's) with a pressure jump above
//   SHOCKSWITCH_FLAT there takes first-order face states in second order,
//   and HLLE at its faces (as a marked cell):
//   limited each on its own, the density, velocity and pressure of a cell
//   inside the shock make face states off the shock's Hugoniot (the
//   post-shock density with a pre-shock pressure), and the faces' Riemann
//   problems compress that gas again (Toro 3: 28% above the range at lc
//   0.02 with the exact flux, 12% with HLLE alone).
// - A slip wall of any cell takes its pressure from the Riemann problem
//   of the face state against its mirror image (the exact flux), not the
//   face state's own: gas that a tilted face pushes into an edge of two
//   walls is then stopped by the pressure that stops it, where the cell's
//   own pressure let it pile up (a cell on an edge of Toro 4's channel
//   rose to 1.7 times the shocked density and pressure).
#ifndef MESHCORE_SHOCKSWITCH_H
#define MESHCORE_SHOCKSWITCH_H

#include <cstdint>

#include "solver.h"

#define SHOCKSWITCH_JUMP 0.5
#define SHOCKSWITCH_FLAT 0.05  // the strong set's compressive jump: a normal shock of Mach 1.02

struct tShockSwitch {
  uint32_t nCells;
  int32_t (*nb)[4];  // per cell: its face neighbours, -1 for a boundary face
  uint8_t *marked;   // per cell, of the last update: bit 0 HLLE at its faces (next
                     // to a strong shock), bit 1 first-order face states (the
                     // strong set, which sets bit 0 with it)
  uint8_t strong;    // 1: the strong set
  double (*toward)[4][3];  // the strong set: per cell and neighbour, the unit vector
                           // from the cell's centroid to the neighbour's
};

// Builds the switch and hangs it on solver->shock, so that its face loop
// takes HLLE next to strong shocks from then on; 1, or 0 without a solver
// or memory (after the pool's error line; the flux stays exact everywhere).
int ShockSwitch_Attach(tSolver *solver);
// The marks of every cell from the states in hand (by the team's parts
// when there is a team); nothing without a switch.
void ShockSwitch_Update(tSolver *solver, tSolverTeam *team);
// From now on the strong set (see the note); 1, or 0 when memory runs out
// (after the pool's error line; the switch stays plain). Nothing (1)
// without a switch or with the set already on.
int ShockSwitch_Strong(tSolver *solver);
// 1 when cell i takes first-order face states (the strong set's marks of
// the last update); 0 without a switch or the set.
int ShockSwitch_Flat(const tSolver *solver, uint32_t i);
// 1 when the slip walls take the mirror Riemann problem's pressure (the
// strong set); 0 without it.
int ShockSwitch_MirrorWalls(const tSolver *solver);
// 1 when face j takes HLLE (the marks of the last update); 0 without a
// switch.
int ShockSwitch_Takes(const tSolver *solver, int32_t j);

#endif
