// zonedump's smoothing (see export_smooth.h).
//
// Every element adds 4 entries to its corners' element lists when it is
// created and none when it is removed, so the lists name removed elements
// exactly when they hold more than 4 * nElems entries in all. Only then is
// a sorted table of the elements still listed built, and each list entry
// looked up in it: no element is created after a removal, so an address in
// the table is never that of a removed element.
//
// A point with elements whose volumes sum to 0 has no mean; it keeps its
// unsmoothed values, with a message.
#include "export_smooth.h"

#include <algorithm>
#include <functional>

#include "console.h"
#include "export_walls.h"
#include "memory.h"

// The elements still in the mesh, sorted by address.
struct tLiveSet {
  tDualElem **elems;  // none: every list entry is live
  size_t n;
};

static void averageToElements(tDualMesh *dual) {
  Console_Printf("Averaging values from points to elements: ");
  for (tDualElem *e = dual->elems; e; e = e->next) {
    tDualPoint *const *c = e->corner;
    for (int j = 0; j < 5; j++)
      e->qAvg[j] = 0.25 * (c[0]->q[j] + c[1]->q[j] + c[2]->q[j] + c[3]->q[j]);
  }
  Console_Printf("Done.\n");
}

static int anyRemoved(const tDualMesh *dual) {
  uint64_t entries = 0;
  for (const tDualPoint *p = dual->points; p; p = p->next) entries += p->VolBallNum;
  return entries != 4 * (uint64_t)dual->nElems;
}

// 1 when the set is usable (built, or not needed), 0 when memory ran out.
static int buildLiveSet(const tDualMesh *dual, tLiveSet *set) {
  set->elems = nullptr;
  set->n = 0;
  if (!anyRemoved(dual) || dual->nElems == 0) return 1;
  set->elems = (tDualElem **)Memory_Get((size_t)dual->nElems * sizeof(tDualElem *));
  if (!set->elems) return 0;
  for (tDualElem *e = dual->elems; e; e = e->next) set->elems[set->n++] = e;
  std::sort(set->elems, set->elems + set->n, std::less<tDualElem *>());
  return 1;
}

static int isLive(const tLiveSet *set, tDualElem *e) {
  return !set->elems || std::binary_search(set->elems, set->elems + set->n, e,
                                           std::less<tDualElem *>());
}

// One point: the volume-weighted sum over its live elements, divided by
// dualV (or, when some of its elements were removed, their volume sum).
static void averageToPoint(tDualPoint *p, const tLiveSet *set) {
  double sum[5] = {0.0, 0.0, 0.0, 0.0, 0.0}, volume = 0.0;
  uint32_t used = 0;
  for (uint32_t i = 0; i < p->VolBallNum; i++) {
    tDualElem *e = DualPoint_BallElem(p, i);
    if (!isLive(set, e)) continue;
    for (int j = 0; j < 5; j++) sum[j] += e->qAvg[j] * e->volume;
    volume += e->volume;
    used++;
  }
  if (used == 0) {
    for (int j = 0; j < 5; j++) p->q[j] = 0.0;
    Console_Printf("Chyba, bod %g %g %g neni v zadnem tetrahedronu!\n", p->x, p->y, p->z);
    return;
  }
  double divisor = used == p->VolBallNum ? p->dualV : volume;
  if (divisor == 0.0) {
    Console_Printf("Error, point %g %g %g: its elements have volume 0; it keeps its unsmoothed values\n",
                   p->x, p->y, p->z);
    return;
  }
  for (int j = 0; j < 5; j++) p->q[j] = sum[j] / divisor;
}

static void averageToPoints(tDualMesh *dual) {
  Console_Printf("Averaging values from elements back to points:");
  tLiveSet set;
  if (!buildLiveSet(dual, &set)) {
    Console_Printf("\nError: Not enough memory to smooth; the values stay unsmoothed\n");
    return;
  }
  for (tDualPoint *p = dual->points; p; p = p->next) averageToPoint(p, &set);
  Memory_Free(set.elems);
  Console_Printf("Done.\n");
}

void Export_Smooth(tExport *state) {
  if (!state->dual || !state->solver) return;
  averageToElements(state->dual);
  averageToPoints(state->dual);
  Console_Printf("Adding boundary conditions again:\n");
  Export_SetBoundaryValues(state);
  Console_Printf("Boundary conditions added.\n");
  Console_Flush();
}
