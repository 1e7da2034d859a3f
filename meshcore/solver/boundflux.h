// The inviscid boundary treatment of the sides that need more than a ghost
// copied from the side table or the wall's pressure: the far field and the
// moving wall (sides.h). Both run once per boundary face of their kind and
// right-hand side, from the owner's face state (the cell's in first order,
// its limited linear state in second order); locals only.
//
// Far field: the ghost state of the characteristic treatment by Riemann
// invariants along the face normal n (out of the domain), chosen per face
// by the owner's normal Mach number: where the gas leaves supersonically
// the ghost is the owner's state, where it enters supersonically the free
// stream; subsonic, the outgoing invariant R+ = u_n + 2 c / (kappa - 1)
// comes from the owner and the incoming R- = u_n - 2 c / (kappa - 1) from
// the free stream, which give the face's normal velocity (R+ + R-) / 2 and
// speed of sound (kappa - 1)(R+ - R-) / 4; the entropy p / rho^kappa and
// the tangential velocity come from the owner where the face's normal
// velocity leaves the domain, else from the free stream. A plane sound
// wave of small amplitude meeting the side head on thus leaves without
// reflection; the exact-Riemann flux takes the ghost as the face's outer
// state. Where the invariants would give no positive speed of sound (a
// gas leaving faster than it can expand) the ghost is the owner's state.
//
// Moving wall: no gas crosses a wall in its own frame, so through the
// fixed face the gas passes at the wall's normal velocity w_n = v_w . n:
// mass rho w_n, momentum rho V w_n + p n, energy (e + p) w_n, with the
// owner's density and pressure, V the wall's velocity where gas enters
// (w_n < 0) and the owner's where it leaves, e the energy of those. A wall
// that slides in its own plane (w_n = 0) passes no mass and no energy and
// pushes with the owner's pressure, as a wall at rest does (the same bits).
#ifndef MESHCORE_BOUNDFLUX_H
#define MESHCORE_BOUNDFLUX_H

#include "solver.h"

// The far field's ghost of the owner's conserved face state q for the free
// stream's conserved state far at the face of unit normal n (kappa the
// solver's), into ghost.
void BoundFlux_FarFieldGhost(const tSolver *solver, const double *q, const double *far,
                             const double *n, double *ghost);
// The flux (per unit area) through the face of unit normal n of a wall
// moving at velocity, from the owner's conserved face state q, into flux.
void BoundFlux_MovingWall(const tSolver *solver, const double *q, const double *velocity,
                          const double *n, double *flux);

#endif
