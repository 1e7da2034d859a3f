// The viscous-step record's calls (see viscstep.h): each goes to the
// physics' operation; the transfers are the record's own.
#include "viscstep.h"

#include "couple.h"
#include "memory.h"
#include "phasetime.h"
#include "viscstepops.h"

// Sets up the zeroed record that a physics' constructor completes, then forwards later calls
// through its operation table. There timeLimit, stepCoupled, beforeInviscid, shared and held may
// be null; the other operations are called unchecked. While points is null, as it is on creation,
// the transfers walk the dual mesh's lists; once it is set, they use that table and the workers.
tViscStep *ViscStep_New(const tViscStepOps *ops, tDualMesh *dual, tSolver *solver, double rmi,
                        double heatCond) {
  if (!dual || !solver) return nullptr;
  tViscStep *step = (tViscStep *)Memory_GetZeroed(1, sizeof(tViscStep));
  if (!step) return nullptr;
  step->ops = ops;
  step->dual = dual;
  step->solver = solver;
  step->rmi = rmi;
  step->heatCond = heatCond;
  step->linksUnique = DualMesh_LinksUnique(dual, solver);
  return step;
}

void ViscStep_Free(tViscStep *step) {
  if (!step) return;
  // The physics' operation still needs the record to find its tables, so the record's own memory
  // goes last.
  step->ops->free(step);
  Memory_Free(step);
}

const char *ViscStep_Name(const tViscStep *step) { return step->ops->name; }

int ViscStep_HasTimeLimit(const tViscStep *step) { return step->ops->timeLimit != nullptr; }

int ViscStep_Stable(const tViscStep *step) { return step->ops->stable; }

int ViscStep_HaloHops(const tViscStep *step) { return step->ops->haloHops; }

void ViscStep_SetWorkers(tViscStep *step, tWorkers *workers) {
  if (!step) return;
  step->workers = workers;
  // The team is stored first because the operation receives only the record.
  step->ops->setWorkers(step);
}

double ViscStep_TimeLimit(const tViscStep *step) {
  // Here 0.0 means no limit rather than a zero step, so test for it before taking a minimum.
  return step->ops->timeLimit ? step->ops->timeLimit(step) : 0.0;
}

void ViscStep_Ready(tViscStep *step) { step->ops->ready(step); }

void ViscStep_ToDual(tViscStep *step) {
  if (step->points)
    DualMesh_FromSolverTable(step->points, step->nPoints, step->solver, step->workers);
  else
    DualMesh_FromSolver(step->dual, step->solver);
}

void ViscStep_ToSolver(tViscStep *step) {
  if (step->points)
    DualMesh_ToSolverTable(step->points, step->nPoints, step->solver, step->workers);
  else
    DualMesh_ToSolver(step->dual, step->solver);
}

void ViscStep_SetBoundaryPoints(tViscStep *step) { step->ops->boundaryPoints(step); }

void ViscStep_Step(tViscStep *step, double dt) { step->ops->step(step, dt); }

void ViscStep_StepCoupled(tViscStep *step, double dt) {
  // This operation covers both transfers as well, so the path below must not run after it.
  if (step->ops->stepCoupled) {
    PhaseTime_Begin("viscous step");
    step->ops->stepCoupled(step, dt);
    PhaseTime_End("viscous step");
    return;
  }
  PhaseTime_Begin("transfers");
  ViscStep_ToDual(step);
  PhaseTime_End("transfers");
  PhaseTime_Begin("viscous step");
  ViscStep_Step(step, dt);
  PhaseTime_End("viscous step");
  PhaseTime_Begin("transfers");
  ViscStep_ToSolver(step);
  PhaseTime_End("transfers");
}

void ViscStep_BeforeInviscid(tViscStep *step) {
  if (step && step->ops->beforeInviscid) step->ops->beforeInviscid(step);
}

void ViscStep_Shared(const tViscStep *step, tViscShared *shared) {
  *shared = tViscShared{};
  if (step->ops->shared) step->ops->shared(step, shared);
}

int ViscStep_Held(const tViscStep *step, uint32_t k, tViscHeld *held) {
  *held = tViscHeld{};
  // Without the operation the caller gets 0 and a cleared record, whose nHeld of 0 holds no
  // direction.
  return step->ops->held ? step->ops->held(step, k, held) : 0;
}
