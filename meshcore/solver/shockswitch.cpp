// The shock switch (see shockswitch.h): its neighbour table and the pass
// that marks the cells.
#include "shockswitch.h"

#include <cmath>

#include "geom.h"
#include "memory.h"
#include "team.h"

// Total energy less kinetic energy, times kappa - 1. For q = {1, 2, 0, 0, 4.5} and kappa 1.4 that
// is (4.5 - 2) * 0.4 = 1.
static double pressureOf(const double *q, double kappa) {
  return (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) * (kappa - 1);
}

static void buildNeighbours(tShockSwitch *w, const tSolver *s) {
  uint8_t *count = w->marked;  // the marks' room counts the slots while the table is built
  for (uint32_t i = 0; i < w->nCells; i++) {
    count[i] = 0;
    for (int k = 0; k < 4; k++) w->nb[i][k] = -1;
  }
  for (int32_t j = 0; j < s->nFaces; j++) {
    const tFace *f = &s->faces[j];
    if (f->side != 0) continue;
    uint32_t o = f->owner, n = (uint32_t)f->neighbour;
    // Slots fill in face array order, so k is not the tetrahedron's own face number, and the -1
    // entries come last.
    if (count[o] < 4) w->nb[o][count[o]++] = (int32_t)n;
    if (count[n] < 4) w->nb[n][count[n]++] = (int32_t)o;
  }
  // Left as they are, the counts would read as marks until the first update.
  for (uint32_t i = 0; i < w->nCells; i++) count[i] = 0;
}

int ShockSwitch_Attach(tSolver *solver) {
  if (!solver) return 0;
  tShockSwitch *w = (tShockSwitch *)Memory_GetZeroed(1, sizeof(tShockSwitch));
  if (!w) return 0;
  size_t n = solver->nElems ? solver->nElems : 1;
  w->nCells = solver->nElems;
  w->nb = (int32_t(*)[4])Memory_Get(n * sizeof *w->nb);
  w->marked = w->nb ? (uint8_t *)Memory_Get(n) : nullptr;
  if (!w->marked) {
    Memory_Free(w->nb);
    Memory_Free(w);
    return 0;
  }
  buildNeighbours(w, solver);
  solver->shock = w;
  return 1;
}

// Bits 0 and 1 of the strong set (HLLE and first-order face states): a
// jump above SHOCKSWITCH_FLAT towards neighbour k of cell i (pressures p
// and o) where the velocity falls towards it.
static uint8_t compressed(const tSolver *s, uint32_t i, int k, int32_t j, double p, double o) {
  const tShockSwitch *w = s->shock;
  // The jump is measured against the lower pressure, so both cells of a face judge it alike. The
  // negated test also returns 0 for a NaN.
  if (!w->strong || !(fabs(p - o) > SHOCKSWITCH_FLAT * (p < o ? p : o))) return 0;
  const double *a = s->elems[i].state, *b = s->elems[j].state, *e = w->toward[i][k];
  double dv = 0;
  for (int c = 0; c < 3; c++) dv += (b[c + 1] / b[0] - a[c + 1] / a[0]) * e[c];
  return dv < 0 ? 3 : 0;
}

// Writes only the marks of cells lo to hi - 1 and otherwise just reads, so ranges can run side by
// side. The loop ends early at 3, when both bits are set.
static void mark(tSolver *s, uint32_t lo, uint32_t hi, void *) {
  tShockSwitch *w = s->shock;
  for (uint32_t i = lo; i < hi; i++) {
    double p = pressureOf(s->elems[i].state, s->kappa);
    uint8_t m = 0;
    for (int k = 0; k < 4 && m != 3; k++) {
      int32_t j = w->nb[i][k];
      if (j < 0) continue;
      double o = pressureOf(s->elems[j].state, s->kappa);
      // With p = 1, a neighbour at 1.6 sets bit 0 (0.6 > 0.5) and one at 1.4 does not.
      if (fabs(p - o) > SHOCKSWITCH_JUMP * (p < o ? p : o)) m |= 1;
      if (!(m & 2)) m |= compressed(s, i, k, j, p, o);
    }
    w->marked[i] = m;
  }
}

static void centroidOf(const tVolElem *e, double *c) {
  const tPoint *const *v = e->vertex;
  Geom_Centroid(&v[0]->x, &v[1]->x, &v[2]->x, &v[3]->x, c);
}

int ShockSwitch_Strong(tSolver *solver) {
  if (!solver || !solver->shock || solver->shock->strong) return 1;
  tShockSwitch *w = solver->shock;
  w->toward = (double(*)[4][3])Memory_GetZeroed(w->nCells ? w->nCells : 1, sizeof *w->toward);
  if (!w->toward) return 0;
  for (uint32_t i = 0; i < w->nCells; i++) {
    double a[3];
    centroidOf(solver->elems[i].elem, a);
    for (int k = 0; k < 4; k++) {
      if (w->nb[i][k] < 0) continue;
      double b[3], len = 0;
      centroidOf(solver->elems[w->nb[i][k]].elem, b);
      for (int c = 0; c < 3; c++) len += (b[c] - a[c]) * (b[c] - a[c]);
      len = sqrt(len);
      // Coinciding centroids give a zero vector, whose dv of 0 never counts as compression.
      for (int c = 0; c < 3; c++) w->toward[i][k][c] = len > 0 ? (b[c] - a[c]) / len : 0;
    }
  }
  // Set last, since compressed reads toward as soon as strong is on.
  w->strong = 1;
  return 1;
}

int ShockSwitch_Flat(const tSolver *solver, uint32_t i) {
  return solver->shock && (solver->shock->marked[i] & 2);
}

int ShockSwitch_MirrorWalls(const tSolver *solver) {
  return solver->shock && solver->shock->strong;
}

// Must run after the states change and before the sweep, because ShockSwitch_Takes and
// ShockSwitch_Flat read the stored marks and recompute nothing.
void ShockSwitch_Update(tSolver *solver, tSolverTeam *team) {
  if (solver && solver->shock) SolverTeam_Cells(team, solver, mark, nullptr);
}

int ShockSwitch_Takes(const tSolver *solver, int32_t j) {
  const tShockSwitch *w = solver->shock;
  if (!w) return 0;
  const tFace *f = &solver->faces[j];
  // The side test comes first because a boundary face stores neighbour 0, which would otherwise
  // bring in cell 0's mark.
  return (w->marked[f->owner] & 1) || (f->side == 0 && (w->marked[f->neighbour] & 1));
}
