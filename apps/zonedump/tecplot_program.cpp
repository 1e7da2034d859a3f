/*
 * Runs one export as a straight chain in which the first failing step ends the program through
 * Export_Fail with its status, so the output is written only from a fully loaded state.
 */
#include "tecplot_program.h"

#include "console.h"
#include "export_load.h"
#include "export_smooth.h"
#include "tecplot.h"

int Tecplot_Program(int argc, char **argv, const char *syntax, bool smooth) {
  if (argc != 3) {
    Console_Printf("%s", syntax);
    return Export_Fail(EXPORT_ARGS);
  }
  FILE *config = Export_OpenConfig(argv[1]);
  if (!config) return Export_Fail(EXPORT_FILE);
  FILE *out = Export_CreateOutput(argv[2]);
  if (!out) return Export_Fail(EXPORT_FILE);
  tExport state;
  int code = Export_Load(config, &state);
  if (code) return Export_Fail(code);
  if (smooth) Export_Smooth(state.dual, state.solver);
  Tecplot_Write(state.dual, out, state.kappa);
  // Success is reported only after the close has succeeded.
  if (!Tecplot_Close(out, argv[2])) return Export_Fail(EXPORT_FILE);
  Console_Printf("All done. Bye!\n");
  Console_Flush();
  return EXPORT_OK;
}
