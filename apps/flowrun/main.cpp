// flowrun: marches a compressible, viscous flow in time. The configuration
// file names everything; the program reads it, assembles the solver and the
// coupled dual mesh, and runs until a stopping criterion holds.
#include "command.h"
#include "console.h"
#include "inputguard.h"
#include "runloop.h"
#include "settings.h"
#include "startup.h"

int main(int argc, char **argv) {
  tRunCommand command;
  tRunSettings *settings;
  tMesh *mesh;
  tRun *run;
  int code = Command_Parse(argc, argv, &command);
  if (code) return code;
  code = Settings_Read(&command, &settings, &mesh);
  if (!code) code = InputGuard_Check(settings);
  if (!code) code = Startup_Assemble(settings, mesh, &run);
  if (!code) code = RunLoop_Run(run, Command_Threads(&command, run->solver->nElems));
  Console_Flush();
  return code;
}
