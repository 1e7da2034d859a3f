// Start-up assembly of flowrun: initial state, side table, solver, dual mesh
// read and coupled, the physics; then the convergence file and the
// snapshot for time 0.
#ifndef FLOWRUN_STARTUP_H
#define FLOWRUN_STARTUP_H

#include "command.h"
#include "run.h"
#include "settings.h"

// Builds the run from the settings and the mesh that was read with them,
// reading and coupling the dual mesh with up to threads threads (1: one).
// Returns 0 with *run set, or the exit code after the error message
// (FLOWRUN_FILE, FLOWRUN_CONFIG, FLOWRUN_MESH, FLOWRUN_SETUP).
int Startup_Assemble(tRunSettings *settings, tMesh *mesh, int threads, tRun **run);

// The whole start-up of the command: settings, input checks, assembly on
// the start-up's threads, in the phase "start-up" (-p). Returns 0 with *run
// set, or the exit code after the error message.
int Startup_Run(const tRunCommand *command, tRun **run);

#endif
