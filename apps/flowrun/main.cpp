// flowrun: marches a compressible, viscous flow in time. The configuration
// file names everything; the program reads it, assembles the solver and the
// coupled dual mesh, and runs until a stopping criterion holds.
//
// Once the grid is read, the start-up takes the threads that the run loop
// will take (-j, or the processors available but one per 4096 tetrahedra at
// most): helpers fault in the pool's memory ahead of use, a second thread
// converts the dual mesh's numbers, a team shares the neighbour lookup and
// the coupling's lookups. Each gives the same results, messages and
// reported memory as one thread; with one none of them runs. Under an
// address-space limit (ulimit -v) the start-up keeps to one thread, so the
// limit is met where it was: every helper thread costs address space.
//
// Started by mpirun, flowrun shares the run out over the processes
// (parallel/mpirun.h) with the same results; a build without MPI refuses
// to run there, where every process would run the whole case. With -split
// it prepares the part files of such a run instead (parallel/split.h).
//
// Stop requests (SIGINT, SIGTERM) are taken from the start on: one that
// comes during the start-up ends the run once the start-up is done, before
// the first step, with exit code 6 and every file closed (no temporary
// left behind), instead of ending the process by the signal.
#include <cstdio>

#include "command.h"
#include "console.h"
#include "exitcodes.h"
#include "launch.h"
#include "phasetime.h"
#include "runloop.h"
#include "saves.h"
#include "split.h"
#include "startup.h"
#include "stopsignal.h"
#if FLOWRUN_MPI
#include "mpirun.h"
#endif

// A stop request that came during the start-up: the run ends before its
// first step.
static int stoppedInStartUp(tRun *run) {
  Console_Printf("Run stopped by %s during the start-up, before the first step\n",
                 StopSignal_Name(StopSignal_Received()));
  return Saves_CloseConvergence(run, FLOWRUN_STOPPED);
}

int main(int argc, char **argv) {
  tRunCommand command;
  tRun *run;
  int code = Command_Parse(argc, argv, &command);
  if (code) return code;
  if (command.split && Launch_ByMpirun()) {
    Console_Printf("Error: -split writes the part files in one process: run it without mpirun\n");
    return FLOWRUN_ARGS;
  }
  if (command.split) {
    code = Split_Main(&command);
    PhaseTime_Report(stderr);
    return code;
  }
  StopSignal_Install();
#if FLOWRUN_MPI
  if (Launch_ByMpirun()) return MpiRun_Main(&argc, &argv, &command);
#else
  // Each process would run the whole case and write the same files.
  if (Launch_ByMpirun()) {
    Console_Printf("Error: This flowrun was built without MPI: run it without mpirun\n");
    return FLOWRUN_ARGS;
  }
#endif
  code = Startup_Run(&command, &run);
  if (!code && StopSignal_Received()) code = stoppedInStartUp(run);
  else if (!code) code = RunLoop_Run(run, Command_Threads(&command, run->solver->nElems));
  Console_Flush();
  PhaseTime_Report(stderr);
  return code;
}
