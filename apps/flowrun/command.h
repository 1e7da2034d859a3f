// flowrun's command line, "flowrun inifile [-o] [-j N]": parsed in one
// place into one record, which the configuration reading and the run loop
// take over.
//
// "-o" switches on the Medit files; "-j N" (or "-jN") runs the step's loops
// on N threads, 1 to WORKERS_MAX. A single other argument after inifile is
// accepted and ignored, as it always was; anything else is refused.
#ifndef FLOWRUN_COMMAND_H
#define FLOWRUN_COMMAND_H

#include <cstdint>

#define COMMAND_CELLS_PER_THREAD 4096

struct tRunCommand {
  const char *configPath;  // the configuration file; stem of the Medit files
  int meditOn;             // "-o" given
  int threads;             // "-j N"; 0 when not given
};

// Fills *command from argv; FLOWRUN_OK, or FLOWRUN_ARGS after the message
// (a bad -j value names what was seen) and the syntax line.
int Command_Parse(int argc, char **argv, tRunCommand *command);
// Threads for a run of nElems tetrahedra: the -j count, or by default the
// processors available to the process but no more than one per
// COMMAND_CELLS_PER_THREAD tetrahedra (at least 1), so that a small mesh is
// not spread thinner than the threads' start costs.
int Command_Threads(const tRunCommand *command, uint32_t nElems);

#endif
