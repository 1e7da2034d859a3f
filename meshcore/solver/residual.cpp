// Right-hand side of the inviscid scheme: the flux balance of every
// tetrahedron divided by its volume.
//
// One sweep over the face array in its order: an interior face's flux is
// computed once and applied to its two tetrahedra with opposite signs; an
// inlet or outlet face takes the flux against a ghost state (the prescribed
// state for "fixed" sides, a characteristic choice for "physical" ones), a
// far-field face against its characteristic ghost and a moving wall's face
// takes its own flux (boundflux.h); any other side (a wall at rest, with or
// without a temperature or heat flux, or a symmetry side) is a slip wall
// that only passes the owner's pressure. The sweep
// allocates nothing; resid must be zero on entry (the step clears it).
//
// The fluxes of kGroup faces at a time come from one Solver_FluxBatch call
// (their states are read, not written, by the sweep), and the group's
// contributions are then added face by face in array order, so every cell
// sums them as a face-by-face sweep would. The threaded sweep (see team.h)
// is the same sweep over each part's faces, with the cut faces' fluxes
// kept for the neighbour's part.
//
// A second-order solver (solver->linear) first brings its face states up
// to date; the sweep then takes each face's two states from there instead
// of the cells' (a boundary face its owner's side, for the ghost and the
// wall pressure too), and everything else is as in first order. A solver
// with a shock switch (solver->shock) first marks its cells; a face that
// the switch gives to HLLE takes its flux at once, outside the group, and
// with the switch's strong set a slip wall (not a moving one) takes the
// pressure of the Riemann problem against the face state's mirror image.
#include <cmath>

#include "boundflux.h"
#include "linrecon.h"
#include "phasetime.h"
#include "shockswitch.h"
#include "solver.h"
#include "team.h"

enum { kGroup = 8 };  // faces whose fluxes are taken together

namespace {

// Where a sweep over part of the faces puts the neighbours' share: cells
// from lo on directly, cells below lo into the cut slots, in face order.
struct tSink {
  uint32_t lo;
  double *cut;  // next free slot (5 doubles); unused when lo is 0
};

// The flux problems of one group, and the fluxes found for them.
struct tGroup {
  int n;
  const double *left[kGroup], *right[kGroup], *normal[kGroup];
  double *flux[kGroup];
  double ghost[kGroup][5];
};

}  // namespace

static double squaredMomentum(const double *q) { return q[1] * q[1] + q[2] * q[2] + q[3] * q[3]; }

// Ghost state of a "physical" inlet or outlet: the flow at the face decides
// which values come from the owner o and which from the side's state S.
static void physicalGhost(const tSolver *s, const double *o, const double *S, const double *n,
                          double *g) {
  double rho = o[0];
  double un = (n[0] * o[1] + n[1] * o[2] + n[2] * o[3]) / rho;
  double c2 = (o[4] - 0.5 * squaredMomentum(o) / rho) * s->kappaTerm / rho;
  bool supersonic = un * un >= c2;
  const double *base = un > 0 ? o : S;    // density and momentum
  const double *other = un > 0 ? S : o;   // whose pressure a subsonic face keeps
  for (int i = 0; i < 5; i++) g[i] = base[i];
  if (supersonic) return;
  g[4] = (squaredMomentum(g) / g[0] - squaredMomentum(other) / other[0]) * 0.5 + other[4];
}

// The wall pressure of the shock switch's strong set: the exact flux's
// normal momentum between face state q and its mirror image in the wall
// (the gas's speed at the face is then zero, so that flux is the pressure).
static double mirrorPressure(const tSolver *s, const double *q, const double *n) {
  double un = q[1] * n[0] + q[2] * n[1] + q[3] * n[2];
  double m[5] = {q[0], q[1] - 2 * un * n[0], q[2] - 2 * un * n[1], q[3] - 2 * un * n[2], q[4]};
  double G[5];
  Solver_Flux(s, q, m, n, G);
  return G[1] * n[0] + G[2] * n[1] + G[3] * n[2];
}

static void addProblem(tGroup *g, const double *left, const double *right, const double *normal,
                       double *flux) {
  g->left[g->n] = left;
  g->right[g->n] = right;
  g->normal[g->n] = normal;
  g->flux[g->n] = flux;
  g->n++;
}

// The states on the owner's and the neighbour's side of face j.
static const double *ownerSide(const tSolver *s, int32_t j) {
  const tLinRecon *r = s->linear;
  if (r) return r->face[s->faces[j].owner][r->slot[2 * (size_t)j]];
  return s->elems[s->faces[j].owner].state;
}

static const double *neighbourSide(const tSolver *s, int32_t j) {
  const tLinRecon *r = s->linear;
  if (r) return r->face[s->faces[j].neighbour][r->slot[2 * (size_t)j + 1]];
  return s->elems[s->faces[j].neighbour].state;
}

// Face j of the group (slot i): a flux problem, or at a wall the flux itself.
static void prepareFace(const tSolver *s, int32_t j, tGroup *g, int i, double *F) {
  const tFace *f = &s->faces[j];
  const double *q = ownerSide(s, j);
  bool hlle = s->shock && ShockSwitch_Takes(s, j);
  if (f->side == 0) {
    if (hlle) Solver_FluxHLLE(s, q, neighbourSide(s, j), f->normal, F);
    else addProblem(g, q, neighbourSide(s, j), f->normal, F);
    return;
  }
  const tBoundSide *b = &s->sides[f->side - 1];
  if (b->kind == SIDE_INLET || b->kind == SIDE_OUTLET) {
    const double *ghost = b->state;
    if (!b->fixed) {
      physicalGhost(s, q, b->state, f->normal, g->ghost[i]);
      ghost = g->ghost[i];
    }
    if (hlle) Solver_FluxHLLE(s, q, ghost, f->normal, F);
    else addProblem(g, q, ghost, f->normal, F);
    return;
  }
  if (b->kind == SIDE_FARFIELD) {
    BoundFlux_FarFieldGhost(s, q, b->state, f->normal, g->ghost[i]);
    addProblem(g, q, g->ghost[i], f->normal, F);
    return;
  }
  if (b->kind == SIDE_MOVING) {
    BoundFlux_MovingWall(s, q, b->wall.velocity, f->normal, F);
    return;
  }
  double p = ShockSwitch_MirrorWalls(s) ? mirrorPressure(s, q, f->normal)
                                        : (q[4] - 0.5 * squaredMomentum(q) / q[0]) * (s->kappa - 1);
  F[0] = 0;
  for (int k = 0; k < 3; k++) F[k + 1] = p * f->normal[k];
  F[4] = 0;
}

