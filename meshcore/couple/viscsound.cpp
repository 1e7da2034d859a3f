// The sound physics' viscous and heat-conduction step (see viscsound.h).
//
// The element loops read and write nothing but tables: per element taking
// part its corner ranks, per point rank its field (velocity, eps) and its
// sums (force, energy); the dual points themselves are touched only where
// their cells' states come in and go out. Ranks are unique per point and
// below the mesh's nextRank.
#include "viscsound.h"

#include <cmath>
#include <cstring>

#include "console.h"
#include "memory.h"
#include "couple.h"
#include "normals.h"

static const double kTwoThirds = 0.6666666666666666;
static const double kFloor = 0.01;
static const double kRoom = 1.25;  // what the Lanczos estimate may miss of the largest eigenvalue
static const int kLanczos = 12;    // Lanczos steps of the estimate
static const uint32_t kNoRank = 0xffffffffu;

static double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// v less its parts along the row's held directions.
static void freePart(const tSoundRow *row, const double *v, double *out) {
  for (int a = 0; a < 3; a++) out[a] = v[a];
  for (int k = 0; k < row->nHeld; k++) {
    double d = dot3(out, row->held[k]);
    for (int a = 0; a < 3; a++) out[a] -= d * row->held[k][a];
  }
}

static void *zeroed(size_t count, size_t size) {
  void *p = Memory_Get((count ? count : 1) * size);
  if (p) memset(p, 0, (count ? count : 1) * size);
  return p;
}

// ---------------------------------------------------------------------------
// What an element needs of its corners.

namespace {

struct tElemFields {
  double D[3][3];   // velocity gradient, D[a][b] = d v_a / d x_b
  double div;
  double G[3];      // gradient of eps
  double vbar[3];   // mean corner velocity
};

}  // namespace

static void elemFields(const tViscousSound *s, uint32_t m, tElemFields *f) {
  const double(*g)[3] = s->active[m]->grad;
  *f = tElemFields{};
  for (int i = 0; i < 4; i++) {
    const double *v = s->field[s->corners[m][i]];
    for (int a = 0; a < 3; a++) {
      for (int b = 0; b < 3; b++) f->D[a][b] += v[a] * g[i][b];
      f->G[a] += v[3] * g[i][a];
      f->vbar[a] += 0.25 * v[a];
    }
  }
  f->div = f->D[0][0] + f->D[1][1] + f->D[2][2];
}

static void stressOf(const tElemFields *f, double mu, double tau[3][3]) {
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++)
      tau[a][b] = mu * (f->D[a][b] + f->D[b][a]) - (a == b ? kTwoThirds * mu * f->div : 0.0);
}

static int takesPart(const tDualElem *e) { return !DualElem_IsFlat(e) && e->volume * 0.0 == 0.0; }

// ---------------------------------------------------------------------------
// Set-up: tables, rows, elements.

static const tBoundSide *sideOf(const tAvgInfo *info, const tSolver *solver) {
  if (!solver->sides || info->bcSide < 1 || info->bcSide > solver->maxSide) return nullptr;
  return &solver->sides[info->bcSide - 1];
}

static int allocTables(tViscousSound *s) {
  uint32_t cells = s->solver->nElems;
  s->nRanks = s->dual->nextRank;
  s->nRows = s->dual->nAvgInfos;
  s->cellPoint = (tDualPoint **)zeroed(cells, sizeof(tDualPoint *));
  s->cellRank = (uint32_t *)zeroed(cells, sizeof(uint32_t));
  s->rows = (tSoundRow *)zeroed((size_t)s->nRows, sizeof(tSoundRow));
  s->rowOfRank = (int32_t *)zeroed(s->nRanks, sizeof(int32_t));
  s->field = (double(*)[4])zeroed(s->nRanks, sizeof *s->field);
  s->sum = (double(*)[4])zeroed(s->nRanks, sizeof *s->sum);
  s->cellIn = (double(*)[3])zeroed(cells, sizeof *s->cellIn);
  s->cellOut = (double(*)[3])zeroed(cells, sizeof *s->cellOut);
  s->cellEps = (double *)zeroed(cells, sizeof(double));
  return s->cellPoint && s->cellRank && s->rows && s->rowOfRank && s->field && s->sum &&
         s->cellIn && s->cellOut && s->cellEps;
}

