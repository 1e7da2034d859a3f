// The sound step's tables (see soundsetup.h).
#include "soundsetup.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "boundrule.h"
#include "console.h"
#include "couple.h"
#include "memory.h"
#include "normals.h"
#include "soundgroups.h"
#include "soundop.h"

// ---------------------------------------------------------------------------
// Set-up: tables, rows, elements.

static int allocTables(tViscousSound *s) {
  uint32_t cells = s->solver->nElems;
  s->nRanks = s->dual->nextRank;
  s->nRows = s->dual->nAvgInfos;
  s->cellPoint = (tDualPoint **)Memory_GetZeroed(cells, sizeof(tDualPoint *));
  s->cellRank = (uint32_t *)Memory_GetZeroed(cells, sizeof(uint32_t));
  s->rows = (tSoundRow *)Memory_GetZeroed((size_t)s->nRows, sizeof(tSoundRow));
  s->rowOfRank = (int32_t *)Memory_GetZeroed(s->nRanks, sizeof(int32_t));
  s->field = (double(*)[4])Memory_GetZeroed(s->nRanks, sizeof *s->field);
  s->sum = (double(*)[4])Memory_GetZeroed(s->nRanks, sizeof *s->sum);
  s->cellIn = (double(*)[3])Memory_GetZeroed(cells, sizeof *s->cellIn);
  s->cellOut = (double(*)[3])Memory_GetZeroed(cells, sizeof *s->cellOut);
  s->cellEps = (double *)Memory_GetZeroed(cells, sizeof(double));
  return s->cellPoint && s->cellRank && s->rows && s->rowOfRank && s->field && s->sum &&
         s->cellIn && s->cellOut && s->cellEps;
}

static void linkCells(tViscousSound *s) {
  for (uint32_t j = 0; j < s->solver->nElems; j++) s->cellRank[j] = SOUND_NO_RANK;
  for (tDualPoint *p = s->dual->points; p; p = p->next) {
    if (p->solverElem >= 0 && (uint32_t)p->solverElem < s->solver->nElems) {
      s->cellPoint[p->solverElem] = p;
      s->cellRank[p->solverElem] = p->rank;
    }
    if (p->muExtra + s->mu > s->muMax) s->muMax = p->muExtra + s->mu;
    if (p->muExtra > s->muExtraMax) s->muExtraMax = p->muExtra;
  }
}

// Each row after the rule of its point (boundrule.h): the side that governs
// its velocity, which directions it holds, whether it holds eps.
static void setRows(tViscousSound *s) {
  for (uint32_t r = 0; r < s->nRanks; r++) s->rowOfRank[r] = -1;
  int32_t k = 0;
  for (tAvgInfo *info = s->dual->avgInfos; info && k < s->nRows; info = info->next, k++) {
    tSoundRow *row = &s->rows[k];
    tBoundRule rule = BoundRule_Of(info, s->solver);
    row->info = info;
    row->side = rule.side;
    row->n = info->point && info->point->rank < s->nRanks ? AvgInfo_Count(info) : 0;
    row->rank = info->point && info->point->rank < s->nRanks ? info->point->rank : SOUND_NO_RANK;
    row->kind = rule.kind;
    row->hot = rule.hot;
    row->holdsEps = rule.hot != 0;
    if (row->rank != SOUND_NO_RANK) s->rowOfRank[row->rank] = k;
    if (Sides_NoSlip(row->kind) || row->kind == SIDE_INLET) {
      row->nHeld = 3;
      for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) row->held[a][b] = a == b ? 1.0 : 0.0;
    }
  }
}

// Adds n (not yet unit) to the row's held directions unless it lies in their
// span.
static void holdDirection(tSoundRow *row, const double *n) {
  double v[3] = {n[0], n[1], n[2]}, size = sqrt(SoundOp_Dot3(n, n));
  for (int k = 0; k < row->nHeld; k++) {
    double d = SoundOp_Dot3(v, row->held[k]);
    for (int a = 0; a < 3; a++) v[a] -= d * row->held[k][a];
  }
  double left = sqrt(SoundOp_Dot3(v, v));
  if (row->nHeld >= 3 || !(left > 1e-6 * size)) return;
  for (int a = 0; a < 3; a++) row->held[row->nHeld][a] = v[a] / left;
  row->nHeld++;
}

