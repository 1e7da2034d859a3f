// zonedumpraw: a finished flowrun computation as a Tecplot finite-element
// point file on the dual mesh, with the values as they stand after the
// transfer from the solver and the boundary pass (no smoothing).
//
//   zonedumpraw inifile tcplotfile
//
// Exit status: 0 written, 1 wrong arguments, 2 a file cannot be opened,
// created or written, 3 an error in the configuration, 4 a mesh cannot be
// read, 5 no solver can be set up. Every non-zero exit waits for one
// character first. The Tecplot file is created before any input is
// checked, so a later error leaves it empty.
#include "export_program.h"
#include "tecplot.h"

int main(int argc, char **argv) {
  static const tExporter zonedumpraw = {"Syntax: zonedumpraw inifile tcplotfile\n", 1, 0,
                                        Tecplot_WriteExport, nullptr, 0};
  return Export_Program(argc, argv, &zonedumpraw);
}
