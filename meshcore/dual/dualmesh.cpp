// Dual mesh records: points, elements and averaging records in three doubly
// linked lists, new entries at the front.
//
// Sized for dual meshes of a few million elements: every operation here is
// constant time except the walks of an averaging record's index list and of
// the averaging records themselves. Invariants: nPoints, nElems, nAvgInfos
// are the lengths of their lists; point ranks are unique and grow along the
// order of creation, so the point list always runs in descending rank; the
// corners of an element are in ascending rank. Extended build: a point's
// ball keeps every element created with it as a corner, the first
// DUAL_VOLBALL inline and the rest in VolBallMore (pool, grown by doubling),
// so VolBallNum counts all of them and none is lost.
#include "dualmesh.h"

#include <cmath>
#include <cstring>

#include "console.h"
#include "geom.h"
#include "memory.h"

// An empty dual mesh, or none when the pool refuses.
tDualMesh *DualMesh_Create(void) {
  return (tDualMesh *)Memory_GetZeroed(1, sizeof(tDualMesh));
}

static void freePoint(tDualPoint *point) {
#if MESHCORE_DUAL_EXTENDED
  Memory_Free(point->VolBallMore);
#endif
  Memory_Free(point);
}

static void freeIndexList(tAvgIndex *entry) {
  while (entry) {
    tAvgIndex *next = entry->next;
    Memory_Free(entry);
    entry = next;
  }
}

// Frees the elements, the averaging records, the points, then the mesh; none is ignored.
void DualMesh_Free(tDualMesh *mesh) {
  if (!mesh) return;
  for (tDualElem *e = mesh->elems, *next; e; e = next) {
    next = e->next;
    Memory_Free(e);
  }
  for (tAvgInfo *a = mesh->avgInfos, *next; a; a = next) {
    next = a->next;
    freeIndexList(a->averagepoints);
    Memory_Free(a);
  }
  for (tDualPoint *p = mesh->points, *next; p; p = next) {
    next = p->next;
    freePoint(p);
  }
  Memory_Free(mesh);
}

// A new unlinked point at the front with the next rank, or none.
tDualPoint *DualMesh_AddPoint(tDualMesh *mesh, double x, double y, double z) {
  if (!mesh) return nullptr;
  // q[1..4], muExtra, dualV, viscAcc, ball start at zero
  tDualPoint *p = (tDualPoint *)Memory_GetZeroed(1, sizeof(tDualPoint));
  if (!p) return nullptr;
  p->solverElem = -1;
  p->x = x;
  p->y = y;
  p->z = z;
  p->q[0] = -1.0;
  p->rank = mesh->nextRank++;
  p->next = mesh->points;
  if (mesh->points) mesh->points->prev = p;
  mesh->points = p;
  mesh->nPoints++;
  return p;
}

// Unlinks and frees the point; elements that refer to it are not touched.
void DualMesh_RemovePoint(tDualMesh *mesh, tDualPoint *point) {
  if (!mesh || !point) return;
  if (point->prev) point->prev->next = point->next;
  else mesh->points = point->next;
  if (point->next) point->next->prev = point->prev;
  mesh->nPoints--;
  freePoint(point);
}

static void sortByRank(tDualPoint **p) {
  for (int i = 1; i < 4; i++) {
    tDualPoint *key = p[i];
    int j = i - 1;
    for (; j >= 0 && p[j]->rank > key->rank; j--) p[j + 1] = p[j];
    p[j + 1] = key;
  }
}

