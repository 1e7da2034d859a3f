// Flat element table of the viscous steps (see viscflat.h).
#include "viscflat.h"

#include <cstdlib>

#include "console.h"

// Infinity times 0 is NaN, so the second test rejects an infinite volume; NaN and negative volumes
// already fail the first.
static int takesPartLegacy(const tDualElem *e) { return e->volume > 0.0 && e->volume * 0.0 == 0.0; }

static tViscFlat *emptyTable(uint32_t nRanks) {
  tViscFlat *flat = (tViscFlat *)calloc(1, sizeof(tViscFlat));
  if (flat) flat->nRanks = nRanks;
  return flat;
}

tViscFlat *ViscFlat_Create(const tDualMesh *dual) {
  if (!dual) return nullptr;
  uint32_t n = 0;
  for (const tDualElem *e = dual->elems; e; e = e->next) {
    // Checked for elements without volume too, since Viscous_CreateTables indexes its flags by the
    // corner ranks of all elements.
    for (int i = 0; i < 4; i++)
      if (e->corner[i]->rank >= dual->nextRank) {
        Console_Error("ViscFlat_Create", "corner rank %u not below %u", e->corner[i]->rank,
                      dual->nextRank);
        return nullptr;
      }
    n += takesPartLegacy(e);
  }
  tViscFlat *flat = emptyTable(dual->nextRank);
  if (flat) {
    // Room for at least one entry, because malloc(0) may return null and an empty table would then
    // look like a lack of memory.
    flat->ownElem = (tDualElem **)malloc((n ? n : 1) * sizeof(tDualElem *));
    flat->ownCorner = (uint32_t(*)[4])malloc((n ? n : 1) * sizeof *flat->ownCorner);
  }
  if (!flat || !flat->ownElem || !flat->ownCorner) {  // the caller has its fallback and says so
    // calloc left the unset pointers null, so a half-built table can be freed here.
    ViscFlat_Free(flat);
    return nullptr;
  }
  // The same test as in the counting pass, so at most n entries are written.
  for (tDualElem *e = dual->elems; e; e = e->next) {
    if (!takesPartLegacy(e)) continue;
    flat->ownElem[flat->nElems] = e;
    for (int i = 0; i < 4; i++) flat->ownCorner[flat->nElems][i] = e->corner[i]->rank;
    flat->nElems++;
  }
  flat->elem = flat->ownElem;
  flat->corner = flat->ownCorner;
  return flat;
}

// ownElem and ownCorner stay null, so ViscFlat_Free leaves the caller's arrays alone; they must
// outlive the view.
tViscFlat *ViscFlat_View(uint32_t nRanks, uint32_t n, tDualElem *const *elem,
                         const uint32_t (*corner)[4]) {
  tViscFlat *flat = emptyTable(nRanks);
  if (!flat) return nullptr;
  flat->nElems = n;
  flat->elem = elem;
  flat->corner = corner;
  return flat;
}

// With parts back at 0, ViscFlat_Walk takes its single walk and does not touch the freed arrays.
static void dropShare(tViscFlat *flat) {
  free(flat->rankCut);
  free(flat->first);
  free(flat->list);
  flat->rankCut = flat->first = flat->list = nullptr;
  flat->parts = 0;
}

// Rank cuts with about the same number of element corners per part.
static int cutRanks(tViscFlat *flat, int parts) {
  uint32_t *count = (uint32_t *)calloc((size_t)flat->nRanks + 1, sizeof(uint32_t));
  if (!count) return 0;
  for (uint32_t m = 0; m < flat->nElems; m++)
    for (int i = 0; i < 4; i++) count[flat->corner[m][i]]++;
  // Cut t falls after the first rank where seen / total reaches t / parts, compared in 64-bit
  // products without division. Elements with corners 0 1 2 3 and 1 2 3 4 give counts 1 2 2 2 1;
  // for two parts, seen is 5 after rank 2 and 5 * 2 >= 8, so rankCut[1] = 3.
  uint64_t total = 4 * (uint64_t)flat->nElems, seen = 0;
  int t = 1;
  flat->rankCut[0] = 0;
  for (uint32_t r = 0; r < flat->nRanks && t < parts; r++) {
    seen += count[r];
    while (t < parts && seen * (uint64_t)parts >= total * (uint64_t)t) flat->rankCut[t++] = r + 1;
  }
  while (t <= parts) flat->rankCut[t++] = flat->nRanks;
  free(count);
  return 1;
}

// The part of rank r (cuts ascending).
static int partOf(const tViscFlat *flat, uint32_t r) {
  return Workers_PartOf(flat->rankCut, flat->parts, r);
}

// Calls add(part) once for each part that element m reaches.
template <typename tAdd>
static void partsOf(const tViscFlat *flat, uint32_t m, tAdd add) {
  int seen[4];
  for (int i = 0; i < 4; i++) {
    seen[i] = partOf(flat, flat->corner[m][i]);
    int again = 0;
    for (int k = 0; k < i; k++) again |= seen[k] == seen[i];
    if (!again) add(seen[i]);
  }
}

int ViscFlat_Share(tViscFlat *flat, int parts) {
  if (!flat) return 0;
  dropShare(flat);
  if (parts <= 1) return 1;
  if (parts > WORKERS_MAX_PARTS) parts = WORKERS_MAX_PARTS;
  flat->rankCut = (uint32_t *)calloc((size_t)parts + 1, sizeof(uint32_t));
  flat->first = (uint32_t *)calloc((size_t)parts + 1, sizeof(uint32_t));
  if (!flat->rankCut || !flat->first || !cutRanks(flat, parts)) {
    dropShare(flat);
    return 0;
  }
  // Set before the partsOf calls below, since partOf searches the cuts by flat->parts.
  flat->parts = parts;
  uint64_t total = 0;
  // Counts go one slot up, so the running sum turns first[t] into the start of part t: counts 2
  // and 2 become 0, 2, 4.
  for (uint32_t m = 0; m < flat->nElems; m++) partsOf(flat, m, [&](int t) { flat->first[t + 1]++, total++; });
  for (int t = 0; t < parts; t++) flat->first[t + 1] += flat->first[t];
  // Offsets are 32-bit; a total that does not fit is handled like a failed allocation.
  flat->list = total < UINT32_MAX ? (uint32_t *)malloc((total ? total : 1) * sizeof(uint32_t)) : nullptr;
  uint32_t *next = (uint32_t *)malloc((size_t)parts * sizeof(uint32_t));
  if (!flat->list || !next) {
    free(next);
    dropShare(flat);
    return 0;
  }
  for (int t = 0; t < parts; t++) next[t] = flat->first[t];
  // Elements are visited in ascending m, which keeps each part's list in element order.
  for (uint32_t m = 0; m < flat->nElems; m++) partsOf(flat, m, [&](int t) { flat->list[next[t]++] = m; });
  free(next);
  return 1;
}

void ViscFlat_Free(tViscFlat *flat) {
  if (!flat) return;
  dropShare(flat);
  free(flat->ownElem);
  free(flat->ownCorner);
  free(flat);
}
