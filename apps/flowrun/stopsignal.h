// Stop requests: SIGINT and SIGTERM, from the start of flowrun on.
//
// The first request is only recorded, so that the start-up can finish and
// the loop its step, save and end with its own exit code; a second request
// (of either signal) ends the process at once by the signal's default
// action.
#ifndef FLOWRUN_STOPSIGNAL_H
#define FLOWRUN_STOPSIGNAL_H

// Installs the handlers for SIGINT and SIGTERM.
void StopSignal_Install(void);
// The signal number of the first stop request, or 0.
int StopSignal_Received(void);
// "SIGINT" or "SIGTERM" for a signal number (else "signal").
const char *StopSignal_Name(int signal);

#endif
