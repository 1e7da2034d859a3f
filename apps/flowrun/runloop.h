// The run loop of flowrun: one inviscid step and one viscous step per
// iteration, the convergence line, the save and stop checks.
#ifndef FLOWRUN_RUNLOOP_H
#define FLOWRUN_RUNLOOP_H

#include "run.h"

// Marches until a stopping criterion holds (FLOWRUN_OK), a stop signal
// arrives (FLOWRUN_STOPPED, after a save), the state blows up
// (FLOWRUN_BLOWUP, without a save) or a result file fails (FLOWRUN_FILE).
// threads (1 or more) share the inviscid step and the blow-up check; the
// results are the same for every count.
int RunLoop_Run(tRun *run, int threads);

#endif
