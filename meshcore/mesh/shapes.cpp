// Flat and folded tetrahedra (see shapes.h).
#include "shapes.h"

#include <cmath>

#include "console.h"
#include "geom.h"
#include "topology.h"

// The geometry routines read three doubles through this pointer, so x, y and z must stay adjacent
// and in that order in tPoint.
static const double *at(const tPoint *p) { return &p->x; }

static double longestEdge(const tVolElem *e) {
  double longest = 0;
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) {
      double dx = e->vertex[i]->x - e->vertex[j]->x, dy = e->vertex[i]->y - e->vertex[j]->y,
             dz = e->vertex[i]->z - e->vertex[j]->z;
      longest = std::fmax(longest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
  return longest;
}

// The limit grows with the cube of the longest edge, so scaling a mesh leaves the verdict
// unchanged: an edge of 1 gives 1e-8, an edge of 0.01 gives 1e-14.
static bool flat(const tVolElem *e) {
  double l = longestEdge(e);
  double v = Geom_TetraVolume(at(e->vertex[0]), at(e->vertex[1]), at(e->vertex[2]), at(e->vertex[3]));
  // Written as a negated "greater than" so that a NaN volume counts as flat, as do four coincident
  // corners, where both sides are 0.
  return !(v > SHAPES_FLAT * l * l * l);
}

// The corner of nb that is not on face slot l of e, or none.
static const tPoint *opposite(const tVolElem *e, int l, const tVolElem *nb) {
  const int *c = Mesh_FaceSlots[l];
  for (int k = 0; k < 4; k++) {
    const tPoint *p = nb->vertex[k];
    // Corners are compared by pointer, as in the neighbour lookup, so distinct points at equal
    // coordinates stay distinct.
    if (p != e->vertex[c[0]] && p != e->vertex[c[1]] && p != e->vertex[c[2]]) return p;
  }
  return nullptr;
}

static void reportFlat(const tVolElem *e, int64_t faults) {
  // The count already includes this fault, so the fifth is still printed.
  if (faults > SHAPES_REPORTED) return;
  double v = Geom_TetraVolume(at(e->vertex[0]), at(e->vertex[1]), at(e->vertex[2]), at(e->vertex[3]));
  Console_Error("Shapes_Check",
                "tetrahedron %u (points %u %u %u %u) is flat: volume %g, longest edge %g; expected "
                "a volume above %g times the cube of the longest edge",
                e->rank + 1, e->vertex[0]->rank + 1, e->vertex[1]->rank + 1, e->vertex[2]->rank + 1,
                e->vertex[3]->rank + 1, v, longestEdge(e), SHAPES_FLAT);
}

static void reportFold(const tVolElem *e, int l, const tVolElem *nb, int64_t faults) {
  if (faults > SHAPES_REPORTED) return;
  const int *c = Mesh_FaceSlots[l];
  Console_Error("Shapes_Check",
                "tetrahedra %u and %u lie on the same side of their common face (points %u %u %u): "
                "the mesh is tangled; expected them on opposite sides",
                e->rank + 1, nb->rank + 1, e->vertex[c[0]]->rank + 1, e->vertex[c[1]]->rank + 1,
                e->vertex[c[2]]->rank + 1);
}

// 1 when the face slot l of e, shared with nb, has them on one side.
static bool folded(const tVolElem *e, int l, const tVolElem *nb) {
  const int *c = Mesh_FaceSlots[l];
  // Relies on face slot l leaving out corner 3 - l, so face 3 is opposite corner 0.
  const tPoint *a = e->vertex[3 - l], *b = opposite(e, l, nb);
  if (!b) return true;  // the same four corners: a tetrahedron listed twice
  // Both orientations take the face corners in the same order; only then can their signs be
  // compared.
  const double *f0 = at(e->vertex[c[0]]), *f1 = at(e->vertex[c[1]]), *f2 = at(e->vertex[c[2]]);
  // Signs, not their product, which would underflow on tiny meshes.
  double va = Geom_Orient(f0, f1, f2, at(a)), vb = Geom_Orient(f0, f1, f2, at(b));
  return va == 0 || vb == 0 || (va > 0) == (vb > 0);
}

int64_t Shapes_Check(tMesh *mesh) {
  if (!mesh) return 0;
  // Must come before the face pass, which reads the neighbour slots filled here.
  Mesh_FindNeighbours(mesh);
  int64_t faults = 0;
  for (const tVolElem *e = mesh->firstVol; e; e = e->next)
    if (flat(e)) reportFlat(e, ++faults);
  // Faces are examined only if no tetrahedron is flat, since a nearly zero volume has no
  // dependable sign.
  for (const tVolElem *e = mesh->firstVol; e && faults == 0; e = e->next)
    for (int l = 0; l < 4; l++) {
      const tVolElem *nb = e->neighbour[l];
      // Border faces have no neighbour. Where two tetrahedra name each other, say ranks 3 and 7,
      // only rank 3 tests the face.
      if (nb && nb->rank > e->rank && folded(e, l, nb)) reportFold(e, l, nb, ++faults);
    }
  if (faults > SHAPES_REPORTED)
    Console_Error("Shapes_Check", "%lld tetrahedra or faces fail the shape check, %d named above",
                  (long long)faults, SHAPES_REPORTED);
  return faults;
}
