// flowrun under mpirun: one run shared out over the processes, with the
// results of the run in one process, bit for bit.
//
// The first process (rank 0) does the whole start-up as one process does
// (reading, coupling, the time-0 snapshot, every message), partitions the
// cells (partition.h) and sends every process its part (part.h); then each
// process runs the unchanged run loop on its part's local solver and dual
// mesh, tied to the others by the run loop's link (exchanges after each
// inviscid and each viscous step, agreement on the save and stop checks,
// signals and blow-up) and the solver's (the time step and the residual
// norm as maxima over the parts, exchanges between stages). A save gathers
// the own cells' states (and with -o the dual points') into the first
// process's whole run, which writes every file as one process would. Only
// the first process writes to standard output. main runs it when mpirun
// started the process (launch.h).
#ifndef FLOWRUN_MPIRUN_H
#define FLOWRUN_MPIRUN_H

#include "command.h"

// The whole run under MPI, from MPI_Init to MPI_Finalize; the exit code.
int MpiRun_Main(int *argc, char ***argv, const tRunCommand *command);

#endif
