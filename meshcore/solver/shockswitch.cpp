// The shock switch (see shockswitch.h): its neighbour table and the pass
// that marks the cells.
#include "shockswitch.h"

#include <cmath>

#include "memory.h"
#include "team.h"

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
    if (count[o] < 4) w->nb[o][count[o]++] = (int32_t)n;
    if (count[n] < 4) w->nb[n][count[n]++] = (int32_t)o;
  }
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

static void mark(tSolver *s, uint32_t lo, uint32_t hi, void *) {
  tShockSwitch *w = s->shock;
  for (uint32_t i = lo; i < hi; i++) {
    double p = pressureOf(s->elems[i].state, s->kappa);
    uint8_t m = 0;
    for (int k = 0; k < 4 && !m; k++) {
      int32_t j = w->nb[i][k];
      if (j < 0) continue;
      double o = pressureOf(s->elems[j].state, s->kappa);
      m = fabs(p - o) > SHOCKSWITCH_JUMP * (p < o ? p : o);
    }
    w->marked[i] = m;
  }
}

void ShockSwitch_Update(tSolver *solver, tSolverTeam *team) {
  if (solver && solver->shock) SolverTeam_Cells(team, solver, mark, nullptr);
}

int ShockSwitch_Takes(const tSolver *solver, int32_t j) {
  const tShockSwitch *w = solver->shock;
  if (!w) return 0;
  const tFace *f = &solver->faces[j];
  return w->marked[f->owner] || (f->side == 0 && w->marked[f->neighbour]);
}
