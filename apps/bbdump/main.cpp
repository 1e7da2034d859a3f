// bbdump: a finished flowrun computation as Medit files on the dual mesh:
// <inifile>.mesh and the five value files <inifile>rho.bb, v1.bb, v2.bb,
// v3.bb and p.bb, named by appending to the configuration file name as
// typed (so they land next to it). Values as they stand after the boundary
// pass, unsmoothed, like zonedumpraw.
//
//   bbdump inifile
//
// The six files are one set: they replace the previous set together or not
// at all (outfile.h), so a full disk keeps the previous set whole.
//
// Exit status: 0 done, 1 wrong arguments, 2 a file cannot be opened,
// created, written or replaced (its error line names it), 3 an error in
// the configuration or a result that would write over an input, 4 a mesh
// cannot be read, 5 no solver can be set up (or no memory to write the
// set, named). Every non-zero exit waits for
// one character first.
#include "export_program.h"
#include "medit.h"

// The Medit writer of the library names its own six files.
static int writeMedit(const tExport *state, FILE *, const char *configPath) {
  int status = Medit_WriteDual(state->dual, configPath, state->kappa);
  return status == MEDIT_NO_MEMORY ? EXPORT_SETUP : status;
}

static void meditNames(const char *configPath, int, char **, std::vector<std::string> *names) {
  for (int i = 0; i < MEDIT_DUAL_FILES; i++) names->push_back(configPath + std::string(Medit_Ending(i)));
}

int main(int argc, char **argv) {
  static const tExporter bbdump = {"Syntax: bbdump inifile\n", 0, 0, writeMedit, nullptr,
                                   meditNames, 0};
  return Export_Program(argc, argv, &bbdump);
}
