// The sound physics' viscous and heat-conduction step (see viscsound.h): its
// life cycle and the step; the tables are set up in soundsetup, the
// operator is soundop, the time limit's estimate soundrate.
#include "viscsound.h"

#include <cmath>
#include <cstdlib>

#include "memory.h"
#include "phasetime.h"
#include "soundop.h"
#include "soundfilter.h"
#include "soundgroups.h"
#include "soundimplicit.h"
#include "soundlaw.h"
#include "soundrate.h"
#include "soundsetup.h"
#include "soundtables.h"

static const double kRoom = 1.25;  // what the Lanczos estimate may miss of the largest eigenvalue

void ViscousSound_Free(tViscousSound *sound) {
  if (!sound) return;
  Recon_Free(sound->recon);
  SoundFilter_Free(sound);
  SoundGroups_Free(sound);
  SoundImplicit_Free(sound);
  SoundLaw_Free(sound);
  Memory_Free(sound->cellPoint);
  Memory_Free(sound->cellRank);
  Memory_Free(sound->rows);
  Memory_Free(sound->rowOfRank);
  Memory_Free(sound->elem);
  Memory_Free(sound->corners);
  Memory_Free(sound->muExtra);
  Memory_Free(sound->edge);
  Memory_Free(sound->field);
  Memory_Free(sound->sum);
  Memory_Free(sound->cellIn);
  Memory_Free(sound->cellOut);
  Memory_Free(sound->cellEps);
  Memory_Free(sound->localWeight);
  Memory_Free(sound->localLimit);
  Memory_Free(sound->pending);
  Memory_Free(sound->heatIn);
  Memory_Free(sound->heatOut);
  Memory_Free(sound->wallV);
  ViscFlat_Free(sound->flat);
  ViscFlat_Free(sound->edgeFlat);
  free(sound->others);
  free(sound->edgeCorner);
  Memory_Free(sound);
}

tViscousSound *ViscousSound_Create(tDualMesh *dual, tSolver *solver, double rmi,
                                   double heatCond) {
  return ViscousSound_CreateWith(dual, solver, rmi, heatCond, nullptr);
}

tViscousSound *ViscousSound_CreateTables(tDualMesh *dual, tSolver *solver, double rmi,
                                         double heatCond, const tGasLaw *law) {
  if (!dual || !solver) return nullptr;
  tViscousSound *s = (tViscousSound *)Memory_GetZeroed(1, sizeof(tViscousSound));
  if (!s) return nullptr;
  s->dual = dual;
  s->solver = solver;
  s->mu = s->muMax = rmi;
  s->lambda = heatCond;
  SoundLaw_Take(s, law);
  PhaseTime_Begin("sound: tables");
  int ok = SoundSetup_Tables(s) &&
           (!SoundSetup_Moves(s) || ((s->recon = Recon_Create(solver)) && SoundFilter_Create(s))) &&
           SoundLaw_Create(s);
  PhaseTime_End("sound: tables");
  if (ok) {
    if (s->sutherland) {
      SoundLaw_Largest(s, &s->muMax, &s->lambda);
      s->mu = s->muMax - s->muExtraMax;
    }
    return s;
  }
  ViscousSound_Free(s);
  return nullptr;
}

int ViscousSound_Estimate(tViscousSound *sound, tWorkers *workers) {
  ViscousSound_SetWorkers(sound, workers);
  int ok = SoundRate_Estimate(sound);
  ViscousSound_SetWorkers(sound, nullptr);
  return ok;
}

tViscousSound *ViscousSound_CreateWith(tDualMesh *dual, tSolver *solver, double rmi,
                                       double heatCond, tWorkers *workers) {
  tViscousSound *s = ViscousSound_CreateTables(dual, solver, rmi, heatCond, nullptr);
  if (!s) return nullptr;
  if (ViscousSound_Estimate(s, workers)) return s;
  ViscousSound_Free(s);
  return nullptr;
}

// The limit under Sutherland's law: the smallest density and the largest
// rate of the field as it is (over every part of a run over processes, so
// that each takes the whole run's values, which are exact).
// The cells' least density, on the step's team (the least of the parts'
// least: exact, the same for any team).
static double leastDensity(const tViscousSound *sound) {
  double least[WORKERS_MAX_PARTS];
  int parts = Workers_Parts(sound->workers);
  SoundOp_OverRange(sound, (uint32_t)parts, [&](uint32_t from, uint32_t to) {
    for (uint32_t k = from; k < to; k++) {
      uint32_t lo, hi;
      Workers_Share(sound->solver->nElems, (int)k, parts, &lo, &hi);
      double rho = HUGE_VAL;
      for (uint32_t j = lo; j < hi; j++) rho = fmin(rho, sound->solver->elems[j].state[0]);
      least[k] = rho;
    }
  });
  double rho = HUGE_VAL;
  for (int k = 0; k < parts; k++) rho = fmin(rho, least[k]);
  return rho;
}

