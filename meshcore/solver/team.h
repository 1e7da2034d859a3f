// Solver team: the solver's cells and faces cut into one contiguous range
// per worker, for the threaded step (Solver_StepTeam, Solver_ResidualTeam).
//
// Faces are built in ascending owner order, and an interior face's
// neighbour always comes before its owner in elems. Part t owns cells
// [cell[t], cell[t + 1]) and the faces [face[t], face[t + 1]) they own, so
// while it sweeps its faces it adds into its own cells only, apart from the
// cut faces, whose neighbour lies in an earlier part: their fluxes wait in
// cutFlux (slot by slot in face order) until every part has swept, and then
// the neighbour's part subtracts them in ascending face order. A cell thus
// takes its contributions in the serial face order for any number of parts
// (the faces of its own part come first in the face array, the cut faces of
// later parts after them), and the step gives the same bits as the serial
// one. The cuts are balanced by faces.
//
// Sizes: 4 * (parts + 1) indices plus 48 bytes per cut face: the faces
// across a range boundary for a mesh numbered with locality (a lattice: one
// cross-section per boundary), all interior faces at worst. Allocated
// outside the memory pool (see workers.h); lives until SolverTeam_Free.
#ifndef MESHCORE_TEAM_H
#define MESHCORE_TEAM_H

#include <cstdint>

#include "solver.h"
#include "workers.h"

struct tSolverTeam {
  tSolver *solver;
  tWorkers *workers;
  int parts;           // Workers_Parts(workers)
  uint32_t *cell;      // parts + 1: part t's cells are [cell[t], cell[t + 1])
  int32_t *face;       // parts + 1: its faces [face[t], face[t + 1])
  uint32_t *cut;       // parts + 1: its cut faces fill slots [cut[t], cut[t + 1])
  uint32_t *takeFrom;  // parts + 1: part t subtracts the slots take[takeFrom[t]..takeFrom[t + 1])
  uint32_t *take;      // cut slots grouped by the neighbour's part, ascending in each group
  uint32_t *cutCell;   // per cut slot: the neighbour
  double *cutFlux;     // 5 per cut slot
};

// A team for solver on workers; none when either is absent, the faces are
// not in the order described above, or memory runs out (after an error
// line "Error (SolverTeam_Create)").
tSolverTeam *SolverTeam_Create(tSolver *solver, tWorkers *workers);
// Frees the team (not its solver or workers); none is ignored.
void SolverTeam_Free(tSolverTeam *team);

// A pass over cells [lo, hi) of solver, with its caller's context.
typedef void (*tSolverTeam_Pass)(tSolver *solver, uint32_t lo, uint32_t hi, void *context);
// Runs pass over every cell of solver: by the team's parts (its solver)
// when there is a team, else over all cells on the calling thread. A pass
// whose cells are independent gives the same bits either way.
void SolverTeam_Cells(tSolverTeam *team, tSolver *solver, tSolverTeam_Pass pass, void *context);

#endif
