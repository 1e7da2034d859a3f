// flowrun's command line, "flowrun inifile [-o] [-j N] [-t time] [-p]
// [-w N|Ns] [-split N]": parsed in
// one place into one record, which the configuration reading and the run
// loop take over. The options are rows of one table (word, number of
// values, reader), so a new option is a row and a field here.
//
// "-o" switches on the Medit files; "-j N" (or "-jN") runs the step's loops
// on N threads, 1 to WORKERS_MAX; "-t time" restarts at that physical time;
// "-p" writes the phase timers' table to standard error at the end (the
// console and every file stay as they are); "-w N" (or "-w Ns") shows the
// progress console (watch.h) instead of the step lines, a line every N
// steps (every N seconds), as a keyed case file does by itself.
// "-split N" runs nothing: it writes the part files of the case for N
// processes (partfile.h), which a later run under mpirun with N processes
// reads; it takes -j and -p, not -o or -t.
// A single other argument after inifile is accepted and ignored, as it
// always was, unless it starts with an option's word ("-t0.2", "-ox") or
// looks like an option (cmdline.h): anything else is refused.
#ifndef FLOWRUN_COMMAND_H
#define FLOWRUN_COMMAND_H

#include <cstdint>

#define COMMAND_CELLS_PER_THREAD 4096
#define COMMAND_SPLIT_MAX 100000

struct tRunCommand {
  const char *configPath;  // the configuration file; stem of the Medit files
  int meditOn;             // "-o" was given
  int restart;             // "-t" was given
  double startTime;        // the physical time the run starts at (0 without "-t")
  int threads;             // "-j N"; 0 when not given
  int phasesOn;            // "-p" was given
  int watch;               // "-w" was given
  int watchSteps;          // its N steps, or 0
  double watchSeconds;     // its N seconds, or 0
  int split;               // "-split N": the process count; 0 when not given
};

// Fills *command from argv. FLOWRUN_OK; FLOWRUN_ARGS after the syntax line
// when the inifile is missing, an option lacks its value, an option comes
// twice, a -j value is not a thread count (named in an error line), a word
// starts with an option's word without being it (named in an error line),
// or starting with '-' is no option ("Error: Unknown option ..." first), or
// a word is neither an option nor the one traditional second argument (a
// single second word that does not start with '-' is accepted and ignored),
// a -split value is not a process count or -split comes with -o or -t;
// FLOWRUN_CONFIG after an error line naming the value when the restart time
// is not a finite number of 0 or more.
int Command_Parse(int argc, char **argv, tRunCommand *command);
// Threads for a run of nElems tetrahedra: the -j count, or by default the
// processors available to the process but no more than one per
// COMMAND_CELLS_PER_THREAD tetrahedra (at least 1), so that a small mesh is
// not spread thinner than the threads' start costs.
int Command_Threads(const tRunCommand *command, uint32_t nElems);

#endif
