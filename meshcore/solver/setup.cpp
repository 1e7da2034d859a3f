// Solver set-up: the finite-volume arrays built from a mesh.
//
// elems holds the tetrahedra in ascending storage rank (a tetrahedron's
// index there is its identity for the faces and for the dual points); faces
// holds every face once: an interior face is built by the tetrahedron of
// higher rank, which becomes its owner, so its normal points into the
// neighbour; a boundary face is built by its only tetrahedron and carries
// the side number of its triangle.
//
// A closed mesh has exactly 2 * nElems + nBoundTri / 2 faces, and the face
// array is sized from those counts. Meshes that break the count are caught
// while the faces are built, before anything is written out of place:
// - a face with neither a neighbour nor a boundary triangle, a boundary
//   triangle with a side number below 1, a neighbour that is no longer in
//   the tetrahedron list (unlinked after the neighbour lookup) or that does
//   not see this tetrahedron back (three tetrahedra on one face), and a
//   face beyond the counted number are reported with the first
//   tetrahedron (its index in elems) and face slot, and give no solver;
// - fewer faces than counted (triangles inside the mesh, repeated or stray
//   triangles) is sound: those triangles simply carry no face, and nFaces
//   is set to the number actually built.
// Built for meshes of a few million tetrahedra; the set-up is linear apart
// from the rank sort and one binary search per interior face.
#include <cstdint>

#include "console.h"
#include "geom.h"
#include "shapes.h"
#include "memory.h"
#include "phasetime.h"
#include "progress.h"
#include "ranksort.h"
#include "solver.h"
#include "topology.h"

namespace {

struct tBuild {
  tSolver *solver;
  tVolElem **sorted;  // the tetrahedra in ascending storage rank
  int32_t built;      // faces written so far
};

}  // namespace

static void sortByRank(tVolElem **t, uint32_t n) {
  PhaseTime_Begin("solver: sort");
  Progress_Start("Sorting elements", n);
  RankSort_Sort(t, n);
  Progress_Finish();
  PhaseTime_End("solver: sort");
}

// ---- faces ----