static void linkCells(tViscousSound *s) {
  for (uint32_t j = 0; j < s->solver->nElems; j++) s->cellRank[j] = kNoRank;
  for (tDualPoint *p = s->dual->points; p; p = p->next) {
    if (p->solverElem >= 0 && (uint32_t)p->solverElem < s->solver->nElems) {
      s->cellPoint[p->solverElem] = p;
      s->cellRank[p->solverElem] = p->rank;
    }
    if (p->muExtra + s->mu > s->muMax) s->muMax = p->muExtra + s->mu;
  }
}

// The side that governs a boundary point: its record's (a wall wins there
// already), else an inlet among its sides, so that a point on an inlet's
// edge with a symmetry side or an outlet takes the inlet's velocity whichever
// side the record names.
static const tBoundSide *governingSide(const tAvgInfo *info, const tSolver *solver) {
  const tBoundSide *side = sideOf(info, solver);
  if (!side || side->kind == SIDE_WALL || side->kind == SIDE_INLET || !info->point) return side;
  for (uint32_t k = 1; k <= solver->maxSide; k++)
    if (solver->sides[k - 1].kind == SIDE_INLET && SideCode_Has((int32_t)k, info->point->solverElem))
      return &solver->sides[k - 1];
  return side;
}

static void setRows(tViscousSound *s) {
  for (uint32_t r = 0; r < s->nRanks; r++) s->rowOfRank[r] = -1;
  int32_t k = 0;
  for (tAvgInfo *info = s->dual->avgInfos; info && k < s->nRows; info = info->next, k++) {
    tSoundRow *row = &s->rows[k];
    const tBoundSide *side = governingSide(info, s->solver);
    row->info = info;
    row->side = side;
    row->n = info->point && info->point->rank < s->nRanks ? AvgInfo_Count(info) : 0;
    row->rank = info->point && info->point->rank < s->nRanks ? info->point->rank : kNoRank;
    row->kind = side ? side->kind : (uint8_t)SIDE_WALL;
    if (row->rank != kNoRank) s->rowOfRank[row->rank] = k;
    if (row->kind == SIDE_WALL || row->kind == SIDE_INLET) {
      row->nHeld = 3;
      for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) row->held[a][b] = a == b ? 1.0 : 0.0;
    }
  }
}

// Adds n (not yet unit) to the row's held directions unless it lies in their
// span.
static void holdDirection(tSoundRow *row, const double *n) {
  double v[3] = {n[0], n[1], n[2]}, size = sqrt(dot3(n, n));
  for (int k = 0; k < row->nHeld; k++) {
    double d = dot3(v, row->held[k]);
    for (int a = 0; a < 3; a++) v[a] -= d * row->held[k][a];
  }
  double left = sqrt(dot3(v, v));
  if (row->nHeld >= 3 || !(left > 1e-6 * size)) return;
  for (int a = 0; a < 3; a++) row->held[row->nHeld][a] = v[a] / left;
  row->nHeld++;
}

// The normal of every symmetry side a free row's point lies on (one side at
// a time, so that an edge between two symmetry planes holds both).
static int holdSymmetryNormals(tViscousSound *s) {
  double *normals = (double *)zeroed(3 * (size_t)s->nRows, sizeof(double));
  if (!normals) return 0;
  int ok = 1;
  for (uint32_t side = 1; side <= s->solver->maxSide && ok; side++) {
    if (s->solver->sides[side - 1].kind != SIDE_SYMMETRY) continue;
    ok = DualMesh_BoundaryNormals(s->solver, s->dual, NORMALS_KIND(SIDE_SYMMETRY), (int32_t)side,
                                  normals);
    for (int32_t k = 0; k < s->nRows && ok; k++) {
      const double *n = normals + 3 * k;
      if (s->rows[k].nHeld < 3 && dot3(n, n) > 0.0) holdDirection(&s->rows[k], n);
    }
  }
  Memory_Free(normals);
  return ok;
}

