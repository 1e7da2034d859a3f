// Limited linear reconstruction (see linrecon.h): the tables, the two
// passes per right-hand side (primitives, then gradient, limiter and face
// states) and their shares on a team.
#include "linrecon.h"

#include <cmath>
#include <cstring>

#include "linlimit.h"
#include "memory.h"
#include "shockswitch.h"
#include "team.h"

// The least share of the cell's density and pressure at any of its faces.
static const double kPositiveShare = 1e-3;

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
  const double *n = s->faces[q / 2].normal;
  for (int a = 0; a < 3; a++) r->normal[i][k][a] = q % 2 ? -n[a] : n[a];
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
  r->normal = r->face ? (double(*)[4][3])Memory_Get(n * sizeof *r->normal) : nullptr;
  if (!r->normal) {
    Recon_FreeGradient(r->gradient);
    Memory_Free(r->slots);
    Memory_Free(r->slot);
    Memory_Free(r->offset);
    Memory_Free(r->prim);
    Memory_Free(r->face);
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

// The limiter's rule for cell i and one of its values, whose scale (the
// cell's density, sound speed or pressure) makes Venkatakrishnan's
// epsilon^2 = (K h)^3 (h^3 the cell's volume) a share of that value.
static tLimitRule ruleOf(const tSolver *s, uint32_t i, double scale) {
  const tLinRecon *r = s->linear;
  tLimitRule rule = {r->limiter, 0};
  if (r->limiter == LINRECON_VENKATAKRISHNAN) {
    double k = r->constant;
    rule.eps2 = k * k * k / s->elems[i].invVol * scale * scale;
  }
  return rule;
}

// The factors of cell i's five primitives from their changes delta[v][k]
// at its n faces. Each velocity component has its own factor, and all
// three then shrink by the one factor that keeps each face's normal
// velocity, as those factors leave it, within the range of the
// neighbourhood's velocities along that face's normal.
static void factorsOf(const tSolver *s, uint32_t i, const double lo[5], const double hi[5],
                      double delta[5][4], double phi[5]) {
  const tLinRecon *r = s->linear;
  const double *w = r->prim[i];
  int n = r->slots[i];
  double c = sqrt(s->kappa * w[4] / w[0]);
  tLimitRule rho = ruleOf(s, i, w[0]), vel = ruleOf(s, i, c), p = ruleOf(s, i, w[4]);
  phi[0] = LinLimit_Factor(&rho, w[0], lo[0], hi[0], delta[0], n);
  phi[4] = LinLimit_Factor(&p, w[4], lo[4], hi[4], delta[4], n);
  for (int a = 1; a <= 3; a++) phi[a] = LinLimit_Factor(&vel, w[a], lo[a], hi[a], delta[a], n);
  const int32_t *nb = r->gradient->nb[i];
  double normal = 1;
  for (int k = 0; k < n; k++) {
    const double *m = r->normal[i][k];
    double un = w[1] * m[0] + w[2] * m[1] + w[3] * m[2], low = un, high = un;
    for (int l = 0; l < 4; l++) {
      if (nb[l] < 0) continue;
      const double *u = r->prim[nb[l]];
      double o = u[1] * m[0] + u[2] * m[1] + u[3] * m[2];
      if (o < low) low = o;
      if (o > high) high = o;
    }
    double dn = phi[1] * delta[1][k] * m[0] + phi[2] * delta[2][k] * m[1] +
                phi[3] * delta[3][k] * m[2];
    double f = LinLimit_Factor(&vel, un, low, high, &dn, 1);
    if (f < normal) normal = f;
  }
  for (int a = 1; a <= 3; a++) phi[a] *= normal;
}

// The face states of cell i, and how many of them the positivity scaling
// changed.
static uint64_t facesOf(tSolver *s, uint32_t i) {
  tLinRecon *r = s->linear;
  double grad[5][3], lo[5], hi[5], delta[5][4], phi[5];
  slopesOf(r, i, grad, lo, hi);
  const double *w = r->prim[i];
  int n = r->slots[i];
  for (int k = 0; k < n; k++) {
    const double *d = r->offset[i][k];
    for (int v = 0; v < 5; v++) delta[v][k] = grad[v][0] * d[0] + grad[v][1] * d[1] + grad[v][2] * d[2];
  }
  if (ShockSwitch_Flat(s, i)) {
    for (int v = 0; v < 5; v++) phi[v] = 0;  // the strong set's first-order cells
  } else if (r->freeze == LINRECON_FROZEN) {
    for (int v = 0; v < 5; v++) phi[v] = r->held[i][v];
  } else {
    factorsOf(s, i, lo, hi, delta, phi);
    if (r->freeze == LINRECON_FREEZING)
      for (int v = 0; v < 5; v++) r->held[i][v] = phi[v];
  }
  for (int k = 0; k < n; k++) {
    double u[5];
    for (int v = 0; v < 5; v++) u[v] = w[v] + phi[v] * delta[v][k];
    double *q = r->face[i][k];
    q[0] = u[0];
    for (int a = 0; a < 3; a++) q[a + 1] = u[0] * u[a + 1];
    q[4] = u[4] / (s->kappa - 1) + 0.5 * u[0] * (u[1] * u[1] + u[2] * u[2] + u[3] * u[3]);
  }
  return (uint64_t)LinLimit_Positive(s->elems[i].state, s->kappa, kPositiveShare, r->face[i], n);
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
  tLinRecon *r = solver->linear;
  if (!team) {
    primitives(solver, 0, solver->nElems);
    r->fallbacks += faceStates(solver, 0, solver->nElems);
  } else {
    tPassRun run;
    run.team = team;
    Workers_Run(team->workers, team->parts, primitivesPart, &run);
    Workers_Run(team->workers, team->parts, faceStatesPart, &run);
    for (int p = 0; p < team->parts; p++) r->fallbacks += run.fallbacks[p];
  }
  if (r->freeze == LINRECON_FREEZING) r->freeze = LINRECON_FROZEN;
}

int LinRecon_Active(const tSolver *solver) { return solver && solver->linear; }

void LinRecon_SetLimiter(tSolver *solver, uint8_t limiter, double constant) {
  if (!solver || !solver->linear || limiter > LINRECON_VENKATAKRISHNAN) return;
  solver->linear->limiter = limiter;
  solver->linear->constant = constant;
}

int LinRecon_Freeze(tSolver *solver) {
  if (!solver || !solver->linear) return 1;
  tLinRecon *r = solver->linear;
  if (r->freeze != LINRECON_LIVE) return 1;
  r->held = (double(*)[5])Memory_Get((r->nCells ? r->nCells : 1) * sizeof *r->held);
  if (!r->held) return 0;
  r->freeze = LINRECON_FREEZING;
  return 1;
}

int LinRecon_Frozen(const tSolver *solver) {
  return solver && solver->linear && solver->linear->freeze != LINRECON_LIVE;
}

uint64_t LinRecon_Fallbacks(const tSolver *solver) {
  return solver && solver->linear ? solver->linear->fallbacks : 0;
}

void LinRecon_CountOnly(tSolver *solver, const uint8_t *counted) {
  if (solver && solver->linear) solver->linear->counted = counted;
}

void LinRecon_SetFallbacks(tSolver *solver, uint64_t n) {
  if (solver && solver->linear) solver->linear->fallbacks = n;
}
