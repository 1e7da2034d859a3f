// flowrun's results, checked at start-up against its inputs before any file
// is created or truncated (the run's file guard, fileguard.h: the
// configuration, the grid, the dual mesh and the initial solution were
// recorded as they were opened). The results are the output solution, the
// convergence and statistics files, the Medit set with -o, and every
// numbered snapshot "<out><t>" the run will write that names an existing
// file: the folder of the output solution is listed once and each
// "<out><number>" in it is checked when the run's snapshot times (the
// start, unless the run is a restart, then every step after it, the last
// one clipped to the stopping time) form that very name. So a restart never
// writes the snapshot it starts from, with a stopping time or without one.
// The walk along the times stops after 10^7 of them (tens of milliseconds);
// each snapshot is checked again when it is written (Saves_Snapshot), which
// also catches a name beyond the walk or one made while the run goes on.
#ifndef FLOWRUN_INPUTGUARD_H
#define FLOWRUN_INPUTGUARD_H

#include "settings.h"

// 0, or the exit code after the message of the first result refused:
// FLOWRUN_CONFIG after "Error: The result file '<result>' would overwrite
// the input file '<input>'", FLOWRUN_FILE for a FIFO, a socket, a block
// device or a link that is not followed.
int InputGuard_Check(const tRunSettings *settings);

#endif