// The linked point of solver cell index, or none.
static tDualPoint *cellOf(const tViscousSound *s, int32_t index) {
  return index >= 0 && (uint32_t)index < s->solver->nElems ? s->cellPoint[index] : nullptr;
}

// The row of point rank r, or none.
static tSoundRow *rowOfRank(const tViscousSound *s, uint32_t r) {
  return r < s->nRanks && s->rowOfRank[r] >= 0 ? &s->rows[s->rowOfRank[r]] : nullptr;
}

static int hasRowCorner(const tViscousSound *s, const tDualElem *e) {
  for (int i = 0; i < 4; i++)
    if (rowOfRank(s, e->corner[i]->rank)) return 1;
  return 0;
}

// Element m of the active list: its corner ranks, the mean muExtra of its
// corners, and its share of its rows' diagonals.
static void addElement(tViscousSound *s, tDualElem *e) {
  uint32_t m = s->nActive++;
  s->active[m] = e;
  for (int i = 0; i < 4; i++) {
    s->corners[m][i] = e->corner[i]->rank;
    s->muExtra[m] += 0.25 * e->corner[i]->muExtra;
    tSoundRow *row = rowOfRank(s, e->corner[i]->rank);
    if (row) row->diag += e->volume * dot3(e->grad[i], e->grad[i]);
  }
  if (hasRowCorner(s, e)) s->edge[s->nEdge++] = m;
}

// The elements that take part (in list order), and those the sweeps walk.
static int findElements(tViscousSound *s) {
  uint32_t n = 0, edge = 0;
  for (tDualElem *e = s->dual->elems; e; e = e->next)
    if (takesPart(e)) n++, edge += hasRowCorner(s, e);
  for (tDualElem *e = s->dual->elems; e; e = e->next)
    for (int i = 0; takesPart(e) && i < 4; i++)
      if (e->corner[i]->rank >= s->nRanks) return 0;  // a corner of another mesh
  s->active = (tDualElem **)zeroed(n, sizeof(tDualElem *));
  s->corners = (uint32_t(*)[4])zeroed(n, sizeof *s->corners);
  s->muExtra = (double *)zeroed(n, sizeof(double));
  s->edge = (uint32_t *)zeroed(edge, sizeof(uint32_t));
  if (!s->active || !s->corners || !s->muExtra || !s->edge) return 0;
  for (tDualElem *e = s->dual->elems; e; e = e->next)
    if (takesPart(e)) addElement(s, e);
  s->flat = ViscFlat_View(s->nRanks, s->nActive, s->active, s->corners);
  if (!s->flat) Console_Error("ViscousSound_Create", "no memory for the element table");
  return s->flat != nullptr;
}

// y = D^-1 K x over the boundary rows (K: the Laplacian stiffness of the
// edge elements between row points; x, y by row).
static void boundaryOperator(const tViscousSound *s, const double *x, double *y) {
  for (int32_t k = 0; k < s->nRows; k++) y[k] = 0.0;
  for (uint32_t q = 0; q < s->nEdge; q++) {
    uint32_t m = s->edge[q];
    const tDualElem *e = s->active[m];
    double g[3] = {0, 0, 0};
    for (int i = 0; i < 4; i++) {
      int32_t k = s->rowOfRank[s->corners[m][i]];
      for (int a = 0; k >= 0 && a < 3; a++) g[a] += x[k] * e->grad[i][a];
    }
    for (int i = 0; i < 4; i++) {
      int32_t k = s->rowOfRank[s->corners[m][i]];
      if (k >= 0) y[k] += e->volume * dot3(e->grad[i], g);
    }
  }
  for (int32_t k = 0; k < s->nRows; k++) y[k] = s->rows[k].diag > 0 ? y[k] / s->rows[k].diag : 0;
}

