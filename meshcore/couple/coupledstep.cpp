// The coupled step (see coupledstep.h).
#include "coupledstep.h"

#include "phasetime.h"
#include "viscstepops.h"

// value, or under a link its smallest over the parts (exact).
static double smallest(const tSolver *solver, double value) {
  const tSolverLink *link = solver->link;
  return link ? -link->largest(link->context, -value) : value;
}

// Under a link: the halo cells take their owners' states.
static void exchange(const tSolver *solver) {
  if (solver->link) solver->link->exchange(solver->link->context);
}

void CoupledStep_Start(tCoupledStep *c, tSolver *solver, tViscStep *visc, int threads,
                       int mayskip) {
  c->solver = solver;
  c->visc = visc;
  c->workers = threads > 1 ? Workers_Create(threads) : nullptr;
  c->team = c->workers ? SolverTeam_Create(solver, c->workers) : nullptr;
  c->skip.possible = 0;
  if (mayskip && !solver->link)
    ViscousSkip_Prepare(&c->skip, visc->dual, solver, visc->rmi, visc->heatCond);
  ViscStep_SetWorkers(visc, c->workers);
}

int CoupledStep_Run(tCoupledStep *c) {
  tSolver *solver = c->solver;
  PhaseTime_Begin("inviscid step");
  if (ViscStep_HasTimeLimit(c->visc)) solver->dtLimit = smallest(solver, ViscStep_TimeLimit(c->visc));
  if (c->team) Solver_StepTeam(c->team);
  else Solver_Step(solver);
  PhaseTime_End("inviscid step");
  PhaseTime_Begin("viscous skip");
  int skipped = ViscousSkip_Step(&c->skip, solver, c->workers);
  PhaseTime_End("viscous skip");
  if (skipped) return 1;
  exchange(solver);
  ViscStep_Ready(c->visc);
  PhaseTime_Begin("transfers");
  ViscStep_ToDual(c->visc);
  PhaseTime_End("transfers");
  PhaseTime_Begin("viscous step");
  ViscStep_Step(c->visc, solver->dt);
  PhaseTime_End("viscous step");
  PhaseTime_Begin("transfers");
  ViscStep_ToSolver(c->visc);
  PhaseTime_End("transfers");
  exchange(solver);
  return 0;
}

void CoupledStep_Finish(tCoupledStep *c) {
  ViscStep_SetWorkers(c->visc, nullptr);
  SolverTeam_Free(c->team);
  Workers_Free(c->workers);
  c->team = nullptr;
  c->workers = nullptr;
}
