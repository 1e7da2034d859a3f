// Implicit step for steady runs: the acceleration of the option
// 'acceleration implicit'. In place of the integrator's stages, each step
// solves the backward-Euler system of the inviscid residual R (first or
// second order) in local time steps of a large CFL number,
//
//   (V/dt_i + 1/2 sum_f A_f lambda_f) dq_i
//       + 1/2 sum_f A_f (f(q_j + dq_j) - f(q_j) - lambda_f dq_j) . n_f = -V R_i,
//
// the linearisation of a Rusanov flux (lambda_f the larger |u.n| + c of the
// face's two cells; the flux Jacobian of the neighbour taken as the
// difference of its physical fluxes, so nothing is stored per face; the
// cell's own Jacobian sums to zero over its closed surface), by a few
// Jacobi sweeps (data-parallel lower-upper relaxation: Wright, Candler and
// Bose, AIAA J. 34, 1996). Each sweep reads only the last sweep's
// increments of the neighbours, so the cells are independent within a
// sweep: a team's parts share them out with the bits of one thread, and a
// part of a run over processes gives the bits of one process as long as its
// halo is deeper than the sweeps and the residual's stencil (2 sweeps and
// two face layers of second order: 4 of the sound physics' 9). The steady
// state is R = 0 whatever the operator on the left, so a converged run does
// not depend on the acceleration, only the path to it does. An increment
// that would take a cell below half its density or pressure is shrunk
// until it does not.
//
// Sizes per cell: 4 neighbours, 4 area vectors, the diagonal, per face
// slot A lambda and the neighbour's flux (made once per step, so that a
// sweep takes one flux per face), two increments: about 410 bytes, from
// the pool.
#ifndef MESHCORE_IMPLICIT_H
#define MESHCORE_IMPLICIT_H

#include <cstdint>

#include "solver.h"

// Sweeps per step: on the ramp with cells 4 times smaller at its foot (second
// order, Venkatakrishnan's limiter, 6 orders) 1, 2 and 4 sweeps took 772,
// 677 and 612 steps at 5.1, 5.9 and 7.4 ms: 2 is as fast as 1 and starts
// from an impulsive start with more of the coupling between cells.
enum { IMPLICIT_SWEEPS = 2 };

struct tImplicit {
  uint32_t nCells;
  double cfl;              // of the local time steps
  int32_t (*nb)[4];        // per cell and face slot: the neighbour, -1 at a boundary face
  double (*area)[4][3];    // per cell and face slot: area times the outward unit normal
  double *diag;            // per cell: V/dt + 1/2 sum A lambda of the step
  double (*lambda)[4];     // per cell and face slot: A lambda of the step
  double (*flux)[4][5];    // per cell and face slot: the neighbour's physical flux of the step
  double (*dq)[5];         // per cell: the increment of the last sweep
  double (*next)[5];       // per cell: the increment being swept
};

// Builds the implicit step with CFL number cfl and hangs it on
// solver->implicit, so that its steps are implicit from then on (with local
// time steps; Solver_Step's dt is the smallest cell's); 1, or 0 without a
// solver, with a cfl that is not a positive number, or without memory
// (after the pool's error line; the steps stay explicit).
int Implicit_Attach(tSolver *solver, double cfl);
// After the residual of the step is in resid and the local time steps in
// localDt: the increments into dq (by the team's parts when there is a
// team); nothing without an implicit step.
void Implicit_Solve(tSolver *solver, tSolverTeam *team);

#endif
