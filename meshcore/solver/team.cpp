// Solver team (see team.h): the cuts, the cut faces and who takes them.
#include "team.h"

#include <cstdlib>

#include "console.h"

// The order the cuts rely on: owners ascending, neighbours before owners.
static bool faceInOrder(const tSolver *s, int32_t j) {
  const tFace *f = &s->faces[j];
  const char *op = "SolverTeam_Create";
  // An owner index must be below nElems because cutRanges copies owners into the cell bounds.
  if (f->owner >= s->nElems) {
    Console_Error(op, "face %d has owner %u: expected one of the %u elements", j, f->owner,
                  s->nElems);
    return false;
  }
  // Equal owners are fine, since one cell may own several faces in a row; only a step down is
  // refused.
  if (j > 0 && f->owner < s->faces[j - 1].owner) {
    Console_Error(op, "face %d has owner %u: expected %u or more, as face %d", j, f->owner,
                  s->faces[j - 1].owner, j - 1);
    return false;
  }
  if (f->side == 0 && (f->neighbour < 0 || (uint32_t)f->neighbour >= f->owner)) {
    Console_Error(op, "face %d has neighbour %d: expected 0 to %u, below its owner", j,
                  f->neighbour, f->owner - 1);
    return false;
  }
  return true;
}

// Stops at the first bad face, so a mesh in the wrong order gives one error line rather than one
// per face.
static bool facesInOrder(const tSolver *s) {
  for (int32_t j = 0; j < s->nFaces; j++)
    if (!faceInOrder(s, j)) return false;
  return true;
}

// Part t starts at the owner of face t * nFaces / parts, with that owner's
// first face.
static void cutRanges(tSolverTeam *t) {
  const tSolver *s = t->solver;
  t->cell[0] = 0;
  t->face[0] = 0;
  for (int p = 1; p < t->parts; p++) {
    // The product is taken in 64 bits because p * nFaces can exceed an int32_t. With owners 1 1 2
    // 2 2 3 and two parts, j starts at 3 inside cell 2's faces and backs up to 2, so part 1 gets
    // cells from 2 and faces from 2, and no cell's faces are split.
    int32_t j = (int32_t)((int64_t)p * s->nFaces / t->parts);
    // Since p < parts, j reaches nFaces only when there are no faces; part 0 then takes all the
    // cells and the later parts are empty.
    uint32_t c = j < s->nFaces ? s->faces[j].owner : s->nElems;
    if (c < t->cell[p - 1]) c = t->cell[p - 1];
    while (j > t->face[p - 1] && s->faces[j - 1].owner >= c) j--;
    t->cell[p] = c;
    t->face[p] = j;
  }
  // Ending at nElems, not at the last owner, also covers trailing cells that own no face.
  t->cell[t->parts] = s->nElems;
  t->face[t->parts] = s->nFaces;
}

static bool isCut(const tSolverTeam *t, int p, int32_t j) {
  const tFace *f = &t->solver->faces[j];
  // The neighbour is below the owner, which lies in part p, so a neighbour outside part p can only
  // be in an earlier part.
  return f->side == 0 && (uint32_t)f->neighbour < t->cell[p];
}

