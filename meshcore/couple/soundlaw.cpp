// The gas law in the sound step (see soundlaw.h).
#include "soundlaw.h"

#include <cmath>
#include <cstring>

#include "memory.h"
#include "soundgroups.h"
#include "soundop.h"

// Carries a temperature-dependent gas viscosity, and the heat conductivity that follows from it,
// through the sound step. The chosen law is first recorded in the step's state; the arrays are
// then made from the extra viscosities already stored per element and group. On each application
// to the real state, SoundOp_Apply refreshes the coefficients once the boundary values are set,
// and the heat sums are added after the element sums. Applications to increments reuse the
// coefficients of the last real state.
void SoundLaw_Take(tViscousSound *s, const tGasLaw *law) {
  double kappa = s->solver->kappa;
  if (!law) return;
  if (law->viscosity != GAS_SUTHERLAND) {
    // The conductivity acts on the gradient of eps, not of temperature, hence the factor kappa:
    // kappa 1.4, mu 0.01 and Prandtl number 0.7 give 0.02.
    if (law->prandtl > 0.0) s->lambda = kappa * s->mu / law->prandtl;
    return;
  }
  s->sutherland = 1;
  s->suthScale = GasLaw_SutherlandScale(law);
  s->suthS = law->sutherland;
  // Zero marks a law without a Prandtl number; the constant s->lambda then stays in force.
  s->prandtlFactor = law->prandtl > 0.0 ? kappa / law->prandtl : 0.0;
  s->mu = s->muMax = 0.0;  // the base viscosity is the law's
}

int SoundLaw_Create(tViscousSound *s) {
  if (!s->sutherland) return 1;
  // At least one entry is requested, so a null result means failure even when there are no
  // elements or groups.
  size_t n = s->nActive ? s->nActive : 1, groups = s->nGroups ? s->nGroups : 1;
  s->lawMuBase = (double *)Memory_Get(n * sizeof(double));
  s->lawGroupMuBase = (double *)Memory_Get(groups * sizeof(double));
  if (!s->lawMuBase || !s->lawGroupMuBase) return 0;
  // SoundLaw_Coefficients overwrites muExtra with gas plus base, so without this copy the gas part
  // would pile up at each refresh.
  memcpy(s->lawMuBase, s->muExtra, s->nActive * sizeof(double));
  memcpy(s->lawGroupMuBase, s->groupMuExtra, s->nGroups * sizeof(double));
  if (!(s->prandtlFactor > 0.0)) return 1;
  s->lawLambda = (double *)Memory_GetZeroed(n, sizeof(double));
  s->lawGroupLambda = (double *)Memory_GetZeroed(groups, sizeof(double));
  return s->lawLambda && s->lawGroupLambda;
}

void SoundLaw_Free(tViscousSound *s) {
  Memory_Free(s->lawMuBase);
  Memory_Free(s->lawGroupMuBase);
  Memory_Free(s->lawLambda);
  Memory_Free(s->lawGroupLambda);
}

static double muOfEps(const tViscousSound *s, double eps) {
  // Temperature here is p / rho = (kappa - 1) eps: kappa 1.4 and eps 2.5 give 1.
  return GasLaw_Sutherland(s->suthScale, s->suthS, (s->solver->kappa - 1) * eps);
}

void SoundLaw_Coefficients(tViscousSound *s) {
  for (uint32_t m = 0; m < s->nActive; m++) {
    double eps = 0.0;
    for (int i = 0; i < 4; i++) eps += s->field[s->corners[m][i]][3];
    double gas = muOfEps(s, 0.25 * eps);
    s->muExtra[m] = gas + s->lawMuBase[m];
    // Only the gas part conducts heat; the base extra viscosity is left out.
    if (s->lawLambda) s->lawLambda[m] = s->prandtlFactor * gas;
  }
  for (uint32_t g = 0; g < s->nGroups; g++) {
    double eps = 0.0;
    // No division follows, so the weights must already add up to 1.
    for (uint32_t k = s->groupFrom[g]; k < s->groupFrom[g + 1]; k++)
      eps += s->groupWeight[k] * s->field[s->groupCorner[k]][3];
    double gas = muOfEps(s, eps);
    s->groupMuExtra[g] = gas + s->lawGroupMuBase[g];
    if (s->lawGroupLambda) s->lawGroupLambda[g] = s->prandtlFactor * gas;
  }
}

