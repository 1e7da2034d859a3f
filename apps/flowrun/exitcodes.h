// Exit codes of flowrun. 0 to 3 are the codes every program of the chain
// shares; the others name the ways a run can end without a result.
#ifndef FLOWRUN_EXITCODES_H
#define FLOWRUN_EXITCODES_H

enum {
  FLOWRUN_OK = 0,        // a stopping criterion holds (or nothing to do yet)
  FLOWRUN_ARGS = 1,      // wrong number of arguments
  FLOWRUN_FILE = 2,      // a file cannot be opened, created or written
  FLOWRUN_CONFIG = 3,    // invalid configuration
  FLOWRUN_MESH = 4,      // the solver mesh or the dual mesh cannot be read
  FLOWRUN_SETUP = 5,     // side table or solver cannot be built (no boundary, no memory)
  FLOWRUN_STOPPED = 6,   // stopped by SIGINT or SIGTERM after a final save
  FLOWRUN_BLOWUP = 7     // the state turned non-finite; the last good output is kept
};

#endif
