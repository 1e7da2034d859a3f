// Limited linear reconstruction (see linrecon.h): the tables, the two
// passes per right-hand side (primitives, then gradient, limiter and face
// states) and their shares on a team.
#include "linrecon.h"

#include <cmath>
#include <cstring>

#include "memory.h"
#include "team.h"

namespace {

// A pass over the cells of a team's parts, with each part's fallbacks.
struct tPassRun {
  tSolverTeam *team;
  uint64_t fallbacks[WORKERS_MAX_PARTS];
};

}  // namespace

static void centroidOf(const tVolElem *e, double *c) {
  const tPoint *const *v = e->vertex;
  c[0] = (v[0]->x + v[1]->x + v[2]->x + v[3]->x) * 0.25;
  c[1] = (v[0]->y + v[1]->y + v[2]->y + v[3]->y) * 0.25;
  c[2] = (v[0]->z + v[1]->z + v[2]->z + v[3]->z) * 0.25;
}

// Centroid of face f: the owner's vertices less the one furthest behind
// the face (least along its outward normal).
static void faceCentroid(const tSolver *s, const tFace *f, double *c) {
  const tPoint *const *v = s->elems[f->owner].elem->vertex;
  int behind = 0;
  double least = 0;
  for (int k = 0; k < 4; k++) {
    double d = v[k]->x * f->normal[0] + v[k]->y * f->normal[1] + v[k]->z * f->normal[2];
    if (k == 0 || d < least) least = d, behind = k;
  }
  c[0] = c[1] = c[2] = 0;
  for (int k = 0; k < 4; k++) {
    if (k == behind) continue;
    c[0] += v[k]->x, c[1] += v[k]->y, c[2] += v[k]->z;
  }
  for (int a = 0; a < 3; a++) c[a] /= 3;
}

// Gives face side q (2 j or 2 j + 1) the next slot of cell i.
static void addSlot(tLinRecon *r, const tSolver *s, uint32_t i, size_t q, const double *fc) {
  uint8_t k = r->slots[i];
  r->slot[q] = k;
  if (k == 4) return;  // a fifth face: the set-up refuses such meshes
  r->slots[i]++;
  double c[3];
  centroidOf(s->elems[i].elem, c);
  for (int a = 0; a < 3; a++) r->offset[i][k][a] = fc[a] - c[a];
}

static void buildSlots(tLinRecon *r, const tSolver *s) {
  memset(r->slots, 0, r->nCells);
  for (int32_t j = 0; j < s->nFaces; j++) {
    const tFace *f = &s->faces[j];
    double fc[3];
    faceCentroid(s, f, fc);
    addSlot(r, s, f->owner, 2 * (size_t)j, fc);
    r->slot[2 * (size_t)j + 1] = 0;
    if (f->side == 0) addSlot(r, s, (uint32_t)f->neighbour, 2 * (size_t)j + 1, fc);
  }
}

int LinRecon_Attach(tSolver *solver) {
  if (!solver) return 0;
  tLinRecon *r = (tLinRecon *)Memory_GetZeroed(1, sizeof(tLinRecon));
  if (!r) return 0;
  size_t n = solver->nElems ? solver->nElems : 1;
  size_t sides = 2 * (size_t)(solver->nFaces > 0 ? solver->nFaces : 1);
  r->nCells = solver->nElems;
  r->nFaces = solver->nFaces;
  r->gradient = Recon_CreateGradient(solver);
  r->slots = r->gradient ? (uint8_t *)Memory_Get(n) : nullptr;
  r->slot = r->slots ? (uint8_t *)Memory_Get(sides) : nullptr;
  r->offset = r->slot ? (double(*)[4][3])Memory_Get(n * sizeof *r->offset) : nullptr;
  r->prim = r->offset ? (double(*)[5])Memory_Get(n * sizeof *r->prim) : nullptr;
  r->face = r->prim ? (double(*)[4][5])Memory_Get(n * sizeof *r->face) : nullptr;
  if (!r->face) {
    Recon_FreeGradient(r->gradient);
    Memory_Free(r->slots);
    Memory_Free(r->slot);
    Memory_Free(r->offset);
    Memory_Free(r->prim);
    Memory_Free(r);
    return 0;
  }
  buildSlots(r, solver);
  solver->linear = r;
  return 1;
}

static void primitives(tSolver *s, uint32_t lo, uint32_t hi) {
  double (*prim)[5] = s->linear->prim;
  for (uint32_t i = lo; i < hi; i++) {
    const double *q = s->elems[i].state;
    double rho = q[0];
    double v[3] = {q[1] / rho, q[2] / rho, q[3] / rho};
    prim[i][0] = rho;
    for (int a = 0; a < 3; a++) prim[i][a + 1] = v[a];
    prim[i][4] = (q[4] - 0.5 * (q[1] * v[0] + q[2] * v[1] + q[3] * v[2])) * (s->kappa - 1);
  }
}

