// Least-squares reconstruction weights and their use (see recon.h).
//
// For cell i with points k (itself, then behind each face), offsets d_k and
// rows r_k = (1, d_k): the fitted value at the centroid is
// e0 . M^-1 sum_k r_k u_k with M = sum_k r_k r_k^T, so the weight of point
// k is (M^-1 e0) . r_k; the weights sum to 1 because sum_k r_k = M e0. M is
// solved by Gaussian elimination with pivoting; a pivot below 1e-12 of the
// matrix scale leaves the cell with the unit own weight.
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

namespace {

// What stands behind face slot l of a cell.
struct tBehind {
  int32_t cell;      // neighbour index, or -1 for a ghost
  double offset[3];  // its point less the cell's centroid
  uint8_t kind;      // the ghost's side kind
  double normal[3];  // the face's unit normal out of the cell
  const double *wallVelocity;  // a moving wall's ghost: the wall's velocity, else none
};

}  // namespace

static const tBoundSide *sideOf(const tSolver *solver, int32_t side) {
  if (!solver->sides || side < 1 || (uint32_t)side > solver->maxSide) return nullptr;
  return &solver->sides[side - 1];
}

static uint8_t kindOf(const tSolver *solver, int32_t side) {
  const tBoundSide *b = sideOf(solver, side);
  return b ? b->kind : (uint8_t)SIDE_WALL;
}

// The four faces of cell i, from the solver's face array (each face once,
// with its owner and neighbour).
static void facesOf(const tSolver *solver, const int32_t *first, const int32_t *next, uint32_t i,
                    tBehind *behind) {
  double ci[3];
  centroidOf(&solver->elems[i], ci);
  int n = 0;
  for (int32_t j = first[i]; j >= 0 && n < 4; j = next[2 * j + (solver->faces[j].owner != i)]) {
    const tFace *f = &solver->faces[j];
    tBehind *b = &behind[n++];
    double sign = f->owner == i ? 1.0 : -1.0;
    for (int a = 0; a < 3; a++) b->normal[a] = sign * f->normal[a];
    if (f->side == 0) {
      b->cell = f->owner == i ? f->neighbour : (int32_t)f->owner;
      double c[3];
      centroidOf(&solver->elems[b->cell], c);
      for (int a = 0; a < 3; a++) b->offset[a] = c[a] - ci[a];
    } else {
      b->cell = -1;
      b->kind = kindOf(solver, f->side);
      b->wallVelocity = b->kind == SIDE_MOVING ? sideOf(solver, f->side)->wall.velocity : nullptr;
      // A vertex on the face lies furthest along the outward normal.
      double far = -HUGE_VAL;
      for (int k = 0; k < 4; k++) {
        const double *v = &solver->elems[i].elem->vertex[k]->x;
        double d = (v[0] - ci[0]) * b->normal[0] + (v[1] - ci[1]) * b->normal[1] +
                   (v[2] - ci[2]) * b->normal[2];
        if (d > far) far = d;
      }
      for (int a = 0; a < 3; a++) b->offset[a] = 2 * far * b->normal[a];
    }
  }
  for (; n < 4; n++) behind[n].cell = -2;  // a face that is not there
}

// Own weight (xx, yy, zz, xy, xz, yz) of a ghost of the given kind.
static void addGhost(double *self, double w, const tBehind *b) {
  double s = Sides_NoSlip(b->kind) ? -1.0 : 1.0;
  for (int a = 0; a < 3; a++) self[a] += s * w;
  if (b->kind != SIDE_SYMMETRY) return;
  const double *n = b->normal;
  self[0] -= 2 * w * n[0] * n[0];
  self[1] -= 2 * w * n[1] * n[1];
  self[2] -= 2 * w * n[2] * n[2];
  self[3] -= 2 * w * n[0] * n[1];
  self[4] -= 2 * w * n[0] * n[2];
  self[5] -= 2 * w * n[1] * n[2];
}

static void unitWeights(tRecon *r, uint32_t i) {
  for (int k = 0; k < 4; k++) r->w[i][k] = 0.0;
  double *s = r->self[i];
  s[0] = s[1] = s[2] = 1.0;
  s[3] = s[4] = s[5] = 0.0;
}

