// The legacy physics as a viscous-step record (viscstep.h): the step of
// viscous.h on its flat tables by point rank, made at the first step with
// one part per thread of the team set then (more parts would walk more
// elements twice: viscsound.cpp says by how much), or the list walk where
// the tables cannot be had; on the tables the transfers go into the step's
// own passes over the points. No time limit of its own, no estimates, no held
// directions: a part needs nothing of the whole run.
#include "memory.h"
#include "phasetime.h"
#include "viscous.h"
#include "viscstepops.h"

namespace {

struct tLegacyTables {
  int tried;               // the flat tables were asked for
  tViscousTables *tables;  // or none: the list walk
};

}  // namespace

static tLegacyTables *legacyOf(const tViscStep *step) { return (tLegacyTables *)step->tables; }

static void setWorkers(tViscStep *) {}

static void ready(tViscStep *step) {
  tLegacyTables *l = legacyOf(step);
  if (l->tried) return;
  l->tried = 1;
  PhaseTime_Begin("viscous tables");
  l->tables = Viscous_CreateTables(step->dual, Workers_Count(step->workers));
  PhaseTime_End("viscous tables");
  if (l->tables && step->linksUnique) {
    step->points = l->tables->point;
    step->nPoints = l->tables->nRanks;
  }
}

static void boundaryPoints(tViscStep *step) { Viscous_SetBoundaryPoints(step->dual, step->solver); }

static void stepOnce(tViscStep *step, double dt) {
  ready(step);
  tLegacyTables *l = legacyOf(step);
  if (l->tables)
    Viscous_StepTables(l->tables, step->dual, step->solver, step->rmi, step->heatCond, dt,
                       step->workers);
  else
    Viscous_Step(step->dual, step->solver, step->rmi, step->heatCond, dt);
}

// The transfers in the tables' passes where the tables serve them (every
// linked point with a cell of its own), else around the step.
static void stepCoupled(tViscStep *step, double dt) {
  ready(step);
  tLegacyTables *l = legacyOf(step);
  if (l->tables && step->linksUnique) {
    Viscous_StepCoupled(l->tables, step->dual, step->solver, step->rmi, step->heatCond, dt,
                        step->workers);
    return;
  }
  ViscStep_ToDual(step);
  stepOnce(step, dt);
  ViscStep_ToSolver(step);
}

static void freeTables(tViscStep *step) {
  tLegacyTables *l = legacyOf(step);
  if (!l) return;
  Viscous_FreeTables(l->tables);
  Memory_Free(l);
}

static const tViscStepOps kLegacy = {"legacy", 0,          nullptr, setWorkers,
                                     ready,    boundaryPoints, stepOnce, nullptr,
                                     nullptr,  freeTables, stepCoupled, 0, nullptr};

tViscStep *ViscStep_Legacy(tDualMesh *dual, tSolver *solver, double rmi, double heatCond) {
  tViscStep *step = ViscStep_New(&kLegacy, dual, solver, rmi, heatCond);
  if (!step) return nullptr;
  step->tables = Memory_GetZeroed(1, sizeof(tLegacyTables));
  if (step->tables) return step;
  ViscStep_Free(step);
  return nullptr;
}
