// The sound physics as a viscous-step record (viscstep.h): the step of
// viscsound.h, its time limit, its boundary pass; the transfers by the
// table of the cells' linked points. A part of a run takes the whole run's
// estimates and held directions in place of its own (its rows lie in its
// averaging-record order, which is the whole run's order of the records it
// holds).
#include <cstring>

#include "console.h"
#include "phasetime.h"
#include "soundimplicit.h"
#include "soundsetup.h"
#include "soundtables.h"
#include "viscsound.h"
#include "viscstepops.h"

static tViscousSound *soundOf(const tViscStep *step) { return (tViscousSound *)step->tables; }

static double timeLimit(const tViscStep *step) { return ViscousSound_TimeLimit(soundOf(step)); }

static void setWorkers(tViscStep *step) { ViscousSound_SetWorkers(soundOf(step), step->workers); }

static void ready(tViscStep *) {}

static void boundaryPoints(tViscStep *step) { ViscousSound_SetBoundaryPoints(soundOf(step)); }

static void stepOnce(tViscStep *step, double dt) { ViscousSound_Step(soundOf(step), dt); }

static void stepImplicit(tViscStep *step, double dt) { SoundImplicit_Step(soundOf(step), dt); }

// The explicit step takes the state before the inviscid step under local
// time steps alone (viscsound.h); the implicit step always (soundimplicit.h:
// the coupled form).
// Their time: the transfer a "transfers" call, the sums the -p phase
// "viscous: start state" (runs with one explicit step show neither).
static void toDual(tViscStep *step) {
  PhaseTime_Begin("transfers");
  ViscStep_ToDual(step);
  PhaseTime_End("transfers");
}

static void beforeExplicit(tViscStep *step) {
  if (!soundOf(step)->pending) return;
  toDual(step);
  PhaseTime_Begin("viscous: start state");
  ViscousSound_BeforeLocal(soundOf(step));
  PhaseTime_End("viscous: start state");
}

static void beforeImplicit(tViscStep *step) {
  toDual(step);
  PhaseTime_Begin("viscous: start state");
  SoundImplicit_Before(soundOf(step));
  PhaseTime_End("viscous: start state");
}

static void shared(const tViscStep *step, tViscShared *out) {
  const tViscousSound *s = soundOf(step);
  *out = tViscShared{s->muMax, s->relax, s->rateMomentum, s->rateHeat};
}

static int held(const tViscStep *step, uint32_t k, tViscHeld *out) {
  const tViscousSound *s = soundOf(step);
  if (k >= (uint32_t)s->nRows) return 0;
  out->nHeld = s->rows[k].nHeld;
  memcpy(out->held, s->rows[k].held, sizeof out->held);
  out->heatIn = s->heatIn ? s->heatIn[k] : 0.0;
  for (int a = 0; a < 3; a++) out->velocity[a] = s->wallV ? s->wallV[k][a] : 0.0;
  return 1;
}

static void freeTables(tViscStep *step) { ViscousSound_Free(soundOf(step)); }

static const tViscStepOps kSound = {"sound",        SOUND_HALO_HOPS, timeLimit, setWorkers,
                                    ready,          boundaryPoints,  stepOnce,  shared,
                                    held,           freeTables,      nullptr,   1,
                                    beforeExplicit};

// The implicit step: no time limit of its own.
static const tViscStepOps kSoundImplicit = {"sound", SOUND_HALO_HOPS, nullptr,      setWorkers,
                                            ready,   boundaryPoints,  stepImplicit, shared,
                                            held,    freeTables,      nullptr,      1,
                                            beforeImplicit};

