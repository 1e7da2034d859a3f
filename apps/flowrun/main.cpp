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
#include <sys/resource.h>

#include <cstdio>

#include "command.h"
#include "console.h"
#include "inputguard.h"
#include "phasetime.h"
#include "runloop.h"
#include "settings.h"
#include "startup.h"
#include "warmarenas.h"

// The start-up's threads for a run on mesh.
static int startupThreads(const tRunCommand *command, const tMesh *mesh) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return 1;
  return Command_Threads(command, (uint32_t)mesh->nVol);
}

int main(int argc, char **argv) {
  tRunCommand command;
  tRunSettings *settings;
  tMesh *mesh;
  tRun *run;
  int code = Command_Parse(argc, argv, &command);
  if (code) return code;
  if (command.phasesOn) PhaseTime_Enable();
  PhaseTime_Begin("start-up");
  code = Settings_Read(&command, &settings, &mesh);
  if (!code) code = InputGuard_Check(settings);
  int threads = code ? 1 : startupThreads(&command, mesh);
  WarmArenas_Start(threads > 3 ? 3 : threads - 1);
  if (!code) code = Startup_Assemble(settings, mesh, threads, &run);
  WarmArenas_Stop();
  PhaseTime_End("start-up");
  if (!code) code = RunLoop_Run(run, Command_Threads(&command, run->solver->nElems));
  Console_Flush();
  PhaseTime_Report(stderr);
  return code;
}
