// The legacy viscous step's element sums four elements at a time (see
// private/viscbatch.h). The body is written once on four-wide vectors and
// compiled twice: for the baseline processor (two SSE2 instructions per
// vector operation) and for AVX2 (one); a lane's operations are those of
// tableElement in viscous.cpp in the same order, including the 0.0 every
// sum starts from (0.0 + -0.0 is +0.0) and the subtraction of 0.0 off the
// diagonal of the stress.
#include "viscbatch.h"

namespace {

typedef double tLanes __attribute__((vector_size(32)));

}  // namespace

static const double kTwoThirds = 0.6666666666666666;  // as ViscFormula_Stress

static inline __attribute__((always_inline)) void sums(const tDualElem *const *elem,
                                                       const double *const (*field)[4],
                                                       double mu0, double lam,
                                                       double (*out)[4][4]) {
  tLanes g[4][3];
  for (int i = 0; i < 4; i++)
    for (int b = 0; b < 3; b++)
      g[i][b] = tLanes{elem[0]->grad[i][b], elem[1]->grad[i][b], elem[2]->grad[i][b],
                       elem[3]->grad[i][b]};
  tLanes V = {elem[0]->volume, elem[1]->volume, elem[2]->volume, elem[3]->volume};
  const tLanes zero = {0.0, 0.0, 0.0, 0.0};
  tLanes D[3][3], G[3], S[3];
  for (int a = 0; a < 3; a++) {
    G[a] = S[a] = zero;
    for (int b = 0; b < 3; b++) D[a][b] = zero;
  }
  for (int i = 0; i < 4; i++) {
    tLanes eps = {field[0][i][3], field[1][i][3], field[2][i][3], field[3][i][3]};
    for (int a = 0; a < 3; a++) {
      tLanes v = {field[0][i][a], field[1][i][a], field[2][i][a], field[3][i][a]};
      for (int b = 0; b < 3; b++) D[a][b] += v * g[i][b];
      G[a] += eps * g[i][a];
      S[a] += v;
    }
  }
  tLanes div = D[0][0] + D[1][1] + D[2][2];
  double mu = mu0 + 0.0;
  tLanes tau[3][3], flux[3];
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++)
      tau[a][b] = mu * (D[a][b] + D[b][a]) - (a == b ? kTwoThirds * mu * div : zero);
  for (int a = 0; a < 3; a++) {
    flux[a] = zero;
    for (int b = 0; b < 3; b++) flux[a] += tau[a][b] * S[b];
  }
  tLanes quarterV = V * 0.25, lamV = lam * V;
  for (int i = 0; i < 4; i++) {
    tLanes add[4], work = zero, heat = zero;
    for (int a = 0; a < 3; a++) {
      tLanes force = zero;
      for (int b = 0; b < 3; b++) force += tau[a][b] * g[i][b];
      add[a] = V * force;
      work += g[i][a] * flux[a];
      heat += g[i][a] * G[a];
    }
    add[3] = quarterV * work + lamV * heat;
    for (int k = 0; k < 4; k++)
      for (int a = 0; a < 4; a++) out[k][i][a] = add[a][k];
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) static void sumsWide(const tDualElem *const *elem,
                                                     const double *const (*field)[4], double mu0,
                                                     double lam, double (*out)[4][4]) {
  sums(elem, field, mu0, lam, out);
}
#endif

static void sumsPlain(const tDualElem *const *elem, const double *const (*field)[4], double mu0,
                      double lam, double (*out)[4][4]) {
  sums(elem, field, mu0, lam, out);
}

static int plainOnly = 0;

int ViscBatch_Wide(void) {
#if defined(__x86_64__)
  static const int wide = __builtin_cpu_supports("avx2");
  return wide && !plainOnly;
#else
  return 0;
#endif
}

int ViscBatch_SetPlain(int on) {
  int was = plainOnly;
  plainOnly = on;
  return was;
}

void ViscBatch_Sums(const tDualElem *const elem[VISCBATCH_LANES],
                    const double *const field[VISCBATCH_LANES][4], double mu0, double lam,
                    double out[VISCBATCH_LANES][4][4]) {
#if defined(__x86_64__)
  if (ViscBatch_Wide()) {
    sumsWide(elem, field, mu0, lam, out);
    return;
  }
#endif
  sumsPlain(elem, field, mu0, lam, out);
}
