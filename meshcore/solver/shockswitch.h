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
// count. Sizes per cell: 4 neighbours and a mark, 17 bytes, from the pool.
#ifndef MESHCORE_SHOCKSWITCH_H
#define MESHCORE_SHOCKSWITCH_H

#include <cstdint>

#include "solver.h"

#define SHOCKSWITCH_JUMP 0.5

struct tShockSwitch {
  uint32_t nCells;
  int32_t (*nb)[4];  // per cell: its face neighbours, -1 for a boundary face
  uint8_t *marked;   // per cell: 1 next to a strong shock (the last update)
};

// Builds the switch and hangs it on solver->shock, so that its face loop
// takes HLLE next to strong shocks from then on; 1, or 0 without a solver
// or memory (after the pool's error line; the flux stays exact everywhere).
int ShockSwitch_Attach(tSolver *solver);
// The marks of every cell from the states in hand (by the team's parts
// when there is a team); nothing without a switch.
void ShockSwitch_Update(tSolver *solver, tSolverTeam *team);
// 1 when face j takes HLLE (the marks of the last update); 0 without a
// switch.
int ShockSwitch_Takes(const tSolver *solver, int32_t j);

#endif
