// Result files of a run: statistics, output solution, numbered snapshots,
// Medit files and the convergence history.
//
// Every result but the convergence history goes through the result-file
// module (outfile.h): written whole under a temporary name beside its
// target and renamed into place, so a full disk, a write error or a kill in
// the middle of a save leaves the previous complete file; the Medit files
// are replaced as one set. The convergence history is a log, written in
// place line by line (unbuffered, so a kill keeps it) with every write
// checked; a line that cannot be written whole is cut off, so the file
// always ends with a whole line. It is created only once every input has
// been read and coupled: a refused run leaves the previous one. A file that cannot be created, written or replaced ends the run
// with exit code 2 after its error line naming it.
//
// Where no process holds the whole run (run->output), the solution and
// Medit files go through the run's output, written by every process at
// once; the statistics and the convergence file are the main process's,
// and every decision of a save (the codes, the clock rule) is agreed.
#ifndef FLOWRUN_SAVES_H
#define FLOWRUN_SAVES_H

#include "run.h"

// "Error: Can't <verb> file '<path>'" on a fresh line; FLOWRUN_FILE.
int Saves_FileError(const char *verb, const char *path);
// Removes the temporary files that ended runs left beside every result of
// the settings (output solution and snapshots, statistics, convergence,
// Medit files).
void Saves_RemoveStale(const tRunSettings *settings);
// The save of the run loop: statistics, output solution, Medit files under
// the clock rule, and the snapshot when time has reached target (which then
// moves on). Returns 0, FLOWRUN_FILE, FLOWRUN_CONFIG (a snapshot that would
// write over an input) or FLOWRUN_SETUP (no memory for the Medit set).
int Saves_Save(tRun *run);
// After a blow-up: the statistics alone (the solution files keep their last
// good state), ending "Stopped by: the state blew up" (a run of one
// process; under mpirun none). Returns FLOWRUN_BLOWUP whatever the file.
int Saves_BlownUp(tRun *run);
// The numbered snapshot "<outPath><time>" of the mesh's current state
// (solution only), unless the name would write over an input of the run.
// Returns 0, FLOWRUN_CONFIG (that input named) or FLOWRUN_FILE.
int Saves_Snapshot(tRun *run, double time);
// The six Medit files of the dual mesh under the configuration path, as one
// set. Returns 0, FLOWRUN_FILE, or FLOWRUN_SETUP when memory ran out (the
// message names the set's .mesh file).
int Saves_Medit(tRun *run);
// Creates the convergence file (none for "-"). Returns 0 or FLOWRUN_FILE.
int Saves_OpenConvergence(tRun *run);
// Appends the line of the step just done and flushes it. Returns 0 or
// FLOWRUN_FILE when the write failed.
int Saves_ConvergenceLine(tRun *run);
// Closes the convergence file; code, or FLOWRUN_FILE when code is 0 and the
// close failed (an error line then names the file).
int Saves_CloseConvergence(tRun *run, int code);

#endif
