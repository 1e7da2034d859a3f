// Every value a reader put into a solver mesh or a dual mesh, as bytes, so
// that two reads can be compared bit for bit: counts, coordinates, corner
// ranks and states (solver mesh), volumes and gradients (dual mesh), each
// list in its order. Header only and free of the test framework: the unit
// tests and the fuzz targets (a build of their own) both use it.
#ifndef TESTS_VALUEBITS_H
#define TESTS_VALUEBITS_H

#include <string>

#include "dualmesh.h"
#include "mesh.h"

inline std::string ValueBits(const double *v, int n) {
  return std::string(reinterpret_cast<const char *>(v), n * sizeof *v);
}

inline std::string MeshBits(const tMesh *m) {
  std::string s = std::to_string(m->nPoints) + "," + std::to_string(m->nVol) + "," +
                  std::to_string(m->nSurf) + ValueBits(&m->kappa, 1);
  for (const tPoint *p = m->firstPoint; p; p = p->next)
    s += ValueBits(&p->x, 1) + ValueBits(&p->y, 1) + ValueBits(&p->z, 1);
  for (const tVolElem *e = m->firstVol; e; e = e->next) {
    for (int k = 0; k < 4; k++) s += std::to_string(e->vertex[k]->rank) + ",";
    s += ValueBits(&e->rho, 1) + ValueBits(&e->v1, 1) + ValueBits(&e->v2, 1) +
         ValueBits(&e->v3, 1) + ValueBits(&e->p, 1);
  }
  for (const tSurfElem *t = m->firstSurf; t; t = t->next) {
    for (int k = 0; k < 3; k++) s += std::to_string(t->vertex[k]->rank) + ",";
    s += std::to_string(t->side) + ";";
  }
  return s;
}

inline std::string DualBits(const tDualMesh *m) {
  std::string s = std::to_string(m->nPoints) + "," + std::to_string(m->nElems) + ";";
  for (const tDualPoint *p = m->points; p; p = p->next)
    s += ValueBits(&p->x, 1) + ValueBits(&p->y, 1) + ValueBits(&p->z, 1);
  for (const tDualElem *e = m->elems; e; e = e->next) {
    for (int k = 0; k < 4; k++) s += std::to_string(e->corner[k]->rank) + ",";
    s += ValueBits(&e->volume, 1) + ValueBits(&e->grad[0][0], 12);
  }
  return s;
}

#endif
