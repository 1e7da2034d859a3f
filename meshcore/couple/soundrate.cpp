// The sound step's time limit (see soundrate.h).
#include "soundrate.h"

#include <cmath>

#include "memory.h"
#include "phasetime.h"
#include "soundop.h"
#include "soundsetup.h"

// Lanczos steps of the estimate, each one application of the operator to
// both recurrences (soundrate.h says how close they come).
enum { kSteps = 8 };

// ---------------------------------------------------------------------------
// The time limit: largest eigenvalues of the operators for unit density.

namespace {

// One Lanczos recurrence over a field of width components per cell (3: the
// force operator's velocities, 1: the heat operator's eps).
struct tRecurrence {
  int width;
  double *v, *prev, *w;   // width doubles per cell each
  double a[kSteps], b[kSteps + 1];
  int steps;
  int done;
  const double *weight;   // per cell: the weight of the local steps (none: 1)
};

}  // namespace

static double innerV(const tViscousSound *s, const tRecurrence *c, const double *x,
                     const double *y) {
  double sum = 0;
  int n = c->width;
  for (uint32_t j = 0; j < s->solver->nElems; j++) {
    double d = 0;
    for (int a = 0; a < n; a++) d += x[n * j + a] * y[n * j + a];
    if (c->weight) sum += d / s->solver->elems[j].invVol / c->weight[j];
    else sum += d / s->solver->elems[j].invVol;
  }
  return sum;
}

// w = W V^-1 A v of both recurrences at once (force: unit viscosity; heat:
// unit conductivity, without the friction's work: the two operators act on
// the velocities and on eps apart, sweeps included; W the weights of the
// local steps, none: 1; both recurrences have the same).
static void applyBoth(tViscousSound *s, const double *weight, tRecurrence *force,
                      tRecurrence *heat) {
  uint32_t cells = s->solver->nElems;
  for (uint32_t j = 0; j < cells; j++) {
    for (int a = 0; a < 3; a++) s->cellIn[j][a] = force ? force->v[3 * j + a] : 0.0;
    s->cellEps[j] = heat ? heat->v[j] : 0.0;
  }
  SoundOp_Apply(s, force ? 1.0 : 0.0, heat ? 1.0 : 0.0, SOUND_OP_GEOMETRIC | SOUND_OP_NO_WORK);
  for (uint32_t j = 0; j < cells; j++) {
    double iv = s->solver->elems[j].invVol * (weight ? weight[j] : 1.0);
    uint32_t r = s->cellRank[j];
    for (int a = 0; a < 3 && force; a++) force->w[3 * j + a] = s->cellOut[j][a] * iv;
    if (heat) heat->w[j] = r != SOUND_NO_RANK ? s->sum[r][3] * iv : 0.0;
  }
}

// Number of eigenvalues below x of the symmetric tridiagonal matrix with
// diagonal a[0..n-1] and off-diagonal b[1..n-1] (Sturm sequence).
static int countBelow(const double *a, const double *b, int n, double x) {
  int count = 0;
  double q = 1.0;
  for (int i = 0; i < n; i++) {
    q = a[i] - x - (i > 0 ? b[i] * b[i] / q : 0.0);
    if (q == 0.0) q = 1e-300;
    count += q < 0.0;
  }
  return count;
}

static double largestOfTridiagonal(const double *a, const double *b, int n) {
  double hi = 0;
  for (int i = 0; i < n; i++)
    hi = fmax(hi, fabs(a[i]) + (i > 0 ? fabs(b[i]) : 0) + (i + 1 < n ? fabs(b[i + 1]) : 0));
  double lo = -hi;
  for (int it = 0; it < 100; it++) {
    double mid = 0.5 * (lo + hi);
    if (countBelow(a, b, n, mid) < n) lo = mid;
    else hi = mid;
  }
  return hi;
}

// A fixed start field of unit norm: for the force operator signs of a hash
// of the entry (its filter damps smooth fields and grid-scale ones alike,
// and from signs alone the Ritz value comes within 4% in 8 steps on a
// lattice, where the rough field below takes 12); for the heat operator
// 1 plus a rough part (within 0.6% in 8 steps; the signs take 12).
static void start(const tViscousSound *s, const double *weight, tRecurrence *c) {
  c->weight = weight;
  size_t n = (size_t)c->width * s->solver->nElems;
  for (size_t i = 0; i < n; i++) {
    uint64_t h = (uint64_t)(i + 1) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    if (c->width == 3) c->v[i] = (h & 1) ? 1.0 : -1.0;
    else c->v[i] = 1.0 + (double)((3 * i * 7919u) % 13u) / 13.0;
    c->prev[i] = 0.0;
  }
  double norm = sqrt(innerV(s, c, c->v, c->v));
  for (size_t i = 0; i < n; i++) c->v[i] /= norm;
  c->b[0] = 0.0;
  c->steps = c->done = 0;
}