// Valid only with a positive prandtlFactor, since lawLambda is not allocated otherwise.
double SoundLaw_ElementConductivity(const tViscousSound *s, uint32_t m) { return s->lawLambda[m]; }

double SoundLaw_GroupConductivity(const tViscousSound *s, uint32_t g) {
  return s->lawGroupLambda[g];
}

double SoundLaw_Conductivity(const tViscousSound *s, double eps) {
  if (!s->sutherland || !(s->prandtlFactor > 0.0)) return s->lambda;
  return s->prandtlFactor * muOfEps(s, eps);
}

// The heat sums of element m at its corners of ranks in [lo, hi).
static void heatOf(const tViscousSound *s, uint32_t m, uint32_t lo, uint32_t hi) {
  const tDualElem *e = s->active[m];
  double G[3] = {0, 0, 0}, k = s->lawLambda[m] * e->volume;
  for (int i = 0; i < 4; i++)
    for (int a = 0; a < 3; a++) G[a] += s->field[s->corners[m][i]][3] * e->grad[i][a];
  for (int i = 0; i < 4; i++) {
    uint32_t r = s->corners[m][i];
    // The gradient needs all four corners, but a part writes only to ranks in its own range, so
    // parallel parts do not add to the same sum.
    if (r >= lo && r < hi) s->sum[r][3] += k * SoundOp_Dot3(e->grad[i], G);
  }
}

static void heatTask(void *context, int part, int) {
  const tViscousSound *s = (const tViscousSound *)context;
  ViscFlat_Walk(s->flat, part, [&](uint32_t m, uint32_t lo, uint32_t hi) { heatOf(s, m, lo, hi); });
}

void SoundLaw_HeatSums(tViscousSound *s) {
  Workers_Run(s->workers, ViscFlat_Parts(s->flat), heatTask, s);
  for (uint32_t g = 0; g < s->nGroups; g++) {
    tGroupFields f;
    SoundGroups_Fields(s, g, &f);
    for (uint32_t k = s->groupFrom[g]; k < s->groupFrom[g + 1]; k++)
      s->sum[s->groupCorner[k]][3] += s->lawGroupLambda[g] * SoundOp_Dot3(s->groupVg[k], f.G);
  }
}

// The largest temperature (p / rho) of the cells, of the walls' held
// temperatures and of the boundary points' last values; 0 for none.
static double largestTemperature(const tViscousSound *s) {
  double eps = 0.0;
  for (uint32_t j = 0; j < s->solver->nElems; j++) {
    const double *q = s->solver->elems[j].state;
    // Total energy less kinetic, per mass: density 2, momentum (2, 0, 0) and energy 6 give (6 - 1)
    // / 2 = 2.5.
    eps = fmax(eps, (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) / q[0]);
  }
  double T = (s->solver->kappa - 1) * eps;
  for (int32_t k = 0; k < s->nRows; k++) {
    const tSoundRow *row = &s->rows[k];
    // row->hot counts sides from 1.
    if (row->holdsEps) T = fmax(T, s->solver->sides[row->hot - 1].wall.temperature);
    if (row->rank != SOUND_NO_RANK) T = fmax(T, (s->solver->kappa - 1) * s->field[row->rank][3]);
  }
  return T;
}

void SoundLaw_Largest(const tViscousSound *s, double *mu, double *lambda) {
  // Sutherland viscosity rises with temperature, so the hottest value bounds the gas part; adding
  // the largest extra viscosity gives an upper bound even if the two occur in different places.
  double gas = GasLaw_Sutherland(s->suthScale, s->suthS, largestTemperature(s));
  *mu = gas + s->muExtraMax;
  *lambda = s->prandtlFactor > 0.0 ? s->prandtlFactor * gas : s->lambda;
}
