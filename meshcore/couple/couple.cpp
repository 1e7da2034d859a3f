// Coupling of the solver mesh and the dual mesh (see couple.h).
//
// Sized for solver meshes of 10^6 tetrahedra with about 1.2 * 10^6 dual
// points. The plain walks (every centroid against every dual point, every
// unlinked point against every boundary triangle, every averaging record
// against every dual element) would cost days there, so DualMesh_Connect
// builds three lookups once and makes the same choices: the smallest list
// position among coinciding dual points (the newest point), the boundary
// vertex occurrences of a point in triangle-list and vertex order, and the
// elements around a record's point in element-list order. The exported
// single-point operations keep the plain walks, which also stand in when the
// pool cannot give a lookup its memory, but only where they are cheap (at
// most PLAIN_LIMIT coordinate comparisons for the pass): on a large mesh a
// refused lookup ends the coupling as incomplete, in seconds, instead of
// walking for hours.
//
// Side codes are int32: a side that would carry the code beyond that range
// is left out with an error line, and a triangle side number below 1 (which
// would encode as 0 or a positive code, i.e. as a solver link) marks nothing.
#include "couple.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "averaging.h"
#include "console.h"
#include "elemwalk.h"
#include "geom.h"
#include "memory.h"
#include "phasetime.h"
#include "pointindex.h"
#include "progress.h"
#include "workers.h"

static const uint64_t PLAIN_LIMIT = 100000000;  // about a second of plain walking

// 1 when the coupling of solver and dual is small enough for the plain
// walks; a large one stops at its first memory shortage.
static int smallCoupling(const tSolver *solver, const tDualMesh *dual) {
  return (uint64_t)solver->nElems * dual->nPoints <= PLAIN_LIMIT;
}

// Bit d set when the digit d occurs at a decimal position 1 or above of
// -code (the units digit is never a side); 0 for a code of 0 or more.
static unsigned sideDigits(int32_t code) {
  unsigned mask = 0;
  if (code >= 0) return 0;
  for (int64_t x = -(int64_t)code / 10; x > 0; x /= 10) mask |= 1u << (x % 10);
  return mask;
}

// 1 when side is a digit of -code at a position 1 or above; 0 otherwise.
int SideCode_Has(int32_t side, int32_t code) {
  if (side < 0 || side > 9) return 0;
  return (sideDigits(code) >> side) & 1u;
}

// 1 when a and b are both boundary points whose codes share a side digit.
int SideCode_Shares(const tDualPoint *a, const tDualPoint *b) {
  if (!a || !b || a->solverElem >= 0 || b->solverElem >= 0) return 0;
  return (sideDigits(a->solverElem) & sideDigits(b->solverElem)) != 0;
}

// ---------------------------------------------------------------------------
// Step 1: centroid links.

static void centroidOf(const tVolElem *elem, double *c) {
  const tPoint *const *v = elem->vertex;
  c[0] = (v[0]->x + v[1]->x + v[2]->x + v[3]->x) * 0.25;
  c[1] = (v[0]->y + v[1]->y + v[2]->y + v[3]->y) * 0.25;
  c[2] = (v[0]->z + v[1]->z + v[2]->z + v[3]->z) * 0.25;
}

// The line for a centroid without a dual point, for the first ones only: a
// dual mesh of another grid misses them all, and its summary line
// (verdict) counts them. A coupling that may go on has at most
// COUPLE_MAX_MISSING, each with its line as it always had.
static void reportMissing(uint32_t missingBefore) {
  if (missingBefore < COUPLE_MAX_MISSING)
    Console_Printf("chyba, v dualni siti jsem nenasel bod odpovidajici puvodni siti!!\n");
  else if (missingBefore == COUPLE_MAX_MISSING)
    Console_Printf("(more centroids without a dual point follow: the count comes at the end)\n");
}

// The plain walk: newest coinciding point first; the centroids without one.
static uint32_t linkPlain(tSolver *solver, tDualMesh *dual) {
  uint32_t missing = 0;
  for (uint32_t i = 0; i < solver->nElems; i++) {
    double c[3];
    centroidOf(solver->elems[i].elem, c);
    tDualPoint *p = dual->points;
    while (p && !PosIndex_Coincide(&p->x, c)) p = p->next;
    if (p) p->solverElem = (int32_t)i;
    else reportMissing(missing++);
    Progress_Update(i + 1);
  }
  return missing;
}

