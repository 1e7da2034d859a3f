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
// vtufile and <stem>.boundary.vtu (stem: vtufile without ".vtu"); with them
// (flowrun's snapshots "<output solution><time>") it writes
// <stem>.<i>.vtu and <stem>.<i>.boundary.vtu for each and the collections
// <stem>.pvd and <stem>.boundary.pvd, which play the run in time.
//
// "vtkdump inifile out.pvtu" writes the parallel set of a run from part
// files instead, one piece per part (vtkparts.h).
//
// Exit status: 0 written, 1 wrong arguments (also a solution file whose
// name gives no time), 2 a file cannot be opened, created or written, 3 an
// error in the configuration, 4 a mesh or a solution file cannot be read,
// 5 no solver can be set up (or memory runs out). Every non-zero exit waits
// for one character first.
#include "export_program.h"
#include "vtkparts.h"
#include "vtkseries.h"

int main(int argc, char **argv) {
  if (VtkParts_Asked(argc, argv)) return VtkParts_Write(argv[1], argv[2]);
  static const tExporter vtkdump = {"Syntax: vtkdump inifile vtufile [solfile ...]\n", 0, 0,
                                    nullptr, VtkSeries_Write};
  return Export_Program(argc, argv, &vtkdump);
}