// The fit's weight of the cell's own point (*own) and of the points behind
// its faces (w); 0 when a face is missing or the fit is degenerate.
static int fitWeights(const tBehind *behind, double *own, double w[4]) {
  double rows[5][4] = {{1, 0, 0, 0}}, m[4][4] = {{0}};
  for (int k = 0; k < 4; k++) {
    if (behind[k].cell < -1) return 0;
    rows[k + 1][0] = 1;
    for (int a = 0; a < 3; a++) rows[k + 1][a + 1] = behind[k].offset[a];
  }
  for (int k = 0; k < 5; k++)
    for (int a = 0; a < 4; a++)
      for (int b = 0; b < 4; b++) m[a][b] += rows[k][a] * rows[k][b];
  double scale = fmax(m[1][1], fmax(m[2][2], m[3][3]));
  double x[4] = {1, 0, 0, 0};
  if (!solve4(m, x, 1e-12 * scale)) return 0;
  *own = x[0];
  for (int k = 0; k < 4; k++) {
    const double *q = rows[k + 1];
    w[k] = x[0] * q[0] + x[1] * q[1] + x[2] * q[2] + x[3] * q[3];
  }
  return 1;
}

static void fitCell(tRecon *r, uint32_t i, const tBehind *behind) {
  double own, w[4];
  if (!fitWeights(behind, &own, w)) return unitWeights(r, i);
  double *self = r->self[i];
  self[0] = self[1] = self[2] = own;
  self[3] = self[4] = self[5] = 0.0;
  for (int k = 0; k < 4; k++) {
    r->nb[i][k] = behind[k].cell;
    r->w[i][k] = behind[k].cell >= 0 ? w[k] : 0.0;
    if (behind[k].cell < 0) addGhost(self, w[k], &behind[k]);
  }
}

// A moving wall's ghost holds 2 v_w - v (the wall's velocity on the face):
// the part 2 w v_w that no cell value gives, summed over the cell's moving
// ghosts into bias; 0 when it has none (or its fit is degenerate).
static int movingBias(const tBehind *behind, double *bias) {
  int moving = 0;
  for (int k = 0; k < 4; k++) moving += behind[k].cell == -1 && behind[k].wallVelocity;
  double own, w[4];
  if (!moving || !fitWeights(behind, &own, w)) return 0;
  bias[0] = bias[1] = bias[2] = 0.0;
  for (int k = 0; k < 4; k++)
    if (behind[k].cell == -1 && behind[k].wallVelocity)
      for (int a = 0; a < 3; a++) bias[a] += 2 * w[k] * behind[k].wallVelocity[a];
  return 1;
}

// first[i]: a face of cell i; next[2 j + s]: the next face of the owner
// (s 0) or of the neighbour (s 1) of face j. -1 ends a list.
static int faceLists(const tSolver *solver, int32_t **first, int32_t **next) {
  uint32_t n = solver->nElems;
  size_t faces = solver->nFaces > 0 ? (size_t)solver->nFaces : 1;
  *first = (int32_t *)Memory_Get((n ? n : 1) * sizeof(int32_t));
  *next = (int32_t *)Memory_Get(2 * faces * sizeof(int32_t));
  if (!*first || !*next) return 0;
  for (uint32_t i = 0; i < n; i++) (*first)[i] = -1;
  for (int32_t j = solver->nFaces - 1; j >= 0; j--) {
    const tFace *f = &solver->faces[j];
    (*next)[2 * j] = (*first)[f->owner];
    (*first)[f->owner] = j;
    (*next)[2 * j + 1] = -1;
    if (f->side != 0) continue;
    (*next)[2 * j + 1] = (*first)[f->neighbour];
    (*first)[f->neighbour] = j;
  }
  return 1;
}

// fit(table, solver, i, behind) for every cell i of the solver with what
// stands behind its four faces; 0 when the face lists find no memory.
typedef void (*tCellFit)(void *table, const tSolver *solver, uint32_t i, const tBehind *behind);