// Damped Jacobi converges when relax times the largest eigenvalue of
// D^-1 K stays below 2; 30 power steps estimate it from below, and the
// factor 1.5 leaves room for the rest.
static int estimateRelax(tViscousSound *s) {
  s->relax = 1.0;
  if (s->nRows == 0) return 1;
  double *x = (double *)zeroed(2 * (size_t)s->nRows, sizeof(double)), *y = x + s->nRows;
  if (!x) return 0;
  for (int32_t k = 0; k < s->nRows; k++) x[k] = 1.0 + (k % 7) / 7.0;
  double largest = 0.0;
  for (int it = 0; it < 30; it++) {
    boundaryOperator(s, x, y);
    double num = 0, den = 0, norm = 0;
    for (int32_t k = 0; k < s->nRows; k++) {
      num += x[k] * s->rows[k].diag * y[k];
      den += x[k] * s->rows[k].diag * x[k];
      norm += y[k] * y[k];
    }
    largest = den > 0 ? num / den : 0.0;
    norm = sqrt(norm);
    if (!(norm > 0)) break;
    for (int32_t k = 0; k < s->nRows; k++) x[k] = y[k] / norm;
  }
  if (largest > 1.5) s->relax = 1.5 / largest;
  Memory_Free(x);
  return 1;
}

void ViscousSound_Free(tViscousSound *sound) {
  if (!sound) return;
  Recon_Free(sound->recon);
  Memory_Free(sound->cellPoint);
  Memory_Free(sound->cellRank);
  Memory_Free(sound->rows);
  Memory_Free(sound->rowOfRank);
  Memory_Free(sound->active);
  Memory_Free(sound->corners);
  Memory_Free(sound->muExtra);
  Memory_Free(sound->edge);
  Memory_Free(sound->field);
  Memory_Free(sound->sum);
  Memory_Free(sound->cellIn);
  Memory_Free(sound->cellOut);
  Memory_Free(sound->cellEps);
  ViscFlat_Free(sound->flat);
  Memory_Free(sound);
}

// ---------------------------------------------------------------------------
// The operator, from the cell tables cellIn (velocity) and cellEps (eps).
// Results: cellOut (the force on each cell, after the scatter) and
// sum[cell rank][3] (its energy).

// The cells' states into the tables (a density not above 0 floored first).
static void loadCells(tViscousSound *s) {
  for (uint32_t j = 0; j < s->solver->nElems; j++) {
    tDualPoint *p = s->cellPoint[j];
    if (!p) continue;
    if (!(p->q[0] > 0.0)) {
      Console_Printf("Density in point %6g %6g %6g..is less than 0...%g\n", p->x, p->y, p->z,
                     p->q[0]);
      p->q[0] = kFloor;
    }
    for (int a = 0; a < 3; a++) s->cellIn[j][a] = p->q[a + 1];
    s->cellEps[j] = p->q[4] / p->q[0] - 0.5 * dot3(&p->q[1], &p->q[1]);
  }
}

static double pointEps(const tDualPoint *p) {
  return p->q[0] > 0.0 ? p->q[4] / p->q[0] - 0.5 * dot3(&p->q[1], &p->q[1]) : 0.0;
}

// The linked points' eps and reconstructed velocity into the field; points
// that are neither linked nor on the boundary take part as corners with what
// they hold.
static void fillPoints(tViscousSound *s) {
  Recon_Gather(s->recon, &s->cellIn[0][0], &s->cellOut[0][0]);
  for (uint32_t j = 0; j < s->solver->nElems; j++) {
    uint32_t r = s->cellRank[j];
    if (r == kNoRank) continue;
    for (int a = 0; a < 3; a++) s->field[r][a] = s->cellOut[j][a];
    s->field[r][3] = s->cellEps[j];
  }
  for (tDualPoint *p = s->dual->points; p; p = p->next) {
    if (p->solverElem >= 0 || p->rank >= s->nRanks || s->rowOfRank[p->rank] >= 0) continue;
    for (int a = 0; a < 3; a++) s->field[p->rank][a] = p->q[a + 1];
    s->field[p->rank][3] = pointEps(p);
  }
}

