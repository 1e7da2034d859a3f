// Area-weighted normals of boundary dual points (see normals.h).
#include "normals.h"

#include <cstring>

#include "geom.h"
#include "memory.h"
#include "pointindex.h"

namespace {

// Context that addFaces hands through PosIndex_ForEach to addTo; both pointers are borrowed for
// the duration of that call.
struct tAdd {
  double *normals;
  const double *vector;  // area times unit normal of the triangle
};

}  // namespace

static void addTo(void *context, uint32_t id) {
  tAdd *a = (tAdd *)context;
  for (int k = 0; k < 3; k++) a->normals[3 * id + k] += a->vector[k];
}

// Side numbers start at 1, so side 3 reads sides[2].
static uint8_t kindOf(const tSolver *solver, int32_t side) {
  if (!solver->sides || side < 1 || (uint32_t)side > solver->maxSide) return SIDE_WALL;
  return solver->sides[side - 1].kind;
}

// The corner's x, y and z are read through this pointer as one triple.
static const double *at(const tVolElem *e, int slot) { return &e->vertex[slot]->x; }

// The boundary faces of one tetrahedron whose side is of a chosen kind (and
// the chosen side, when one is).
static void addFaces(const tSolver *solver, const tVolElem *e, uint32_t kinds, int32_t side,
                     const tPosIndex *index, double *normals) {
  for (int l = 0; l < 4; l++) {
    const tSurfElem *tri = e->boundary[l];
    // A face with a neighbour is interior; tri is tested for null before its side is read.
    if (e->neighbour[l] || !tri || !(kinds & NORMALS_KIND(kindOf(solver, tri->side)))) continue;
    if (side >= 1 && tri->side != side) continue;
    const int *c = Mesh_FaceSlots[l];
    double n[3], v[3];
    // Face l lies opposite corner 3 - l, which tells the outward direction.
    Geom_FaceNormal(at(e, c[0]), at(e, c[1]), at(e, c[2]), at(e, 3 - l), n);
    double area = Geom_TriangleArea(at(e, c[0]), at(e, c[1]), at(e, c[2]));
    for (int k = 0; k < 3; k++) v[k] = area * n[k];
    tAdd add = {normals, v};
    // Each corner gets the whole vector, not a third: area 2 with normal (0, 0, 1) adds (0, 0, 2)
    // to every record coinciding with it.
    for (int k = 0; k < 3; k++) PosIndex_ForEach(index, at(e, c[k]), addTo, &add);
  }
}

int DualMesh_BoundaryNormals(const tSolver *solver, const tDualMesh *dual, uint32_t kinds,
                             int32_t side, double *normals) {
  if (!solver || !dual || dual->nAvgInfos < 0) return 0;
  uint32_t n = (uint32_t)dual->nAvgInfos;
  const double **pos = (const double **)Memory_Get((n ? n : 1) * sizeof(double *));
  if (!pos) return 0;
  uint32_t i = 0;
  for (const tAvgInfo *r = dual->avgInfos; r && i < n; r = r->next, i++)
    pos[i] = r->point ? &r->point->x : nullptr;
  // A record without a point coincides with nothing.
  static const double nowhere[3] = {__builtin_nan(""), 0, 0};
  // The NaN keeps such a record out of the index, whose build would otherwise dereference null.
  for (uint32_t k = 0; k < n; k++)
    if (!pos[k]) pos[k] = nowhere;
  tPosIndex index;
  if (!PosIndex_Build(&index, pos, n)) {
    Memory_Free(pos);
    return 0;
  }
  // Cleared only once the index stands, so a failure above leaves the caller's values.
  if (n) memset(normals, 0, (size_t)n * 3 * sizeof(double));
  for (uint32_t k = 0; k < solver->nElems; k++)
    addFaces(solver, solver->elems[k].elem, kinds, side, &index, normals);
  PosIndex_Free(&index);
  Memory_Free(pos);
  return 1;
}
