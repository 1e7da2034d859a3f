// Element walks that prefetch: the walks over a dual mesh's element list
// wait for memory more than they compute, so each asks for the corners of
// the element ELEMWALK_AHEAD places on (the fields it will read there), and
// finds them in cache when it gets there. Prefetching reads nothing the
// program sees, so a walk gives what it gives without.
#ifndef MESHCORE_ELEMWALK_H
#define MESHCORE_ELEMWALK_H

#include "dualmesh.h"

enum { ELEMWALK_AHEAD = 8 };

// The element ELEMWALK_AHEAD places after e, or none.
inline const tDualElem *ElemWalk_Start(const tDualElem *e) {
  for (int k = 0; k < ELEMWALK_AHEAD && e; k++) e = e->next;
  return e;
}

// Calls field(corner) for the corners of ahead (which prefetches what the
// walk will read); the element after ahead, or none.
template <typename tField>
inline const tDualElem *ElemWalk_Prefetch(const tDualElem *ahead, tField field) {
  if (!ahead) return nullptr;
  for (int i = 0; i < 4; i++) field(ahead->corner[i]);
  return ahead->next;
}

#endif
