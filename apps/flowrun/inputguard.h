// flowrun never overwrites one of its own inputs: every result path of the
// settings (output solution, convergence, statistics, the Medit set, and
// the name of every snapshot the run will write) is compared with the grid,
// the dual mesh and the initial solution file. An existing file is the same
// as an input when both have one device and inode number (so another path,
// a hard link or a symbolic link to an input is caught); a name that does
// not exist yet is compared by its resolved folder and its last component.
// The snapshot names are those the run loop will form: "<out><t>" for every
// snapshot time after the start up to the stopping time (at most
// SETTINGS_MAX_SNAPSHOTS of them, which the settings guarantee), and the
// start time itself unless the run is a restart (a restart does not write
// the state it starts from).
#ifndef FLOWRUN_INPUTGUARD_H
#define FLOWRUN_INPUTGUARD_H

#include "settings.h"

// 0, or FLOWRUN_CONFIG after "Error: The result file '<result>' would
// overwrite the input file '<input>'" naming the first clash.
int InputGuard_Check(const tRunSettings *settings);

#endif
