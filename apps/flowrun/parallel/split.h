// "flowrun inifile -split N": the case read, coupled and attached once, as
// the one-process start-up does it (every message of it included), then
// partitioned (partition.h) and written as the part files of N processes
// (partfile.h) beside the configuration; no result file is created and
// nothing is run.
//
// Memory: the whole run once, the plan of the parts (some 50 bytes per
// cell, point and element of the run, the halo's share again) and the
// parts being built, one per thread (-j, as the start-up's: by default the
// processors available), each written and dropped before the next. Time:
// the one-process start-up, METIS, the plan and the parts (one pass over
// each list, each part's own size after that), and writing the files.
//
// The statistics of a run report the whole run's pool as one process holds
// it: the split notes the pool's peak where the one-process start-up ends
// (and again with the tables that the first Medit set adds), and a run of
// the part files reports those.
#ifndef FLOWRUN_SPLIT_H
#define FLOWRUN_SPLIT_H

#include "command.h"

// The split of the command's case into command->split parts; the exit code
// (0 written; those of the start-up; FLOWRUN_FILE when the folder or a part
// file cannot be created or written, the previous manifest then removed).
int Split_Main(const tRunCommand *command);

#endif