// The recurrence's step after w = V^-1 A v.
static void advance(const tViscousSound *s, tRecurrence *c) {
  size_t n = (size_t)c->width * s->solver->nElems;
  int k = c->steps;
  for (size_t i = 0; i < n; i++) c->w[i] -= c->b[k] * c->prev[i];
  c->a[k] = innerV(s, c, c->w, c->v);
  for (size_t i = 0; i < n; i++) c->w[i] -= c->a[k] * c->v[i];
  c->b[k + 1] = sqrt(fmax(innerV(s, c, c->w, c->w), 0.0));
  c->steps = k + 1;
  if (!(c->b[k + 1] > 1e-12 * fabs(c->a[k]))) {
    c->done = 1;
    return;
  }
  for (size_t i = 0; i < n; i++) {
    c->prev[i] = c->v[i];
    c->v[i] = c->w[i] / c->b[k + 1];
  }
}

// kSteps steps of both recurrences in the inner product weighted by V / W
// (weight none: W = 1), sharing each application of the operator; the
// largest Ritz values into *rateForce (under a viscosity) and *rateHeat
// (under a conductivity); 0 when memory runs out. Its time is the -p phase
// "sound: time limit".
static int estimate(tViscousSound *s, const double *weight, double *rateForce, double *rateHeat) {
  int viscous = s->muMax > 0.0, heats = s->lambda > 0.0;
  if (!viscous && !heats) return 1;
  uint32_t cells = s->solver->nElems;
  double *work = (double *)Memory_GetZeroed(12 * (size_t)cells, sizeof(double));
  if (!work) return 0;
  PhaseTime_Begin("sound: time limit");
  tRecurrence force, heat;
  force.width = 3, heat.width = 1;
  force.v = work, force.prev = work + 3 * (size_t)cells, force.w = work + 6 * (size_t)cells;
  heat.v = work + 9 * (size_t)cells, heat.prev = work + 10 * (size_t)cells;
  heat.w = work + 11 * (size_t)cells;
  start(s, weight, &force);
  start(s, weight, &heat);
  for (int k = 0; k < kSteps; k++) {
    tRecurrence *f = viscous && !force.done ? &force : nullptr;
    tRecurrence *h = heats && !heat.done ? &heat : nullptr;
    if (!f && !h) break;
    applyBoth(s, weight, f, h);
    if (f) advance(s, f);
    if (h) advance(s, h);
  }
  if (viscous) *rateForce = largestOfTridiagonal(force.a, force.b, force.steps);
  if (heats) *rateHeat = largestOfTridiagonal(heat.a, heat.b, heat.steps);
  PhaseTime_End("sound: time limit");
  Memory_Free(work);
  return 1;
}

int SoundRate_Estimate(tViscousSound *s) {
  return estimate(s, nullptr, &s->rateMomentum, &s->rateHeat);
}

// ---------------------------------------------------------------------------
// Local time steps: the weights and the weighted operators' eigenvalues.

void SoundRate_Stiffness(const tViscousSound *s, double *byRank) {
  for (uint32_t e = 0; e < s->nActive; e++) {
    double grad[4][3];
    SoundOp_Grads(&s->elem[e], grad);
    for (int i = 0; i < 4; i++) {
      const double *g = grad[i];
      byRank[s->corners[e][i]] += s->elem[e].volume * (g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    }
  }
  for (uint32_t g = 0; g < s->nGroups; g++)
    for (uint32_t k = s->groupFrom[g]; k < s->groupFrom[g + 1]; k++) {
      const double *vg = s->groupVg[k];
      byRank[s->groupCorner[k]] += (vg[0] * vg[0] + vg[1] * vg[1] + vg[2] * vg[2]) / s->groupVolume[g];
    }
}

// The weights w_j = V_j / S_j (S_j the stiffness of the cell's point), a
// cell without a point or stiffness taking the largest (its rows are
// empty: any weight will do); 0 when memory runs out.
static int localWeights(tViscousSound *s) {
  uint32_t n = s->solver->nElems;
  double *byRank = (double *)Memory_GetZeroed(s->nRanks ? s->nRanks : 1, sizeof(double));
  if (!byRank) return 0;
  SoundRate_Stiffness(s, byRank);
  double largest = 0.0;
  for (uint32_t j = 0; j < n; j++) {
    uint32_t r = s->cellRank[j];
    double stiff = r != SOUND_NO_RANK ? byRank[r] : 0.0;
    s->localWeight[j] = stiff > 0.0 ? 1.0 / (s->solver->elems[j].invVol * stiff) : 0.0;
    largest = fmax(largest, s->localWeight[j]);
  }
  for (uint32_t j = 0; j < n; j++)
    if (!(s->localWeight[j] > 0.0)) s->localWeight[j] = largest > 0.0 ? largest : 1.0;
  Memory_Free(byRank);
  return 1;
}

int SoundRate_EstimateLocal(tViscousSound *s) {
  if (!(s->muMax > 0.0) && !(s->lambda > 0.0)) return 1;
  uint32_t cells = s->solver->nElems ? s->solver->nElems : 1;
  s->localWeight = (double *)Memory_GetZeroed(cells, sizeof(double));
  s->localLimit = s->localWeight ? (double *)Memory_GetZeroed(cells, sizeof(double)) : nullptr;
  s->pending = s->localLimit ? (double(*)[4])Memory_GetZeroed(cells, sizeof *s->pending) : nullptr;
  if (!s->pending || !localWeights(s)) return 0;
  return estimate(s, s->localWeight, &s->rateLocalMomentum, &s->rateLocalHeat);
}
