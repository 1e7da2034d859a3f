// The coupled step (see coupledstep.h).
#include "coupledstep.h"

#include <cstdlib>
#include <cstring>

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

tViscousSkip CoupledStep_SkipVerdict(const tSolver *solver, const tViscStep *visc, int mayskip) {
  tViscousSkip skip = {0, 0.0};
  if (mayskip && solver && visc)
    ViscousSkip_Prepare(&skip, visc->dual, solver, visc->rmi, visc->heatCond);
  return skip;
}

void CoupledStep_Start(tCoupledStep *c, tSolver *solver, tViscStep *visc, int threads,
                       int mayskip, const tViscousSkip *given) {
  c->solver = solver;
  c->visc = visc;
  c->workers = threads > 1 ? Workers_Create(threads) : nullptr;
  c->team = c->workers ? SolverTeam_Create(solver, c->workers) : nullptr;
  c->skip.possible = 0;
  c->skip.minDualV = 0.0;
  if (!solver->link) c->skip = CoupledStep_SkipVerdict(solver, visc, mayskip);
  else if (mayskip && given) c->skip = *given;
  ViscStep_SetWorkers(visc, c->workers);
  int viscous = visc && (visc->rmi > 0 || visc->heatCond > 0);
  c->before = viscous ? (double(*)[5])malloc((solver->nElems ? solver->nElems : 1) * sizeof *c->before)
                      : nullptr;
}

// The states before the viscous step, and after it the whole step's
// residual into resid.
static void holdStates(tCoupledStep *c) {
  const tSolver *s = c->solver;
  if (!c->before) return;
  for (uint32_t k = 0; k < s->nElems; k++) memcpy(c->before[k], s->elems[k].state, sizeof c->before[k]);
}

static void wholeResidual(tCoupledStep *c) {
  tSolver *s = c->solver;
  if (!c->before || !(s->dt > 0)) return;
  for (uint32_t k = 0; k < s->nElems; k++) {
    tSolverElem *e = &s->elems[k];
    double dt = s->localDt ? s->localDt[k] : s->dt;
    for (int i = 0; i < 5; i++) e->resid[i] += (c->before[k][i] - e->state[i]) / dt;
  }
}

// Under a link every part refuses or takes the skip together: the largest
// refusal over the parts (exact) decides.
static int refusedAnywhere(const tSolver *solver, int refused) {
  const tSolverLink *link = solver->link;
  if (!link) return refused;
  return link->largest(link->context, refused ? 1.0 : 0.0) > 0.0;
}

int CoupledStep_Run(tCoupledStep *c) {
  tSolver *solver = c->solver;
  // What the viscous step takes of the state before the inviscid step
  // (viscstep.h); under local time steps each cell's own limit in place of
  // the whole run's.
  ViscStep_BeforeInviscid(c->visc);
  PhaseTime_Begin("inviscid step");
  if (ViscStep_HasTimeLimit(c->visc) && !solver->localDt)
    solver->dtLimit = smallest(solver, ViscStep_TimeLimit(c->visc));
  if (c->team) Solver_StepTeam(c->team);
  else Solver_Step(solver);
  PhaseTime_End("inviscid step");
  int exchanged = 0;
  if (c->skip.possible && solver->link) {
    exchange(solver);  // the halo the check reads and the rounding keeps
    exchanged = 1;
  }
  PhaseTime_Begin("viscous skip");
  int skipped = 0;
  if (c->skip.possible) {
    int refused = !ViscousSkip_CheckStepped(&c->skip, solver);
    if (!refusedAnywhere(solver, refused)) {
      ViscousSkip_Round(solver, c->workers);
      skipped = 1;
    }
  }
  PhaseTime_End("viscous skip");
  if (skipped) return 1;
  if (!exchanged) exchange(solver);
  ViscStep_Ready(c->visc);
  holdStates(c);
  ViscStep_StepCoupled(c->visc, solver->dt);
  wholeResidual(c);
  exchange(solver);
  return 0;
}

void CoupledStep_Finish(tCoupledStep *c) {
  ViscStep_SetWorkers(c->visc, nullptr);
  free(c->before);
  c->before = nullptr;
  SolverTeam_Free(c->team);
  Workers_Free(c->workers);
  c->team = nullptr;
  c->workers = nullptr;
}