// The dual points in list order (front first) and their coordinate triples;
// 0 when the pool refuses.
static int pointArrays(tDualMesh *dual, tDualPoint ***points, const double ***pos) {
  uint32_t n = dual->nPoints;
  *points = (tDualPoint **)Memory_Get((n ? n : 1) * sizeof(tDualPoint *));
  *pos = (const double **)Memory_Get((n ? n : 1) * sizeof(double *));
  if (!*points || !*pos) {
    Memory_Free(*points);
    Memory_Free(*pos);
    return 0;
  }
  uint32_t i = 0;
  for (tDualPoint *p = dual->points; p && i < n; p = p->next, i++) {
    (*points)[i] = p;
    (*pos)[i] = &p->x;
  }
  return 1;
}

// The list position of the newest dual point on element i's centroid.
static uint32_t linkOf(const tPosIndex *index, const tSolver *solver, uint32_t i) {
  double c[3];
  centroidOf(solver->elems[i].elem, c);
  return PosIndex_FindFirst(index, c);
}

// Lookups of elements first .. first + count - 1, shared among a team.
struct tLinkBatch {
  const tPosIndex *index;
  const tSolver *solver;
  uint32_t first, count;
  uint32_t *found;  // per element of the batch: its point, or POSINDEX_NONE
};

static void findBatch(void *context, int part, int parts) {
  tLinkBatch *b = (tLinkBatch *)context;
  uint32_t lo, hi;
  Workers_Share(b->count, part, parts, &lo, &hi);
  for (uint32_t k = lo; k < hi; k++) b->found[k] = linkOf(b->index, b->solver, b->first + k);
}

// The links in element order, so that of several elements on one point the
// last keeps it, as in the plain walk; the centroids without a point. A
// team looks up a batch of elements in parallel first (into memory outside
// the pool, whose peak is the run's reported memory); without one, or
// without that memory, each element is looked up as it comes.
static uint32_t linkAll(tSolver *solver, tDualPoint **points, const tPosIndex *index,
                        tWorkers *workers) {
  const uint32_t batch = 65536;
  uint32_t *found = Workers_Count(workers) > 1 ? (uint32_t *)malloc(batch * sizeof(uint32_t)) : nullptr;
  tLinkBatch b = {index, solver, 0, 0, found};
  uint32_t missing = 0;
  for (uint32_t i = 0; i < solver->nElems; i++) {
    if (found && i == b.first + b.count) {
      b.first = i;
      b.count = solver->nElems - i < batch ? solver->nElems - i : batch;
      Workers_Run(workers, Workers_Parts(workers), findBatch, &b);
    }
    uint32_t at = found ? found[i - b.first] : linkOf(index, solver, i);
    if (at != POSINDEX_NONE) points[at]->solverElem = (int32_t)i;
    else reportMissing(missing++);
    Progress_Update(i + 1);
  }
  free(found);
  return missing;
}

// The indexed walk; the centroids without a point into *missing, 0 when
// the pool refuses the lookup.
static int linkIndexed(tSolver *solver, tDualMesh *dual, uint32_t *missing, tWorkers *workers) {
  tDualPoint **points;
  const double **pos;
  if (!pointArrays(dual, &points, &pos)) return 0;
  tPosIndex index;
  if (!PosIndex_Build(&index, pos, dual->nPoints)) {
    Memory_Free(points);
    Memory_Free(pos);
    return 0;
  }
  *missing = linkAll(solver, points, &index, workers);
  PosIndex_Free(&index);
  Memory_Free(points);
  Memory_Free(pos);
  return 1;
}

// The link pass with the team's help (none: alone).
static int64_t linkElems(tSolver *solver, tDualMesh *dual, tWorkers *workers) {
  PhaseTime_Begin("couple: links");
  Console_Printf("\r");
  Progress_Start("Conecting solver to dual mesh volume points", dual->nPoints);
  uint32_t missing = 0;
  if (!linkIndexed(solver, dual, &missing, workers)) {
    if (!smallCoupling(solver, dual)) return -1;
    missing = linkPlain(solver, dual);
  }
  Progress_Finish();
  PhaseTime_End("couple: links");
  return missing;
}

int64_t DualMesh_LinkElems(tSolver *solver, tDualMesh *dual) {
  if (!solver || !dual) return 0;
  return linkElems(solver, dual, nullptr);
}

// ---------------------------------------------------------------------------
// Step 2: side codes and averaging records.

struct tMarkState {
  tAvgInfo *record;  // the point's record once found
  tDualPoint *point;
  tDualMesh *dual;
  tSolver *solver;
  uint8_t preferredKind;
};