// The velocities the moving walls' rows hold: their walls', less the parts
// along the symmetry normals planes[k] holds (no gas crosses a symmetry
// side, also where a wall slides into it).
static void wallVelocities(tViscousSound *s, const tSoundRow *planes) {
  for (int32_t k = 0; k < s->nRows; k++) {
    const tSoundRow *row = &s->rows[k];
    if (row->kind == SIDE_MOVING) SoundOp_FreePart(&planes[k], row->side->wall.velocity, s->wallV[k]);
  }
}

// The normal of every symmetry side a free row's point lies on (one side at
// a time, so that an edge between two symmetry planes holds both), and of
// those a moving wall's point lies on (their directions of its velocity
// are taken out of it).
static int holdSymmetryNormals(tViscousSound *s) {
  int moving = 0;
  for (int32_t k = 0; k < s->nRows; k++) moving += s->rows[k].kind == SIDE_MOVING;
  double *normals = (double *)Memory_GetZeroed(3 * (size_t)s->nRows, sizeof(double));
  tSoundRow *planes = moving ? (tSoundRow *)Memory_GetZeroed((size_t)s->nRows, sizeof(tSoundRow)) : nullptr;
  if (moving) s->wallV = (double(*)[3])Memory_GetZeroed((size_t)s->nRows, sizeof *s->wallV);
  int ok = normals && (!moving || (planes && s->wallV));
  for (uint32_t side = 1; side <= s->solver->maxSide && ok; side++) {
    if (s->solver->sides[side - 1].kind != SIDE_SYMMETRY) continue;
    ok = DualMesh_BoundaryNormals(s->solver, s->dual, NORMALS_KIND(SIDE_SYMMETRY), (int32_t)side,
                                  normals);
    for (int32_t k = 0; k < s->nRows && ok; k++) {
      const double *n = normals + 3 * k;
      if (!(SoundOp_Dot3(n, n) > 0.0)) continue;
      if (s->rows[k].nHeld < 3) holdDirection(&s->rows[k], n);
      else if (planes && s->rows[k].kind == SIDE_MOVING) holdDirection(&planes[k], n);
    }
  }
  if (ok && moving) wallVelocities(s, planes);
  Memory_Free(normals);
  Memory_Free(planes);
  return ok;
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

// 1 when e takes part alone; *k counts the elements that are not flat
// (the index of SoundGroups' table).
static int takesPartAlone(const tViscousSound *s, const tDualElem *e, uint32_t *k) {
  if (DualElem_IsFlat(e) || !(e->volume * 0.0 == 0.0)) return 0;
  return *k < s->nCandidates && s->elemAlone[(*k)++];
}

// The groups' shares of their rows' diagonals: V |grad|^2 of the group's
// mean gradients.
static void addGroupDiagonals(tViscousSound *s) {
  for (uint32_t g = 0; g < s->nGroups; g++)
    for (uint32_t k = s->groupFrom[g]; k < s->groupFrom[g + 1]; k++) {
      tSoundRow *row = rowOfRank(s, s->groupCorner[k]);
      const double *vg = s->groupVg[k];
      if (row) row->diag += SoundOp_Dot3(vg, vg) / s->groupVolume[g];
    }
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
    if (row) row->diag += e->volume * SoundOp_Dot3(e->grad[i], e->grad[i]);
  }
  if (hasRowCorner(s, e)) s->edge[s->nEdge++] = m;
}

