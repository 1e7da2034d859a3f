// Phase timers: an opt-in account of where a run's wall time goes.
//
// Off by default, and then every call is one test of a flag. Once on, each
// PhaseTime_Begin/PhaseTime_End pair adds the wall time between them to its
// phase, counts the call and notes the pool's peak at the end. Phases are
// named by strings that live as long as the process (literals), listed in
// the order in which they were first begun; at most 32. Phases may nest
// (the inner time is part of the outer one) but a phase never contains
// itself. The report goes to the stream the caller names, never to the
// console, so standard output stays byte for byte what it is without the
// timers. Called from one thread.
#ifndef MESHCORE_PHASETIME_H
#define MESHCORE_PHASETIME_H

#include <cstdio>

// Switches the timers on (there is no switching off).
void PhaseTime_Enable(void);
// 1 once the timers are on.
int PhaseTime_Enabled(void);
// Starts and ends one interval of the named phase; nothing while off.
void PhaseTime_Begin(const char *phase);
void PhaseTime_End(const char *phase);
// Writes one line per phase (calls, total seconds, milliseconds per call,
// pool peak in MB after its last call) to out; nothing while off or
// without a stream.
void PhaseTime_Report(FILE *out);

#endif
