// The sound physics' viscous and heat-conduction step (see viscsound.h): its
// life cycle and the step; the tables are set up in soundsetup, the
// operator is soundop, the time limit's estimate soundrate.
#include "viscsound.h"

#include <cmath>
#include <cstdlib>

#include "memory.h"
#include "soundop.h"
#include "soundfilter.h"
#include "soundgroups.h"
#include "soundimplicit.h"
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
  Memory_Free(sound->cellPoint);
  Memory_Free(sound->cellRank);
  Memory_Free(sound->rows);
  Memory_Free(sound->rowOfRank);
  Memory_Free(sound->active);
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
  ViscFlat_Free(sound->flat);
  ViscFlat_Free(sound->edgeFlat);
  free(sound->others);
  free(sound->edgeElem);
  free(sound->edgeCorner);
  Memory_Free(sound);
}

tViscousSound *ViscousSound_Create(tDualMesh *dual, tSolver *solver, double rmi,
                                   double heatCond) {
  return ViscousSound_CreateWith(dual, solver, rmi, heatCond, nullptr);
}

tViscousSound *ViscousSound_CreateTables(tDualMesh *dual, tSolver *solver, double rmi,
                                         double heatCond) {
  if (!dual || !solver) return nullptr;
  tViscousSound *s = (tViscousSound *)Memory_GetZeroed(1, sizeof(tViscousSound));
  if (!s) return nullptr;
  s->dual = dual;
  s->solver = solver;
  s->mu = s->muMax = rmi;
  s->lambda = heatCond;
  s->recon = Recon_Create(solver);
  if (s->recon && SoundFilter_Create(s) && SoundSetup_Tables(s)) return s;
  ViscousSound_Free(s);
  return nullptr;
}

tViscousSound *ViscousSound_CreateWith(tDualMesh *dual, tSolver *solver, double rmi,
                                       double heatCond, tWorkers *workers) {
  tViscousSound *s = ViscousSound_CreateTables(dual, solver, rmi, heatCond);
  if (!s) return nullptr;
  ViscousSound_SetWorkers(s, workers);
  int ok = SoundRate_Estimate(s);
  ViscousSound_SetWorkers(s, nullptr);
  if (ok) return s;
  ViscousSound_Free(s);
  return nullptr;
}

double ViscousSound_TimeLimit(const tViscousSound *sound) {
  double rate = fmax(sound->muMax * sound->rateMomentum, sound->lambda * sound->rateHeat);
  if (!(rate > 0.0)) return 0.0;
  double rho = HUGE_VAL;
  for (uint32_t j = 0; j < sound->solver->nElems; j++)
    rho = fmin(rho, sound->solver->elems[j].state[0]);
  return sound->solver->cfl * 2.0 * rho / (kRoom * rate);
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
  if (!sound || !(sound->muMax > 0.0 || sound->lambda != 0.0)) return;
  const tSolver *solver = sound->solver;
  if (sound->pending && solver->localDt) {
    // Local time steps: the sums of the state before the inviscid step, each
    // cell at its own step.
    for (uint32_t j = 0; j < solver->nElems; j++) {
      tDualPoint *p = sound->cellPoint[j];
      if (!p) continue;
      double f = solver->localDt[j] * solver->elems[j].invVol;
      for (int a = 0; a < 3; a++) p->q[a + 1] -= f * sound->pending[j][a] / p->q[0];
      p->q[4] -= f * sound->pending[j][3];
    }
    return;
  }
  SoundOp_LoadCells(sound);
  SoundOp_Apply(sound, sound->mu, sound->lambda, 1);
  SoundOp_StoreBoundary(sound);
  for (uint32_t j = 0; j < solver->nElems; j++) {
    tDualPoint *p = sound->cellPoint[j];
    if (!p) continue;
    double f = dt * solver->elems[j].invVol;
    for (int a = 0; a < 3; a++) p->q[a + 1] -= f * sound->cellOut[j][a] / p->q[0];
    p->q[4] -= f * sound->sum[sound->cellRank[j]][3];
  }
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
  double rate = fmax(sound->muMax * sound->rateLocalMomentum, sound->lambda * sound->rateLocalHeat);
  double scale = rate > 0.0 ? solver->cfl * 2.0 / (kRoom * rate) : 0.0;
  for (uint32_t j = 0; j < solver->nElems; j++) {
    uint32_t r = sound->cellRank[j];
    for (int a = 0; a < 3; a++) sound->pending[j][a] = sound->cellOut[j][a];
    sound->pending[j][3] = r != SOUND_NO_RANK ? sound->sum[r][3] : 0.0;
    sound->localLimit[j] = scale * solver->elems[j].state[0] * sound->localWeight[j];
  }
}

