// Removal of outer tetrahedra: elements whose four corners are boundary
// points chained along common sides (corner pairs 0-1, 1-2, 2-3).
#ifndef MESHCORE_OUTER_H
#define MESHCORE_OUTER_H

#include "dualmesh.h"

// Removes the outer elements; report flag non-zero: lists them in "Removed
// tetrahedrons.tmp" (outfile.h). 1, or 0 after the error line when the
// report could not be created or written (the elements are removed all the
// same).
int DualMesh_RemoveOuter(tDualMesh *dual, int report);

#endif
