// Position index: finds, among n positions numbered 0..n-1, those that
// coincide with a query position (each coordinate differs by less than
// 1e-6), so that the coupling replaces its points x elements walks by
// lookups that make the same choices.
//
// Positions are bucketed into cubic cells of 4e-6 (four times the
// tolerance, so coinciding positions lie in the same or an adjacent cell);
// a query looks at the cells that can hold a coinciding position (mostly
// 8: per axis its own and the nearer neighbour) and tests every candidate
// with the exact per-coordinate rule. Within a cell the ids run ascending, so the
// smallest coinciding id (the first one a front-to-back walk meets) is found
// without sorting. From 2^34 on, neighbouring doubles are more than 1e-6
// apart, so such a coordinate coincides only with itself and its cell key is
// its bit pattern. Non-finite coordinates coincide with nothing and are not
// indexed. Built for a few million positions; the index refers to the
// callers' coordinate triples, which must not move while it is in use.
#ifndef MESHCORE_POINTINDEX_H
#define MESHCORE_POINTINDEX_H

#include <cstdint>

enum { POSINDEX_NONE = 0xffffffffu };

struct tPosCell;

struct tPosIndex {
  uint32_t n;              // positions
  const double *const *pos;  // pos[id]: the caller's x, y, z triple
  uint32_t *order;         // ids grouped by cell, ascending within a cell
  tPosCell *cells;         // distinct cells with their run in order
  uint32_t nCells;
  uint32_t *table;         // open addressing: cell number or POSINDEX_NONE
  uint32_t tableMask;      // table size - 1 (a power of two)
};

// 1 when the two triples coincide (|difference| < 1e-6 in x, y and z).
int PosIndex_Coincide(const double *a, const double *b);
// Builds the index over pos[0..n-1] (kept by reference). 0 when the pool
// refuses memory (the index is then empty and must not be queried); n 0
// gives an empty index that finds nothing.
int PosIndex_Build(tPosIndex *index, const double *const *pos, uint32_t n);
void PosIndex_Free(tPosIndex *index);
// Smallest id whose position coincides with p, or POSINDEX_NONE.
uint32_t PosIndex_FindFirst(const tPosIndex *index, const double *p);
// Calls visit(context, id) for every id whose position coincides with p, in
// no particular order.
void PosIndex_ForEach(const tPosIndex *index, const double *p,
                      void (*visit)(void *context, uint32_t id), void *context);

#endif
