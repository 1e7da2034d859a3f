// One step of the coupled scheme, as flowrun marches it and as the tests
// and benchmarks take it: the viscous step's time limit into the solver's
// dtLimit (its smallest over the parts of a run over processes), the
// inviscid step, the cells' states to the dual mesh, the viscous step with
// the same dt, the states back. Where the viscous step can change nothing
// but the rounding of the transfers, that rounding stands in for it, bit
// for bit (viscskip.h). Under a solver link (a part of a run over
// processes) the halo cells take their owners' states after the inviscid
// and after the viscous step. Every pass has its phase (phasetime.h).
//
// The step shares out the inviscid step (a solver team), the viscous step
// and the transfers to one team of threads, with the bits of one thread.
//
// Under a viscosity or a heat conduction each cell's resid ends as the
// whole step's residual: the inviscid R plus (U before the viscous step -
// U after it) / dt_j (dt_j the cell's step), so that the residuals a run
// watches and stops on (converge) vanish where the flow is steady, not
// where the inviscid fluxes alone would balance. The states before the
// viscous step are held outside the pool (40 bytes per cell).
#ifndef MESHCORE_COUPLEDSTEP_H
#define MESHCORE_COUPLEDSTEP_H

#include "solver.h"
#include "team.h"
#include "viscskip.h"
#include "viscstep.h"
#include "workers.h"

struct tCoupledStep {
  tSolver *solver;
  tViscStep *visc;
  tWorkers *workers;   // the threads, or none: one
  tSolverTeam *team;   // the inviscid step's parts on them, or none
  tViscousSkip skip;   // possible 0: always the full step
  double (*before)[5]; // per cell: its state before the viscous step; none:
                       // no viscosity or heat conduction (or no memory)
};

// The skip's set-up verdict for solver and visc as one process holds them
// (possible 0 where mayskip is 0): what the parts of a run over processes
// are given.
tViscousSkip CoupledStep_SkipVerdict(const tSolver *solver, const tViscStep *visc, int mayskip);
// Sets c up for solver and its viscous step on threads threads (1: one; a
// team that cannot be had leaves the step on one, after its error line),
// with the skip where mayskip and its conditions hold (never where the
// dual points' values are shown). Under a link the conditions are the
// whole run's verdict given (none: no skip). The viscous step takes the
// threads until CoupledStep_Finish.
void CoupledStep_Start(tCoupledStep *c, tSolver *solver, tViscStep *visc, int threads,
                       int mayskip, const tViscousSkip *given);
// One step; 1 when the viscous step was skipped (every state is then
// finite with a positive density: no blow-up can pass the skip's check).
int CoupledStep_Run(tCoupledStep *c);
// Gives the threads back; the viscous step runs on one thread again.
void CoupledStep_Finish(tCoupledStep *c);

#endif