// The part whose cells hold cell c.
static int partOf(const tSolverTeam *t, uint32_t c) {
  int lo = 0, hi = t->parts - 1;
  while (lo < hi) {
    // Rounding up makes lo = mid advance when hi is lo + 1. Empty parts repeat a bound, and the
    // last match wins: with bounds 0 4 4 9, cell 4 gives part 2, not the empty part 1.
    int mid = (lo + hi + 1) / 2;
    if (t->cell[mid] <= c) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// Slots in face order; then every slot into its taker's group.
static bool collectCuts(tSolverTeam *t) {
  t->cut[0] = 0;
  for (int p = 0; p < t->parts; p++) {
    uint32_t n = 0;
    for (int32_t j = t->face[p]; j < t->face[p + 1]; j++) n += isCut(t, p, j);
    t->cut[p + 1] = t->cut[p] + n;
  }
  uint32_t slots = t->cut[t->parts];
  // The extra element keeps the request above zero bytes, for which calloc may return null and
  // look like a failure.
  t->take = (uint32_t *)calloc(slots + 1, sizeof(uint32_t));
  t->cutCell = (uint32_t *)calloc(slots + 1, sizeof(uint32_t));
  t->cutFlux = (double *)calloc(5 * (size_t)slots + 5, sizeof(double));
  if (!t->take || !t->cutCell || !t->cutFlux) return false;
  // Walks the faces in the same order as the count above, so part p's slots land exactly in
  // [cut[p], cut[p + 1]).
  uint32_t slot = 0;
  for (int p = 0; p < t->parts; p++)
    for (int32_t j = t->face[p]; j < t->face[p + 1]; j++)
      if (isCut(t, p, j)) t->cutCell[slot++] = (uint32_t)t->solver->faces[j].neighbour;
  // Counts go one place ahead so that the running sum turns them into group starts. Slots whose
  // takers are parts 0, 1, 0 give 0 2 1, then 0 2 3, and take becomes 0 2 1.
  for (uint32_t k = 0; k < slots; k++) t->takeFrom[partOf(t, t->cutCell[k]) + 1]++;
  for (int p = 0; p < t->parts; p++) t->takeFrom[p + 1] += t->takeFrom[p];
  uint32_t *next = (uint32_t *)calloc(t->parts, sizeof(uint32_t));
  if (!next) return false;
  // The cursors are a copy because takeFrom must keep the group starts.
  for (int p = 0; p < t->parts; p++) next[p] = t->takeFrom[p];
  for (uint32_t k = 0; k < slots; k++) t->take[next[partOf(t, t->cutCell[k])]++] = k;
  free(next);
  return true;
}

tSolverTeam *SolverTeam_Create(tSolver *solver, tWorkers *workers) {
  if (!solver || !workers || !facesInOrder(solver)) return nullptr;
  // Zeroed memory leaves the unset pointers null, so SolverTeam_Free can release a half-built
  // team.
  tSolverTeam *t = (tSolverTeam *)calloc(1, sizeof(tSolverTeam));
  if (!t) return nullptr;
  t->solver = solver;
  t->workers = workers;
  t->parts = Workers_Parts(workers);
  size_t n = (size_t)t->parts + 1;
  t->cell = (uint32_t *)calloc(n, sizeof(uint32_t));
  t->face = (int32_t *)calloc(n, sizeof(int32_t));
  t->cut = (uint32_t *)calloc(n, sizeof(uint32_t));
  t->takeFrom = (uint32_t *)calloc(n, sizeof(uint32_t));
  if (t->cell && t->face && t->cut && t->takeFrom) {
    cutRanges(t);
    if (collectCuts(t)) return t;
  }
  Console_Error("SolverTeam_Create", "Not enough memory for %d parts", t->parts);
  SolverTeam_Free(t);
  return nullptr;
}

void SolverTeam_Free(tSolverTeam *team) {
  if (!team) return;
  free(team->cell);
  free(team->face);
  free(team->cut);
  free(team->takeFrom);
  free(team->take);
  free(team->cutCell);
  free(team->cutFlux);
  free(team);
}

namespace {

// Bundles what a part needs into the single context pointer that Workers_Run hands on.
struct tCellsRun {
  tSolverTeam *team;
  tSolverTeam_Pass pass;
  void *context;
};

}  // namespace

static void cellsPart(void *context, int p, int) {
  tCellsRun *r = (tCellsRun *)context;
  // An empty part still calls the pass, with lo equal to hi.
  r->pass(r->team->solver, r->team->cell[p], r->team->cell[p + 1], r->context);
}

void SolverTeam_Cells(tSolverTeam *team, tSolver *solver, tSolverTeam_Pass pass, void *context) {
  if (!team) {
    if (solver) pass(solver, 0, solver->nElems, context);
    return;
  }
  tCellsRun r = {team, pass, context};
  Workers_Run(team->workers, team->parts, cellsPart, &r);
}
