// Averaging elements of the boundary points, the coupling's third pass: a
// boundary point takes its values from the solver elements whose centroids
// face it across a dual face on the boundary (the face table), element by
// element in list order, newest index first in its record.
//
// Averaging_AddAll finds every record's elements through an index of the
// elements around the records' points, in element-list order, and with a
// team of workers shares out both the index's walk over the elements and
// the records, adding what they found record by record in list order: the
// choices, the lists and the console lines are those of the plain walk of
// every element per record, which serves where the index cannot have its
// memory on a coupling small enough for it. The index takes the same pool blocks with and without a team; a
// team's lists live outside the pool.
#ifndef MESHCORE_AVERAGING_H
#define MESHCORE_AVERAGING_H

#include <cstdint>

#include "dualmesh.h"
#include "workers.h"

// The solver element that e gives to the record of p by the first row of
// the face table that applies, or -1.
int32_t Averaging_Index(const tDualElem *e, const tDualPoint *p);
// "Error-can't find averagepoints for point %g %g %g\n" when the record has
// no element; nothing otherwise.
void Averaging_ReportNone(const tAvgInfo *info);
// The plain walk of one record (every element); 0 when an entry could not
// be had.
int Averaging_Plain(tAvgInfo *info, tDualMesh *dual);
// Every record's elements, under the pass's progress bar, with a team (none
// or one: alone); 1 when every record got its elements, 0 when memory ran
// out. With plain (a coupling small enough for the plain walks) a record
// the index cannot serve is walked and the pass goes on after a shortage;
// without, the first shortage ends the pass (its bar left open).
int Averaging_AddAll(tDualMesh *dual, int plain, tWorkers *workers);

#endif