static void cross(const double *a, const double *b, double *out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// With d_j = P0 - P_j and D = det(d1, d2, d3), lambda_j (j = 1..3) must give
// grad . d_k = -delta_jk, which the cofactor rows d2 x d3, d3 x d1, d1 x d2
// over -D satisfy; lambda_0 = 1 - (lambda_1 + lambda_2 + lambda_3).
static void computeGrad(const double *const *p, double grad[4][3]) {
  double d[3][3];
  for (int j = 0; j < 3; j++) {
    d[j][0] = p[0][0] - p[j + 1][0];
    d[j][1] = p[0][1] - p[j + 1][1];
    d[j][2] = p[0][2] - p[j + 1][2];
  }
  double c[3][3];
  cross(d[1], d[2], c[0]);
  cross(d[2], d[0], c[1]);
  cross(d[0], d[1], c[2]);
  double det = d[0][0] * c[0][0] + d[0][1] * c[0][1] + d[0][2] * c[0][2];
  for (int k = 0; k < 3; k++) {
    grad[0][k] = 0.0;
    for (int j = 0; j < 3; j++) {
      grad[j + 1][k] = -c[j][k] / det;
      grad[0][k] -= grad[j + 1][k];
    }
  }
}

void DualElem_Geometry(const double *const *corner, double *volume, double grad[4][3]) {
  *volume = Geom_TetraVolume(corner[0], corner[1], corner[2], corner[3]);
  computeGrad(corner, grad);
}

#if MESHCORE_DUAL_EXTENDED
// Makes room for extra more ball entries (a corner listed twice in one
// element enters the ball twice); 0 when the pool refuses.
static int reserveBall(tDualPoint *p, uint32_t extra) {
  uint32_t after = p->VolBallNum + extra;
  if (after <= DUAL_VOLBALL) return 1;
  uint32_t need = after - DUAL_VOLBALL;
  if (need <= p->VolBallCap) return 1;
  uint32_t cap = p->VolBallCap ? 2 * p->VolBallCap : 16;
  while (cap < need) cap *= 2;
  tDualElem **grown = (tDualElem **)Memory_Get(cap * sizeof(tDualElem *));
  if (!grown) return 0;
  uint32_t more = p->VolBallNum > DUAL_VOLBALL ? p->VolBallNum - DUAL_VOLBALL : 0;
  if (more) memcpy(grown, p->VolBallMore, more * sizeof(tDualElem *));
  Memory_Free(p->VolBallMore);
  p->VolBallMore = grown;
  p->VolBallCap = cap;
  return 1;
}

static void addToBall(tDualPoint *p, tDualElem *e) {
  if (p->VolBallNum < DUAL_VOLBALL) p->VolBall[p->VolBallNum] = e;
  else p->VolBallMore[p->VolBallNum - DUAL_VOLBALL] = e;
  p->VolBallNum++;
  if (p->VolBallNum > DUAL_VOLBALL) Console_Printf("Error-VolBallNum> %u", (unsigned)DUAL_VOLBALL);
}

// Entry i of the point's ball, or none past its end.
tDualElem *DualPoint_BallElem(const tDualPoint *point, uint32_t i) {
  if (!point || i >= point->VolBallNum) return nullptr;
  if (i < DUAL_VOLBALL) return point->VolBall[i];
  return point->VolBallMore[i - DUAL_VOLBALL];
}
#endif

// A new element at the front, corners in rank order, with volume and
// gradients; none without a mesh or a corner, or when the pool refuses.
tDualElem *DualMesh_AddElem(tDualMesh *mesh, tDualPoint *a, tDualPoint *b, tDualPoint *c,
                            tDualPoint *d) {
  if (!mesh || !a || !b || !c || !d) return nullptr;
  tDualPoint *corner[4] = {a, b, c, d};
  sortByRank(corner);
  const double *at[4] = {&corner[0]->x, &corner[1]->x, &corner[2]->x, &corner[3]->x};
  double volume, grad[4][3];
  DualElem_Geometry(at, &volume, grad);
  return DualMesh_AddElemSorted(mesh, corner, volume, grad);
}

tDualElem *DualMesh_AddElemSorted(tDualMesh *mesh, tDualPoint *const *corner, double volume,
                                  const double grad[4][3]) {
  return DualMesh_AddElemMeasured(mesh, corner, DualElem_HeldVolume(corner, volume), grad);
}

double DualElem_HeldVolume(tDualPoint *const *corner, double volume) {
  const double *at[4];
  for (int i = 0; i < 4; i++) at[i] = &corner[i]->x;
  return DualElem_HeldVolumeAt(at, volume);  // what the files can tell of it
}

tDualElem *DualMesh_AddElemMeasured(tDualMesh *mesh, tDualPoint *const *corner, double volume,
                                    const double grad[4][3]) {
  if (!mesh) return nullptr;
  tDualElem *e = (tDualElem *)Memory_GetZeroed(1, sizeof(tDualElem));
  if (!e) return nullptr;
  for (int i = 0; i < 4; i++) e->corner[i] = corner[i];
#if MESHCORE_DUAL_EXTENDED
  // Room first, so that a refusal leaves every ball as it was.
  for (int i = 0; i < 4; i++) {
    uint32_t uses = 0;
    for (int j = 0; j < 4; j++) uses += e->corner[j] == e->corner[i];
    if (!reserveBall(e->corner[i], uses)) {
      Memory_Free(e);
      return nullptr;
    }
  }
#endif
  e->volume = volume;
  memcpy(e->grad, grad, sizeof e->grad);
  e->next = mesh->elems;
  if (mesh->elems) mesh->elems->prev = e;
  mesh->elems = e;
  mesh->nElems++;
#if MESHCORE_DUAL_EXTENDED
  for (int i = 0; i < 4; i++) addToBall(e->corner[i], e);
#endif
  return e;
}

static double squaredDistance(const double *a, const double *b) {
  double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

static double largestCoordinate(const double *p, double largest) {
  double c[3] = {fabs(p[0]), fabs(p[1]), fabs(p[2])};
  for (double v : c)
    if (!(v <= largest)) largest = v;
  return largest;
}

// Flat when the volume is not above the precision times the coordinate
// scale times the longest edge squared (a NaN volume, edge or coordinate
// counts as flat).
static int flatAt(const double *const *at, double volume) {
  double longest = 0.0;
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) {
      double d = squaredDistance(at[i], at[j]);
      if (!(d <= longest)) longest = d;
    }
  double scale = sqrt(longest);
  for (int i = 0; i < 4; i++) scale = largestCoordinate(at[i], scale);
  return !(volume > DUAL_FLAT_PRECISION * scale * longest);
}

int DualElem_IsFlat(const tDualElem *elem) {
  const double *at[4];
  for (int i = 0; i < 4; i++) at[i] = &elem->corner[i]->x;
  return flatAt(at, elem->volume);
}

double DualElem_HeldVolumeAt(const double *const *at, double volume) {
  return flatAt(at, volume) ? 0.0 : volume;
}

uint32_t DualMesh_CountFlat(const tDualMesh *mesh) {
  uint32_t n = 0;
  if (mesh)
    for (const tDualElem *e = mesh->elems; e; e = e->next) n += DualElem_IsFlat(e) ? 1u : 0u;
  return n;
}

void DualMesh_ReportFlat(const tDualMesh *mesh) {
  Console_Printf("Flat tetrahedra (left out of the viscous step): %u\n",
                 (unsigned)DualMesh_CountFlat(mesh));
}

// Takes the element out of the list; the record stays allocated.
void DualMesh_UnlinkElem(tDualMesh *mesh, tDualElem *elem) {
  if (!mesh || !elem) return;
  if (!elem->prev && mesh->elems != elem) return;  // already out of the list
  if (elem->prev) elem->prev->next = elem->next;
  else mesh->elems = elem->next;
  if (elem->next) elem->next->prev = elem->prev;
  elem->prev = elem->next = nullptr;
  mesh->nElems--;
}

// Unlinks and frees the element; its corners' balls keep naming it.
void DualMesh_RemoveElem(tDualMesh *mesh, tDualElem *elem) {
  if (!mesh || !elem) return;
  DualMesh_UnlinkElem(mesh, elem);
  Memory_Free(elem);
}

// Puts index at the front of the record's list; the entry, or none.
tAvgIndex *AvgInfo_AddIndex(tAvgInfo *info, int32_t index) {
  if (!info) return nullptr;
  tAvgIndex *entry = (tAvgIndex *)Memory_Get(sizeof(tAvgIndex));
  if (!entry) return nullptr;
  entry->index = index;
  entry->next = info->averagepoints;
  info->averagepoints = entry;
  return entry;
}

// Unlinks and frees one entry of the record's list (if it is there).
void AvgInfo_RemoveIndex(tAvgInfo *info, tAvgIndex *entry) {
  if (!info || !entry) return;
  for (tAvgIndex **link = &info->averagepoints; *link; link = &(*link)->next) {
    if (*link == entry) {
      *link = entry->next;
      Memory_Free(entry);
      return;
    }
  }
}

// 1 when index is in the record's list.
int AvgInfo_HasIndex(const tAvgInfo *info, int32_t index) {
  if (!info) return 0;
  for (const tAvgIndex *e = info->averagepoints; e; e = e->next)
    if (e->index == index) return 1;
  return 0;
}

// Length of the record's list (0 for none).
int AvgInfo_Count(const tAvgInfo *info) {
  int n = 0;
  if (info)
    for (const tAvgIndex *e = info->averagepoints; e; e = e->next) n++;
  return n;
}

// The first averaging record of point from the front, or none.
tAvgInfo *DualMesh_FindAvgInfo(tDualMesh *mesh, const tDualPoint *point) {
  if (!mesh || !point) return nullptr;
  for (tAvgInfo *a = mesh->avgInfos; a; a = a->next)
    if (a->point == point) return a;
  return nullptr;
}

// Unlinks and frees the record with its index list.
void DualMesh_RemoveAvgInfo(tDualMesh *mesh, tAvgInfo *info) {
  if (!mesh || !info) return;
  if (info->prev) info->prev->next = info->next;
  else mesh->avgInfos = info->next;
  if (info->next) info->next->prev = info->prev;
  mesh->nAvgInfos--;
  freeIndexList(info->averagepoints);
  Memory_Free(info);
}

tDualPoint **DualMesh_PointTable(const tDualMesh *mesh) {
  if (!mesh) return nullptr;
  uint32_t i = mesh->nPoints;
  tDualPoint **table = (tDualPoint **)Memory_Get((size_t)i * sizeof *table);
  if (!table) return nullptr;
  for (tDualPoint *p = mesh->points; p && i > 0; p = p->next) table[--i] = p;
  return table;
}
