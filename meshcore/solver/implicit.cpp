// The implicit step (see implicit.h): its table of faces by cell, the
// diagonal, the Jacobi sweeps and the increments' positivity.
#include "implicit.h"

#include <cmath>

#include "linlimit.h"
#include "memory.h"
#include "team.h"

// The least share of a cell's density and pressure that an increment keeps.
static const double kKeep = 0.5;

static void buildTable(tImplicit *m, const tSolver *s) {
  uint8_t *count = (uint8_t *)m->diag;  // the diagonal's room counts the slots meanwhile
  for (uint32_t i = 0; i < m->nCells; i++) {
    count[i] = 0;
    for (int k = 0; k < 4; k++) {
      m->nb[i][k] = -1;
      m->area[i][k][0] = m->area[i][k][1] = m->area[i][k][2] = 0;
    }
  }
  for (int32_t j = 0; j < s->nFaces; j++) {
    const tFace *f = &s->faces[j];
    uint32_t cells[2] = {f->owner, (uint32_t)f->neighbour};
    for (int side = 0; side < (f->side == 0 ? 2 : 1); side++) {
      uint32_t i = cells[side];
      if (count[i] == 4) continue;  // a fifth face: the set-up refuses such meshes
      int k = count[i]++;
      m->nb[i][k] = f->side == 0 ? (int32_t)cells[1 - side] : -1;
      for (int a = 0; a < 3; a++) m->area[i][k][a] = (side ? -f->area : f->area) * f->normal[a];
    }
  }
}

int Implicit_Attach(tSolver *solver, double cfl) {
  if (!solver || !(cfl > 0) || !std::isfinite(cfl)) return 0;
  tImplicit *m = (tImplicit *)Memory_GetZeroed(1, sizeof(tImplicit));
  if (!m) return 0;
  size_t n = solver->nElems ? solver->nElems : 1;
  m->nCells = solver->nElems;
  m->cfl = cfl;
  m->nb = (int32_t(*)[4])Memory_Get(n * sizeof *m->nb);
  m->area = m->nb ? (double(*)[4][3])Memory_Get(n * sizeof *m->area) : nullptr;
  m->diag = m->area ? (double *)Memory_Get(n * sizeof *m->diag) : nullptr;
  m->dq = m->diag ? (double(*)[5])Memory_Get(n * sizeof *m->dq) : nullptr;
  m->next = m->dq ? (double(*)[5])Memory_Get(n * sizeof *m->next) : nullptr;
  m->lambda = m->next ? (double(*)[4])Memory_Get(n * sizeof *m->lambda) : nullptr;
  m->flux = m->lambda ? (double(*)[4][5])Memory_Get(n * sizeof *m->flux) : nullptr;
  double *dt = m->next && !solver->localDt ? (double *)Memory_GetZeroed(n, sizeof(double)) : nullptr;
  if (!m->flux || (!solver->localDt && !dt)) {
    Memory_Free(m->nb);
    Memory_Free(m->area);
    Memory_Free(m->diag);
    Memory_Free(m->dq);
    Memory_Free(m->next);
    Memory_Free(m->lambda);
    Memory_Free(m);
    return 0;
  }
  if (dt) solver->localDt = dt;
  buildTable(m, solver);
  solver->implicit = m;
  return 1;
}

// The physical flux of conserved state q through the area vector a (the
// unit normal times the area), and |v . a| + c |a|.
static double physicalFlux(const double *q, const double *a, double kappa, double *f) {
  double r = 1 / q[0];
  double un = (q[1] * a[0] + q[2] * a[1] + q[3] * a[2]) * r;
  double p = (q[4] - 0.5 * r * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3])) * (kappa - 1);
  f[0] = q[0] * un;
  for (int d = 0; d < 3; d++) f[d + 1] = q[d + 1] * un + p * a[d];
  f[4] = (q[4] + p) * un;
  double c = sqrt(kappa * (p > 0 ? p : 0) * r);
  return fabs(un) + c * sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

static double spectral(const double *q, const double *a, double kappa) {
  double f[5];
  return physicalFlux(q, a, kappa, f);
}

// The diagonal, each face's lambda and neighbour's flux, and the first
// increments, -V R / D.
static void start(tSolver *s, uint32_t lo, uint32_t hi, void *) {
  tImplicit *m = s->implicit;
  for (uint32_t i = lo; i < hi; i++) {
    const tSolverElem *e = &s->elems[i];
    double volume = 1 / e->invVol, sum = 0;
    for (int k = 0; k < 4; k++) {
      const double *a = m->area[i][k];
      double lambda = spectral(e->state, a, s->kappa);
      int32_t j = m->nb[i][k];
      if (j >= 0) {
        double other = physicalFlux(s->elems[j].state, a, s->kappa, m->flux[i][k]);
        if (other > lambda) lambda = other;
      }
      m->lambda[i][k] = lambda;
      sum += lambda;
    }
    m->diag[i] = volume / s->localDt[i] + 0.5 * sum;
    for (int v = 0; v < 5; v++) m->dq[i][v] = -volume * e->resid[v] / m->diag[i];
  }
}

// One Jacobi sweep: next from the neighbours' dq.
static void sweep(tSolver *s, uint32_t lo, uint32_t hi, void *) {
  tImplicit *m = s->implicit;
  for (uint32_t i = lo; i < hi; i++) {
    const tSolverElem *e = &s->elems[i];
    double rhs[5];
    for (int v = 0; v < 5; v++) rhs[v] = -e->resid[v] / e->invVol;
    for (int k = 0; k < 4; k++) {
      int32_t j = m->nb[i][k];
      if (j < 0) continue;
      const double *qj = s->elems[j].state, *dj = m->dq[j], *f0 = m->flux[i][k];
      double moved[5], f1[5], lambda = m->lambda[i][k];
      for (int v = 0; v < 5; v++) moved[v] = qj[v] + dj[v];
      physicalFlux(moved, m->area[i][k], s->kappa, f1);
      for (int v = 0; v < 5; v++) rhs[v] -= 0.5 * (f1[v] - f0[v] - lambda * dj[v]);
    }
    for (int v = 0; v < 5; v++) m->next[i][v] = rhs[v] / m->diag[i];
  }
}

// Each increment shrunk to keep half its cell's density and pressure.
static void keepPositive(tSolver *s, uint32_t lo, uint32_t hi, void *) {
  tImplicit *m = s->implicit;
  for (uint32_t i = lo; i < hi; i++) {
    const double *q = s->elems[i].state;
    double p = (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) * (s->kappa - 1);
    double t = LinLimit_Admissible(q, m->dq[i], kKeep * q[0], kKeep * p / (s->kappa - 1));
    if (t < 1)
      for (int v = 0; v < 5; v++) m->dq[i][v] *= t;
  }
}

void Implicit_Solve(tSolver *solver, tSolverTeam *team) {
  if (!solver || !solver->implicit) return;
  tImplicit *m = solver->implicit;
  SolverTeam_Cells(team, solver, start, nullptr);
  for (int k = 0; k < IMPLICIT_SWEEPS; k++) {
    SolverTeam_Cells(team, solver, sweep, nullptr);
    double(*t)[5] = m->dq;
    m->dq = m->next;
    m->next = t;
  }
  SolverTeam_Cells(team, solver, keepPositive, nullptr);
}
