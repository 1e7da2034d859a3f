/*
 * Walks the tetrahedron list once and overwrites each element's state, comparing its mean corner x
 * with the split; equality gives the right state.
 */
#include "riemann.h"

static double centroidX(const tVolElem *e) {
  return (e->vertex[0]->x + e->vertex[1]->x + e->vertex[2]->x + e->vertex[3]->x) * 0.25;
}

void Riemann_Apply(tMesh *mesh, const tBoxArgs *args) {
  if (!mesh || !args) return;
  mesh->kappa = args->kappa;
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    const tGasState *s = centroidX(e) < args->split ? &args->left : &args->right;
    e->rho = s->rho;
    e->v1 = s->u;
    e->v2 = 0;
    e->v3 = 0;
    e->p = s->p;
  }
}