// Gradient of the five primitives of cell i, and their range over the cell
// and its face neighbours.
static void slopesOf(const tLinRecon *r, uint32_t i, double grad[5][3], double lo[5],
                     double hi[5]) {
  const tReconGradient *g = r->gradient;
  const double *w = r->prim[i];
  for (int v = 0; v < 5; v++) {
    for (int a = 0; a < 3; a++) grad[v][a] = g->self[i][a] * w[v];
    lo[v] = hi[v] = w[v];
  }
  for (int k = 0; k < 4; k++) {
    int32_t j = g->nb[i][k];
    if (j < 0) continue;
    const double *u = r->prim[j];
    for (int v = 0; v < 5; v++) {
      for (int a = 0; a < 3; a++) grad[v][a] += g->w[i][k][a] * u[v];
      if (u[v] < lo[v]) lo[v] = u[v];
      if (u[v] > hi[v]) hi[v] = u[v];
    }
  }
}

// The conserved state of primitives w into q; 0 when its density or
// pressure is not positive (or not a number).
static int conserved(const double *w, double kappa, double *q) {
  if (!(w[0] > 0) || !(w[4] > 0)) return 0;
  q[0] = w[0];
  for (int a = 0; a < 3; a++) q[a + 1] = w[0] * w[a + 1];
  q[4] = w[4] / (kappa - 1) + 0.5 * w[0] * (w[1] * w[1] + w[2] * w[2] + w[3] * w[3]);
  return 1;
}

// Barth-Jespersen factor of one variable: the largest phi <= 1 with w +
// phi d within [lo, hi] for every face's change d, from the largest rise
// and fall alone (division rounds monotonically, so (hi - w) / up is the
// least of the (hi - w) / d over the rising faces, bit for bit).
static double limiter(double w, double lo, double hi, double up, double down) {
  double phi = 1;
  if (up > 0 && hi - w < up) phi = (hi - w) / up;
  if (down < 0 && lo - w > down) {
    double fall = (lo - w) / down;
    if (fall < phi) phi = fall;
  }
  return phi;
}

// The face values of cell i, and its fallbacks.
static uint64_t facesOf(tSolver *s, uint32_t i) {
  tLinRecon *r = s->linear;
  double grad[5][3], lo[5], hi[5], delta[4][5], up[5], down[5], phi[5];
  slopesOf(r, i, grad, lo, hi);
  const double *w = r->prim[i];
  int n = r->slots[i];
  for (int v = 0; v < 5; v++) up[v] = down[v] = 0;
  for (int k = 0; k < n; k++) {
    const double *d = r->offset[i][k];
    for (int v = 0; v < 5; v++) {
      double dv = grad[v][0] * d[0] + grad[v][1] * d[1] + grad[v][2] * d[2];
      delta[k][v] = dv;
      if (dv > up[v]) up[v] = dv;
      if (dv < down[v]) down[v] = dv;
    }
  }
  for (int v = 0; v < 5; v++) phi[v] = limiter(w[v], lo[v], hi[v], up[v], down[v]);
  uint64_t fallbacks = 0;
  for (int k = 0; k < n; k++) {
    double u[5];
    for (int v = 0; v < 5; v++) u[v] = w[v] + phi[v] * delta[k][v];
    double *q = r->face[i][k];
    if (conserved(u, s->kappa, q)) continue;
    memcpy(q, s->elems[i].state, 5 * sizeof(double));
    fallbacks++;
  }
  return fallbacks;
}

static uint64_t faceStates(tSolver *s, uint32_t lo, uint32_t hi) {
  const uint8_t *counted = s->linear->counted;
  uint64_t fallbacks = 0;
  for (uint32_t i = lo; i < hi; i++) {
    uint64_t here = facesOf(s, i);
    if (!counted || counted[i]) fallbacks += here;
  }
  return fallbacks;
}

static void primitivesPart(void *context, int p, int) {
  tSolverTeam *t = ((tPassRun *)context)->team;
  primitives(t->solver, t->cell[p], t->cell[p + 1]);
}

static void faceStatesPart(void *context, int p, int) {
  tPassRun *run = (tPassRun *)context;
  tSolverTeam *t = run->team;
  run->fallbacks[p] = faceStates(t->solver, t->cell[p], t->cell[p + 1]);
}

void LinRecon_Update(tSolver *solver, tSolverTeam *team) {
  if (!solver || !solver->linear) return;
  if (!team) {
    primitives(solver, 0, solver->nElems);
    solver->linear->fallbacks += faceStates(solver, 0, solver->nElems);
    return;
  }
  tPassRun run;
  run.team = team;
  Workers_Run(team->workers, team->parts, primitivesPart, &run);
  Workers_Run(team->workers, team->parts, faceStatesPart, &run);
  for (int p = 0; p < team->parts; p++) solver->linear->fallbacks += run.fallbacks[p];
}

int LinRecon_Active(const tSolver *solver) { return solver && solver->linear; }

uint64_t LinRecon_Fallbacks(const tSolver *solver) {
  return solver && solver->linear ? solver->linear->fallbacks : 0;
}

void LinRecon_CountOnly(tSolver *solver, const uint8_t *counted) {
  if (solver && solver->linear) solver->linear->counted = counted;
}

void LinRecon_SetFallbacks(tSolver *solver, uint64_t n) {
  if (solver && solver->linear) solver->linear->fallbacks = n;
}