static int isPreferred(const tMarkState *st, int32_t side) {
  const tSolver *solver = st->solver;
  if (!solver || !solver->sides || side < 1 || (uint32_t)side > solver->maxSide) return 0;
  return solver->sides[side - 1].kind == st->preferredKind;
}

static int newRecord(tMarkState *st, int32_t side) {
  tAvgInfo *r = (tAvgInfo *)Memory_Get(sizeof(tAvgInfo));
  if (!r) return 0;
  r->point = st->point;
  r->averagepoints = nullptr;
  r->bcSide = (uint32_t)side;
  r->nSides = 1;
  r->prev = nullptr;
  r->next = st->dual->avgInfos;
  if (r->next) r->next->prev = r;
  st->dual->avgInfos = r;
  st->dual->nAvgInfos++;
  st->point->solverElem = (int32_t)(-10 * (int64_t)side);
  st->record = r;
  return 1;
}

static void reportTooLong(const tDualPoint *p, int32_t side) {
  Console_Error("DualMesh_AddSideCode",
                "Side %d does not fit into the side code %d of point %g %g %g: side left out",
                (int)side, (int)p->solverElem, p->x, p->y, p->z);
}

// Packs one further side into the code of a point found before.
static void addSide(tMarkState *st, int32_t side) {
  tDualPoint *p = st->point;
  if (SideCode_Has(side, p->solverElem)) return;
  int64_t scale = 1;
  for (int32_t k = 0; k <= st->record->nSides && scale <= INT32_MAX; k++) scale *= 10;
  int64_t code = scale > INT32_MAX ? INT64_MIN : (int64_t)p->solverElem - (int64_t)side * scale;
  if (code < INT32_MIN) {
    reportTooLong(p, side);
    return;
  }
  if (isPreferred(st, side)) st->record->bcSide = (uint32_t)side;
  st->record->nSides++;
  p->solverElem = (int32_t)code;
}

// One coinciding boundary vertex of side s; 0 when the walk must give up
// (no dual mesh, or no record could be had).
static int markSide(tMarkState *st, int32_t side) {
  tDualPoint *p = st->point;
  if (side < 1) {
    Console_Error("DualMesh_AddSideCode",
                  "Boundary triangle with side number %d at point %g %g %g: side numbers start "
                  "at 1, the triangle marks nothing",
                  (int)side, p->x, p->y, p->z);
    return 1;
  }
  if (st->record) {
    addSide(st, side);
    return 1;
  }
  if (!st->dual) return 0;
  if (side > INT32_MAX / 10) {
    reportTooLong(p, side);
    return 1;
  }
  return newRecord(st, side);
}

static tMarkState markState(tDualPoint *p, tDualMesh *dual, tSolver *solver, uint8_t kind) {
  tMarkState st = {nullptr, p, dual, solver, kind};
  return st;
}

enum { MARK_NO_MEMORY = -2, MARK_NO_HITS = -1 };  // the point's pass could not be done

// The plain walk of DualMesh_AddSideCode; MARK_NO_MEMORY when a record
// could not be had.
static int addSideCodePlain(tDualPoint *point, tMesh *mesh, tDualMesh *dual, tSolver *solver,
                            uint8_t preferredKind) {
  tMarkState st = markState(point, dual, solver, preferredKind);
  for (tSurfElem *t = mesh->firstSurf; t; t = t->next)
    for (int k = 0; k < 3; k++)
      if (PosIndex_Coincide(&t->vertex[k]->x, &point->x) && !markSide(&st, t->side))
        return MARK_NO_MEMORY;
  return st.record != nullptr;
}

// Side code and averaging record of one point from the boundary triangles
// (plain walk); 1 when the point lies on the boundary.
int DualMesh_AddSideCode(tDualPoint *point, tMesh *mesh, tDualMesh *dual, tSolver *solver,
                         uint8_t preferredKind) {
  if (!point || !mesh) return 0;
  return addSideCodePlain(point, mesh, dual, solver, preferredKind) == 1;
}

// Boundary vertex occurrences: id 3 * (triangle's list position) + slot.
struct tVertexIndex {
  tSurfElem **tris;     // triangles in list order
  const double **pos;   // per occurrence
  tPosIndex index;
  uint32_t *hits;       // ids found for one point (grown on demand)
  uint32_t nHits, capHits;
  int full;             // a grow failed: hits are incomplete
};

