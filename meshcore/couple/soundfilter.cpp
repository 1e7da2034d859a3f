// The filtered reconstruction of the sound step (see soundfilter.h).
#include "soundfilter.h"

#include <cstring>

#include "memory.h"

namespace {

// One pass of R or R^T over a range of cells.
struct tPass {
  const tViscousSound *s;
  const double *in;
  double *out;
  double scale, keep;  // out = scale (R in) + keep in (keep 0: out = R in)
};

}  // namespace

// S v for the symmetric own weight S (xx, yy, zz, xy, xz, yz).
static void applySelf(const double *S, const double *v, double *out) {
  out[0] = S[0] * v[0] + S[3] * v[1] + S[4] * v[2];
  out[1] = S[3] * v[0] + S[1] * v[1] + S[5] * v[2];
  out[2] = S[4] * v[0] + S[5] * v[1] + S[2] * v[2];
}

// Row i of R in: the sums of Recon_Gather, term by term.
static void gatherRow(const tRecon *r, const double *in, uint32_t i, double *row) {
  applySelf(r->self[i], in + 3 * i, row);
  for (int k = 0; k < 4; k++) {
    int32_t j = r->nb[i][k];
    if (j < 0) continue;
    for (int a = 0; a < 3; a++) row[a] += r->w[i][k] * in[3 * j + a];
  }
}

// Row k of R^T in: the terms Recon_Scatter adds into cell k, in the order
// of the cells it takes them from (its own among them).
static void scatterRow(const tViscousSound *s, const double *in, uint32_t k, double *row) {
  row[0] = row[1] = row[2] = 0.0;
  for (uint32_t e = s->filterStart[k]; e < s->filterStart[k + 1]; e++) {
    uint32_t i = s->filterFrom[e];
    double t[3];
    if (i == k) applySelf(s->recon->self[k], in + 3 * k, t);
    else
      for (int a = 0; a < 3; a++) t[a] = s->filterWeight[e] * in[3 * i + a];
    for (int a = 0; a < 3; a++) row[a] += t[a];
  }
}

template <int transposed>
static void passTask(void *context, int part, int parts) {
  const tPass *p = (const tPass *)context;
  uint32_t lo, hi;
  Workers_Share(p->s->solver->nElems, part, parts, &lo, &hi);
  for (uint32_t i = lo; i < hi; i++) {
    double row[3];
    if (transposed) scatterRow(p->s, p->in, i, row);
    else gatherRow(p->s->recon, p->in, i, row);
    for (int a = 0; a < 3; a++)
      p->out[3 * i + a] = p->keep != 0.0 ? p->scale * row[a] + p->keep * p->in[3 * i + a] : row[a];
  }
}

static void pass(tViscousSound *s, int transposed, const double *in, double *out, double scale,
                 double keep) {
  tPass p = {s, in, out, scale, keep};
  int parts = Workers_Parts(s->workers);
  Workers_Run(s->workers, parts, transposed ? passTask<1> : passTask<0>, &p);
}

// c = F(A) 0 for the affine A v = R v + b (b the moving walls' biases,
// recon.h): the factor 5 (0) - 4 A(0) = -4 b, then four passes of A. A
// field that A keeps (one that takes the walls' velocities on their faces)
// F(A) keeps too, so F(R) v + c reproduces what R v + b reproduces.
static int findBias(tViscousSound *s) {
  const tRecon *r = s->recon;
  uint32_t n = s->solver->nElems;
  if (r->nBias == 0) return 1;
  s->filterBias = (double(*)[3])Memory_GetZeroed(n ? n : 1, sizeof *s->filterBias);
  if (!s->filterBias) return 0;
  double *a = &s->filterWork[0][0], *b = &s->filterWork2[0][0];
  memset(a, 0, (size_t)n * sizeof s->filterWork[0]);
  Recon_AddBias(r, a);
  for (uint32_t k = 0; k < 3 * n; k++) a[k] *= -(double)SOUND_FILTER_POWER;
  for (int k = 0; k < SOUND_FILTER_POWER; k++) {
    double *to = k == SOUND_FILTER_POWER - 1 ? &s->filterBias[0][0] : b;
    pass(s, 0, a, to, 1.0, 0.0);
    Recon_AddBias(r, to);
    double *t = a;
    a = to, b = t;
  }
  return 1;
}

