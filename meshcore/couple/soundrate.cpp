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
};

}  // namespace

static double innerV(const tViscousSound *s, const tRecurrence *c, const double *x,
                     const double *y) {
  double sum = 0;
  int n = c->width;
  for (uint32_t j = 0; j < s->solver->nElems; j++) {
    double d = 0;
    for (int a = 0; a < n; a++) d += x[n * j + a] * y[n * j + a];
    sum += d / s->solver->elems[j].invVol;
  }
  return sum;
}

// w = V^-1 A v of both recurrences at once (force: unit viscosity; heat:
// unit conductivity, without the friction's work: the two operators act on
// the velocities and on eps apart, sweeps included).
static void applyBoth(tViscousSound *s, tRecurrence *force, tRecurrence *heat) {
  uint32_t cells = s->solver->nElems;
  for (uint32_t j = 0; j < cells; j++) {
    for (int a = 0; a < 3; a++) s->cellIn[j][a] = force ? force->v[3 * j + a] : 0.0;
    s->cellEps[j] = heat ? heat->v[j] : 0.0;
  }
  SoundOp_Apply(s, force ? 1.0 : 0.0, heat ? 1.0 : 0.0, SOUND_OP_GEOMETRIC | SOUND_OP_NO_WORK);
  for (uint32_t j = 0; j < cells; j++) {
    double iv = s->solver->elems[j].invVol;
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
static void start(const tViscousSound *s, tRecurrence *c) {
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

int SoundRate_Estimate(tViscousSound *s) {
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
  start(s, &force);
  start(s, &heat);
  for (int k = 0; k < kSteps; k++) {
    tRecurrence *f = viscous && !force.done ? &force : nullptr;
    tRecurrence *h = heats && !heat.done ? &heat : nullptr;
    if (!f && !h) break;
    applyBoth(s, f, h);
    if (f) advance(s, f);
    if (h) advance(s, h);
  }
  if (viscous) s->rateMomentum = largestOfTridiagonal(force.a, force.b, force.steps);
  if (heats) s->rateHeat = largestOfTridiagonal(heat.a, heat.b, heat.steps);
  PhaseTime_End("sound: time limit");
  Memory_Free(work);
  return 1;
}
