// Grid consistency structure: a set of distinct positions, each with the set
// of boundary side numbers that meet there. The TetGen writers build it from
// the boundary-triangle vertices (one number per distinct boundary vertex) and
// from the tetrahedron centroids (each centroid once, duplicates reported).
//
// Positions are told apart by exact equality of x, y and z (no tolerance).
// Entries are pushed at the front (first is the newest) and so are the side
// numbers of an entry (CSN is the newest). Lookups by position go through a
// hash on the coordinate bits, kept in step with the list: each bucket chain
// holds its entries in list order, so the first equal entry of the chain is
// the first equal entry from the front. Built for up to a few million entries
// (one per tetrahedron of the solver mesh); every record comes from the pool.
#ifndef MESHCORE_CECE_H
#define MESHCORE_CECE_H

#include <cstdint>

#include "mesh.h"

struct tCE_Surf {
  int32_t surfnr;        // side number, 0 for centroid entries
  tCE_Surf *newer;       // towards CSN; none for the newest
  tCE_Surf *older;       // away from CSN; none for the oldest
};

struct tCE_Item {
  double x, y, z;
  tCE_Surf *CSN;         // newest side number; none after memory ran out
  tCE_Item *prev;        // towards first (newer); none for the first
  tCE_Item *next;        // towards the back (older); none for the last
  tCE_Item *hashNext;    // next entry of the same bucket, in list order
  uint64_t serial;       // creation number: strictly falls from first along next
};

struct tCE_CE {
  tCE_Item *first;       // newest entry
  tCE_Item *cursor;      // position of the find-next operations
  uint32_t count;
  tCE_Item **buckets;    // none until the first entry (then the list is walked)
  uint32_t nBuckets;     // power of two
  uint32_t growAt;       // count at which the table is doubled
  uint64_t nextSerial;
  uint64_t *order;       // serials in list order for CE_FindPosition; none when stale
};

// An empty structure, or none when memory is exhausted.
tCE_CE *CE_Create(void);
// Removes every entry with CE_RemoveItem, then releases the structure; none ignored.
void CE_Free(tCE_CE *ce);
// A new entry at the front with one side number; none when ce is none or
// memory is exhausted (the entry is kept without side numbers when only the
// side-number node cannot be had).
tCE_Item *CE_AddItem(tCE_CE *ce, double x, double y, double z, int32_t surfnr);
// Releases the entry's side numbers and the entry (printing the removal
// line); nothing when either argument is none.
void CE_RemoveItem(tCE_CE *ce, tCE_Item *item);
// A new side number at the front of the entry's list (no test for a number
// already there); none when the entry is none or memory is exhausted.
tCE_Surf *CE_AddSurf(tCE_Item *item, int32_t surfnr);
// Unlinks and releases one side-number node of the entry; nothing on none.
void CE_RemoveSurf(tCE_Item *item, tCE_Surf *surf);
// The first entry from the front with exactly this position, or none.
tCE_Item *CE_FindItem(tCE_CE *ce, double x, double y, double z);
// The first node from CSN with this side number, or none.
tCE_Surf *CE_FindSurf(tCE_Item *item, int32_t surfnr);
// 1-based position from the front of the entry CE_FindItem gives, 0 for none.
uint32_t CE_FindPosition(tCE_CE *ce, double x, double y, double z);

// Distinct boundary-vertex positions with their side numbers, walking the
// triangles newest first; none when the mesh is none or CE_Create fails.
tCE_CE *CE_FromSurfVertices(const tMesh *mesh);
// Distinct tetrahedron centroids (side number 0), newest first, printing the
// duplicate report for a centroid met before; none as above.
tCE_CE *CE_FromCentroids(const tMesh *mesh);
// Distinct boundary-edge midpoints (edges 0-1, 1-2, 2-0 of each triangle)
// with their side numbers; none as above.
tCE_CE *CE_FromSurfEdges(const tMesh *mesh);

// Removes every entry with exactly one side number.
void CE_KeepShared(tCE_CE *ce);
// Removes every entry with fewer than three side numbers.
void CE_KeepCorners(tCE_CE *ce);
// Removes every entry with three or more side numbers.
void CE_DropCorners(tCE_CE *ce);
// Number of entries with at least two side numbers; 0 for none.
uint32_t CE_CountShared(const tCE_CE *ce);
// Number of side-number nodes equal to surfnr over all entries; 0 for none.
uint32_t CE_CountSide(const tCE_CE *ce, int32_t surfnr);
// The same over the entries with at least two side numbers.
uint32_t CE_CountSideShared(const tCE_CE *ce, int32_t surfnr);
// Largest side number of the mesh's triangles, compared as unsigned; 0 for none.
uint32_t CE_LargestSide(const tMesh *mesh);
// Moves cursor on to the next entry holding surfnr: start plus the steps
// taken, or start (cursor none) when none is left or there is no cursor.
uint32_t CE_FindNextWithSide(tCE_CE *ce, int32_t surfnr, uint32_t start);
// As above, but adds one plus the number of passed entries with at least two
// side numbers instead of the steps.
uint32_t CE_FindNextWithSideShared(tCE_CE *ce, int32_t surfnr, uint32_t start);

#endif
