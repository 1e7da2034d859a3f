// Result files of a run: statistics, output solution, numbered snapshots and
// Medit files.
//
// Every file is written under a temporary name in its own directory (the
// final name followed by SAVES_TMP_SUFFIX) and renamed over the old file
// only once it is complete, so a crash or a kill in the middle of a save
// leaves the previous complete file. A file that cannot be created, written
// or renamed ends the run with exit code 2 after its error line; the old
// file then stays as it was.
#ifndef FLOWRUN_SAVES_H
#define FLOWRUN_SAVES_H

#include "run.h"

#define SAVES_TMP_SUFFIX ".flowrun~"

// The save of the run loop: statistics, output solution, Medit files under
// the clock rule, and the snapshot when time has reached target (which then
// moves on). Returns 0 or FLOWRUN_FILE.
int Saves_Save(tRun *run);
// The numbered snapshot "<outPath><time>" of the mesh's current state
// (solution only). Returns 0 or FLOWRUN_FILE.
int Saves_Snapshot(tRun *run, double time);
// The six Medit files of the dual mesh under the configuration path.
void Saves_Medit(tRun *run);

#endif