static int overCells(const tSolver *solver, tCellFit fit, void *table) {
  int32_t *first = nullptr, *next = nullptr;
  int ok = faceLists(solver, &first, &next);
  for (uint32_t i = 0; ok && i < solver->nElems; i++) {
    tBehind behind[4];
    facesOf(solver, first, next, i, behind);
    fit(table, solver, i, behind);
  }
  Memory_Free(first);
  Memory_Free(next);
  return ok;
}

static void reconFit(void *table, const tSolver *, uint32_t i, const tBehind *behind) {
  tRecon *r = (tRecon *)table;
  for (int k = 0; k < 4; k++) r->nb[i][k] = -1;
  fitCell(r, i, behind);
}

// The bias of every cell with a moving wall's ghost, in cell order (counted
// only while r->bias is none).
static void biasFit(void *table, const tSolver *, uint32_t i, const tBehind *behind) {
  tRecon *r = (tRecon *)table;
  double bias[3];
  if (!movingBias(behind, bias)) return;
  if (r->bias) {
    r->biasCell[r->nBias] = i;
    for (int a = 0; a < 3; a++) r->bias[r->nBias][a] = bias[a];
  }
  r->nBias++;
}

static int hasMovingSide(const tSolver *solver) {
  for (uint32_t k = 0; solver->sides && k < solver->maxSide; k++)
    if (solver->sides[k].kind == SIDE_MOVING) return 1;
  return 0;
}

// The moving walls' biases (nothing without a moving side); 0 when memory
// runs out.
static int findBiases(const tSolver *solver, tRecon *r) {
  if (!hasMovingSide(solver)) return 1;
  if (!overCells(solver, biasFit, r)) return 0;
  uint32_t n = r->nBias;
  r->nBias = 0;
  r->biasCell = (uint32_t *)Memory_Get((n ? n : 1) * sizeof(uint32_t));
  r->bias = r->biasCell ? (double(*)[3])Memory_Get((n ? n : 1) * sizeof *r->bias) : nullptr;
  return r->bias && overCells(solver, biasFit, r);
}

// Slope weights of cell i: component a of the fit's gradient is
// (M^-1 e_a) . sum_k r_k u_k; the own point and the ghosts hold u_i.
static void gradientCell(tReconGradient *g, uint32_t i, const tBehind *behind) {
  double rows[5][4] = {{1, 0, 0, 0}}, m[4][4] = {{0}};
  for (int k = 0; k < 4; k++) {
    g->nb[i][k] = behind[k].cell >= 0 ? behind[k].cell : -1;
    for (int a = 0; a < 3; a++) g->w[i][k][a] = 0.0;
  }
  for (int a = 0; a < 3; a++) g->self[i][a] = 0.0;
  for (int k = 0; k < 4; k++) {
    if (behind[k].cell < -1) return;
    rows[k + 1][0] = 1;
    for (int a = 0; a < 3; a++) rows[k + 1][a + 1] = behind[k].offset[a];
  }
  for (int k = 0; k < 5; k++)
    for (int a = 0; a < 4; a++)
      for (int b = 0; b < 4; b++) m[a][b] += rows[k][a] * rows[k][b];
  double tiny = 1e-12 * fmax(m[1][1], fmax(m[2][2], m[3][3]));
  double x[3][4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int a = 0; a < 3; a++) {
    double mm[4][4];
    memcpy(mm, m, sizeof mm);
    if (!solve4(mm, x[a], tiny)) return;
  }
  for (int a = 0; a < 3; a++) {
    double self = x[a][0];
    for (int k = 0; k < 4; k++) {
      const double *q = rows[k + 1];
      double w = x[a][0] * q[0] + x[a][1] * q[1] + x[a][2] * q[2] + x[a][3] * q[3];
      if (behind[k].cell >= 0) g->w[i][k][a] = w;
      else self += w;
    }
    g->self[i][a] = self;
  }
}

static void gradientFit(void *table, const tSolver *, uint32_t i, const tBehind *behind) {
  gradientCell((tReconGradient *)table, i, behind);
}

