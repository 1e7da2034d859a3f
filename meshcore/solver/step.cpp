// Explicit time marching of the inviscid part, and the write-back to the
// mesh.
//
// Solver_Step sizes the step by the CFL condition (not above an outside
// limit when one is set, and clipped so that no step passes target), lets
// the integrator leave the combined right-hand side R in resid and the
// start state in state, and applies state -= dt R. The
// multi-stage integrators keep no copy of the start state: each stage state
// is reached from the previous one by an increment, and the start state is
// restored by the opposite increment (equal to it up to rounding). Stage
// derivatives live in stage1..stage3, resid is reused by every stage; the
// integrators allocate nothing.
//
// Under local time steps (solver->localDt, scheme.h) every pass takes the
// cell's own step in place of dt, so the global path keeps its bits; the
// implicit step (solver->implicit, implicit.h) takes the place of the
// integrator and adds its increments instead of -dt R. The norm counts the
// cells the solver counts (a part of a run: its own).
//
// Every pass over the cells is a function of a cell range, so that the
// threaded step (Solver_StepTeam) runs the same passes over each part of a
// team (see team.h): the cells are independent in every pass, and the two
// reductions (the largest wave rate, the largest |R[0]|) keep the largest
// value with the serial comparison in every part and then over the parts,
// which finds exactly the serial value. A run shared out over processes
// (the solver's link) takes both values' largest over its parts, also
// exact, and refreshes its halo before each later stage's right-hand side.
#include <cmath>

#include "console.h"
#include "implicit.h"
#include "progress.h"
#include "solver.h"
#include "team.h"

namespace {

// A pass over cells [lo, hi); returns the largest value it looks for (0
// when it looks for none).
typedef double (*tCellPass)(tSolver *s, uint32_t lo, uint32_t hi);

struct tPassRun {
  tSolverTeam *team;
  tCellPass pass;
  double result[WORKERS_MAX_PARTS];
  int bounded[WORKERS_MAX_PARTS];  // the apply pass's: every new state within the bounds
};

}  // namespace

static double squaredMomentum(const double *q) { return q[1] * q[1] + q[2] * q[2] + q[3] * q[3]; }

// Cell k's time step: its own under local time steps, else the step's.
static inline double dtOf(const tSolver *s, uint32_t k) { return s->localDt ? s->localDt[k] : s->dt; }

static void passPart(void *context, int part, int) {
  tPassRun *r = (tPassRun *)context;
  r->result[part] = r->pass(r->team->solver, r->team->cell[part], r->team->cell[part + 1]);
}

// pass over every cell, by the team's parts when there is a team.
static double overCells(tSolver *s, tSolverTeam *team, tCellPass pass) {
  if (!team) return pass(s, 0, s->nElems);
  tPassRun r;
  r.team = team;
  r.pass = pass;
  Workers_Run(team->workers, team->parts, passPart, &r);
  double largest = 0;
  for (int p = 0; p < team->parts; p++)
    if (largest < r.result[p]) largest = r.result[p];
  return largest;
}

static void residual(tSolver *s, tSolverTeam *team) {
  if (team) Solver_ResidualTeam(team);
  else Solver_Residual(s);
}

// A later stage's right-hand side: the halo cells take their owners' stage
// states first (a run on one process has no halo).
static void laterResidual(tSolver *s, tSolverTeam *team) {
  if (s->link) s->link->exchange(s->link->context);
  residual(s, team);
}

// value's largest over every part of the run (the maximum is exact).
static double largestOverParts(const tSolver *s, double value) {
  return s->link ? s->link->largest(s->link->context, value) : value;
}

// Clears every resid and returns the largest (c + |v|) * waveScale (under
// local time steps each cell's rate goes into its step's slot).
static double largestWaveRate(tSolver *s, uint32_t lo, uint32_t hi) {
  double largest = 0;
  for (uint32_t k = lo; k < hi; k++) {
    tSolverElem *e = &s->elems[k];
    for (int i = 0; i < 5; i++) e->resid[i] = 0;
    double r = 1 / e->state[0];
    double m2 = squaredMomentum(e->state);
    double c = sqrt((e->state[4] - 0.5 * r * m2) * s->kappaTerm * r);
    double rate = (c + r * sqrt(m2)) * e->waveScale;
    if (s->localDt) s->localDt[k] = rate;
    if (largest < rate) largest = rate;
  }
  return largest;
}

