// Neighbour lookup through the vertex incidence rings.
//
// Face i of a tetrahedron E is matched by walking the ring of its first
// corner (slot 0 for faces 0..2, slot 1 for face 3) and taking the first
// ring member that also has the face's two other corners. Rings run newest
// first, so duplicates resolve to the most recently added element. No extra
// memory; the cost is the number of faces times the typical ring length
// (about 20 tetrahedra per point in a lattice). Runs once per mesh:
// neighboursDone is never cleared.
#include "topology.h"

#include "progress.h"

static bool hasCorner(tPoint *const *vertex, int n, const tPoint *p) {
  for (int k = 0; k < n; k++) {
    if (vertex[k] == p) return true;
  }
  return false;
}

// The member after e in the ring of p (stepping through p's first slot).
static tVolElem *nextInRing(const tVolElem *e, const tPoint *p) {
  for (int k = 0; k < 4; k++) {
    if (e->vertex[k] == p) return e->ringNext[k];
  }
  return nullptr;
}

static tSurfElem *nextInRing(const tSurfElem *s, const tPoint *p) {
  for (int k = 0; k < 3; k++) {
    if (s->vertex[k] == p) return s->ringNext[k];
  }
  return nullptr;
}

static tVolElem *findNeighbour(tVolElem *elem, tPoint *a, tPoint *b, tPoint *c) {
  for (tVolElem *s = a->firstVol; s; s = nextInRing(s, a)) {
    if (s != elem && hasCorner(s->vertex, 4, b) && hasCorner(s->vertex, 4, c)) return s;
  }
  return nullptr;
}

static tSurfElem *findBoundary(tPoint *a, tPoint *b, tPoint *c) {
  for (tSurfElem *s = a->firstSurf; s; s = nextInRing(s, a)) {
    if (hasCorner(s->vertex, 3, b) && hasCorner(s->vertex, 3, c)) return s;
  }
  return nullptr;
}

void VolElem_FindNeighbours(tVolElem *elem) {
  if (!elem) return;
  for (int i = 0; i < 4; i++) {
    tPoint *a = elem->vertex[Mesh_FaceSlots[i][0]];
    tPoint *b = elem->vertex[Mesh_FaceSlots[i][1]];
    tPoint *c = elem->vertex[Mesh_FaceSlots[i][2]];
    elem->neighbour[i] = findNeighbour(elem, a, b, c);
    elem->boundary[i] = findBoundary(a, b, c);
  }
}

void Mesh_FindNeighbours(tMesh *mesh) {
  if (!mesh || mesh->neighboursDone) return;
  Progress_Start("Looking up neighbours", static_cast<uint32_t>(mesh->nVol));
  uint32_t done = 0;
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    VolElem_FindNeighbours(e);
    Progress_Update(++done);
  }
  Progress_Finish();
  mesh->neighboursDone = 1;
}
