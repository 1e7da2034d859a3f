// Shape check of a solver mesh before a solver is built on it: tetrahedra
// the finite-volume scheme cannot use are refused with the record named.
//
// The corners of a .grid tetrahedron come in any order, so the sign of its
// own volume says nothing; what can be told reliably from the mesh alone:
// - flat: |volume| <= SHAPES_FLAT * l^3, l its longest edge. A regular
//   tetrahedron has 0.118 l^3; the coordinates carry ten significant digits
//   (the writers' "%0.10g"), which moves a computed volume by about 1e-9 l^3
//   at most, so 1e-8 l^3 lies above that noise and far below any usable
//   element (it also catches a repeated corner, volume 0);
// - tangled (folded): the two tetrahedra of an interior face lie on the
//   same side of it (their opposite corners give volumes of one sign with
//   the face), i.e. they overlap. This is independent of corner order and
//   catches a point moved across its neighbours and a tetrahedron listed
//   twice. A tangle that keeps every interior face two-sided (a whole
//   region folded over without a shared face, or overlaps between
//   elements that share no face) cannot be seen locally and is not looked
//   for.
// Tetrahedra are named by their number in file order (storage rank + 1),
// points likewise. One walk over the tetrahedra and their faces: O(n).
#ifndef MESHCORE_SHAPES_H
#define MESHCORE_SHAPES_H

#include <cstdint>

#include "mesh.h"

#define SHAPES_FLAT 1e-8
enum { SHAPES_REPORTED = 5 };  // faults named one by one before the summary

// Checks every tetrahedron of the mesh (looking up neighbours first); the
// number of faults, each of the first SHAPES_REPORTED named in an error
// line "Error (Shapes_Check): ..." (which tetrahedron, which face, its
// volume), then a summary line when there are more. 0 without a mesh.
int64_t Shapes_Check(tMesh *mesh);

#endif