// Local time steps from the rates: each cell's CFL step, scaled as the
// step's dt was against the fastest cell's (scheme.h): dt times the
// largest rate over the cell's own. Under a limit from outside (a viscous
// step taken with the same state's sums, not after the inviscid one) the
// two rates add, as the stable step of the sum of the two operators needs:
// 1 / (1 / dt_cfl + 1 / limit).
static double localSteps(tSolver *s, uint32_t lo, uint32_t hi) {
  for (uint32_t k = lo; k < hi; k++) {
    double rate = s->localDt[k];
    double dt = rate > 0 ? s->dt * (s->waveRate / rate) : s->dt;
    if (s->localLimit && s->localLimit[k] > 0) dt = 1.0 / (1.0 / dt + 1.0 / s->localLimit[k]);
    s->localDt[k] = dt;
  }
  return 0;
}

// Applies state -= dt R (the implicit step: state += its increment) and
// returns the largest |R[0]|; *bounded tells whether every new state lies
// within the bounds (Solver_StateBounded).
static double applyStep(tSolver *s, uint32_t lo, uint32_t hi, int *bounded) {
  double lInf = 0;
  int within = 1;
  for (uint32_t k = lo; k < hi; k++) {
    tSolverElem *e = &s->elems[k];
    if (fabs(e->resid[0]) > lInf && (!s->counted || s->counted[k])) lInf = fabs(e->resid[0]);
    if (s->implicit) {
      const double *dq = s->implicit->dq[k];
      for (int i = 0; i < 5; i++) e->state[i] = e->state[i] + dq[i];
    } else {
      double dt = dtOf(s, k);
      for (int i = 0; i < 5; i++) e->state[i] = e->state[i] - dt * e->resid[i];
    }
    within &= Solver_StateBounded(e->state);
  }
  *bounded = within;
  return lInf;
}

static void applyPart(void *context, int part, int) {
  tPassRun *r = (tPassRun *)context;
  tSolverTeam *t = r->team;
  r->result[part] = applyStep(t->solver, t->cell[part], t->cell[part + 1], &r->bounded[part]);
}

// applyStep over every cell (by the team's parts when there is a team):
// the largest |R[0]|, and whether every state is bounded into s->bounded.
static double applyAll(tSolver *s, tSolverTeam *team) {
  if (!team) return applyStep(s, 0, s->nElems, &s->bounded);
  tPassRun r;
  r.team = team;
  Workers_Run(team->workers, team->parts, applyPart, &r);
  double largest = 0;
  s->bounded = 1;
  for (int p = 0; p < team->parts; p++) {
    if (largest < r.result[p]) largest = r.result[p];
    s->bounded &= r.bounded[p];
  }
  return largest;
}

// Euler-Cauchy: the predictor, and the return to the start state.
static double ecPredict(tSolver *s, uint32_t lo, uint32_t hi) {
  for (uint32_t k = lo; k < hi; k++) {
    tSolverElem *e = &s->elems[k];
    double dt = dtOf(s, k);
    for (int i = 0; i < 5; i++) {
      e->stage1[i] = e->resid[i];
      e->resid[i] = 0;
      e->state[i] = e->state[i] - dt * e->stage1[i];
    }
  }
  return 0;
}

static double ecCombine(tSolver *s, uint32_t lo, uint32_t hi) {
  for (uint32_t k = lo; k < hi; k++) {
    tSolverElem *e = &s->elems[k];
    double dt = dtOf(s, k);
    for (int i = 0; i < 5; i++) {
      e->resid[i] = (e->stage1[i] + e->resid[i]) * 0.5;
      e->state[i] = e->state[i] + dt * e->stage1[i];
    }
  }
  return 0;
}

// RK4 stages 1 to 3: store the stage derivative, clear resid, and move the
// state on to the next stage point.
static void rk4Stage(tSolver *s, int stage, uint32_t lo, uint32_t hi) {
  for (uint32_t k = lo; k < hi; k++) {
    tSolverElem *e = &s->elems[k];
    double dt = dtOf(s, k), half = 0.5 * dt;
    for (int i = 0; i < 5; i++) {
      if (stage == 1) {
        e->stage1[i] = e->resid[i];
        e->state[i] = e->state[i] - half * e->stage1[i];
      } else if (stage == 2) {
        e->stage2[i] = e->resid[i];
        e->state[i] = e->state[i] - half * (e->stage2[i] - e->stage1[i]);
      } else {
        e->stage3[i] = e->resid[i];
        e->state[i] = e->state[i] - (e->stage3[i] - 0.5 * e->stage2[i]) * dt;
      }
      e->resid[i] = 0;
    }
  }
}

static double rk4Stage1(tSolver *s, uint32_t lo, uint32_t hi) {
  rk4Stage(s, 1, lo, hi);
  return 0;
}