static int buildVertexIndex(tVertexIndex *vi, tMesh *mesh) {
  memset(vi, 0, sizeof *vi);
  uint64_t n = 0;
  for (tSurfElem *t = mesh->firstSurf; t; t = t->next) n++;
  if (n <= 0x50000000ull) {  // 3n ids fit 32 bits
    vi->tris = (tSurfElem **)Memory_Get((n ? n : 1) * sizeof(tSurfElem *));
    vi->pos = (const double **)Memory_Get((n ? 3 * n : 1) * sizeof(double *));
  }
  if (vi->tris && vi->pos) {
    uint32_t i = 0;
    for (tSurfElem *t = mesh->firstSurf; t; t = t->next, i++) {
      vi->tris[i] = t;
      for (int k = 0; k < 3; k++) vi->pos[3 * i + k] = &t->vertex[k]->x;
    }
    if (PosIndex_Build(&vi->index, vi->pos, (uint32_t)(3 * n))) return 1;
  }
  Memory_Free(vi->tris);
  Memory_Free(vi->pos);
  return 0;
}

static void freeVertexIndex(tVertexIndex *vi) {
  PosIndex_Free(&vi->index);
  Memory_Free(vi->tris);
  Memory_Free(vi->pos);
  Memory_Free(vi->hits);
}

static void collectHit(void *context, uint32_t id) {
  tVertexIndex *vi = (tVertexIndex *)context;
  if (vi->nHits == vi->capHits) {
    uint32_t cap = vi->capHits ? 2 * vi->capHits : 64;
    uint32_t *grown = (uint32_t *)Memory_Get(cap * sizeof(uint32_t));
    if (!grown) {
      vi->full = 1;
      return;
    }
    if (vi->nHits) memcpy(grown, vi->hits, vi->nHits * sizeof(uint32_t));
    Memory_Free(vi->hits);
    vi->hits = grown;
    vi->capHits = cap;
  }
  vi->hits[vi->nHits++] = id;
}

// DualMesh_AddSideCode through the index; MARK_NO_HITS when the hits could
// not be held (the caller may then walk plainly), MARK_NO_MEMORY when a
// record could not be had.
static int addSideCodeIndexed(tVertexIndex *vi, tDualPoint *point, tDualMesh *dual,
                              tSolver *solver, uint8_t kind) {
  vi->nHits = 0;
  vi->full = 0;
  PosIndex_ForEach(&vi->index, &point->x, collectHit, vi);
  if (vi->full) return MARK_NO_HITS;
  std::sort(vi->hits, vi->hits + vi->nHits);
  tMarkState st = markState(point, dual, solver, kind);
  for (uint32_t i = 0; i < vi->nHits; i++)
    if (!markSide(&st, vi->tris[vi->hits[i] / 3]->side)) return MARK_NO_MEMORY;
  return st.record != nullptr;
}

// 1 when every point was marked; 0 when memory ran out. A small coupling
// goes on with the points it can mark, walking plainly where the lookup
// was refused; on a large one the first shortage ends the pass.
static int addSurfacePoints(tSolver *solver, tMesh *mesh, tDualMesh *dual, uint8_t kind) {
  Progress_Start("Adding surface points into dualmesh", dual->nPoints);
  tVertexIndex vi;
  int indexed = mesh && buildVertexIndex(&vi, mesh);
  int plain = !mesh || smallCoupling(solver, dual);
  int complete = indexed || plain;
  uint32_t walked = 0;
  for (tDualPoint *p = dual->points; p && (complete || plain); p = p->next) {
    if (p->solverElem <= 0 && mesh) {
      int r = indexed ? addSideCodeIndexed(&vi, p, dual, solver, kind) : MARK_NO_HITS;
      if (r == MARK_NO_HITS && plain) r = addSideCodePlain(p, mesh, dual, solver, kind);
      if (r < 0) complete = 0;
    }
    Progress_Update(++walked);
  }
  if (indexed) freeVertexIndex(&vi);
  if (complete || plain) Progress_Finish();
  return complete;
}

// ---------------------------------------------------------------------------
// Step 3: averaging elements.

// Averaging elements of one record by the face table (plain walk).
void DualMesh_FindAveragePoints(tAvgInfo *info, tDualMesh *dual) {
  if (!info || !info->point || !dual) return;
  Averaging_Plain(info, dual);
}

// ---------------------------------------------------------------------------
// Step 4, the whole coupling and the transfers.

static void volumeInputs(const tDualPoint *p) {
  __builtin_prefetch(&p->x);
  __builtin_prefetch(&p->dualV, 1);
}

