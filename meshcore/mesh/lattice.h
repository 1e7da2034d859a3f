// Box lattice generator: nx points along x, ny along y, nz along z, every
// cube split into 6 tetrahedra whose corners are cube corners, boundary
// triangles numbered by side. Coordinates are x0 + i * dx (never
// accumulated), so they are exact on the lattice. Used by boxgrid, tests and
// benchmarks.
#ifndef MESHCORE_LATTICE_H
#define MESHCORE_LATTICE_H

#include "mesh.h"

struct tLatticeBox {
  int nx, ny, nz;            // points along each axis (2 or more)
  double x0, x1, y0, y1, z0, z1;
  int32_t sideXMin, sideXMax, sideOther;  // side numbers of the boundary faces
};

// The channel that axisprobe samples: x from -3 to 3, y and z from 0 to 0.1,
// sides 1 (x min), 2 (x max), 3 (the other four faces).
tLatticeBox Lattice_Channel(int nx, int nyz);
// A new mesh (zero state, kappa 0), or none when memory runs out or the
// counts are below 2.
tMesh *Lattice_Build(const tLatticeBox *box);

#endif
