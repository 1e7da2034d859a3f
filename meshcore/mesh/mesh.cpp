// Solver mesh records and their list and ring operations.
//
// A mesh is built for up to a few million tetrahedra, so every operation here
// is O(1) apart from the slot search of a ring step (at most 4 compares).
// Invariants kept by every add and remove:
// - the point and triangle lists run newest to oldest; the tetrahedron list
//   is doubly ended (firstVol newest, lastVol oldest);
// - every element is in the ring of each of its distinct corners exactly
//   once, threaded through the first slot that holds that corner. A
//   degenerate element (a point in two slots) leaves the repeated slots out
//   of every ring (their ring links stay none), so removing it cannot
//   corrupt a ring;
// - corners are kept in ascending storage rank; ranks come from the mesh's
//   counters and are never reused;
// - nPoints, nVol and nSurf equal the lengths of the lists.
// An add that runs out of memory returns none and changes nothing.
#include "mesh.h"

#include "memory.h"

const int Mesh_FaceSlots[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};

// First slot of point p among the n corners, or -1.
static int slotOf(tPoint *const *vertex, int n, const tPoint *p) {
  for (int k = 0; k < n; k++) {
    if (vertex[k] == p) return k;
  }
  return -1;
}

// Whether slot k is the one through which the element sits in its corner's
// ring (the first slot holding that point).
static bool threadsRing(tPoint *const *vertex, int k) {
  return slotOf(vertex, k, vertex[k]) < 0;
}

static void exchange(tPoint **v, int i, int j) {
  if (v[i]->rank > v[j]->rank) {
    tPoint *t = v[i];
    v[i] = v[j];
    v[j] = t;
  }
}

tMesh *Mesh_Create(void) {
  tMesh *mesh = static_cast<tMesh *>(Memory_Get(sizeof(tMesh)));
  if (!mesh) return nullptr;
  *mesh = tMesh{};
  return mesh;
}

void Mesh_Free(tMesh *mesh) {
  if (!mesh) return;
  while (mesh->firstVol) Mesh_RemoveVolElem(mesh, mesh->firstVol);
  while (mesh->firstSurf) Mesh_RemoveSurfElem(mesh, mesh->firstSurf);
  while (mesh->firstPoint) Mesh_RemovePoint(mesh, mesh->firstPoint);
  Memory_Free(mesh);
}

void Mesh_SetInitialState(tMesh *mesh, double rho, double v1, double v2, double v3,
                          double p, double kappa) {
  if (!mesh) return;
  mesh->kappa = kappa;
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    e->rho = rho;
    e->v1 = v1;
    e->v2 = v2;
    e->v3 = v3;
    e->p = p;
  }
}

tPoint *Mesh_AddPoint(tMesh *mesh, double x, double y, double z) {
  if (!mesh) return nullptr;
  tPoint *p = static_cast<tPoint *>(Memory_Get(sizeof(tPoint)));
  if (!p) return nullptr;
  *p = tPoint{};
  p->x = x;
  p->y = y;
  p->z = z;
  p->rank = mesh->nextPointRank++;
  p->next = mesh->firstPoint;
  if (mesh->firstPoint) mesh->firstPoint->prev = p;
  mesh->firstPoint = p;
  mesh->nPoints++;
  return p;
}

// A point that still heads a ring is left alone: releasing it would leave
// its elements pointing at freed memory.
void Mesh_RemovePoint(tMesh *mesh, tPoint *point) {
  if (!mesh || !point || point->firstVol || point->firstSurf) return;
  if (point->prev) point->prev->next = point->next;
  else mesh->firstPoint = point->next;
  if (point->next) point->next->prev = point->prev;
  mesh->nPoints--;
  Memory_Free(point);
}

// Puts e at the front of the ring of its corner in slot k.
static void volRingPush(tVolElem *e, int k) {
  tPoint *p = e->vertex[k];
  tVolElem *f = p->firstVol;
  e->ringPrev[k] = nullptr;
  e->ringNext[k] = f;
  if (f) f->ringPrev[slotOf(f->vertex, 4, p)] = e;
  p->firstVol = e;
}

static void volRingUnlink(tVolElem *e, int k) {
  tPoint *p = e->vertex[k];
  tVolElem *n = e->ringNext[k], *r = e->ringPrev[k];
  if (n) n->ringPrev[slotOf(n->vertex, 4, p)] = r;
  if (r) r->ringNext[slotOf(r->vertex, 4, p)] = n;
  else p->firstVol = n;
}