// The volumes of a batch of elements, measured by a team before they are
// added in element order (the sums' order, so their bits, stay those of
// the walk alone).
struct tVolumeBatch {
  const tDualElem **elem;
  double *volume;
  uint32_t count;
};

static double elemVolume(const tDualElem *e) {
  tDualPoint *const *c = e->corner;
  return Geom_TetraVolume(&c[0]->x, &c[1]->x, &c[2]->x, &c[3]->x);
}

static void volumePart(void *context, int part, int parts) {
  tVolumeBatch *b = (tVolumeBatch *)context;
  uint32_t lo, hi;
  Workers_Share(b->count, part, parts, &lo, &hi);
  for (uint32_t k = lo; k < hi; k++) b->volume[k] = elemVolume(b->elem[k]);
}

// Adds volume v of element e to its corners (with the line for one that is
// not positive).
static void addVolume(const tDualElem *e, double v) {
  if (!(v > 0.0)) Console_Printf("\nError counting Tetrahedron volume... V<=0!!\n");
  for (int i = 0; i < 4; i++) e->corner[i]->dualV += v;
}

// The team's walk: a batch of elements at a time (outside the pool);
// 0 when that memory cannot be had.
static int countVolumesOn(tDualMesh *dual, tWorkers *workers) {
  enum { BATCH = 65536 };
  tVolumeBatch b = {(const tDualElem **)malloc(BATCH * sizeof(tDualElem *)),
                    (double *)malloc(BATCH * sizeof(double)), 0};
  int ok = b.elem && b.volume;
  uint32_t walked = 0;
  for (const tDualElem *e = dual->elems; ok && e;) {
    for (b.count = 0; e && b.count < BATCH; e = e->next) b.elem[b.count++] = e;
    Workers_Run(workers, Workers_Parts(workers), volumePart, &b);
    for (uint32_t k = 0; k < b.count; k++) {
      addVolume(b.elem[k], b.volume[k]);
      Progress_Update(++walked);
    }
  }
  free(b.elem);
  free(b.volume);
  return ok;
}

// Adds every element's volume to the dualV of its four corners.
void DualMesh_CountVolumes(tDualMesh *dual) { DualMesh_CountVolumesWith(dual, nullptr); }

void DualMesh_CountVolumesWith(tDualMesh *dual, tWorkers *workers) {
  if (!dual) return;
  PhaseTime_Begin("couple: volumes");
  Progress_Start("Counting points dual volume", (uint32_t)dual->nElems);
  if (Workers_Count(workers) < 2 || !countVolumesOn(dual, workers)) {
    uint32_t walked = 0;
    const tDualElem *ahead = ElemWalk_Start(dual->elems);
    for (tDualElem *e = dual->elems; e; e = e->next) {
      ahead = ElemWalk_Prefetch(ahead, volumeInputs);
      addVolume(e, elemVolume(e));
      Progress_Update(++walked);
    }
  }
  Progress_Finish();
  PhaseTime_End("couple: volumes");
}

static int noMemory(const tSolver *solver, const tDualMesh *dual) {
  Console_Error("DualMesh_Connect",
                "Not enough memory to couple %u solver elements with %u dual points: the "
                "coupling is incomplete",
                (unsigned)solver->nElems, (unsigned)dual->nPoints);
  return COUPLE_NO_MEMORY;
}

// The link pass: the centroids without a dual point, or -1 (after the
// error line) when the pass could not be done.
static int64_t linkCounted(tSolver *solver, tDualMesh *dual, tWorkers *workers) {
  int64_t missing = linkElems(solver, dual, workers);
  if (missing < 0) noMemory(solver, dual);
  return missing;
}

// The verdict of a coupling whose passes are done: the first memory
// shortage, else too many centroids without a dual point (with its
// summary line), else COUPLE_OK.
static int verdict(const tSolver *solver, int64_t missing, int complete) {
  if (!complete) return COUPLE_NO_MEMORY;
  if (missing <= COUPLE_MAX_MISSING) return COUPLE_OK;
  Console_Error("DualMesh_Connect",
                "%lld of %u solver centroids have no dual point (at most %d may): the dual "
                "mesh does not belong to this grid",
                (long long)missing, (unsigned)solver->nElems, COUPLE_MAX_MISSING);
  return COUPLE_FOREIGN;
}