static void solveGroup(const tSolver *s, tGroup *g) {
  if (s->flux == Solver_Flux) {
    Solver_FluxBatch(s, g->n, g->left, g->right, g->normal, g->flux);
    return;
  }
  for (int k = 0; k < g->n; k++) s->flux(s, g->left[k], g->right[k], g->normal[k], g->flux[k]);
}

// Adds face f's flux F (times its area) to its cells.
static void addFace(tSolver *s, const tFace *f, double *F, tSink *sink) {
  tSolverElem *o = &s->elems[f->owner];
  for (int i = 0; i < 5; i++) {
    F[i] = F[i] * f->area;
    o->resid[i] += F[i];
  }
  if (f->side != 0) return;
  if ((uint32_t)f->neighbour < sink->lo) {
    for (int i = 0; i < 5; i++) sink->cut[i] = F[i];
    sink->cut += 5;
    return;
  }
  tSolverElem *nb = &s->elems[f->neighbour];
  for (int i = 0; i < 5; i++) nb->resid[i] -= F[i];
}

// The neighbours of the next group lie anywhere in elems: their states
// and residuals are fetched while this group's fluxes are worked out.
static void prefetchGroup(const tSolver *s, int32_t j, int32_t j1) {
  for (int32_t k = j; k < j + kGroup && k < j1; k++) {
    const tFace *f = &s->faces[k];
    if (f->side != 0) continue;
    const tSolverElem *nb = &s->elems[f->neighbour];
    if (s->linear) {
      const double *q = s->linear->face[f->neighbour][0];
      __builtin_prefetch(q);
      __builtin_prefetch(q + 8);
      __builtin_prefetch(q + 16);
    } else {
      __builtin_prefetch(nb->state, 1);
    }
    __builtin_prefetch(&nb->resid[4], 1);
  }
}

// The sweep over faces [j0, j1).
static void sweep(tSolver *s, int32_t j0, int32_t j1, tSink *sink) {
  for (int32_t j = j0; j < j1; j += kGroup) {
    int n = j1 - j < kGroup ? (int)(j1 - j) : (int)kGroup;
    prefetchGroup(s, j + kGroup, j1);
    tGroup g;
    g.n = 0;
    double F[kGroup][5];
    for (int i = 0; i < n; i++) prepareFace(s, j + i, &g, i, F[i]);
    solveGroup(s, &g);
    for (int i = 0; i < n; i++) addFace(s, &s->faces[j + i], F[i], sink);
  }
}

static void scale(tSolver *s, uint32_t lo, uint32_t hi) {
  tSolverElem *elems = s->elems;
  for (uint32_t k = lo; k < hi; k++) {
    for (int i = 0; i < 5; i++) elems[k].resid[i] = elems[k].resid[i] * elems[k].invVol;
  }
}

void Solver_Residual(tSolver *solver) {
  if (!solver) return;
  if (solver->shock) ShockSwitch_Update(solver, nullptr);
  if (solver->linear) {
    PhaseTime_Begin("reconstruction");
    LinRecon_Update(solver, nullptr);
    PhaseTime_End("reconstruction");
  }
  PhaseTime_Begin("face loop");
  tSink sink = {0, nullptr};
  sweep(solver, 0, solver->nFaces, &sink);
  scale(solver, 0, solver->nElems);
  PhaseTime_End("face loop");
}

// Part p's faces, its own cells' share direct, the cut faces into slots.
static void sweepPart(void *context, int p, int) {
  tSolverTeam *t = (tSolverTeam *)context;
  tSink sink = {t->cell[p], t->cutFlux + 5 * (size_t)t->cut[p]};
  sweep(t->solver, t->face[p], t->face[p + 1], &sink);
}

// Part p's cells take the cut faces of later parts, in face order.
static void takePart(void *context, int p, int) {
  tSolverTeam *t = (tSolverTeam *)context;
  tSolverElem *elems = t->solver->elems;
  for (uint32_t k = t->takeFrom[p]; k < t->takeFrom[p + 1]; k++) {
    uint32_t slot = t->take[k];
    const double *F = t->cutFlux + 5 * (size_t)slot;
    double *resid = elems[t->cutCell[slot]].resid;
    for (int i = 0; i < 5; i++) resid[i] -= F[i];
  }
  scale(t->solver, t->cell[p], t->cell[p + 1]);
}

void Solver_ResidualTeam(tSolverTeam *team) {
  if (!team) return;
  if (team->solver->shock) ShockSwitch_Update(team->solver, team);
  if (team->solver->linear) {
    PhaseTime_Begin("reconstruction");
    LinRecon_Update(team->solver, team);
    PhaseTime_End("reconstruction");
  }
  PhaseTime_Begin("face loop");
  Workers_Run(team->workers, team->parts, sweepPart, team);
  Workers_Run(team->workers, team->parts, takePart, team);
  PhaseTime_End("face loop");
}
