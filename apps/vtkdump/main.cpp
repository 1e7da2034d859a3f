// vtkdump: a finished flowrun computation as VTK XML files that ParaView
// (and meshio) open by their extension: the solver mesh's tetrahedra with
// density, velocity, pressure, Mach number, specific internal energy and
// volume per cell, the same fields but energy and volume per point
// (volume-weighted means, the exporters' values at walls, inlets and
// outlets), and the boundary faces with side number, wall pressure and
// outward area vector; then the pressure force on every side.
//
//   vtkdump inifile vtufile [solfile ...]
//
// Without solution files it exports the configuration's output solution to
// vtufile and <stem>_boundary.vtu (stem: vtufile without ".vtu"); with them
// (flowrun's snapshots "<output solution><time>", its own outputs and the
// final solution among them skipped, in time order) it writes
// <stem>.<i>.vtu and <stem>_boundary.<i>.vtu for each and the collections
// <stem>.pvd and <stem>_boundary.pvd, which play the run in time.
//
// "vtkdump inifile out.pvtu" writes the parallel set of a run from part
// files instead, one piece per part (vtkparts.h).
//
// Exit status: 0 written, 1 wrong arguments (also a solution file whose
// name gives no time), 2 a file cannot be opened, created or written (also
// a result that is a FIFO), 3 an error in the configuration or a result
// that would write over an input (the configuration, the grid, the dual
// mesh, a solution), 4 a mesh or a solution file cannot be read,
// 5 no solver can be set up (or memory runs out). It never waits for Enter
// (scripts run it).
#include "export_program.h"
#include "vtkparts.h"
#include "vtkseries.h"

int main(int argc, char **argv) {
  if (VtkParts_Asked(argc, argv)) return VtkParts_Write(argv[1], argv[2]);
  static const tExporter vtkdump = {"Syntax: vtkdump inifile vtufile [solfile ...]\n", 0, 0,
                                    nullptr, VtkSeries_Write, VtkSeries_Results, 1};
  return Export_Program(argc, argv, &vtkdump);
}
