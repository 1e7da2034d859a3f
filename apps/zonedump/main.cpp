// zonedump: a finished flowrun computation as a Tecplot finite-element
// point file on the dual mesh, with the values smoothed first (averaged to
// the dual elements and back, boundary values restored).
//
//   zonedump inifile tcplotfile
//
// Exit status: 0 written, 1 wrong arguments, 2 a file cannot be opened,
// created or written, 3 an error in the configuration, 4 a mesh cannot be
// read, 5 no solver can be set up. Every non-zero exit waits for one
// character first. The Tecplot file is created before any input is
// checked, so a later error leaves it empty.
#include "console.h"
#include "export_load.h"
#include "export_smooth.h"
#include "tecplot.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    Console_Printf("Syntax: zonedump inifile tcplotfile\n");
    return Export_Fail(EXPORT_ARGS);
  }
  FILE *config = Export_OpenConfig(argv[1]);
  if (!config) return Export_Fail(EXPORT_FILE);
  FILE *out = Export_CreateOutput(argv[2]);
  if (!out) return Export_Fail(EXPORT_FILE);
  tExport state;
  int code = Export_Load(config, &state);
  if (code) return Export_Fail(code);
  Export_Smooth(state.dual, state.solver);
  Tecplot_Write(state.dual, out, state.kappa);
  if (!Tecplot_Close(out, argv[2])) return Export_Fail(EXPORT_FILE);
  Console_Printf("All done. Bye!\n");
  Console_Flush();
  return EXPORT_OK;
}