static double rk4Stage2(tSolver *s, uint32_t lo, uint32_t hi) {
  rk4Stage(s, 2, lo, hi);
  return 0;
}

static double rk4Stage3(tSolver *s, uint32_t lo, uint32_t hi) {
  rk4Stage(s, 3, lo, hi);
  return 0;
}

static double rk4Combine(tSolver *s, uint32_t lo, uint32_t hi) {
  static const double kSixth = 1.0 / 6.0;
  for (uint32_t k = lo; k < hi; k++) {
    tSolverElem *e = &s->elems[k];
    double dt = dtOf(s, k);
    for (int i = 0; i < 5; i++) {
      e->resid[i] = ((e->stage2[i] + e->stage3[i]) * 2 + e->stage1[i] + e->resid[i]) * kSixth;
      e->state[i] = e->state[i] + dt * e->stage3[i];
    }
  }
  return 0;
}

static void eulerCauchy(tSolver *s, tSolverTeam *team) {
  residual(s, team);
  overCells(s, team, ecPredict);
  laterResidual(s, team);
  overCells(s, team, ecCombine);
}

static void rungeKutta4(tSolver *s, tSolverTeam *team) {
  static const tCellPass stages[3] = {rk4Stage1, rk4Stage2, rk4Stage3};
  for (int stage = 0; stage < 3; stage++) {
    if (stage == 0) residual(s, team);
    else laterResidual(s, team);
    overCells(s, team, stages[stage]);
  }
  laterResidual(s, team);
  overCells(s, team, rk4Combine);
}

// The integrator with its passes on the team; an integrator of the
// caller's own runs as it is. The implicit step takes the place of any.
static void integrate(tSolver *s, tSolverTeam *team) {
  if (s->implicit) {
    residual(s, team);
    Implicit_Solve(s, team);
  } else if (team && s->integrate == Solver_StepEuler) residual(s, team);
  else if (team && s->integrate == Solver_StepEulerCauchy) eulerCauchy(s, team);
  else if (team && s->integrate == Solver_StepRK4) rungeKutta4(s, team);
  else s->integrate(s);
}

static void step(tSolver *solver, tSolverTeam *team) {
  if (!solver->integrate) {
    Console_Error("Solver_Step", "the solver was set up without an integrator");
    return;
  }
  solver->waveRate = largestOverParts(solver, overCells(solver, team, largestWaveRate));
  solver->dt = (solver->implicit ? solver->implicit->cfl : solver->cfl) / solver->waveRate;
  if (solver->dtLimit > 0 && solver->dt > solver->dtLimit) solver->dt = solver->dtLimit;
  if (solver->time + solver->dt > solver->target) solver->dt = solver->target - solver->time;
  if (solver->localDt) overCells(solver, team, localSteps);
  if (!solver->quiet) {
    Console_Printf("Timestep %0.10g", solver->dt);
    Console_Flush();
  }
  integrate(solver, team);
  solver->lInf = largestOverParts(solver, applyAll(solver, team));
  if (!solver->quiet) {
    Console_Printf(", L^infty %0.10g\n", solver->lInf);
    Console_Flush();
  }
  solver->time = solver->time + solver->dt;
}

void Solver_Step(tSolver *solver) {
  if (solver) step(solver, nullptr);
}

void Solver_StepTeam(tSolverTeam *team) {
  if (team) step(team->solver, team);
}

void Solver_StepEuler(tSolver *solver) { Solver_Residual(solver); }

void Solver_StepEulerCauchy(tSolver *solver) {
  if (solver) eulerCauchy(solver, nullptr);
}

void Solver_StepRK4(tSolver *solver) {
  if (solver) rungeKutta4(solver, nullptr);
}

void Solver_Primitive(const tSolver *solver, const double *state, double *w) {
  double rho = state[0];
  w[0] = rho;
  w[1] = state[1] / rho;
  w[2] = state[2] / rho;
  w[3] = state[3] / rho;
  w[4] = (state[4] - 0.5 * squaredMomentum(state) / rho) * (solver->kappa - 1);
}

void Solver_UpdateMesh(tSolver *solver) {
  if (!solver) return;
  Progress_Start("Updating mesh", solver->nElems);
  for (uint32_t k = 0; k < solver->nElems; k++) {
    const tSolverElem *e = &solver->elems[k];
    tVolElem *m = e->elem;
    double w[5];
    Solver_Primitive(solver, e->state, w);
    m->rho = w[0], m->v1 = w[1], m->v2 = w[2], m->v3 = w[3], m->p = w[4];
    Progress_Update(k + 1);
  }
  Progress_Finish();
}
