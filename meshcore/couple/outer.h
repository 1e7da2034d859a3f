// Removal of outer tetrahedra: elements whose four corners are boundary
// points chained along common sides (corner pairs 0-1, 1-2, 2-3).
#ifndef MESHCORE_OUTER_H
#define MESHCORE_OUTER_H

#include "dualmesh.h"

// Report flag non-zero: list the removed elements in "Removed tetrahedrons.tmp".
void DualMesh_RemoveOuter(tDualMesh *dual, int report);

#endif
