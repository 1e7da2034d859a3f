// bbdump: a finished flowrun computation as Medit files on the dual mesh:
// <inifile>.mesh and the five value files <inifile>rho.bb, v1.bb, v2.bb,
// v3.bb and p.bb, named by appending to the configuration file name as
// typed (so they land next to it). Values as they stand after the boundary
// pass, unsmoothed, like zonedumpraw.
//
//   bbdump inifile
//
// Exit status: 0 done (also when the writer could not create some of its
// files: it names each one), 1 wrong arguments, 2 a file cannot be opened,
// 3 an error in the configuration, 4 a mesh cannot be read, 5 no solver can
// be set up. Every non-zero exit waits for one character first.
#include "console.h"
#include "export_load.h"
#include "medit.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    Console_Printf("Syntax: bbdump inifile\n");
    return Export_Fail(EXPORT_ARGS);
  }
  FILE *config = Export_OpenConfig(argv[1]);
  if (!config) return Export_Fail(EXPORT_FILE);
  tExport state;
  int code = Export_Load(config, &state);
  if (code) return Export_Fail(code);
  Medit_WriteDual(state.dual, argv[1], state.kappa);
  Console_Printf("All done. Bye!\n");
  Console_Flush();
  return EXPORT_OK;
}
