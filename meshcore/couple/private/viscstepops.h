// The viscous-step record and its table of operations (see viscstep.h),
// private to the coupling layer: each physics fills one table, and its
// constructor hangs it and the physics' own tables on the record. The
// transfers' point table is the record's, set by the physics once its
// tables give one (the legacy step's at its first step).
#ifndef MESHCORE_VISCSTEPOPS_H
#define MESHCORE_VISCSTEPOPS_H

#include "viscstep.h"

struct tViscStepOps {
  const char *name;
  int haloHops;                                  // ViscStep_HaloHops
  double (*timeLimit)(const tViscStep *step);    // none: the physics has no limit
  void (*setWorkers)(tViscStep *step);           // after step->workers changed
  void (*ready)(tViscStep *step);
  void (*boundaryPoints)(tViscStep *step);
  void (*step)(tViscStep *step, double dt);
  void (*shared)(const tViscStep *step, tViscShared *shared);  // none: zeros
  int (*held)(const tViscStep *step, uint32_t k, tViscHeld *held);  // none: 0
  void (*free)(tViscStep *step);                 // the physics' tables
  // The transfers and the step in one (ViscStep_StepCoupled); none: the
  // record's transfers around step.
  void (*stepCoupled)(tViscStep *step, double dt);
  int stable;    // ViscStep_Stable: a limit of its own or an implicit step
  // Before the inviscid step (ViscStep_BeforeInviscid); none: nothing.
  void (*beforeInviscid)(tViscStep *step);
};

struct tViscStep {
  const tViscStepOps *ops;
  tDualMesh *dual;
  tSolver *solver;
  double rmi, heatCond;    // as the configuration gives them
  tWorkers *workers;       // the team of the step and the transfers, or none
  int linksUnique;         // every linked point has a cell of its own
  tDualPoint *const *points;  // the transfers' table (none: the list walks)
  uint32_t nPoints;
  void *tables;            // the physics' own
};

// A record for ops over dual and solver, without tables; none when the pool
// refuses.
tViscStep *ViscStep_New(const tViscStepOps *ops, tDualMesh *dual, tSolver *solver, double rmi,
                        double heatCond);

#endif