static void reportEmpty(const tSoundRow *row) {
  const tDualPoint *p = row->info->point;
  Console_Printf("Error, don't know how to set rho in boundary point %g %g %g\n", p->x, p->y, p->z);
  Console_Printf("Error, don't know how to set e in boundary point %g %g %g\n", p->x, p->y, p->z);
  if (row->nHeld < 3)
    Console_Printf("Error, don't know how to set v in boundary point %g %g %g\n", p->x, p->y,
                   p->z);
}

// Means over the row's averaging cells of density, eps and velocity.
static void cellMeans(const tViscousSound *s, const tSoundRow *row, double *rho, double *eps,
                      double *v) {
  *rho = *eps = v[0] = v[1] = v[2] = 0.0;
  for (const tAvgIndex *a = row->info->averagepoints; a; a = a->next) {
    uint32_t j = (uint32_t)a->index;
    *rho += s->solver->elems[j].state[0];
    *eps += s->cellEps[j];
    for (int k = 0; k < 3; k++) v[k] += s->cellIn[j][k];
  }
  *rho /= row->n;
  *eps /= row->n;
  for (int k = 0; k < 3; k++) v[k] /= row->n;
}

// The row's point: means, and the velocity its kind says (an inlet's own
// velocity only for the real state, not for the operator alone).
static void meanRow(tViscousSound *s, const tSoundRow *row, int real) {
  tDualPoint *p = row->info->point;
  double *f = s->field[row->rank];
  if (row->n == 0) {
    if (real) reportEmpty(row);
    for (int a = 0; a < 3; a++) f[a] = real ? p->q[a + 1] : 0.0;
    f[3] = real ? pointEps(p) : 0.0;
    return;
  }
  double rho, eps, v[3];
  cellMeans(s, row, &rho, &eps, v);
  const tBoundSide *side = row->side;
  freePart(row, v, f);
  if (real && row->kind == SIDE_INLET && side) {
    rho = side->state[0];
    for (int a = 0; a < 3; a++) f[a] = side->state[a + 1] / rho;
  }
  f[3] = eps;
  if (real) p->q[0] = rho;
}

// One damped Jacobi sweep of the rows' own equations (force and heat sums
// of a boundary point zero), on the geometric operators (unit viscosity and
// conductivity). The force rows depend on the velocities alone and the heat
// rows on eps alone, so each moves only where its coefficient acts.
static void sweep(tViscousSound *s, int moveV, int moveEps) {
  for (int32_t k = 0; k < s->nRows; k++)
    if (s->rows[k].rank != kNoRank) memset(s->sum[s->rows[k].rank], 0, sizeof s->sum[0]);
  for (uint32_t q = 0; q < s->nEdge; q++) {
    uint32_t m = s->edge[q];
    const tDualElem *e = s->active[m];
    tElemFields f;
    double tau[3][3];
    elemFields(s, m, &f);
    stressOf(&f, 1.0, tau);
    for (int i = 0; i < 4; i++) {
      uint32_t r = s->corners[m][i];
      if (s->rowOfRank[r] < 0) continue;
      const double *g = e->grad[i];
      for (int a = 0; a < 3; a++) s->sum[r][a] += e->volume * dot3(tau[a], g);
      s->sum[r][3] += e->volume * dot3(g, f.G);
    }
  }
  for (int32_t k = 0; k < s->nRows; k++) {
    const tSoundRow *row = &s->rows[k];
    if (!(row->diag > 0.0) || row->n == 0) continue;
    double d[3], *f = s->field[row->rank];
    const double *sum = s->sum[row->rank];
    freePart(row, sum, d);
    if (moveEps) f[3] -= s->relax * sum[3] / row->diag;
    for (int a = 0; a < 3 && moveV; a++) f[a] -= s->relax * d[a] / (4.0 / 3.0 * row->diag);
  }
}

