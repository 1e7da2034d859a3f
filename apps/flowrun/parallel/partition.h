// The partition of the solver cells over the processes of a run: METIS's
// k-way partition of the cells' face graph, each cell weighted by its work
// per step (its faces and the dual elements around its linked point).
//
// The partition decides only who computes what: every partition gives the
// same results, so it need not be the same on every machine. Without METIS
// (a build without it, or a refusal) and for one part the cells go out in
// contiguous ranges of their order, which leaves parts without cells when
// there are more parts than cells.
#ifndef FLOWRUN_PARTITION_H
#define FLOWRUN_PARTITION_H

#include <cstdint>
#include <vector>

#include "dualmesh.h"
#include "solver.h"

// The owner (0 .. parts - 1) of every solver cell; empty without a solver.
std::vector<int32_t> Partition_Cells(const tSolver *solver, const tDualMesh *dual, int parts);
// Contiguous ranges of the cell order, balanced by count.
std::vector<int32_t> Partition_Ranges(uint32_t cells, int parts);
// Gives part empty's cells to the next part (a test of a process without
// cells); nothing when empty is not a part or there is only one.
void Partition_Empty(std::vector<int32_t> *owner, int parts, int empty);
// The part that tests ask to leave without cells (the environment's
// FLOWRUN_EMPTY_PART), or -1.
int Partition_EmptyPart(void);

#endif
