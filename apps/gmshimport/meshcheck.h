// Checks of an imported mesh against what the solver relies on: every
// outer face of the tetrahedra (a face met by one tetrahedron) lies under
// exactly one boundary triangle, every triangle lies on an outer face, no
// face is shared by three or more tetrahedra, and no tetrahedron is flat.
// Flat means |6 V| <= 1e-10 l^3 with l its longest edge: a tetrahedron
// whose volume vanishes against its size up to rounding (a repeated corner,
// four corners in one plane).
//
// Built for 10^6 tetrahedra: the 4 faces of every tetrahedron and the
// triangles become sorted keys of node indices (smallest first), and one
// merge over the two sorted lists counts every fault; 12 bytes per face.
#ifndef GMSHIMPORT_MESHCHECK_H
#define GMSHIMPORT_MESHCHECK_H

#include <cstdint>

#include "gmshmesh.h"

struct tFault {
  uint64_t count;
  uint32_t first[4];  // node indices of the first case: a face (3) or a tetrahedron (4)
};

struct tMeshCheck {
  tFault uncovered;  // outer faces without a triangle
  tFault doubled;    // outer faces under two or more triangles
  tFault stray;      // triangles on no outer face (inside, or on no face at all)
  tFault crowded;    // faces of three or more tetrahedra
  tFault flat;       // flat tetrahedra
};

// Fills check for mesh; false (after the pool's error line) when memory runs
// out. The first case of a face fault is the one with the smallest sorted
// node indices; of flat tetrahedra the first in file order.
bool MeshCheck_Run(const tGmshMesh *mesh, tMeshCheck *check);
// Sum of all fault counts.
uint64_t MeshCheck_Total(const tMeshCheck *check);

#endif