// The whole run's view into the part's tables; 0 when it does not fit them.
static int take(tViscousSound *s, const tViscGiven *given) {
  if (given->nHeld != (uint32_t)s->nRows) {
    Console_Error("ViscStep_Sound", "%u held directions given for %d boundary rows",
                  given->nHeld, s->nRows);
    return 0;
  }
  s->muMax = given->shared.muMax;
  s->relax = given->shared.relax;
  s->rateMomentum = given->shared.rateMomentum;
  s->rateHeat = given->shared.rateHeat;
  for (int32_t k = 0; k < s->nRows; k++) {
    s->rows[k].nHeld = given->held[k].nHeld;
    memcpy(s->rows[k].held, given->held[k].held, sizeof s->rows[k].held);
    if (s->heatIn) s->heatIn[k] = given->held[k].heatIn;
    for (int a = 0; s->wallV && a < 3; a++) s->wallV[k][a] = given->held[k].velocity[a];
  }
  return 1;
}

static tViscousSound *build(tDualMesh *dual, tSolver *solver, double rmi, double heatCond,
                            const tGasLaw *law, const tViscGiven *given, int estimate,
                            tWorkers *workers) {
  tViscousSound *s = ViscousSound_CreateTables(dual, solver, rmi, heatCond, law);
  if (!s) return nullptr;
  if (given && solver->localDt && SoundSetup_Moves(s)) {
    Console_Error("ViscStep_Sound",
                  "local time steps do not run on the parts of a run over processes");
    ViscousSound_Free(s);
    return nullptr;
  }
  int ok = given ? take(s, given) : !estimate || ViscousSound_Estimate(s, workers);
  if (ok && !given && estimate && solver->localDt) ok = ViscousSound_UseLocalSteps(s, workers);
  if (ok) return s;
  ViscousSound_Free(s);
  return nullptr;
}

// The step's tables s hung on the record, with the transfers' table of the
// cells' linked points; none (the record freed) without tables.
static tViscStep *hang(tViscStep *step, tViscousSound *s) {
  if (!s) {
    ViscStep_Free(step);
    return nullptr;
  }
  // The coefficients the step starts with (a law's largest at the start:
  // never the zeros under which a step could be skipped).
  step->rmi = s->mu;
  step->heatCond = s->lambda;
  step->tables = s;
  if (step->linksUnique) {
    step->points = s->cellPoint;
    step->nPoints = step->solver->nElems;
  }
  return step;
}

tViscStep *ViscStep_Sound(tDualMesh *dual, tSolver *solver, double rmi, double heatCond,
                          const tViscGiven *given, int estimate, tWorkers *workers) {
  return ViscStep_SoundLaw(dual, solver, rmi, heatCond, nullptr, given, estimate, workers);
}

tViscStep *ViscStep_SoundLaw(tDualMesh *dual, tSolver *solver, double rmi, double heatCond,
                             const tGasLaw *law, const tViscGiven *given, int estimate,
                             tWorkers *workers) {
  tViscStep *step = ViscStep_New(&kSound, dual, solver, rmi, heatCond);
  if (!step) return nullptr;
  return hang(step, build(dual, solver, rmi, heatCond, law, given, estimate, workers));
}

// The implicit step's tables: the step's own and the solver's.
static tViscousSound *buildImplicit(tDualMesh *dual, tSolver *solver, double rmi,
                                    double heatCond, const tGasLaw *law) {
  tViscousSound *s = ViscousSound_CreateTables(dual, solver, rmi, heatCond, law);
  if (!s || !SoundSetup_Moves(s) || SoundImplicit_Create(s)) return s;
  ViscousSound_Free(s);
  return nullptr;
}

tViscStep *ViscStep_SoundImplicit(tDualMesh *dual, tSolver *solver, double rmi, double heatCond,
                                  const tGasLaw *law, const tViscGiven *given) {
  if (given && dual && solver) {
    Console_Error("ViscStep_SoundImplicit",
                  "the implicit step does not run on the parts of a run over processes");
    return nullptr;
  }
  tViscStep *step = ViscStep_New(&kSoundImplicit, dual, solver, rmi, heatCond);
  if (!step) return nullptr;
  return hang(step, buildImplicit(dual, solver, rmi, heatCond, law));
}