void SoundFilter_AddBias(const tViscousSound *s, double *out) {
  if (!s->filterBias) return;
  for (uint32_t j = 0; j < s->solver->nElems; j++)
    for (int a = 0; a < 3; a++) out[3 * j + a] += s->filterBias[j][a];
}

int SoundFilter_Create(tViscousSound *s) {
  const tRecon *r = s->recon;
  uint32_t n = s->solver->nElems;
  s->filterStart = (uint32_t *)Memory_GetZeroed((size_t)n + 1, sizeof(uint32_t));
  s->filterWork = (double(*)[3])Memory_GetZeroed(n ? n : 1, sizeof *s->filterWork);
  s->filterWork2 = (double(*)[3])Memory_GetZeroed(n ? n : 1, sizeof *s->filterWork2);
  if (!s->filterStart || !s->filterWork || !s->filterWork2) return 0;
  // Per cell k: itself and every cell that has k as a neighbour.
  for (uint32_t i = 0; i < n; i++) {
    s->filterStart[i + 1]++;
    for (int k = 0; k < 4; k++)
      if (r->nb[i][k] >= 0) s->filterStart[r->nb[i][k] + 1]++;
  }
  for (uint32_t k = 0; k < n; k++) s->filterStart[k + 1] += s->filterStart[k];
  uint32_t total = s->filterStart[n];
  s->filterFrom = (uint32_t *)Memory_GetZeroed(total ? total : 1, sizeof(uint32_t));
  s->filterWeight = (double *)Memory_GetZeroed(total ? total : 1, sizeof(double));
  uint32_t *fill = (uint32_t *)Memory_GetZeroed(n ? n : 1, sizeof(uint32_t));
  if (!s->filterFrom || !s->filterWeight || !fill) {
    Memory_Free(fill);
    return 0;
  }
  for (uint32_t i = 0; i < n; i++) {  // ascending i: each row's terms in the cells' order
    uint32_t e = s->filterStart[i] + fill[i]++;
    s->filterFrom[e] = i;
    for (int k = 0; k < 4; k++) {
      int32_t j = r->nb[i][k];
      if (j < 0) continue;
      e = s->filterStart[j] + fill[j]++;
      s->filterFrom[e] = i;
      s->filterWeight[e] = r->w[i][k];
    }
  }
  Memory_Free(fill);
  return findBias(s);
}

void SoundFilter_Free(tViscousSound *s) {
  Memory_Free(s->filterStart);
  Memory_Free(s->filterFrom);
  Memory_Free(s->filterWeight);
  Memory_Free(s->filterWork);
  Memory_Free(s->filterWork2);
  Memory_Free(s->filterBias);
}

// F(R) = R^m ((m + 1) I - m R): the factor first, then m passes of R,
// between the two work fields, the last into out.
void SoundFilter_Gather(tViscousSound *s, const double *in, double *out) {
  const int m = SOUND_FILTER_POWER;
  double *a = &s->filterWork[0][0], *b = &s->filterWork2[0][0];
  pass(s, 0, in, a, -(double)m, m + 1.0);
  for (int k = 0; k < m; k++) {
    double *to = k == m - 1 ? out : b;
    pass(s, 0, a, to, 1.0, 0.0);
    double *t = a;
    a = to, b = t;
  }
}

// F(R)^T = ((m + 1) I - m R^T) (R^T)^m.
void SoundFilter_Scatter(tViscousSound *s, const double *in, double *out) {
  const int m = SOUND_FILTER_POWER;
  double *a = &s->filterWork[0][0], *b = &s->filterWork2[0][0];
  const double *from = in;
  for (int k = 0; k < m; k++) {
    pass(s, 1, from, a, 1.0, 0.0);
    from = a;
    double *t = a;
    a = b, b = t;
  }
  pass(s, 1, from, out, -(double)m, m + 1.0);
}