static double lawTimeLimit(const tViscousSound *sound) {
  double mu, lambda, rho = leastDensity(sound);
  SoundLaw_Largest(sound, &mu, &lambda);
  double rate = fmax(mu * sound->rateMomentum, lambda * sound->rateHeat);
  const tSolverLink *link = sound->solver->link;
  if (link) {
    rho = -link->largest(link->context, -rho);
    rate = link->largest(link->context, rate);
  }
  if (!(rate > 0.0)) return 0.0;
  return sound->solver->cfl * 2.0 * rho / (kRoom * rate);
}

double ViscousSound_TimeLimit(const tViscousSound *sound) {
  if (sound->sutherland) return lawTimeLimit(sound);
  double rate = fmax(sound->muMax * sound->rateMomentum, sound->lambda * sound->rateHeat);
  if (!(rate > 0.0)) return 0.0;
  return sound->solver->cfl * 2.0 * leastDensity(sound) / (kRoom * rate);
}

void ViscousSound_SetWorkers(tViscousSound *sound, tWorkers *workers) {
  if (!sound) return;
  sound->workers = workers;
  // One part per thread: more parts would walk more elements twice (each
  // part walks every element with a corner in its range; at 10^6 cells 16
  // parts walk 1.39 times the elements, 8 parts 1.21 times). Unshared when
  // memory runs out: one walk, the same bits.
  ViscFlat_Share(sound->flat, Workers_Count(workers));
  ViscFlat_Share(sound->edgeFlat, Workers_Count(workers));
}

void ViscousSound_SetBoundaryPoints(tViscousSound *sound) {
  if (!sound) return;
  SoundOp_LoadCells(sound);
  SoundOp_BoundaryValues(sound, sound->mu, sound->lambda, 1);
  SoundOp_StoreBoundary(sound);
}

void ViscousSound_Step(tViscousSound *sound, double dt) {
  if (!sound || !SoundSetup_Moves(sound)) return;
  const tViscousSound *s = sound;
  if (s->pending && s->solver->localDt) {
    // Local time steps: the sums of the state before the inviscid step, each
    // cell at its own step.
    SoundOp_OverRange(s, s->solver->nElems, [&](uint32_t lo, uint32_t hi) {
      for (uint32_t j = lo; j < hi; j++) {
        tDualPoint *p = s->cellPoint[j];
        if (!p) continue;
        double f = s->solver->localDt[j] * s->solver->elems[j].invVol;
        for (int a = 0; a < 3; a++) p->q[a + 1] -= f * s->pending[j][a] / p->q[0];
        p->q[4] -= f * s->pending[j][3];
      }
    });
    return;
  }
  SoundOp_LoadCells(sound);
  SoundOp_Apply(sound, sound->mu, sound->lambda, 1);
  SoundOp_StoreBoundary(sound);
  SoundOp_OverRange(s, s->solver->nElems, [&](uint32_t lo, uint32_t hi) {
    for (uint32_t j = lo; j < hi; j++) {
      tDualPoint *p = s->cellPoint[j];
      if (!p) continue;
      double f = dt * s->solver->elems[j].invVol;
      for (int a = 0; a < 3; a++) p->q[a + 1] -= f * s->cellOut[j][a] / p->q[0];
      p->q[4] -= f * s->sum[s->cellRank[j]][3];
    }
  });
}

int ViscousSound_UseLocalSteps(tViscousSound *sound, tWorkers *workers) {
  if (!sound) return 0;
  ViscousSound_SetWorkers(sound, workers);
  int ok = SoundRate_EstimateLocal(sound);
  ViscousSound_SetWorkers(sound, nullptr);
  if (ok && sound->localLimit) sound->solver->localLimit = sound->localLimit;
  return ok;
}

void ViscousSound_BeforeLocal(tViscousSound *sound) {
  if (!sound || !sound->pending) return;
  tSolver *solver = sound->solver;
  SoundOp_LoadCells(sound);
  SoundOp_Apply(sound, sound->mu, sound->lambda, 1);
  SoundOp_StoreBoundary(sound);
  // The coefficients as the global limit takes them: under Sutherland's law
  // the largest of the field as it is (ViscousSound_TimeLimit).
  double mu = sound->muMax, lambda = sound->lambda;
  if (sound->sutherland) SoundLaw_Largest(sound, &mu, &lambda);
  double rate = fmax(mu * sound->rateLocalMomentum, lambda * sound->rateLocalHeat);
  double scale = rate > 0.0 ? solver->cfl * 2.0 / (kRoom * rate) : 0.0;
  const tViscousSound *s = sound;
  SoundOp_OverRange(s, solver->nElems, [&](uint32_t lo, uint32_t hi) {
    for (uint32_t j = lo; j < hi; j++) {
      uint32_t r = s->cellRank[j];
      for (int a = 0; a < 3; a++) s->pending[j][a] = s->cellOut[j][a];
      s->pending[j][3] = r != SOUND_NO_RANK ? s->sum[r][3] : 0.0;
      s->localLimit[j] = scale * solver->elems[j].state[0] * s->localWeight[j];
    }
  });
}
