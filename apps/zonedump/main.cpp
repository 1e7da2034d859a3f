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
#include "export_program.h"
#include "tecplot.h"

int main(int argc, char **argv) {
  static const tExporter zonedump = {"Syntax: zonedump inifile tcplotfile\n", 1, 1,
                                     Tecplot_WriteExport, nullptr, 0};
  return Export_Program(argc, argv, &zonedump);
}
