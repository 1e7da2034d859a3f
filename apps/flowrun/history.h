// The force history of a run (keyed case files): for the sides the case
// names, the pressure and viscous force, the moment and the coefficients
// (forcereport.h) of the current state, one CSV line at every save (the
// snapshots and the end among them) and, with [forces] every = N, every N
// steps. The file is a log like the convergence history: created at
// start-up with its column names, each line flushed, every write checked.
//
// The sums run over the faces in the whole run's order (forces.h), on the
// process that writes the files; under mpirun it first takes the states of
// the cells next to the faces from their owners (the run link's history
// call), so the file is the one-process file, bit for bit. Sizes: the
// faces' table (88 bytes a face) and a cell list (4 bytes a face), from the
// pool.
#ifndef FLOWRUN_HISTORY_H
#define FLOWRUN_HISTORY_H

#include <cstdint>
#include <cstdio>

#include "forces.h"

struct tRun;

struct tHistory {
  tForceFaces *faces;
  uint32_t *cells;   // the cells next to the faces, ascending
  uint32_t nCells;
  FILE *file;
};

// At start-up, on the process that writes the files: the faces and the file
// with its first line, when the settings name forces. 0, FLOWRUN_FILE after
// the error line naming the file, or FLOWRUN_SETUP without memory.
int History_Open(tRun *run);
// In the loop after the save check (saved: this pass saved): 1 when a line
// is due.
int History_Due(const tRun *run, int saved);
// The line of the current state (the run's own states must be current at
// the history's cells); 0 or FLOWRUN_FILE after the error line.
int History_Write(tRun *run);
// Closes the file; code, or FLOWRUN_FILE when code is 0 and the close
// failed.
int History_Close(tRun *run, int code);

#endif
