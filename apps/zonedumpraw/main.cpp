// zonedumpraw: a finished flowrun computation as a Tecplot finite-element
// point file on the dual mesh, with the values as they stand after the
// transfer from the solver and the boundary pass (no smoothing).
//
//   zonedumpraw inifile tcplotfile
//
// Exit status: 0 written, 1 wrong arguments, 2 a file cannot be opened,
// created or written (also a result that is a FIFO), 3 an error in the
// configuration or a result that would write over an input, 4 a mesh
// cannot be read, 5 no solver can be set up. Every non-zero exit waits for
// one character first. The Tecplot file is written under a temporary name
// (outfile.h), so a later error leaves the previous file as it was.
#include "export_program.h"
#include "tecplot.h"

int main(int argc, char **argv) {
  static const tExporter zonedumpraw = {"Syntax: zonedumpraw inifile tcplotfile\n", 1, 0,
                                        Tecplot_WriteExport, nullptr, nullptr, 0};
  return Export_Program(argc, argv, &zonedumpraw);
}
