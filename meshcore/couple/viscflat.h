// Flat element table of the viscous steps: the dual elements that take part
// in a step, in list order, as their records (gradients, volume) and their
// corners' ranks, and the table shared out to a team by corner rank.
//
// Sharing out: the ranks are cut into one contiguous range per part, with
// about the same number of element corners in each; part t walks, in list
// order, every element with a corner in its range and adds into those
// corners alone. Each point's sums thus take their contributions in the
// order of the serial list loop, whatever the number of parts, and the
// parts write disjoint data. An element whose corners lie in several ranges
// is computed by each of those parts (few, where ranks have locality). The
// range also keeps a part's corner reads within a slice of the point
// tables, which is what makes the walk fast on one thread too.
//
// Sizes: 24 bytes per element (the sound step lends its own tables, in the
// memory pool; the legacy step's are held outside it, so that the run's
// reported memory stays what it was), and when shared out 4 bytes per
// element and part it reaches, outside the pool. Ranks are below nRanks.
#ifndef MESHCORE_VISCFLAT_H
#define MESHCORE_VISCFLAT_H

#include <cstdint>

#include "dualmesh.h"
#include "workers.h"

struct tViscFlat {
  uint32_t nRanks;                 // ranks are below this
  uint32_t nElems;                 // elements taking part
  tDualElem *const *elem;          // per element: its record
  const uint32_t (*corner)[4];     // per element: its corners' ranks
  int parts;                       // 0: one walk over all elements
  uint32_t *rankCut;               // parts + 1: part t owns [rankCut[t], rankCut[t + 1])
  uint32_t *first;                 // parts + 1: part t walks list[first[t] .. first[t + 1])
  uint32_t *list;                  // element indices, ascending within a part
  tDualElem **ownElem;             // the tables this one allocated (outside the pool)
  uint32_t (*ownCorner)[4];
};

// The legacy step's table: the elements with a finite volume above 0, in
// list order; none without a mesh, when a corner's rank is not below the
// mesh's nextRank (error line "Error (ViscFlat_Create)") or, silently, when
// memory runs out (its caller falls back to the list walk and says so).
tViscFlat *ViscFlat_Create(const tDualMesh *dual);
// A table over elem and corner (n elements, ranks below nRanks), which stay
// the caller's (elem may be none where the caller keeps the elements' values
// in a table of its own, in the same order); none when memory runs out.
tViscFlat *ViscFlat_View(uint32_t nRanks, uint32_t n, tDualElem *const *elem,
                         const uint32_t (*corner)[4]);
// Shares the table out into parts (1 to WORKERS_MAX_PARTS; 1 or less: one
// walk); 0 with the table left unshared when memory runs out.
int ViscFlat_Share(tViscFlat *flat, int parts);
// Frees the table (not what it views); none is ignored.
void ViscFlat_Free(tViscFlat *flat);
// Number of parts a walk of the table has: 1 when not shared out.
inline int ViscFlat_Parts(const tViscFlat *flat) { return flat->parts > 0 ? flat->parts : 1; }

enum { VISCFLAT_AHEAD = 12 };  // elements between a prefetch and its use

// Asks for the cache line at p. (The compiler drops a __builtin_prefetch
// whose address it loads in an inlined walk like the one below; an asm it
// must keep.)
inline void ViscFlat_Prefetch(const void *p) {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("prefetcht0 (%0)" : : "r"(p));
#else
  __builtin_prefetch(p);
#endif
}

// Calls visit(m, lo, hi) for each element m that part walks, in list
// order, where [lo, hi) is the part's range of ranks: visit adds into the
// corners with a rank in that range and no other. ahead(m) is called for
// the element VISCFLAT_AHEAD places on in the same walk, to prefetch what
// visit will read there (the corners lie all over the point tables).
template <typename tVisit, typename tAhead>
inline void ViscFlat_Walk(const tViscFlat *flat, int part, tVisit visit, tAhead ahead) {
  if (flat->parts <= 0) {
    for (uint32_t m = 0; m < flat->nElems; m++) {
      if (m + VISCFLAT_AHEAD < flat->nElems) ahead(m + VISCFLAT_AHEAD);
      visit(m, 0u, flat->nRanks);
    }
    return;
  }
  uint32_t lo = flat->rankCut[part], hi = flat->rankCut[part + 1], end = flat->first[part + 1];
  for (uint32_t k = flat->first[part]; k < end; k++) {
    if (k + VISCFLAT_AHEAD < end) ahead(flat->list[k + VISCFLAT_AHEAD]);
    visit(flat->list[k], lo, hi);
  }
}

// The same without prefetching.
template <typename tVisit>
inline void ViscFlat_Walk(const tViscFlat *flat, int part, tVisit visit) {
  ViscFlat_Walk(flat, part, visit, [](uint32_t) {});
}

#endif
