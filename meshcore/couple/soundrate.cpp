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
};

}  // namespace

static double innerV(const tEstimate *e, const double *x, const double *y) {
  double sum = 0;
  for (uint32_t j = 0; j < e->s->solver->nElems; j++) {
    double d = 0;
    for (int a = 0; a < e->width; a++) d += x[3 * j + a] * y[3 * j + a];
    sum += d / e->s->solver->elems[j].invVol;
  }
  return sum;
}

// y = V^-1 A x.
static void applyEstimate(const tEstimate *e, const double *x, double *y) {
  tViscousSound *s = e->s;
  uint32_t cells = s->solver->nElems;
  for (uint32_t j = 0; j < cells; j++) {
    for (int a = 0; a < 3; a++) s->cellIn[j][a] = e->which == 0 ? x[3 * j + a] : 0.0;
    s->cellEps[j] = e->which == 1 ? x[3 * j] : 0.0;
  }
  SoundOp_Apply(s, e->which == 0 ? 1.0 : 0.0, e->which == 1 ? 1.0 : 0.0, 0);
  for (uint32_t j = 0; j < cells; j++) {
    double iv = s->solver->elems[j].invVol;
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

// kLanczos Lanczos steps in the volume-weighted inner product from a fixed
// rough field; the largest Ritz value approaches the largest eigenvalue
// from below. work holds three fields of 3 nElems doubles.
static double largestRate(tViscousSound *s, int which, double *work) {
  tEstimate e = {s, which, which == 0 ? 3 : 1};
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
  if (s->muMax > 0.0) s->rateMomentum = largestRate(s, 0, work);
  if (s->lambda > 0.0) s->rateHeat = largestRate(s, 1, work);
  Memory_Free(work);
  return 1;
}

