// flowrun: marches a compressible, viscous flow in time. The configuration
// file names everything; the program reads it, assembles the solver and the
// coupled dual mesh, and runs until a stopping criterion holds.
#include <cstring>

#include "console.h"
#include "exitcodes.h"
#include "runloop.h"
#include "settings.h"
#include "startup.h"

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    Console_Printf("Syntax: flowrun inifile [-o]\n");
    Console_Flush();
    return FLOWRUN_ARGS;
  }
  int meditOn = argc == 3 && strcmp(argv[2], "-o") == 0;
  tRunSettings *settings;
  tMesh *mesh;
  tRun *run;
  int code = Settings_Read(argv[1], meditOn, &settings, &mesh);
  if (!code) code = Startup_Assemble(settings, mesh, &run);
  if (!code) code = RunLoop_Run(run);
  Console_Flush();
  return code;
}