// Steps 1 and 2 from the tables: the boundary points' values. The sweeps
// move the velocities only under a viscosity and eps only under a
// conductivity (what no coefficient acts on stays at the means, also for
// the exporters: near shocks and no-slip walls the zero-row values of a
// field that no step uses overshoot the cells').
static void boundaryValues(tViscousSound *s, double mu, double lambda, int real) {
  fillPoints(s);
  for (int32_t k = 0; k < s->nRows; k++)
    if (s->rows[k].rank != kNoRank) meanRow(s, &s->rows[k], real);
  int moveV = (real ? s->muMax : mu) > 0.0, moveEps = lambda != 0.0;
  for (int i = 0; i < SOUND_SWEEPS && (moveV || moveEps); i++) sweep(s, moveV, moveEps);
}

// With real, the corners' muExtra adds to mu0 (the estimate of the time
// limit runs on the geometric operator alone).
// Only the corners with a rank in [lo, hi) gather.
static void elementStep(const tViscousSound *s, uint32_t m, uint32_t lo, uint32_t hi, double mu0,
                        double lambda, int real) {
  const tDualElem *e = s->active[m];
  tElemFields f;
  double tau[3][3], t[3], mu = real ? mu0 + s->muExtra[m] : mu0;
  elemFields(s, m, &f);
  stressOf(&f, mu, tau);
  for (int a = 0; a < 3; a++) t[a] = dot3(tau[a], f.vbar);
  double V = e->volume;
  for (int i = 0; i < 4; i++) {
    uint32_t r = s->corners[m][i];
    if (r < lo || r >= hi) continue;
    const double *g = e->grad[i];
    double *sum = s->sum[r];
    for (int a = 0; a < 3; a++) sum[a] += V * dot3(tau[a], g);
    sum[3] += V * dot3(g, t) + lambda * V * dot3(g, f.G);
  }
}

// Each boundary row in equal shares to its averaging cells: the energy
// whole, the force in its free directions.
static void shareRows(const tViscousSound *s) {
  for (int32_t k = 0; k < s->nRows; k++) {
    const tSoundRow *row = &s->rows[k];
    if (row->n == 0) continue;
    const double *b = s->sum[row->rank];
    double force[3];
    freePart(row, b, force);
    for (const tAvgIndex *a = row->info->averagepoints; a; a = a->next) {
      uint32_t r = cellOf(s, a->index) ? s->cellRank[a->index] : kNoRank;
      if (r == kNoRank) continue;
      for (int c = 0; c < 3; c++) s->sum[r][c] += force[c] / row->n;
      s->sum[r][3] += b[3] / row->n;
    }
  }
}

namespace {

struct tElementPass {
  const tViscousSound *s;
  double mu, lambda;
  int real;
};

}  // namespace

static void elementTask(void *context, int part, int) {
  const tElementPass *k = (const tElementPass *)context;
  ViscFlat_Walk(k->s->flat, part, [&](uint32_t m, uint32_t lo, uint32_t hi) {
    elementStep(k->s, m, lo, hi, k->mu, k->lambda, k->real);
  });
}

