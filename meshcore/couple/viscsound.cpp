// The sound physics' viscous and heat-conduction step (see viscsound.h).
//
// The per-point work tables are indexed by storage rank (unique per point,
// below the mesh's nextRank), the per-cell ones by solver element. The
// boundary rows use the points' viscAcc as their sums during the sweeps; the
// element loop clears and refills them.
#include "viscsound.h"

#include <cmath>
#include <cstring>

#include "console.h"
#include "memory.h"
#include "normals.h"

static const double kTwoThirds = 0.6666666666666666;
static const double kFloor = 0.01;
static const double kRoom = 1.25;  // what 40 power steps may miss of the largest eigenvalue

static double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// v less its parts along the row's held directions.
static void freePart(const tSoundRow *row, const double *v, double *out) {
  for (int a = 0; a < 3; a++) out[a] = v[a];
  for (int k = 0; k < row->nHeld; k++) {
    double d = dot3(out, row->held[k]);
    for (int a = 0; a < 3; a++) out[a] -= d * row->held[k][a];
  }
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

static void elemFields(const tViscousSound *s, const tDualElem *e, tElemFields *f) {
  memset(f, 0, sizeof *f);
  for (int i = 0; i < 4; i++) {
    uint32_t r = e->corner[i]->rank;
    const double *v = s->vel[r], *g = e->grad[i];
    for (int a = 0; a < 3; a++) {
      for (int b = 0; b < 3; b++) f->D[a][b] += v[a] * g[b];
      f->G[a] += s->eps[r] * g[a];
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
// Set-up.

static const tBoundSide *sideOf(const tAvgInfo *info, const tSolver *solver) {
  if (!solver->sides || info->bcSide < 1 || info->bcSide > solver->maxSide) return nullptr;
  return &solver->sides[info->bcSide - 1];
}

static void *zeroed(size_t count, size_t size) {
  void *p = Memory_Get((count ? count : 1) * size);
  if (p) memset(p, 0, (count ? count : 1) * size);
  return p;
}

static int allocTables(tViscousSound *s) {
  uint32_t cells = s->solver->nElems;
  s->nRanks = s->dual->nextRank;
  s->nRows = s->dual->nAvgInfos;
  s->cellPoint = (tDualPoint **)zeroed(cells, sizeof(tDualPoint *));
  s->rows = (tSoundRow *)zeroed((size_t)s->nRows, sizeof(tSoundRow));
  s->rowOfRank = (int32_t *)zeroed(s->nRanks, sizeof(int32_t));
  s->vel = (double(*)[3])zeroed(s->nRanks, sizeof *s->vel);
  s->eps = (double *)zeroed(s->nRanks, sizeof(double));
  s->cellIn = (double(*)[3])zeroed(cells, sizeof *s->cellIn);
  s->cellOut = (double(*)[3])zeroed(cells, sizeof *s->cellOut);
  s->cellEps = (double *)zeroed(cells, sizeof(double));
  return s->cellPoint && s->rows && s->rowOfRank && s->vel && s->eps && s->cellIn &&
         s->cellOut && s->cellEps;
}

static void linkCells(tViscousSound *s) {
  for (tDualPoint *p = s->dual->points; p; p = p->next) {
    if (p->solverElem >= 0 && (uint32_t)p->solverElem < s->solver->nElems)
      s->cellPoint[p->solverElem] = p;
    if (p->muExtra + s->mu > s->muMax) s->muMax = p->muExtra + s->mu;
  }
}

static void setRows(tViscousSound *s) {
  for (uint32_t r = 0; r < s->nRanks; r++) s->rowOfRank[r] = -1;
  int32_t k = 0;
  for (tAvgInfo *info = s->dual->avgInfos; info && k < s->nRows; info = info->next, k++) {
    tSoundRow *row = &s->rows[k];
    const tBoundSide *side = sideOf(info, s->solver);
    row->info = info;
    row->n = AvgInfo_Count(info);
    row->kind = side ? side->kind : (uint8_t)SIDE_WALL;
    if (info->point && info->point->rank < s->nRanks) s->rowOfRank[info->point->rank] = k;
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

static const tSoundRow *rowOfPoint(const tViscousSound *s, const tDualPoint *p) {
  if (p->rank >= s->nRanks || s->rowOfRank[p->rank] < 0) return nullptr;
  return &s->rows[s->rowOfRank[p->rank]];
}

static int hasRowCorner(const tViscousSound *s, const tDualElem *e) {
  for (int i = 0; i < 4; i++)
    if (rowOfPoint(s, e->corner[i])) return 1;
  return 0;
}

// The elements the sweeps walk, and each row's diagonal.
static int findEdge(tViscousSound *s) {
  uint32_t n = 0;
  for (tDualElem *e = s->dual->elems; e; e = e->next) n += takesPart(e) && hasRowCorner(s, e);
  s->edge = (tDualElem **)zeroed(n, sizeof(tDualElem *));
  if (!s->edge) return 0;
  for (tDualElem *e = s->dual->elems; e; e = e->next) {
    if (!takesPart(e) || !hasRowCorner(s, e)) continue;
    s->edge[s->nEdge++] = e;
    for (int i = 0; i < 4; i++) {
      const tSoundRow *row = rowOfPoint(s, e->corner[i]);
      if (row) s->rows[row - s->rows].diag += e->volume * dot3(e->grad[i], e->grad[i]);
    }
  }
  return 1;
}

// y = D^-1 K x over the boundary rows (K: the Laplacian stiffness of the
// edge elements between row points; x, y by row).
static void boundaryOperator(const tViscousSound *s, const double *x, double *y) {
  for (int32_t k = 0; k < s->nRows; k++) y[k] = 0.0;
  for (uint32_t m = 0; m < s->nEdge; m++) {
    const tDualElem *e = s->edge[m];
    double g[3] = {0, 0, 0};
    for (int i = 0; i < 4; i++) {
      const tSoundRow *row = rowOfPoint(s, e->corner[i]);
      for (int a = 0; row && a < 3; a++) g[a] += x[row - s->rows] * e->grad[i][a];
    }
    for (int i = 0; i < 4; i++) {
      const tSoundRow *row = rowOfPoint(s, e->corner[i]);
      if (row) y[row - s->rows] += e->volume * dot3(e->grad[i], g);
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
    double num = 0, den = 0;
    for (int32_t k = 0; k < s->nRows; k++)
      num += x[k] * s->rows[k].diag * y[k], den += x[k] * s->rows[k].diag * x[k];
    largest = den > 0 ? num / den : 0.0;
    double norm = 0;
    for (int32_t k = 0; k < s->nRows; k++) norm += y[k] * y[k];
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
  Memory_Free(sound->rows);
  Memory_Free(sound->rowOfRank);
  Memory_Free(sound->edge);
  Memory_Free(sound->vel);
  Memory_Free(sound->eps);
  Memory_Free(sound->cellIn);
  Memory_Free(sound->cellOut);
  Memory_Free(sound->cellEps);
  Memory_Free(sound);
}

// ---------------------------------------------------------------------------
// The operator, from the cell tables: cellIn (velocity) and cellEps (eps).
// Results: cellOut (the force on each cell, after the scatter) and viscAcc[3]
// of each cell's point (its energy).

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

// The linked points' eps and reconstructed velocity into the point tables;
// points that are neither linked nor on the boundary take part as corners
// with what they hold.
static void fillPoints(tViscousSound *s) {
  Recon_Gather(s->recon, &s->cellIn[0][0], &s->cellOut[0][0]);
  for (uint32_t j = 0; j < s->solver->nElems; j++) {
    const tDualPoint *p = s->cellPoint[j];
    if (!p) continue;
    for (int a = 0; a < 3; a++) s->vel[p->rank][a] = s->cellOut[j][a];
    s->eps[p->rank] = s->cellEps[j];
  }
  for (tDualPoint *p = s->dual->points; p; p = p->next) {
    if (p->solverElem >= 0 || p->rank >= s->nRanks || s->rowOfRank[p->rank] >= 0) continue;
    for (int a = 0; a < 3; a++) s->vel[p->rank][a] = p->q[a + 1];
    s->eps[p->rank] = p->q[0] > 0.0 ? p->q[4] / p->q[0] - 0.5 * dot3(&p->q[1], &p->q[1]) : 0.0;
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
  uint32_t r = p->rank;
  if (row->n == 0) {
    if (real) reportEmpty(row);
    for (int a = 0; a < 3; a++) s->vel[r][a] = real ? p->q[a + 1] : 0.0;
    s->eps[r] = real && p->q[0] > 0.0 ? p->q[4] / p->q[0] - 0.5 * dot3(&p->q[1], &p->q[1]) : 0.0;
    return;
  }
  double rho, eps, v[3];
  cellMeans(s, row, &rho, &eps, v);
  const tBoundSide *side = sideOf(row->info, s->solver);
  freePart(row, v, s->vel[r]);
  if (real && row->kind == SIDE_INLET && side) {
    rho = side->state[0];
    for (int a = 0; a < 3; a++) s->vel[r][a] = side->state[a + 1] / rho;
  }
  s->eps[r] = eps;
  if (real) p->q[0] = rho;
}

// One damped Jacobi sweep of the rows' own equations (force and heat sums
// of a boundary point zero), on the geometric operators (unit viscosity and
// conductivity); the points' viscAcc hold the sums.
static void sweep(tViscousSound *s) {
  for (int32_t k = 0; k < s->nRows; k++) {
    double *acc = s->rows[k].info->point->viscAcc;
    acc[0] = acc[1] = acc[2] = acc[3] = 0.0;
  }
  for (uint32_t m = 0; m < s->nEdge; m++) {
    const tDualElem *e = s->edge[m];
    tElemFields f;
    double tau[3][3];
    elemFields(s, e, &f);
    stressOf(&f, 1.0, tau);
    for (int i = 0; i < 4; i++) {
      if (!rowOfPoint(s, e->corner[i])) continue;
      double *acc = e->corner[i]->viscAcc;
      const double *g = e->grad[i];
      for (int a = 0; a < 3; a++) acc[a] += e->volume * dot3(tau[a], g);
      acc[3] += e->volume * dot3(g, f.G);
    }
  }
  for (int32_t k = 0; k < s->nRows; k++) {
    const tSoundRow *row = &s->rows[k];
    const tDualPoint *p = row->info->point;
    if (!(row->diag > 0.0) || row->n == 0) continue;
    double d[3];
    freePart(row, p->viscAcc, d);
    s->eps[p->rank] -= s->relax * p->viscAcc[3] / row->diag;
    for (int a = 0; a < 3; a++) s->vel[p->rank][a] -= s->relax * d[a] / (4.0 / 3.0 * row->diag);
  }
}

// Steps 1 and 2 from the tables: the boundary points' values.
static void boundaryValues(tViscousSound *s, int real) {
  fillPoints(s);
  for (int32_t k = 0; k < s->nRows; k++)
    if (s->rows[k].info->point) meanRow(s, &s->rows[k], real);
  for (int i = 0; i < SOUND_SWEEPS; i++) sweep(s);
}

static void elementStep(const tViscousSound *s, tDualElem *e, double mu0, double lambda) {
  tElemFields f;
  double tau[3][3], t[3], mu = mu0;
  elemFields(s, e, &f);
  for (int i = 0; i < 4 && mu0 > 0.0; i++) mu += 0.25 * e->corner[i]->muExtra;
  stressOf(&f, mu, tau);
  for (int a = 0; a < 3; a++) t[a] = dot3(tau[a], f.vbar);
  double V = e->volume;
  for (int i = 0; i < 4; i++) {
    const double *g = e->grad[i];
    double *acc = e->corner[i]->viscAcc;
    for (int a = 0; a < 3; a++) acc[a] += V * dot3(tau[a], g);
    acc[3] += V * dot3(g, t) + lambda * V * dot3(g, f.G);
  }
}

// Each boundary row in equal shares to its averaging cells: the energy
// whole, the force in its free directions.
static void shareRows(const tViscousSound *s) {
  for (int32_t k = 0; k < s->nRows; k++) {
    const tSoundRow *row = &s->rows[k];
    const tDualPoint *b = row->info->point;
    if (row->n == 0 || !b) continue;
    double force[3];
    freePart(row, b->viscAcc, force);
    for (const tAvgIndex *a = row->info->averagepoints; a; a = a->next) {
      tDualPoint *p = cellOf(s, a->index);
      if (!p) continue;
      for (int c = 0; c < 3; c++) p->viscAcc[c] += force[c] / row->n;
      p->viscAcc[3] += b->viscAcc[3] / row->n;
    }
  }
}

// Steps 1 to 5 from the tables, with the coefficients given.
static void applyOperator(tViscousSound *s, double mu, double lambda, int real) {
  boundaryValues(s, real);
  for (tDualPoint *p = s->dual->points; p; p = p->next)
    p->viscAcc[0] = p->viscAcc[1] = p->viscAcc[2] = p->viscAcc[3] = 0.0;
  for (tDualElem *e = s->dual->elems; e; e = e->next)
    if (takesPart(e)) elementStep(s, e, mu, lambda);
  shareRows(s);
  uint32_t cells = s->solver->nElems;
  for (uint32_t j = 0; j < cells; j++) {
    const tDualPoint *p = s->cellPoint[j];
    for (int a = 0; a < 3; a++) {
      s->cellIn[j][a] = p ? p->viscAcc[a] : 0.0;
      s->cellOut[j][a] = 0.0;
    }
  }
  Recon_Scatter(s->recon, &s->cellIn[0][0], &s->cellOut[0][0]);
}

// ---------------------------------------------------------------------------
// The time limit: largest eigenvalues of the operators for unit density.

// The norm of y = V^-1 A x over that of x after 40 power steps, in the
// volume-weighted norm: for the force (which 0, unit viscosity) or the heat
// (which 1, unit conductivity); x starts as a fixed rough field. It creeps
// up to the largest eigenvalue from below.
static double largestRate(tViscousSound *s, int which) {
  uint32_t cells = s->solver->nElems;
  for (uint32_t j = 0; j < cells; j++) {
    double r = 1.0 + (double)((j * 7919u) % 13u) / 13.0;
    for (int a = 0; a < 3; a++) s->cellIn[j][a] = which == 0 ? r * (a == (int)(j % 3) ? 1 : -0.5) : 0;
    s->cellEps[j] = which == 1 ? r : 0.0;
  }
  double largest = 0.0;
  for (int it = 0; it < 40; it++) {
    double xx = 0, yy = 0;
    for (uint32_t j = 0; j < cells; j++)
      xx += (which == 0 ? dot3(s->cellIn[j], s->cellIn[j]) : s->cellEps[j] * s->cellEps[j]) /
            s->solver->elems[j].invVol;
    applyOperator(s, which == 0 ? 1.0 : 0.0, which == 1 ? 1.0 : 0.0, 0);
    for (uint32_t j = 0; j < cells; j++) {
      double iv = s->solver->elems[j].invVol;
      const tDualPoint *p = s->cellPoint[j];
      if (which == 1) s->cellOut[j][0] = p ? p->viscAcc[3] : 0.0, s->cellOut[j][1] = s->cellOut[j][2] = 0;
      for (int a = 0; a < 3; a++) s->cellOut[j][a] *= iv;
      yy += dot3(s->cellOut[j], s->cellOut[j]) / iv;
    }
    if (!(xx > 0.0) || !(yy > 0.0)) break;
    largest = sqrt(yy / xx);
    double norm = sqrt(yy);
    for (uint32_t j = 0; j < cells; j++) {
      for (int a = 0; a < 3; a++) s->cellIn[j][a] = which == 0 ? s->cellOut[j][a] / norm : 0.0;
      s->cellEps[j] = which == 1 ? s->cellOut[j][0] / norm : 0.0;
    }
  }
  return largest;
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
    ok = holdSymmetryNormals(s) && findEdge(s) && estimateRelax(s);
  }
  if (!ok) {
    ViscousSound_Free(s);
    return nullptr;
  }
  if (s->muMax > 0.0) s->rateMomentum = largestRate(s, 0);
  if (s->lambda > 0.0) s->rateHeat = largestRate(s, 1);
  return s;
}

double ViscousSound_TimeLimit(const tViscousSound *sound) {
  double rate = fmax(sound->muMax * sound->rateMomentum, sound->lambda * sound->rateHeat);
  if (!(rate > 0.0)) return 0.0;
  double rho = HUGE_VAL;
  for (uint32_t j = 0; j < sound->solver->nElems; j++)
    rho = fmin(rho, sound->solver->elems[j].state[0]);
  return sound->solver->cfl * 2.0 * rho / (kRoom * rate);
}

void ViscousSound_SetBoundaryPoints(tViscousSound *sound) {
  if (!sound) return;
  loadCells(sound);
  boundaryValues(sound, 1);
  for (int32_t k = 0; k < sound->nRows; k++) {
    tDualPoint *p = sound->rows[k].info->point;
    if (!p || sound->rows[k].n == 0) continue;
    const double *v = sound->vel[p->rank];
    for (int a = 0; a < 3; a++) p->q[a + 1] = v[a];
    p->q[4] = p->q[0] * (sound->eps[p->rank] + 0.5 * dot3(v, v));
  }
}

void ViscousSound_Step(tViscousSound *sound, double dt) {
  if (!sound || !(sound->muMax > 0.0 || sound->lambda != 0.0)) return;
  loadCells(sound);
  applyOperator(sound, sound->mu, sound->lambda, 1);
  for (int32_t k = 0; k < sound->nRows; k++) {
    tDualPoint *p = sound->rows[k].info->point;
    if (!p || sound->rows[k].n == 0) continue;
    const double *v = sound->vel[p->rank];
    for (int a = 0; a < 3; a++) p->q[a + 1] = v[a];
    p->q[4] = p->q[0] * (sound->eps[p->rank] + 0.5 * dot3(v, v));
  }
  for (uint32_t j = 0; j < sound->solver->nElems; j++) {
    tDualPoint *p = sound->cellPoint[j];
    if (!p) continue;
    double f = dt * sound->solver->elems[j].invVol;
    for (int a = 0; a < 3; a++) p->q[a + 1] -= f * sound->cellOut[j][a] / p->q[0];
    p->q[4] -= f * p->viscAcc[3];
  }
}
