// Least-squares reconstruction weights and their use (see recon.h).
//
// For cell i with data points k (itself and its face neighbours), offsets
// d_k = centroid_k - centroid_i and rows r_k = (1, d_k): the fitted value at
// the centroid is e0 . M^-1 sum_k r_k u_k with M = sum_k r_k r_k^T, so the
// weight of point k is (M^-1 e0) . r_k; the weights sum to 1 because
// sum_k r_k = M e0. M is solved by Gaussian elimination with pivoting; a
// pivot below 1e-12 of the matrix scale (points nearly on a plane) leaves
// the cell with weight 1 on itself, like a boundary cell.
#include "recon.h"

#include <cmath>
#include <cstring>

#include "memory.h"

static void centroidOf(const tSolverElem *e, double *c) {
  const tPoint *const *v = e->elem->vertex;
  c[0] = (v[0]->x + v[1]->x + v[2]->x + v[3]->x) * 0.25;
  c[1] = (v[0]->y + v[1]->y + v[2]->y + v[3]->y) * 0.25;
  c[2] = (v[0]->z + v[1]->z + v[2]->z + v[3]->z) * 0.25;
}

// Solves m x = b (4 x 4, destroyed) in place; 0 when a pivot is below tiny.
static int solve4(double m[4][4], double *b, double tiny) {
  for (int c = 0; c < 4; c++) {
    int p = c;
    for (int r = c + 1; r < 4; r++)
      if (fabs(m[r][c]) > fabs(m[p][c])) p = r;
    if (!(fabs(m[p][c]) > tiny)) return 0;
    for (int k = 0; k < 4; k++) {
      double t = m[c][k];
      m[c][k] = m[p][k];
      m[p][k] = t;
    }
    double t = b[c];
    b[c] = b[p];
    b[p] = t;
    for (int r = 0; r < 4; r++) {
      if (r == c) continue;
      double f = m[r][c] / m[c][c];
      for (int k = 0; k < 4; k++) m[r][k] -= f * m[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int c = 0; c < 4; c++) b[c] /= m[c][c];
  return 1;
}

// Weights of one cell with all four neighbours; 0 when its fit is singular.
static int fitWeights(const tSolver *solver, uint32_t i, const int32_t *nb, double *w) {
  double ci[3], rows[5][4], m[4][4] = {{0}};
  centroidOf(&solver->elems[i], ci);
  double scale = 0;
  for (int k = 0; k < 5; k++) {
    double c[3] = {ci[0], ci[1], ci[2]};
    if (k > 0) centroidOf(&solver->elems[nb[k - 1]], c);
    rows[k][0] = 1;
    for (int a = 0; a < 3; a++) rows[k][a + 1] = c[a] - ci[a];
    for (int a = 0; a < 4; a++)
      for (int b = 0; b < 4; b++) m[a][b] += rows[k][a] * rows[k][b];
  }
  for (int a = 1; a < 4; a++) scale = fmax(scale, m[a][a]);
  double x[4] = {1, 0, 0, 0};
  if (!solve4(m, x, 1e-12 * scale)) return 0;
  for (int k = 0; k < 5; k++)
    w[k] = x[0] * rows[k][0] + x[1] * rows[k][1] + x[2] * rows[k][2] + x[3] * rows[k][3];
  return 1;
}

static void addNeighbour(int32_t *nb, uint32_t other) {
  for (int k = 0; k < 4; k++)
    if (nb[k] < 0) {
      nb[k] = (int32_t)other;
      return;
    }
}

static void fillNeighbours(const tSolver *solver, tRecon *r) {
  for (uint32_t i = 0; i < solver->nElems; i++)
    for (int k = 0; k < 4; k++) r->nb[i][k] = -1;
  for (int32_t j = 0; j < solver->nFaces; j++) {
    const tFace *f = &solver->faces[j];
    if (f->side != 0) continue;
    addNeighbour(r->nb[f->owner], (uint32_t)f->neighbour);
    addNeighbour(r->nb[f->neighbour], f->owner);
  }
}

tRecon *Recon_Create(const tSolver *solver) {
  if (!solver) return nullptr;
  tRecon *r = (tRecon *)Memory_Get(sizeof(tRecon));
  if (!r) return nullptr;
  uint32_t n = solver->nElems;
  r->nCells = n;
  r->nb = (int32_t(*)[4])Memory_Get((n ? n : 1) * sizeof *r->nb);
  r->w = r->nb ? (double(*)[5])Memory_Get((n ? n : 1) * sizeof *r->w) : nullptr;
  if (!r->w) {
    Recon_Free(r);
    return nullptr;
  }
  fillNeighbours(solver, r);
  for (uint32_t i = 0; i < n; i++) {
    double *w = r->w[i];
    int full = r->nb[i][3] >= 0;
    if (!full || !fitWeights(solver, i, r->nb[i], w)) {
      w[0] = 1;
      w[1] = w[2] = w[3] = w[4] = 0;
    }
  }
  return r;
}

void Recon_Free(tRecon *recon) {
  if (!recon) return;
  Memory_Free(recon->nb);
  Memory_Free(recon->w);
  Memory_Free(recon);
}

void Recon_Gather(const tRecon *recon, const double *in, double *out) {
  for (uint32_t i = 0; i < recon->nCells; i++) {
    const double *w = recon->w[i];
    for (int a = 0; a < 3; a++) out[3 * i + a] = w[0] * in[3 * i + a];
    for (int k = 0; k < 4; k++) {
      int32_t j = recon->nb[i][k];
      if (j < 0 || w[k + 1] == 0) continue;
      for (int a = 0; a < 3; a++) out[3 * i + a] += w[k + 1] * in[3 * j + a];
    }
  }
}

void Recon_Scatter(const tRecon *recon, const double *in, double *out) {
  for (uint32_t i = 0; i < recon->nCells; i++) {
    const double *w = recon->w[i];
    for (int a = 0; a < 3; a++) out[3 * i + a] += w[0] * in[3 * i + a];
    for (int k = 0; k < 4; k++) {
      int32_t j = recon->nb[i][k];
      if (j < 0 || w[k + 1] == 0) continue;
      for (int a = 0; a < 3; a++) out[3 * j + a] += w[k + 1] * in[3 * i + a];
    }
  }
}
