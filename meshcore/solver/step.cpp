// Explicit time marching of the inviscid part, and the write-back to the
// mesh.
//
// Solver_Step sizes the step by the CFL condition (clipped so that no step
// passes target), lets the integrator leave the combined right-hand side R
// in resid and the start state in state, and applies state -= dt R. The
// multi-stage integrators keep no copy of the start state: each stage state
// is reached from the previous one by an increment, and the start state is
// restored by the opposite increment (equal to it up to rounding). Stage
// derivatives live in stage1..stage3, resid is reused by every stage; the
// integrators allocate nothing.
#include <cmath>

#include "console.h"
#include "progress.h"
#include "solver.h"

static double squaredMomentum(const double *q) { return q[1] * q[1] + q[2] * q[2] + q[3] * q[3]; }

// Clears every resid and returns the largest (c + |v|) * waveScale.
static double largestWaveRate(tSolver *s) {
  double largest = 0;
  for (uint32_t k = 0; k < s->nElems; k++) {
    tSolverElem *e = &s->elems[k];
    for (int i = 0; i < 5; i++) e->resid[i] = 0;
    double r = 1 / e->state[0];
    double m2 = squaredMomentum(e->state);
    double c = sqrt((e->state[4] - 0.5 * r * m2) * s->kappaTerm * r);
    double rate = (c + r * sqrt(m2)) * e->waveScale;
    if (largest < rate) largest = rate;
  }
  return largest;
}

// Applies state -= dt R and returns the largest |R[0]|.
static double applyStep(tSolver *s) {
  double lInf = 0;
  for (uint32_t k = 0; k < s->nElems; k++) {
    tSolverElem *e = &s->elems[k];
    if (fabs(e->resid[0]) > lInf) lInf = fabs(e->resid[0]);
    for (int i = 0; i < 5; i++) e->state[i] = e->state[i] - s->dt * e->resid[i];
  }
  return lInf;
}

void Solver_Step(tSolver *solver) {
  if (!solver) return;
  if (!solver->integrate) {
    Console_Error("Solver_Step", "the solver was set up without an integrator");
    return;
  }
  solver->dt = largestWaveRate(solver);
  solver->dt = solver->cfl / solver->dt;
  if (solver->time + solver->dt > solver->target) solver->dt = solver->target - solver->time;
  Console_Printf("Timestep %0.10g", solver->dt);
  Console_Flush();
  solver->integrate(solver);
  solver->lInf = applyStep(solver);
  Console_Printf(", L^infty %0.10g\n", solver->lInf);
  Console_Flush();
  solver->time = solver->time + solver->dt;
}

void Solver_StepEuler(tSolver *solver) { Solver_Residual(solver); }

void Solver_StepEulerCauchy(tSolver *solver) {
  if (!solver) return;
  double dt = solver->dt;
  Solver_Residual(solver);
  for (uint32_t k = 0; k < solver->nElems; k++) {
    tSolverElem *e = &solver->elems[k];
    for (int i = 0; i < 5; i++) {
      e->stage1[i] = e->resid[i];
      e->resid[i] = 0;
      e->state[i] = e->state[i] - dt * e->stage1[i];
    }
  }
  Solver_Residual(solver);
  for (uint32_t k = 0; k < solver->nElems; k++) {
    tSolverElem *e = &solver->elems[k];
    for (int i = 0; i < 5; i++) {
      e->resid[i] = (e->stage1[i] + e->resid[i]) * 0.5;
      e->state[i] = e->state[i] + dt * e->stage1[i];
    }
  }
}

// RK4 stages 1 to 3: store the stage derivative, clear resid, and move the
// state on to the next stage point.
static void rk4Stage(tSolver *s, int stage) {
  double dt = s->dt, half = 0.5 * s->dt;
  for (uint32_t k = 0; k < s->nElems; k++) {
    tSolverElem *e = &s->elems[k];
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

void Solver_StepRK4(tSolver *solver) {
  if (!solver) return;
  static const double kSixth = 1.0 / 6.0;
  for (int stage = 1; stage <= 3; stage++) {
    Solver_Residual(solver);
    rk4Stage(solver, stage);
  }
  Solver_Residual(solver);
  double dt = solver->dt;
  for (uint32_t k = 0; k < solver->nElems; k++) {
    tSolverElem *e = &solver->elems[k];
    for (int i = 0; i < 5; i++) {
      e->resid[i] = ((e->stage2[i] + e->stage3[i]) * 2 + e->stage1[i] + e->resid[i]) * kSixth;
      e->state[i] = e->state[i] + dt * e->stage3[i];
    }
  }
}

void Solver_UpdateMesh(tSolver *solver) {
  if (!solver) return;
  Progress_Start("Updating mesh", solver->nElems);
  for (uint32_t k = 0; k < solver->nElems; k++) {
    const tSolverElem *e = &solver->elems[k];
    tVolElem *m = e->elem;
    double rho = e->state[0];
    m->rho = rho;
    m->v1 = e->state[1] / rho;
    m->v2 = e->state[2] / rho;
    m->v3 = e->state[3] / rho;
    m->p = (e->state[4] - 0.5 * squaredMomentum(e->state) / rho) * (solver->kappa - 1);
    Progress_Update(k + 1);
  }
  Progress_Finish();
}
