// Neighbour lookup through the vertex incidence rings.
//
// Face i of a tetrahedron E is matched by walking the ring of its first
// corner (slot 0 for faces 0..2, slot 1 for face 3) and taking the first
// ring member that also has the face's two other corners. Rings run newest
// first, so duplicates resolve to the most recently added element. No extra
// memory; the cost is the number of faces times the typical ring length
// (about 20 tetrahedra per point in a lattice). Runs once per mesh:
// neighboursDone is never cleared. A team of workers may share the
// tetrahedra out in stretches of the list: each lookup reads only corners
// and rings and writes only its own tetrahedron's slots, so the result is
// the same for every team.
#include "topology.h"

#include <new>

#include "liststretch.h"
#include "phasetime.h"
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

struct tNeighbourTask {
  std::vector<tVolElem *> heads;
};

static void findStretch(void *context, int part, int parts) {
  const tNeighbourTask *t = (const tNeighbourTask *)context;
  uint32_t lo, hi;
  Workers_Share((uint32_t)t->heads.size() - 1, part, parts, &lo, &hi);
  for (tVolElem *e = t->heads[lo]; e != t->heads[hi]; e = e->next) VolElem_FindNeighbours(e);
}

void Mesh_FindNeighboursWith(tMesh *mesh, tWorkers *workers) {
  if (!mesh || mesh->neighboursDone) return;
  tNeighbourTask t;
  try {
    if (Workers_Count(workers) > 1) t.heads = ListStretch_Heads<tVolElem>(mesh->firstVol, 8192);
  } catch (const std::bad_alloc &) {
    t.heads.clear();
  }
  if (t.heads.empty()) {
    Mesh_FindNeighbours(mesh);
    return;
  }
  PhaseTime_Begin("neighbours");
  Progress_Start("Looking up neighbours", static_cast<uint32_t>(mesh->nVol));
  Workers_Run(workers, Workers_Parts(workers), findStretch, &t);
  Progress_Update(static_cast<uint32_t>(mesh->nVol));
  Progress_Finish();
  mesh->neighboursDone = 1;
  PhaseTime_End("neighbours");
}

void Mesh_FindNeighbours(tMesh *mesh) {
  if (!mesh || mesh->neighboursDone) return;
  PhaseTime_Begin("neighbours");
  Progress_Start("Looking up neighbours", static_cast<uint32_t>(mesh->nVol));
  uint32_t done = 0;
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    VolElem_FindNeighbours(e);
    Progress_Update(++done);
  }
  Progress_Finish();
  mesh->neighboursDone = 1;
  PhaseTime_End("neighbours");
}
