// The sound step taken implicitly ("viscous implicit"): backward Euler of
// the viscous and heat operator, so that its time step is the inviscid
// CFL's alone.
//
// One step of size dt from the state U_n = (v, eps) of every cell:
// 1. the explicit step's sums at U_n: the force F_n and the energy E_n (the
//    boundary points keep the values they have at U_n, as in the explicit
//    step);
// 2. the increment d = (dv, deps) that solves
//      rho V dv   + dt A_v dv   = -dt F_n
//      rho V deps + dt A_eps deps = -dt (E_n - v_n . F_n)
//    (A the operator on increments, SOUND_OP_INCREMENT: the sides' states
//    left out, A_eps without the friction's work: SOUND_OP_NO_WORK; E_n -
//    v_n . F_n is the heat that conduction and friction leave in the cell,
//    the friction's part lagged), by conjugate gradients preconditioned
//    with the diagonal rho V + dt mu (4/3) theta S_j and rho V + dt lambda
//    S_j (S_j the sum of V |grad|^2 over the elements and groups of the
//    cell's point, theta 0.3 for the filter), from d = 0, until the
//    preconditioned residual has fallen by SOUND_IMPLICIT_TOLERANCE;
// 3. v' = v_n + dv, and V e' = V e_n - dt v_n . F_n + rho V deps: the flux
//    form with the solve's sums less its residual r. The residual's part in
//    the stiff modes is as large as the explicit step's increment there
//    (which is what the solve's tolerance is relative to): put back, it
//    would undo backward Euler's damping and grow. Its sum of energy goes
//    back in proportion to the cells' masses, so the total energy is the
//    flux form's, kept exactly; the momentum is kept to the solve's
//    tolerance (the residual's sum), exactly at a steady state.
// At a steady state F_n and E_n vanish, so d = 0 and the state stays: the
// implicit step has the explicit one's steady states. Where the solve is
// exact the momentum is backward Euler's, stable for any dt.
//
// The coupled form (a run's step: SoundImplicit_Before took the state x_n
// and its sums F_n, E_n before the inviscid step moved it to x'). Where the
// flow is steady the inviscid and viscous sums balance and neither
// vanishes: the viscous step must take back the inviscid step's increment
// delta = x' - x_n, and a solve for it from 0 would leave a tenth of it
// (the tolerance) in every step, a steady state of the tolerance's making.
// So the step solves for the same increment from x = -delta: its first
// residual is
//      M delta - dt F_n,   M delta - dt (E_n - w),
// with w = F_n . (v_n + v') / 2 the friction's work over the step, which
// vanishes exactly where the inviscid and viscous sums cancel (M delta is
// the inviscid step's -dt R), whatever the tolerance and the time step;
// where the solve is exact it is the split step above with the sums at
// x_n (the operator being affine). The energy takes -dt w in place of -dt
// v_n . F_n. With local time steps (the solver's localDt) every cell has
// its own step dt_j: M = rho V dt / dt_j with dt the smallest, so that
// (M + dt A) is still symmetric and positive (it is dt times rho V / dt_j +
// A), and the energy takes -dt_j w.
// The operator is affine in U (the sides' given states, the means and
// sweeps of the boundary points are linear), and nearly symmetric (the
// boundary sweeps are not quite), which conjugate gradients tolerate; a
// solve that does not reach the tolerance in SOUND_IMPLICIT_MOST iterations
// keeps its last iterate. A right-hand side at the rounding of the state
// is no increment. Every dot product is summed in blocks of cells in index
// order: the same bits for any team.
// Sizes: 9 fields of 4 doubles per cell and 4 doubles (320 bytes), in the
// pool; per step 1 + k applications of the operator for k iterations (about
// 3 a step on a plate graded to 16 to 21 explicit limits a step).
#ifndef MESHCORE_SOUNDIMPLICIT_H
#define MESHCORE_SOUNDIMPLICIT_H

#include "soundtables.h"

// The fall of the preconditioned residual that ends a solve: as far as the
// step's first order in time needs (the error it leaves is a tenth of the
// step's increment, backward Euler's own is some half of it where the step
// is many explicit limits long); tighter costs iterations, not steady
// states (a Gmsh duct's shear mode decays at 0.9985 of the physical rate
// with 0.1, 0.9983 with 0.01 and 0.001).
#define SOUND_IMPLICIT_TOLERANCE 0.1
enum { SOUND_IMPLICIT_MOST = 200 };    // iterations of one solve

// The implicit tables of s (its own tables set up); 0 when memory runs out.
int SoundImplicit_Create(tViscousSound *s);
void SoundImplicit_Free(tViscousSound *s);
// Before the inviscid step of a run (the cells' states on their linked
// points): their v and eps and the step's sums there, which the next
// SoundImplicit_Step takes (see the note: the coupled form).
void SoundImplicit_Before(tViscousSound *s);
// One implicit step of size dt on the linked points (their cells' states
// on them, as ViscousSound_Step); after SoundImplicit_Before, in the
// coupled form.
void SoundImplicit_Step(tViscousSound *s, double dt);
// The iterations of the solves so far, and their number.
void SoundImplicit_Counts(const tViscousSound *s, uint64_t *iterations, uint64_t *solves);

#endif
