// Index from the cells of the sampled layer to the tetrahedra that fill them.
//
// A tetrahedron belongs to cell (i, j) when each of its corners lies within
// the tolerance of one of the cell's eight corners. The eight corners are all
// combinations of two x planes, two y planes and the two layer faces, so the
// test splits per coordinate, and the planes near one value form a run of
// consecutive lattice planes: the cells of a tetrahedron are a rectangle of
// (i, j), found per corner by binary search. A tetrahedron of at most
// SMALL_RECT cells (always, unless the lattice spacing is near the tolerance)
// is filed under each of its cells; larger ones stay on a short list that
// every query scans. A query merges both by list position, so the sum of rho
// runs over the matching tetrahedra in the order of the mesh's tetrahedron
// list (firstVol along next), which fixes the last bit of the mean.
#ifndef AXISPROBE_CELLINDEX_H
#define AXISPROBE_CELLINDEX_H

#include <cstddef>
#include <cstdint>

#include "channel.h"
#include "mesh.h"

enum { SMALL_RECT = 4 };

struct tCellEntry {
  uint64_t key;   // j * (n - 1) + i
  uint32_t tet;   // position in the tetrahedron list
};

struct tWideTet {
  uint32_t tet;
  int32_t iLo, iHi, jLo, jHi;  // its cells, bounds included
};

struct tCellIndex {
  tChannel channel;
  double *rho;            // per tetrahedron, in list order
  tCellEntry *entries;    // sorted by key, then tet
  size_t nEntries;
  tWideTet *wide;         // sorted by tet
  size_t nWide;
};

// The index of the mesh's tetrahedra over the channel's cells, or none when
// memory runs out (after the pool's error line).
tCellIndex *CellIndex_Build(const tMesh *mesh, const tChannel *channel);
// Sum of rho over the tetrahedra of cell (i, j) in list order into *sum;
// returns their number.
uint32_t CellIndex_Sum(const tCellIndex *index, int32_t i, int32_t j, double *sum);
void CellIndex_Free(tCellIndex *index);

#endif