tVolElem *Mesh_AddVolElem(tMesh *mesh, tPoint *a, tPoint *b, tPoint *c, tPoint *d,
                          double rho, double v1, double v2, double v3, double p) {
  if (!mesh || !a || !b || !c || !d) return nullptr;
  tVolElem *e = static_cast<tVolElem *>(Memory_Get(sizeof(tVolElem)));
  if (!e) return nullptr;
  *e = tVolElem{};
  tPoint *v[4] = {a, b, c, d};
  exchange(v, 0, 1);
  exchange(v, 0, 2);
  exchange(v, 0, 3);
  exchange(v, 1, 2);
  exchange(v, 1, 3);
  exchange(v, 2, 3);
  for (int k = 0; k < 4; k++) e->vertex[k] = v[k];
  e->rho = rho;
  e->v1 = v1;
  e->v2 = v2;
  e->v3 = v3;
  e->p = p;
  e->rank = mesh->nextVolRank++;
  for (int k = 0; k < 4; k++) {
    if (threadsRing(e->vertex, k)) volRingPush(e, k);
  }
  e->next = mesh->firstVol;
  if (mesh->firstVol) mesh->firstVol->prev = e;
  else mesh->lastVol = e;
  mesh->firstVol = e;
  mesh->nVol++;
  return e;
}

void Mesh_UnlinkVolElem(tMesh *mesh, tVolElem *elem) {
  if (!mesh || !elem) return;
  for (int k = 0; k < 4; k++) {
    if (threadsRing(elem->vertex, k)) volRingUnlink(elem, k);
  }
  if (elem->prev) elem->prev->next = elem->next;
  else mesh->firstVol = elem->next;
  if (elem->next) elem->next->prev = elem->prev;
  else mesh->lastVol = elem->prev;
  elem->prev = elem->next = nullptr;
  mesh->nVol--;
}

void Mesh_RemoveVolElem(tMesh *mesh, tVolElem *elem) {
  if (!mesh || !elem) return;
  Mesh_UnlinkVolElem(mesh, elem);
  Memory_Free(elem);
}

static void surfRingPush(tSurfElem *s, int k) {
  tPoint *p = s->vertex[k];
  tSurfElem *f = p->firstSurf;
  s->ringPrev[k] = nullptr;
  s->ringNext[k] = f;
  if (f) f->ringPrev[slotOf(f->vertex, 3, p)] = s;
  p->firstSurf = s;
}

static void surfRingUnlink(tSurfElem *s, int k) {
  tPoint *p = s->vertex[k];
  tSurfElem *n = s->ringNext[k], *r = s->ringPrev[k];
  if (n) n->ringPrev[slotOf(n->vertex, 3, p)] = r;
  if (r) r->ringNext[slotOf(r->vertex, 3, p)] = n;
  else p->firstSurf = n;
}

tSurfElem *Mesh_AddSurfElem(tMesh *mesh, tPoint *a, tPoint *b, tPoint *c, int32_t side) {
  if (!mesh || !a || !b || !c) return nullptr;
  tSurfElem *s = static_cast<tSurfElem *>(Memory_Get(sizeof(tSurfElem)));
  if (!s) return nullptr;
  *s = tSurfElem{};
  tPoint *v[3] = {a, b, c};
  exchange(v, 0, 1);
  exchange(v, 0, 2);
  exchange(v, 1, 2);
  for (int k = 0; k < 3; k++) s->vertex[k] = v[k];
  s->side = side;
  for (int k = 0; k < 3; k++) {
    if (threadsRing(s->vertex, k)) surfRingPush(s, k);
  }
  s->next = mesh->firstSurf;
  if (mesh->firstSurf) mesh->firstSurf->prev = s;
  mesh->firstSurf = s;
  mesh->nSurf++;
  return s;
}

void Mesh_RemoveSurfElem(tMesh *mesh, tSurfElem *surf) {
  if (!mesh || !surf) return;
  for (int k = 0; k < 3; k++) {
    if (threadsRing(surf->vertex, k)) surfRingUnlink(surf, k);
  }
  if (surf->prev) surf->prev->next = surf->next;
  else mesh->firstSurf = surf->next;
  if (surf->next) surf->next->prev = surf->prev;
  mesh->nSurf--;
  Memory_Free(surf);
}