// Centroid links and side codes only (dualtrim); quiet between the passes.
int DualMesh_ConnectSides(tSolver *solver, tMesh *mesh, tDualMesh *dual, uint8_t preferredKind) {
  if (!solver || !dual) return COUPLE_OK;
  int64_t missing = linkCounted(solver, dual, nullptr);
  if (missing < 0) return COUPLE_NO_MEMORY;
  int complete = addSurfacePoints(solver, mesh, dual, preferredKind);
  if (!complete) noMemory(solver, dual);
  return verdict(solver, missing, complete);
}

// The whole coupling: links, side codes, averaging elements, dual volumes.
// Every pass is done as far as memory allows (a large mesh stops at the
// first shortage); the verdict comes at the end.
int DualMesh_Connect(tSolver *solver, tMesh *mesh, tDualMesh *dual, uint8_t preferredKind) {
  return DualMesh_ConnectWith(solver, mesh, dual, preferredKind, nullptr);
}

int DualMesh_ConnectWith(tSolver *solver, tMesh *mesh, tDualMesh *dual, uint8_t preferredKind,
                         tWorkers *workers) {
  if (!solver || !dual) return COUPLE_OK;
  int64_t missing = linkCounted(solver, dual, workers);
  if (missing < 0) return COUPLE_NO_MEMORY;
  Console_Printf("Solver to dual mesh volume points connected\n");
  PhaseTime_Begin("couple: side codes");
  int complete = addSurfacePoints(solver, mesh, dual, preferredKind);
  PhaseTime_End("couple: side codes");
  Console_Printf("Surface points added into dualmesh.\n");
  complete = Averaging_AddAll(dual, smallCoupling(solver, dual), workers) && complete;
  Console_Printf("Averaging info for boundary points added into dualmesh.\n");
  DualMesh_CountVolumesWith(dual, workers);
  Console_Printf("Dual Volumes counted for all points in dualmesh.\n");
  if (!complete) noMemory(solver, dual);
  return verdict(solver, missing, complete);
}

static int linked(const tDualPoint *p, const tSolver *solver) { return DualPoint_Linked(p, solver); }

static void pointFromSolver(tDualPoint *p, const tSolver *solver) { DualPoint_FromSolver(p, solver); }

static void pointToSolver(const tDualPoint *p, tSolver *solver) { DualPoint_ToSolver(p, solver); }

// Solver states to the linked points as density, velocity, energy.
void DualMesh_FromSolver(tDualMesh *dual, tSolver *solver) {
  if (!dual || !solver) return;
  for (tDualPoint *p = dual->points; p; p = p->next)
    if (linked(p, solver)) pointFromSolver(p, solver);
}

// Linked points back to their solver elements as conserved states.
void DualMesh_ToSolver(tDualMesh *dual, tSolver *solver) {
  if (!dual || !solver) return;
  for (const tDualPoint *p = dual->points; p; p = p->next)
    if (linked(p, solver)) pointToSolver(p, solver);
}

int DualMesh_LinksUnique(const tDualMesh *dual, const tSolver *solver) {
  if (!dual || !solver) return 0;
  uint8_t *seen = (uint8_t *)calloc(solver->nElems ? solver->nElems : 1, 1);
  if (!seen) return 0;
  int unique = 1;
  for (const tDualPoint *p = dual->points; p && unique; p = p->next)
    if (linked(p, solver)) unique = !seen[p->solverElem]++;
  free(seen);
  return unique;
}

namespace {

struct tTransfer {
  tDualPoint *const *points;
  uint32_t n;
  tSolver *solver;
  int toSolver;
};

}  // namespace

static void transferTask(void *context, int part, int parts) {
  const tTransfer *t = (const tTransfer *)context;
  uint32_t lo, hi;
  Workers_Share(t->n, part, parts, &lo, &hi);
  for (uint32_t k = lo; k < hi; k++) {
    tDualPoint *p = t->points[k];
    if (!p || !linked(p, t->solver)) continue;
    if (t->toSolver) pointToSolver(p, t->solver);
    else pointFromSolver(p, t->solver);
  }
}

void DualMesh_FromSolverTable(tDualPoint *const *points, uint32_t n, tSolver *solver,
                              tWorkers *workers) {
  if (!points || !solver) return;
  tTransfer t = {points, n, solver, 0};
  Workers_Run(workers, Workers_Parts(workers), transferTask, &t);
}

void DualMesh_ToSolverTable(tDualPoint *const *points, uint32_t n, tSolver *solver,
                            tWorkers *workers) {
  if (!points || !solver) return;
  tTransfer t = {points, n, solver, 1};
  Workers_Run(workers, Workers_Parts(workers), transferTask, &t);
}
