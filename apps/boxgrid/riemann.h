// The two-state Riemann initial condition of a box lattice: every
// tetrahedron whose centroid lies below the split plane in x takes the left
// state, every other one the right state. On a lattice no centroid lies on a
// lattice plane (each tetrahedron has corners on both x planes of its cube),
// so a split at a plane divides the cubes cleanly.
#ifndef BOXGRID_RIEMANN_H
#define BOXGRID_RIEMANN_H

#include "arguments.h"
#include "mesh.h"

// Sets kappa and the left or right state (velocity along x) in every
// tetrahedron of mesh; nothing for none.
void Riemann_Apply(tMesh *mesh, const tBoxArgs *args);

#endif
