// Right-hand side of the inviscid scheme: the flux balance of every
// tetrahedron divided by its volume.
//
// One sweep over the face array in its order: an interior face's flux is
// computed once and applied to its two tetrahedra with opposite signs; an
// inlet or outlet face takes the flux against a ghost state (the prescribed
// state for "fixed" sides, a characteristic choice for "physical" ones); any
// other side is a slip wall that only passes the owner's pressure. The sweep
// allocates nothing; resid must be zero on entry (the step clears it).
#include <cmath>

#include "solver.h"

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

// Flux of boundary face f (side s > 0) out of its owner's state q.
static void boundaryFlux(const tSolver *s, const tFace *f, const double *q, double *F) {
  const tBoundSide *b = &s->sides[f->side - 1];
  if (b->kind == SIDE_INLET || b->kind == SIDE_OUTLET) {
    double ghost[5];
    const double *g = b->state;
    if (!b->fixed) {
      physicalGhost(s, q, b->state, f->normal, ghost);
      g = ghost;
    }
    s->flux(s, q, g, f->normal, F);
    return;
  }
  double p = (q[4] - 0.5 * squaredMomentum(q) / q[0]) * (s->kappa - 1);
  F[0] = 0;
  for (int i = 0; i < 3; i++) F[i + 1] = p * f->normal[i];
  F[4] = 0;
}

void Solver_Residual(tSolver *solver) {
  if (!solver) return;
  tSolverElem *elems = solver->elems;
  for (int32_t j = 0; j < solver->nFaces; j++) {
    const tFace *f = &solver->faces[j];
    tSolverElem *o = &elems[f->owner];
    double F[5];
    if (f->side == 0) solver->flux(solver, o->state, elems[f->neighbour].state, f->normal, F);
    else boundaryFlux(solver, f, o->state, F);
    for (int i = 0; i < 5; i++) {
      F[i] = F[i] * f->area;
      o->resid[i] += F[i];
    }
    if (f->side == 0) {
      tSolverElem *nb = &elems[f->neighbour];
      for (int i = 0; i < 5; i++) nb->resid[i] -= F[i];
    }
  }
  for (uint32_t k = 0; k < solver->nElems; k++) {
    for (int i = 0; i < 5; i++) elems[k].resid[i] = elems[k].resid[i] * elems[k].invVol;
  }
}
