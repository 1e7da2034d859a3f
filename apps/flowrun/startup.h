// Start-up assembly of flowrun: initial state, side table, solver, dual mesh
// read and coupled, the physics; then the convergence file and the
// snapshot for time 0.
#ifndef FLOWRUN_STARTUP_H
#define FLOWRUN_STARTUP_H

#include "command.h"
#include "run.h"
#include "settings.h"

// The run's inputs from the settings and the mesh read with them: the
// state set, side table, solver, dual mesh read and coupled (with up to
// threads threads), the physics; no file is created. Returns 0 with *run
// set, or the exit code after the error message.
int Startup_Build(tRunSettings *settings, tMesh *mesh, int threads, tRun **run);

// The start-up's outputs of a built run: the convergence file, the time-0
// snapshot (and its Medit files), then the console's last start-up lines.
// 0, or the exit code after the error message (the same on every process
// of a run under mpirun).
int Startup_Outputs(tRun *run);

// Builds the run from the settings and the mesh that was read with them,
// reading and coupling the dual mesh with up to threads threads (1: one).
// Returns 0 with *run set, or the exit code after the error message
// (FLOWRUN_FILE, FLOWRUN_CONFIG, FLOWRUN_MESH, FLOWRUN_SETUP).
int Startup_Assemble(tRunSettings *settings, tMesh *mesh, int threads, tRun **run);

// The whole start-up of the command: settings, input checks, assembly on
// the start-up's threads, in the phase "start-up" (-p). Returns 0 with *run
// set, or the exit code after the error message.
int Startup_Run(const tRunCommand *command, tRun **run);
// The same start-up up to Startup_Build: every input read, coupled and
// attached, no output created (what the split of a run into part files
// starts from).
int Startup_RunInputs(const tRunCommand *command, tRun **run);

#endif
