// Skipping a viscous step that changes nothing.
//
// With rmi = heat.cond = 0 and no point viscosity, every stress and the
// heat flux of Viscous_Step are exact zeros as long as its products stay
// finite, so the linked dual points keep the values DualMesh_FromSolver
// gave them, and the transfers back and forth only round the momentum
// through the density: m = (m / rho) * rho. ViscousSkip_Step does that
// rounding on every solver element instead, which is the step's whole
// effect, bit for bit, whenever
// - (checked once) no record of a boundary point lacks averaging elements,
//   every dual point is linked or has a record, every solver element has a
//   linked point, every linked point has a finite positive dualV, every
//   element with a volume has finite gradients of at most 1e30 and a volume
//   of at most 1e30, every inlet's density lies in [1e-30, 1e30] and its
//   momentum within 1e30: then the step prints no message and floors no
//   density;
// - (checked every step) every element's density lies in [1e-30, 1e30], its
//   momentum and energy within 1e30, and dt is neither negative nor -0 with
//   dt / (smallest dualV) finite: then every product of the step is finite
//   (velocities up to 1e60, the energy gradient up to about 1e150) and the
//   update subtracts exact zeros (a zero times a negative dt would turn a
//   velocity of -0 into +0).
// Otherwise the caller runs the full step. Medit output reads the dual
// points' values, which the skip leaves stale, so a run that writes Medit
// files never skips.
//
// Two passes over the solver elements per skipped step (the check, then the
// rounding), shared out to the workers; the coupled step takes the check
// from the inviscid step's last pass instead (ViscousSkip_CheckStepped); the set-up check is one walk over
// each dual mesh list with a mark per solver element and per boundary
// point, held outside the memory pool only while it runs.
#ifndef MESHCORE_VISCSKIP_H
#define MESHCORE_VISCSKIP_H

#include "dualmesh.h"
#include "solver.h"
#include "workers.h"

struct tViscousSkip {
  int possible;     // the set-up conditions hold
  double minDualV;  // smallest dualV of a linked point
};

// Checks the set-up conditions for a run with rmi and heatCond; fills *skip
// (possible 0 when any fails or an argument is absent). Returns possible.
int ViscousSkip_Prepare(tViscousSkip *skip, const tDualMesh *dual, const tSolver *solver,
                        double rmi, double heatCond);
// When skip is possible and the step's conditions hold for solver's state
// and dt: rounds the momentum of every element through its density (by the
// workers' parts) and returns 1; every state is then finite with a density
// of at least 1e-30, and so are the primitive values derived from it.
// Otherwise changes nothing and returns 0: the caller runs
// DualMesh_FromSolver, Viscous_Step and DualMesh_ToSolver.
int ViscousSkip_Step(const tViscousSkip *skip, tSolver *solver, tWorkers *workers);
// The two halves of ViscousSkip_Step, for a caller that must agree on the
// verdict between them (the parts of a run over processes): 1 when skip is
// possible and the step's conditions hold for solver's state and dt, 0
// otherwise (nothing changes either way); then the rounding of every
// element's momentum, which only a check's 1 (here or on every part)
// allows.
int ViscousSkip_Check(const tViscousSkip *skip, const tSolver *solver, tWorkers *workers);
void ViscousSkip_Round(tSolver *solver, tWorkers *workers);
// ViscousSkip_Check right after a step of the solver, from what the step
// found as it applied the new states (solver->bounded) instead of a pass of
// its own: the same verdict (ViscousSkip_Check is its oracle).
int ViscousSkip_CheckStepped(const tViscousSkip *skip, const tSolver *solver);

#endif
