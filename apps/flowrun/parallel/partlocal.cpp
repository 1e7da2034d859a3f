// The local solver and dual mesh of a part (see part.h), from the memory
// pool as the whole run's are. The dual mesh's lists take new entries at the
// front, so the part's lists are entered from their back: the local lists
// then run in the part's (the whole run's) order, and the local point ranks
// ascend as the whole run's do, which keeps every element's corners in
// ascending rank. An element's volume and gradients are made from its
// corners as every reader of a dual mesh makes them (DualElem_Geometry and
// the flat rule of DualMesh_AddElemSorted): the whole run's bits.
#include <cstring>

#include "memory.h"
#include "part.h"

template <typename T>
static T *poolCopy(const T *from, size_t n) {
  T *to = (T *)Memory_Get((n ? n : 1) * sizeof(T));
  if (to && n) memcpy((void *)to, (const void *)from, n * sizeof(T));
  return to;
}

// The tetrahedra of the cells, for a viscous step that reconstructs at the
// cells (their corners alone: no neighbours, no boundary triangles).
static bool addTetrahedra(const tPart &part, tSolver *s) {
  uint32_t n = s->nElems;
  tVolElem *tets = (tVolElem *)Memory_GetZeroed(n, sizeof(tVolElem));
  tPoint *corners = (tPoint *)Memory_GetZeroed(4 * (size_t)(n ? n : 1), sizeof(tPoint));
  if (!tets || !corners) return false;
  for (uint32_t k = 0; k < n; k++) {
    for (int i = 0; i < 4; i++) {
      tPoint *c = &corners[4 * (size_t)k + i];
      const double *x = &part.cellCorners[12 * (size_t)k + 3 * i];
      c->x = x[0], c->y = x[1], c->z = x[2];
      tets[k].vertex[i] = c;
    }
    s->elems[k].elem = &tets[k];
  }
  return true;
}

// The whole run's scalars on a solver of no cells.
static tSolver *headSolver(const tPartHead &h) {
  tSolver *s = (tSolver *)Memory_GetZeroed(1, sizeof(tSolver));
  if (!s) return nullptr;
  s->nBoundTri = h.nBoundTri;
  s->maxSide = h.maxSide;
  s->cfl = h.cfl;
  s->kappa = h.kappa;
  s->kappaTerm = h.kappaTerm;
  s->time = h.time;
  s->target = h.target;
  s->dt = h.dt;
  s->lInf = h.lInf;
  s->dtLimit = h.dtLimit;
  return s;
}

tSolver *Part_Solver(const tPart &part, tSolver_Integrator integrate) {
  tSolver *s = headSolver(part.head);
  if (!s) return nullptr;
  uint32_t n = (uint32_t)part.cellGlobal.size();
  s->nElems = n;
  s->nFaces = (int32_t)part.faces.size();
  s->sides = poolCopy(part.sides.data(), part.sides.size());
  s->elems = (tSolverElem *)Memory_GetZeroed(n, sizeof(tSolverElem));
  s->faces = poolCopy(part.faces.data(), part.faces.size());
  if (!s->sides || !s->elems || !s->faces) return nullptr;
  for (uint32_t k = 0; k < n; k++) {
    const double *d = &part.cellData[7 * (size_t)k];
    memcpy(s->elems[k].state, d, 5 * sizeof(double));
    s->elems[k].invVol = d[5];
    s->elems[k].waveScale = d[6];
  }
  s->flux = Solver_Flux;
  s->integrate = integrate;
  if (!part.cellCorners.empty() && !addTetrahedra(part, s)) return nullptr;
  return s;
}

static tDualPoint *addPoint(tDualMesh *dual, const tPartPoint &from) {
  tDualPoint *p = DualMesh_AddPoint(dual, from.x, from.y, from.z);
  if (!p) return nullptr;
  p->solverElem = from.solverElem;
  memcpy(p->q, from.q, sizeof p->q);
  p->muExtra = from.muExtra;
  p->dualV = from.dualV;
  return p;
}

static bool addRecord(tDualMesh *dual, const tPart &part, const tPartAvg &from,
                      tDualPoint *const *point) {
  tAvgInfo *r = (tAvgInfo *)Memory_GetZeroed(1, sizeof(tAvgInfo));
  if (!r) return false;
  r->point = point[from.point];
  r->bcSide = from.bcSide;
  r->nSides = from.nSides;
  r->next = dual->avgInfos;
  if (r->next) r->next->prev = r;
  dual->avgInfos = r;
  dual->nAvgInfos++;
  for (uint32_t k = from.count; k-- > 0;)
    if (!AvgInfo_AddIndex(r, part.avgIndex[from.first + k])) return false;
  return true;
}

tDualMesh *Part_Dual(const tPart &part) {
  tDualMesh *dual = DualMesh_Create();
  size_t n = part.points.size();
  tDualPoint **point = (tDualPoint **)Memory_Get((n ? n : 1) * sizeof(tDualPoint *));
  if (!dual || !point) return nullptr;
  for (size_t i = n; i-- > 0;)
    if (!(point[i] = addPoint(dual, part.points[i]))) return nullptr;
  for (size_t k = part.elems.size(); k-- > 0;) {
    const tPartElem &e = part.elems[k];
    tDualPoint *corner[4];
    for (int i = 0; i < 4; i++) corner[i] = point[e.corner[i]];
    if (!DualMesh_AddElem(dual, corner[0], corner[1], corner[2], corner[3])) return nullptr;
  }
  for (size_t k = part.avgs.size(); k-- > 0;)
    if (!addRecord(dual, part, part.avgs[k], point)) return nullptr;
  Memory_Free(point);
  return dual;
}

tViscGiven Part_Given(const tPart &part) {
  return tViscGiven{part.shared, part.held.data(), (uint32_t)part.held.size()};
}
