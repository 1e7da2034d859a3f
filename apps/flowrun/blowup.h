// Blow-up detection: a solver state that is no longer finite (NaN or
// infinity in the conserved values or in the primitive values derived from
// them, as a solution file would hold them) is not a result.
#ifndef FLOWRUN_BLOWUP_H
#define FLOWRUN_BLOWUP_H

#include <cstdint>

#include "solver.h"
#include "viscstep.h"
#include "workers.h"

// Index of the first solver element (in elems order) whose state is not
// finite, or -1 when every state is finite; the workers (none: the caller
// alone) search a share of the elements each.
int64_t Blowup_Find(const tSolver *solver, tWorkers *workers);
// Reports element index (its centroid and state) at the given step, and
// where nothing keeps the viscous step of visc stable (ViscStep_Stable), the likely
// causes and the way out.
void Blowup_Report(const tSolver *solver, int64_t index, int32_t step, const char *outPath,
                   const tViscStep *visc);
// The same report of a cell given by its centroid c, its state and the
// run's kappa and physical time (a process that holds the cell alone).
void Blowup_ReportCell(const double *c, const double *state, double kappa, double time,
                       int64_t index, int32_t step, const char *outPath, const tViscStep *visc);

#endif
