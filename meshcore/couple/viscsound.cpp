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
  Memory_Free(sound->elem);
  Memory_Free(sound->corners);
  Memory_Free(sound->muExtra);
  Memory_Free(sound->edge);
  Memory_Free(sound->field);
  Memory_Free(sound->sum);
  Memory_Free(sound->cellIn);
  Memory_Free(sound->cellOut);
  Memory_Free(sound->cellEps);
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
                                         double heatCond) {
  if (!dual || !solver) return nullptr;
  tViscousSound *s = (tViscousSound *)Memory_GetZeroed(1, sizeof(tViscousSound));
  if (!s) return nullptr;
  s->dual = dual;
  s->solver = solver;
  s->mu = s->muMax = rmi;
  s->lambda = heatCond;
  PhaseTime_Begin("sound: tables");
  int ok = SoundSetup_Tables(s) &&
           (!SoundSetup_Moves(s) || ((s->recon = Recon_Create(solver)) && SoundFilter_Create(s)));
  PhaseTime_End("sound: tables");
  if (ok) return s;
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
  if (!sound || !SoundSetup_Moves(sound)) return;
  SoundOp_LoadCells(sound);
  SoundOp_Apply(sound, sound->mu, sound->lambda, 1);
  SoundOp_StoreBoundary(sound);
  const tViscousSound *s = sound;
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
