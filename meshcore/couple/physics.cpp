// The physics' attachment (see physics.h): one row per physics.
#include "physics.h"

#include "linrecon.h"

namespace {

struct tPhysicsRow {
  const char *name;
  int faceSumScale;     // the time step from the sum of each cell's face areas
  int secondOrder;      // order 2 and the scheme's options (scheme.h) may be asked for
  const char *stepName;  // what *failed names when its viscous step cannot be had
  tViscStep *(*step)(tDualMesh *dual, tSolver *solver, const tPhysicsChoice *choice, int use,
                     const tViscGiven *given, tWorkers *workers);
};

}  // namespace

static tViscStep *legacyStep(tDualMesh *dual, tSolver *solver, const tPhysicsChoice *choice,
                             int, const tViscGiven *, tWorkers *) {
  return ViscStep_Legacy(dual, solver, choice->rmi, choice->heatCond);
}

// A run that marches takes the viscous step the choice asks for; what an
// exporter shows is the same either way.
static tViscStep *soundStep(tDualMesh *dual, tSolver *solver, const tPhysicsChoice *choice,
                            int use, const tViscGiven *given, tWorkers *workers) {
  if (use == PHYSICS_STEPS && choice->viscous == PHYSICS_IMPLICIT)
    return ViscStep_SoundImplicit(dual, solver, choice->rmi, choice->heatCond, &choice->gas, given);
  return ViscStep_SoundLaw(dual, solver, choice->rmi, choice->heatCond, &choice->gas, given,
                           use == PHYSICS_STEPS, workers);
}

static const tPhysicsRow kPhysics[PHYSICS_KINDS] = {
    {"legacy", 0, 0, "the viscous step of the legacy physics", legacyStep},
    {"sound", 1, 1, "the viscous step of the sound physics", soundStep},
};

const char *Physics_Name(uint8_t kind) { return kind < PHYSICS_KINDS ? kPhysics[kind].name : nullptr; }

tViscStep *Physics_Attach(tSolver *solver, tDualMesh *dual, const tPhysicsChoice *choice,
                          int use, const tViscGiven *given, tWorkers *workers,
                          const char **failed) {
  *failed = nullptr;
  if (!solver || !dual || choice->kind >= PHYSICS_KINDS) return nullptr;
  const tPhysicsRow *row = &kPhysics[choice->kind];
  if (use == PHYSICS_STEPS && row->faceSumScale && !given) Solver_UseFaceSumScale(solver);
  if (use == PHYSICS_STEPS && row->secondOrder && choice->order == 2 && !LinRecon_Attach(solver)) {
    *failed = "the second-order face states";
    return nullptr;
  }
  if (use == PHYSICS_STEPS && row->secondOrder && !Scheme_Attach(solver, &choice->scheme, failed))
    return nullptr;
  tViscStep *step = row->step(dual, solver, choice, use, given, workers);
  if (!step) *failed = row->stepName;
  return step;
}
