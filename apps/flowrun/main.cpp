// flowrun: marches a compressible, viscous flow in time. The configuration
// file names everything; the program reads it, assembles the solver and the
// coupled dual mesh, and runs until a stopping criterion holds.
//
// The start-up uses the threads of -j (by default every processor the
// process may run on): helpers fault in the pool's memory ahead of use, a
// second thread converts the dual mesh's numbers, a team shares the
// neighbour lookup and the coupling's lookups. Each gives the same results,
// messages and reported memory as one thread; with one none of them runs.
#include <cstdio>

#include "command.h"
#include "console.h"
#include "inputguard.h"
#include "phasetime.h"
#include "runloop.h"
#include "settings.h"
#include "startup.h"
#include "warmarenas.h"
#include "workers.h"

int main(int argc, char **argv) {
  tRunCommand command;
  tRunSettings *settings;
  tMesh *mesh;
  tRun *run;
  int code = Command_Parse(argc, argv, &command);
  if (code) return code;
  if (command.phasesOn) PhaseTime_Enable();
  int threads = command.threads ? command.threads : Workers_Available();
  PhaseTime_Begin("start-up");
  WarmArenas_Start(threads > 3 ? 3 : threads - 1);
  code = Settings_Read(&command, &settings, &mesh);
  if (!code) code = InputGuard_Check(settings);
  if (!code) code = Startup_Assemble(settings, mesh, threads, &run);
  WarmArenas_Stop();
  PhaseTime_End("start-up");
  if (!code) code = RunLoop_Run(run, Command_Threads(&command, run->solver->nElems));
  Console_Flush();
  PhaseTime_Report(stderr);
  return code;
}
