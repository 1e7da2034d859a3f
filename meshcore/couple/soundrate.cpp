// The sound step's time limit (see soundrate.h).
#include "soundrate.h"

#include <cmath>

#include "memory.h"
#include "soundop.h"
#include "soundsetup.h"

static const int kLanczos = 12;    // Lanczos steps of the estimate

// ---------------------------------------------------------------------------
// The time limit: largest eigenvalues of the operators for unit density.

namespace {

// A field over the cells for the estimate: three components for the force,
// the first alone for the heat.
struct tEstimate {
  tViscousSound *s;
  int which;       // 0 force (unit viscosity), 1 heat (unit conductivity)
  int width;       // components per cell: 3 or 1
  const double *w; // per cell: the weight of the local steps (none: 1)
};

}  // namespace

static double innerV(const tEstimate *e, const double *x, const double *y) {
  double sum = 0;
  for (uint32_t j = 0; j < e->s->solver->nElems; j++) {
    double d = 0;
    for (int a = 0; a < e->width; a++) d += x[3 * j + a] * y[3 * j + a];
    if (e->w) sum += d / e->s->solver->elems[j].invVol / e->w[j];
    else sum += d / e->s->solver->elems[j].invVol;
  }
  return sum;
}

// y = W V^-1 A x (W the weights, none: 1).
static void applyEstimate(const tEstimate *e, const double *x, double *y) {
  tViscousSound *s = e->s;
  uint32_t cells = s->solver->nElems;
  for (uint32_t j = 0; j < cells; j++) {
    for (int a = 0; a < 3; a++) s->cellIn[j][a] = e->which == 0 ? x[3 * j + a] : 0.0;
    s->cellEps[j] = e->which == 1 ? x[3 * j] : 0.0;
  }
  SoundOp_Apply(s, e->which == 0 ? 1.0 : 0.0, e->which == 1 ? 1.0 : 0.0, 0);
  for (uint32_t j = 0; j < cells; j++) {
    double iv = s->solver->elems[j].invVol * (e->w ? e->w[j] : 1.0);
    uint32_t r = s->cellRank[j];
    for (int a = 0; a < 3; a++) y[3 * j + a] = e->which == 0 ? s->cellOut[j][a] * iv : 0.0;
    if (e->which == 1) y[3 * j] = r != SOUND_NO_RANK ? s->sum[r][3] * iv : 0.0;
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

// kLanczos Lanczos steps in the inner product weighted by V / W from a
// fixed rough field; the largest Ritz value approaches the largest
// eigenvalue from below. work holds three fields of 3 nElems doubles.
static double largestRate(tViscousSound *s, int which, const double *weight, double *work) {
  tEstimate e = {s, which, which == 0 ? 3 : 1, weight};
  uint32_t cells = s->solver->nElems;
  size_t n = 3 * (size_t)cells;
  double *v = work, *prev = work + n, *w = work + 2 * n, a[kLanczos], b[kLanczos + 1];
  for (size_t i = 0; i < n; i++) {
    v[i] = (i % 3 < (size_t)e.width) ? 1.0 + (double)((i * 7919u) % 13u) / 13.0 : 0.0;
    prev[i] = 0.0;
  }
  double norm = sqrt(innerV(&e, v, v));
  for (size_t i = 0; i < n; i++) v[i] /= norm;
  b[0] = 0.0;
  int steps = 0;
  for (int k = 0; k < kLanczos; k++) {
    applyEstimate(&e, v, w);
    for (size_t i = 0; i < n; i++) w[i] -= b[k] * prev[i];
    a[k] = innerV(&e, w, v);
    for (size_t i = 0; i < n; i++) w[i] -= a[k] * v[i];
    b[k + 1] = sqrt(fmax(innerV(&e, w, w), 0.0));
    steps = k + 1;
    if (!(b[k + 1] > 1e-12 * fabs(a[k]))) break;
    for (size_t i = 0; i < n; i++) {
      prev[i] = v[i];
      v[i] = w[i] / b[k + 1];
    }
  }
  return largestOfTridiagonal(a, b, steps);
}

int SoundRate_Estimate(tViscousSound *s) {
  if (!(s->muMax > 0.0) && !(s->lambda > 0.0)) return 1;
  double *work = (double *)Memory_GetZeroed(9 * (size_t)s->solver->nElems, sizeof(double));
  if (!work) return 0;
  if (s->muMax > 0.0) s->rateMomentum = largestRate(s, 0, nullptr, work);
  if (s->lambda > 0.0) s->rateHeat = largestRate(s, 1, nullptr, work);
  Memory_Free(work);
  return 1;
}

void SoundRate_Stiffness(const tViscousSound *s, double *byRank) {
  for (uint32_t e = 0; e < s->nActive; e++)
    for (int i = 0; i < 4; i++) {
      const double *g = s->active[e]->grad[i];
      byRank[s->corners[e][i]] += s->active[e]->volume * (g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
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
  double *work = (double *)Memory_GetZeroed(9 * (size_t)cells, sizeof(double));
  if (!work) return 0;
  if (s->muMax > 0.0) s->rateLocalMomentum = largestRate(s, 0, s->localWeight, work);
  if (s->lambda > 0.0) s->rateLocalHeat = largestRate(s, 1, s->localWeight, work);
  Memory_Free(work);
  return 1;
}

