// Reader of axisprobe's centre-line file: the Maple list
// "L:=[[x,rho],[x,rho],...]:" (no line breaks; blanks are tolerated).
// Holds the cell centres and mean densities in file order; built for a few
// thousand cells (one per lattice cell along the channel). Invariant of a
// result: n >= 1, x strictly increasing, every value finite.
#ifndef TOOLS_CENTRELINE_H
#define TOOLS_CENTRELINE_H

#include <cstdint>
#include <cstdio>

struct tCentreLine {
  int32_t n;    // cells
  double *x;    // cell centres, increasing
  double *rho;  // mean density of each cell
};

// The centre line read from stream, or none (after the error line
// "Error (CentreLine_Read): ...") when the stream is absent, not such a
// list, empty, not increasing in x or out of memory.
tCentreLine *CentreLine_Read(FILE *stream);
// Gives the record and its arrays back to the pool; none is ignored.
void CentreLine_Free(tCentreLine *line);

#endif
