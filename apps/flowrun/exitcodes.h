// Exit codes of flowrun. 0 to 5 are the codes it shares with the exporters
// (those of the configuration reading); the others name the ways a run can
// end without a result.
#ifndef FLOWRUN_EXITCODES_H
#define FLOWRUN_EXITCODES_H

#include "config.h"

enum {
  FLOWRUN_OK = CONFIG_OK,           // a stopping criterion holds (or nothing to do yet)
  FLOWRUN_ARGS = CONFIG_ARGS,       // wrong number of arguments
  FLOWRUN_FILE = CONFIG_FILE,       // a file cannot be opened, created or written
  FLOWRUN_CONFIG = CONFIG_INVALID,  // invalid configuration
  FLOWRUN_MESH = CONFIG_MESH,       // the solver mesh or the dual mesh cannot be read
  FLOWRUN_SETUP = CONFIG_SETUP,     // no side table or solver (no boundary, no memory)
  FLOWRUN_STOPPED = 6,              // stopped by SIGINT or SIGTERM after a final save
  FLOWRUN_BLOWUP = 7                // the state turned non-finite; the last good output is kept
};

#endif