tReconGradient *Recon_CreateGradient(const tSolver *solver) {
  if (!solver) return nullptr;
  tReconGradient *g = (tReconGradient *)Memory_GetZeroed(1, sizeof(tReconGradient));
  if (!g) return nullptr;
  uint32_t n = solver->nElems;
  g->nCells = n;
  g->nb = (int32_t(*)[4])Memory_Get((n ? n : 1) * sizeof *g->nb);
  g->w = g->nb ? (double(*)[4][3])Memory_Get((n ? n : 1) * sizeof *g->w) : nullptr;
  g->self = g->w ? (double(*)[3])Memory_Get((n ? n : 1) * sizeof *g->self) : nullptr;
  if (g->self && overCells(solver, gradientFit, g)) return g;
  Recon_FreeGradient(g);
  return nullptr;
}

void Recon_FreeGradient(tReconGradient *gradient) {
  if (!gradient) return;
  Memory_Free(gradient->nb);
  Memory_Free(gradient->w);
  Memory_Free(gradient->self);
  Memory_Free(gradient);
}

tRecon *Recon_Create(const tSolver *solver) {
  if (!solver) return nullptr;
  tRecon *r = (tRecon *)Memory_GetZeroed(1, sizeof(tRecon));
  if (!r) return nullptr;
  uint32_t n = solver->nElems;
  r->nCells = n;
  r->nb = (int32_t(*)[4])Memory_Get((n ? n : 1) * sizeof *r->nb);
  r->w = r->nb ? (double(*)[4])Memory_Get((n ? n : 1) * sizeof *r->w) : nullptr;
  r->self = r->w ? (double(*)[6])Memory_Get((n ? n : 1) * sizeof *r->self) : nullptr;
  if (r->self && overCells(solver, reconFit, r) && findBiases(solver, r)) return r;
  Recon_Free(r);
  return nullptr;
}

void Recon_Free(tRecon *recon) {
  if (!recon) return;
  Memory_Free(recon->nb);
  Memory_Free(recon->w);
  Memory_Free(recon->self);
  Memory_Free(recon->biasCell);
  Memory_Free(recon->bias);
  Memory_Free(recon);
}

void Recon_AddBias(const tRecon *recon, double *out) {
  for (uint32_t k = 0; k < recon->nBias; k++)
    for (int a = 0; a < 3; a++) out[3 * recon->biasCell[k] + a] += recon->bias[k][a];
}

// out = S v for the symmetric own weight S.
static void applySelf(const double *s, const double *v, double *out) {
  out[0] = s[0] * v[0] + s[3] * v[1] + s[4] * v[2];
  out[1] = s[3] * v[0] + s[1] * v[1] + s[5] * v[2];
  out[2] = s[4] * v[0] + s[5] * v[1] + s[2] * v[2];
}

void Recon_Gather(const tRecon *recon, const double *in, double *out) {
  for (uint32_t i = 0; i < recon->nCells; i++) {
    applySelf(recon->self[i], in + 3 * i, out + 3 * i);
    for (int k = 0; k < 4; k++) {
      int32_t j = recon->nb[i][k];
      if (j < 0) continue;
      for (int a = 0; a < 3; a++) out[3 * i + a] += recon->w[i][k] * in[3 * j + a];
    }
  }
}

void Recon_Scatter(const tRecon *recon, const double *in, double *out) {
  for (uint32_t i = 0; i < recon->nCells; i++) {
    double own[3];
    applySelf(recon->self[i], in + 3 * i, own);
    for (int a = 0; a < 3; a++) out[3 * i + a] += own[a];
    for (int k = 0; k < 4; k++) {
      int32_t j = recon->nb[i][k];
      if (j < 0) continue;
      for (int a = 0; a < 3; a++) out[3 * j + a] += recon->w[i][k] * in[3 * i + a];
    }
  }
}

double Recon_AbsWeight(const tRecon *recon, uint32_t i) {
  const double *s = recon->self[i];
  double rows = fmax(fabs(s[0]) + fabs(s[3]) + fabs(s[4]),
                     fmax(fabs(s[3]) + fabs(s[1]) + fabs(s[5]), fabs(s[4]) + fabs(s[5]) + fabs(s[2])));
  for (int k = 0; k < 4; k++) rows += fabs(recon->w[i][k]);
  return rows;
}