// Steps 1 to 5 from the tables, with the coefficients given; the element
// loop by the flat table's parts (each point's sums in list order).
static void applyOperator(tViscousSound *s, double mu, double lambda, int real) {
  boundaryValues(s, mu, lambda, real);
  memset(s->sum, 0, (size_t)(s->nRanks ? s->nRanks : 1) * sizeof s->sum[0]);
  tElementPass pass = {s, mu, lambda, real};
  Workers_Run(s->workers, ViscFlat_Parts(s->flat), elementTask, &pass);
  shareRows(s);
  uint32_t cells = s->solver->nElems;
  for (uint32_t j = 0; j < cells; j++) {
    uint32_t r = s->cellRank[j];
    for (int a = 0; a < 3; a++) {
      s->cellIn[j][a] = r != kNoRank ? s->sum[r][a] : 0.0;
      s->cellOut[j][a] = 0.0;
    }
  }
  Recon_Scatter(s->recon, &s->cellIn[0][0], &s->cellOut[0][0]);
}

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
  applyOperator(s, e->which == 0 ? 1.0 : 0.0, e->which == 1 ? 1.0 : 0.0, 0);
  for (uint32_t j = 0; j < cells; j++) {
    double iv = s->solver->elems[j].invVol;
    uint32_t r = s->cellRank[j];
    for (int a = 0; a < 3; a++) y[3 * j + a] = e->which == 0 ? s->cellOut[j][a] * iv : 0.0;
    if (e->which == 1) y[3 * j] = r != kNoRank ? s->sum[r][3] * iv : 0.0;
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

static int estimateRates(tViscousSound *s) {
  if (!(s->muMax > 0.0) && !(s->lambda > 0.0)) return 1;
  double *work = (double *)zeroed(9 * (size_t)s->solver->nElems, sizeof(double));
  if (!work) return 0;
  if (s->muMax > 0.0) s->rateMomentum = largestRate(s, 0, work);
  if (s->lambda > 0.0) s->rateHeat = largestRate(s, 1, work);
  Memory_Free(work);
  return 1;
}

tViscousSound *ViscousSound_Create(tDualMesh *dual, tSolver *solver, double rmi,
                                   double heatCond) {
  if (!dual || !solver) return nullptr;
  tViscousSound *s = (tViscousSound *)zeroed(1, sizeof(tViscousSound));
  if (!s) return nullptr;
  s->dual = dual;
  s->solver = solver;
  s->mu = s->muMax = rmi;
  s->lambda = heatCond;
  s->recon = Recon_Create(solver);
  int ok = s->recon && allocTables(s);
  if (ok) {
    linkCells(s);
    setRows(s);
    ok = holdSymmetryNormals(s) && findElements(s) && estimateRelax(s) && estimateRates(s);
  }
  if (ok) return s;
  ViscousSound_Free(s);
  return nullptr;
}

double ViscousSound_TimeLimit(const tViscousSound *sound) {
  double rate = fmax(sound->muMax * sound->rateMomentum, sound->lambda * sound->rateHeat);
  if (!(rate > 0.0)) return 0.0;
  double rho = HUGE_VAL;
  for (uint32_t j = 0; j < sound->solver->nElems; j++)
    rho = fmin(rho, sound->solver->elems[j].state[0]);
  return sound->solver->cfl * 2.0 * rho / (kRoom * rate);
}

// The boundary points' field into their states.
static void storeBoundary(tViscousSound *s) {
  for (int32_t k = 0; k < s->nRows; k++) {
    const tSoundRow *row = &s->rows[k];
    if (row->n == 0) continue;
    tDualPoint *p = row->info->point;
    const double *f = s->field[row->rank];
    for (int a = 0; a < 3; a++) p->q[a + 1] = f[a];
    p->q[4] = p->q[0] * (f[3] + 0.5 * dot3(f, f));
  }
}

void ViscousSound_SetWorkers(tViscousSound *sound, tWorkers *workers) {
  if (!sound) return;
  sound->workers = workers;
  ViscFlat_Share(sound->flat, Workers_Parts(workers));  // unshared when memory runs out: same bits
}

void ViscousSound_SetBoundaryPoints(tViscousSound *sound) {
  if (!sound) return;
  loadCells(sound);
  boundaryValues(sound, sound->mu, sound->lambda, 1);
  storeBoundary(sound);
}

void ViscousSound_Step(tViscousSound *sound, double dt) {
  if (!sound || !(sound->muMax > 0.0 || sound->lambda != 0.0)) return;
  loadCells(sound);
  applyOperator(sound, sound->mu, sound->lambda, 1);
  storeBoundary(sound);
  for (uint32_t j = 0; j < sound->solver->nElems; j++) {
    tDualPoint *p = sound->cellPoint[j];
    if (!p) continue;
    double f = dt * sound->solver->elems[j].invVol;
    for (int a = 0; a < 3; a++) p->q[a + 1] -= f * sound->cellOut[j][a] / p->q[0];
    p->q[4] -= f * sound->sum[sound->cellRank[j]][3];
  }
}