// Index of nb in the rank-sorted table, or -1 when it is not there. Ranks
// are dense after a read, so nb's rank less the first rank is usually its
// index; the table holds nb once, so that probe finds what the search does.
static int64_t indexOf(tVolElem *const *t, uint32_t n, const tVolElem *nb) {
  if (n > 0 && nb->rank >= t[0]->rank) {
    uint32_t guess = nb->rank - t[0]->rank;
    if (guess < n && t[guess] == nb) return guess;
  }
  int64_t lo = 0, hi = static_cast<int64_t>(n) - 1;
  while (lo <= hi) {
    int64_t mid = (lo + hi) / 2;  // both in 0..nElems - 1, so no overflow
    if (t[mid] == nb) return mid;
    if (t[mid]->rank < nb->rank) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

static const double *coords(const tVolElem *e, int slot) { return &e->vertex[slot]->x; }

// Whether nb has e as its neighbour across some face.
static bool seesBack(const tVolElem *nb, const tVolElem *e) {
  for (int l = 0; l < 4; l++) {
    if (nb->neighbour[l] == e) return true;
  }
  return false;
}

static bool refuse(uint32_t k, int slot, const char *what) {
  Progress_Finish();
  Console_Error("Solver_Create", "tetrahedron %u face %i %s", k, slot, what);
  return false;
}

// Writes face slot l of tetrahedron k (area a) as the next face, or refuses
// a face that does not fit.
static bool buildFace(tBuild *b, uint32_t k, int l, double a) {
  tSolver *s = b->solver;
  const tVolElem *e = b->sorted[k];
  tVolElem *nb = e->neighbour[l];
  int64_t index = nb ? indexOf(b->sorted, s->nElems, nb) : -1;
  if (nb && index < 0) return refuse(k, l, "has a neighbour that is not in the mesh");
  if (nb && !seesBack(nb, e)) {
    return refuse(k, l, "has a neighbour that is not its neighbour back");
  }
  if (nb && nb->rank >= e->rank) return true;  // built by the neighbour
  const tSurfElem *tri = e->boundary[l];
  if (!nb && !tri) return refuse(k, l, "has neither a neighbour nor a boundary triangle");
  if (!nb && tri->side < 1) {
    Progress_Finish();
    Console_Error("Solver_Create",
                  "tetrahedron %u face %i lies on a triangle of side %i: expected 1 or more", k, l,
                  tri->side);
    return false;
  }
  if (b->built >= s->nFaces) {
    Progress_Finish();
    Console_Error("Solver_Create",
                  "tetrahedron %u face %i exceeds the %i faces expected from the counts of "
                  "tetrahedra (%u) and boundary triangles (%u)",
                  k, l, s->nFaces, s->nElems, s->nBoundTri);
    return false;
  }
  tFace *f = &s->faces[b->built];
  const int *c = Mesh_FaceSlots[l];
  Geom_FaceNormal(coords(e, c[0]), coords(e, c[1]), coords(e, c[2]), coords(e, 3 - l), f->normal);
  f->area = a;
  f->owner = k;
  f->neighbour = 0;
  f->side = 0;
  if (nb) {
    f->neighbour = static_cast<int32_t>(index);
  } else {
    f->side = tri->side;
  }
  b->built++;
  return true;
}

// The conserved state of a solver element from its tetrahedron's primitive one.
static void stateFromElem(const tSolver *s, tSolverElem *se) {
  const tVolElem *e = se->elem;
  se->state[0] = e->rho;
  se->state[1] = e->rho * e->v1;
  se->state[2] = e->rho * e->v2;
  se->state[3] = e->rho * e->v3;
  double v2 = e->v1 * e->v1 + e->v2 * e->v2 + e->v3 * e->v3;
  se->state[4] = e->p / (s->kappa - 1) + 0.5 * e->rho * v2;
}

// Conserved state, metrics and faces of sorted tetrahedron k.
static bool buildElem(tBuild *b, uint32_t k) {
  tSolver *s = b->solver;
  tVolElem *e = b->sorted[k];
  tSolverElem *se = &s->elems[k];
  se->elem = e;
  stateFromElem(s, se);
  for (int i = 0; i < 5; i++) {
    se->resid[i] = 0;
    se->stage1[i] = se->stage2[i] = se->stage3[i] = 0;
  }
  se->invVol = 1 / Geom_TetraVolume(coords(e, 0), coords(e, 1), coords(e, 2), coords(e, 3));
  se->waveScale = 0;
  for (int l = 0; l < 4; l++) {
    const int *c = Mesh_FaceSlots[l];
    double a = Geom_TriangleArea(coords(e, c[0]), coords(e, c[1]), coords(e, c[2]));
    if (se->waveScale < a) se->waveScale = a;
    if (!buildFace(b, k, l, a)) return false;
  }
  se->waveScale = se->waveScale * se->invVol;
  return true;
}

// Building a tetrahedron's faces waits mostly for its corners and its
// neighbours: those of the tetrahedron kAhead places on are asked for ahead.
static const uint32_t kAhead = 8;

static void prefetchElem(const tVolElem *e) {
  for (int l = 0; l < 4; l++) {
    __builtin_prefetch(&e->vertex[l]->x);
    if (e->neighbour[l]) {
      __builtin_prefetch(&e->neighbour[l]->neighbour[0]);
      __builtin_prefetch(&e->neighbour[l]->rank);
    }
  }
}

static bool buildAll(tBuild *b) {
  tSolver *s = b->solver;
  PhaseTime_Begin("solver: faces");
  Progress_Start("Looking up faces", s->nElems);
  for (uint32_t k = 0; k < s->nElems; k++) {
    if (k + kAhead < s->nElems) prefetchElem(b->sorted[k + kAhead]);
    if (!buildElem(b, k)) return false;
    Progress_Update(k + 1);
  }
  Progress_Finish();
  s->nFaces = b->built;
  PhaseTime_End("solver: faces");
  return true;
}

// ---- set-up ----

// The scalar fields and the counts; false when the face count does not fit
// its 32-bit field.
static bool setFields(tSolver *s, tMesh *mesh, tBoundSide *sides, double cfl,
                      tSolver_Integrator integrator) {
  s->mesh = mesh;
  s->sides = sides;
  s->cfl = cfl;
  s->kappa = mesh->kappa;
  s->kappaTerm = s->kappa * (s->kappa - 1);
  s->flux = Solver_Flux;
  s->integrate = integrator;
  s->time = 0;
  s->target = 1e20;
  s->dt = 0;
  s->lInf = 1e20;
  s->dtLimit = 0;
  s->linear = nullptr;
  s->shock = nullptr;
  s->localDt = nullptr;
  s->localLimit = nullptr;
  s->implicit = nullptr;
  s->link = nullptr;
  s->counted = nullptr;
  s->quiet = 0;
  s->bounded = 0;
  s->nElems = static_cast<uint32_t>(mesh->nVol);
  s->nBoundTri = 0;
  s->maxSide = 0;
  for (const tSurfElem *t = mesh->firstSurf; t; t = t->next) {
    s->nBoundTri++;
    uint32_t side = static_cast<uint32_t>(t->side);
    if (side > s->maxSide) s->maxSide = side;
  }
  int64_t faces = 2 * static_cast<int64_t>(s->nElems) + s->nBoundTri / 2;
  if (faces > INT32_MAX) {
    Console_Error("Solver_Create",
                  "%u tetrahedra and %u boundary triangles give more faces than %i", s->nElems,
                  s->nBoundTri, INT32_MAX);
    return false;
  }
  s->nFaces = static_cast<int32_t>(faces);
  s->elems = nullptr;
  s->faces = nullptr;
  return true;
}

static void release(tSolver *s, tVolElem **sorted) {
  Memory_Free(sorted);
  Memory_Free(s->faces);
  Memory_Free(s->elems);
  Memory_Free(s);
}

tSolver *Solver_Create(tMesh *mesh, tBoundSide *sides, double cfl, tSolver_Integrator integrator) {
  if (!mesh || !sides) return nullptr;
  tSolver *s = static_cast<tSolver *>(Memory_Get(sizeof(tSolver)));
  if (!s) return nullptr;
  Mesh_FindNeighbours(mesh);
  // Flat or folded tetrahedra would give the scheme zero volumes or faces
  // whose normals point into the neighbour: refused with the record named.
  if (mesh->nVol < 0 || Shapes_Check(mesh) > 0 || !setFields(s, mesh, sides, cfl, integrator)) {
    Memory_Free(s);
    return nullptr;
  }
  size_t nFaces = static_cast<size_t>(s->nFaces);
  s->elems = static_cast<tSolverElem *>(Memory_Get(s->nElems * sizeof(tSolverElem)));
  if (s->elems) s->faces = static_cast<tFace *>(Memory_Get(nFaces * sizeof(tFace)));
  tVolElem **sorted = nullptr;
  if (s->faces) sorted = static_cast<tVolElem **>(Memory_Get(s->nElems * sizeof(tVolElem *)));
  if (!sorted) {
    release(s, sorted);
    return nullptr;
  }
  uint32_t n = 0;
  for (tVolElem *e = mesh->firstVol; e && n < s->nElems; e = e->next) sorted[n++] = e;
  sortByRank(sorted, n);
  tBuild b = {s, sorted, 0};
  if (n != s->nElems) {
    Console_Error("Solver_Create", "the mesh lists %u of its %u tetrahedra", n, s->nElems);
    release(s, sorted);
    return nullptr;
  }
  if (!buildAll(&b)) {
    release(s, sorted);
    return nullptr;
  }
  Memory_Free(sorted);
  return s;
}

void Solver_LoadMesh(tSolver *solver) {
  if (!solver || !solver->mesh) return;
  solver->kappa = solver->mesh->kappa;
  solver->kappaTerm = solver->kappa * (solver->kappa - 1);
  for (uint32_t k = 0; k < solver->nElems; k++) stateFromElem(solver, &solver->elems[k]);
}

void Solver_UseFaceSumScale(tSolver *solver) {
  if (!solver) return;
  for (uint32_t k = 0; k < solver->nElems; k++) {
    tSolverElem *se = &solver->elems[k];
    const tVolElem *e = se->elem;
    double sum = 0;
    for (int l = 0; l < 4; l++) {
      const int *c = Mesh_FaceSlots[l];
      sum += Geom_TriangleArea(coords(e, c[0]), coords(e, c[1]), coords(e, c[2]));
    }
    se->waveScale = 0.5 * sum * se->invVol;
  }
}