// The elements that take part alone (in list order: soundgroups.h), and
// those the sweeps walk.
static int findElements(tViscousSound *s) {
  uint32_t n = 0, edge = 0, k = 0;
  for (tDualElem *e = s->dual->elems; e; e = e->next)
    if (!DualElem_IsFlat(e) && e->volume * 0.0 == 0.0)
      for (int i = 0; i < 4; i++)
        if (e->corner[i]->rank >= s->nRanks) return 0;  // a corner of another mesh
  if (!SoundGroups_Create(s)) return 0;
  for (tDualElem *e = s->dual->elems; e; e = e->next)
    if (takesPartAlone(s, e, &k)) n++, edge += hasRowCorner(s, e);
  s->active = (tDualElem **)Memory_GetZeroed(n, sizeof(tDualElem *));
  s->corners = (uint32_t(*)[4])Memory_GetZeroed(n, sizeof *s->corners);
  s->muExtra = (double *)Memory_GetZeroed(n, sizeof(double));
  s->edge = (uint32_t *)Memory_GetZeroed(edge, sizeof(uint32_t));
  if (!s->active || !s->corners || !s->muExtra || !s->edge) return 0;
  k = 0;
  for (tDualElem *e = s->dual->elems; e; e = e->next)
    if (takesPartAlone(s, e, &k)) addElement(s, e);
  addGroupDiagonals(s);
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
      if (k >= 0) y[k] += e->volume * SoundOp_Dot3(e->grad[i], g);
    }
  }
  for (uint32_t q = 0; q < s->nGroups; q++) {
    double g[3] = {0, 0, 0}, inv = 1.0 / s->groupVolume[q];
    for (uint32_t c = s->groupFrom[q]; c < s->groupFrom[q + 1]; c++) {
      int32_t k = s->rowOfRank[s->groupCorner[c]];
      for (int a = 0; k >= 0 && a < 3; a++) g[a] += x[k] * s->groupVg[c][a] * inv;
    }
    for (uint32_t c = s->groupFrom[q]; c < s->groupFrom[q + 1]; c++) {
      int32_t k = s->rowOfRank[s->groupCorner[c]];
      if (k >= 0) y[k] += SoundOp_Dot3(s->groupVg[c], g);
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
  double *x = (double *)Memory_GetZeroed(2 * (size_t)s->nRows, sizeof(double)), *y = x + s->nRows;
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


// The points neither linked nor on the boundary (the walk of every step
// that gives them their field would otherwise walk the whole point list),
// and the edge elements as a flat table for the sweeps; outside the pool.
static int walkTables(tViscousSound *s) {
  for (tDualPoint *p = s->dual->points; p; p = p->next)
    s->nOthers += p->solverElem < 0 && p->rank < s->nRanks && s->rowOfRank[p->rank] < 0;
  size_t edges = s->nEdge ? s->nEdge : 1;
  s->others = (tDualPoint **)calloc(s->nOthers ? s->nOthers : 1, sizeof(tDualPoint *));
  s->edgeElem = (tDualElem **)calloc(edges, sizeof(tDualElem *));
  s->edgeCorner = (uint32_t(*)[4])calloc(edges, sizeof *s->edgeCorner);
  if (s->others && s->edgeElem && s->edgeCorner)
    s->edgeFlat = ViscFlat_View(s->nRanks, s->nEdge, s->edgeElem, s->edgeCorner);
  if (!s->edgeFlat) {
    Console_Error("ViscousSound_Create", "no memory for the walks of %u edge elements", s->nEdge);
    return 0;
  }
  uint32_t k = 0;
  for (tDualPoint *p = s->dual->points; p; p = p->next)
    if (p->solverElem < 0 && p->rank < s->nRanks && s->rowOfRank[p->rank] < 0) s->others[k++] = p;
  for (uint32_t q = 0; q < s->nEdge; q++) {
    s->edgeElem[q] = s->active[s->edge[q]];
    for (int i = 0; i < 4; i++) s->edgeCorner[q][i] = s->corners[s->edge[q]][i];
  }
  return 1;
}

namespace {

// A face of a dual element whose three corners are boundary rows on one
// heat-flux side: its corners' ranks ascending, the element and the corner
// opposite the face.
struct tHeatFace {
  uint32_t rank[3];
  tDualElem *elem;
  int opposite;
  uint32_t side;
};

}  // namespace

static int compareFaces(const void *a, const void *b) {
  const tHeatFace *x = (const tHeatFace *)a, *y = (const tHeatFace *)b;
  for (int k = 0; k < 3; k++)
    if (x->rank[k] != y->rank[k]) return x->rank[k] < y->rank[k] ? -1 : 1;
  return 0;
}

// The first heat-flux side that the rows of the three ranks all lie on; 0
// for none.
static uint32_t commonHeatSide(const tViscousSound *s, const uint32_t *rank) {
  for (uint32_t k = 1; k <= s->solver->maxSide; k++) {
    if (s->solver->sides[k - 1].kind != SIDE_HEATFLUX) continue;
    int all = 1;
    for (int c = 0; c < 3 && all; c++) all = BoundRule_LiesOn(s->rows[s->rowOfRank[rank[c]]].info, k);
    if (all) return k;
  }
  return 0;
}

// Face opposite corner i of e when it lies on a heat-flux side (corners in
// ascending rank, as the element keeps them); 0 when not.
static int heatFace(const tViscousSound *s, tDualElem *e, int i, tHeatFace *f) {
  int n = 0;
  for (int c = 0; c < 4; c++) {
    if (c == i) continue;
    uint32_t r = e->corner[c]->rank;
    if (r >= s->nRanks || s->rowOfRank[r] < 0) return 0;
    f->rank[n++] = r;
  }
  f->elem = e;
  f->opposite = i;
  f->side = commonHeatSide(s, f->rank);
  return f->side != 0;
}

// The area of the face of e opposite corner i (from the corners: also of
// an element that takes part in a group or not at all).
static double faceArea(const tDualElem *e, int i) {
  const tDualPoint *c[3];
  int n = 0;
  for (int k = 0; k < 4; k++)
    if (k != i) c[n++] = e->corner[k];
  double u[3] = {c[1]->x - c[0]->x, c[1]->y - c[0]->y, c[1]->z - c[0]->z};
  double w[3] = {c[2]->x - c[0]->x, c[2]->y - c[0]->y, c[2]->z - c[0]->z};
  double x[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  return 0.5 * sqrt(SoundOp_Dot3(x, x));
}

// The heat the boundary faces of the dual mesh on heat-flux sides let in,
// a third of each face's area times
// the side's heat flux to each of its corners: the boundary term of the
// finite elements' own weak form, so that a linear temperature of the
// heat flux's slope is their exact steady state. A face is on the boundary
// when no other element has it.
static int faceHeat(tViscousSound *s) {
  size_t n = 0;
  tHeatFace f;
  for (tDualElem *e = s->dual->elems; e; e = e->next)
    for (int i = 0; i < 4; i++) n += heatFace(s, e, i, &f);
  tHeatFace *faces = (tHeatFace *)Memory_Get((n ? n : 1) * sizeof(tHeatFace));
  if (!faces) return 0;
  size_t k = 0;
  for (tDualElem *e = s->dual->elems; e && k < n; e = e->next)
    for (int i = 0; i < 4 && k < n; i++) k += heatFace(s, e, i, &faces[k]);
  qsort(faces, k, sizeof(tHeatFace), compareFaces);
  for (size_t a = 0, b; a < k; a = b) {
    for (b = a + 1; b < k && compareFaces(&faces[a], &faces[b]) == 0;) b++;
    if (b - a != 1) continue;
    double area = faceArea(faces[a].elem, faces[a].opposite);
    double heat = area / 3 * s->solver->sides[faces[a].side - 1].wall.heatFlux;
    for (int c = 0; c < 3; c++) s->heatIn[s->rowOfRank[faces[a].rank[c]]] += heat;
  }
  Memory_Free(faces);
  return 1;
}

// The heat each row's point lets in (none without a heat-flux side), and
// the table of the heat the rows that hold eps take (none without one).
static int findHeat(tViscousSound *s) {
  int holds = 0, any = 0;
  for (int32_t k = 0; k < s->nRows; k++) holds += s->rows[k].holdsEps;
  for (uint32_t k = 0; k < s->solver->maxSide; k++) any += s->solver->sides[k].kind == SIDE_HEATFLUX;
  if (holds) s->heatOut = (double *)Memory_GetZeroed((size_t)s->nRows, sizeof(double));
  if (holds && !s->heatOut) return 0;
  if (!any) return 1;
  s->heatIn = (double *)Memory_GetZeroed((size_t)s->nRows, sizeof(double));
  return s->heatIn && faceHeat(s);
}

int SoundSetup_Tables(tViscousSound *s) {
  if (!allocTables(s)) return 0;
  linkCells(s);
  setRows(s);
  return holdSymmetryNormals(s) && findHeat(s) && findElements(s) && walkTables(s) &&
         estimateRelax(s);
}
