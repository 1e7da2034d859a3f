// "vtkdump inifile out.pvtu": the output solution of a run made from part
// files (flowrun inifile -split N) as a parallel VTK set, without the
// whole mesh in memory: out.pvtu and one piece per part, "out.part<r>.vtu"
// (stem: the name without ".pvtu"), each the tetrahedra of that part's own
// cells (their corners once per piece) with the cell fields of vtkdump's
// volume file: density, velocity, pressure, Mach number, specific internal
// energy and volume, taken from the output solution's lines of those cells,
// and the cell's number in the .grid ("cell", from 0). ParaView opens the
// .pvtu and shows the pieces as one grid. (There are no point fields: a
// point's mean takes the cells of several parts around it.)
//
// The configuration is read up to its output solution (entry 8), without
// opening the meshes; the part files are checked against their manifest
// (sizes and checksums), the solution against the manifest's cell count.
// One pass over the solution puts the states into an unnamed temporary
// file (40 bytes per cell on disk, not in memory); each piece then reads
// its part file and its cells' states and is written and dropped before
// the next: memory is about one part file.
//
// Every file is written under a temporary name and put in place when whole
// (outfile.h), the .pvtu after its pieces. Exit status as vtkdump's: 0
// written, 1 wrong arguments, 2 a file cannot be created or written, 3 an
// error in the configuration, 4 the part files or the solution cannot be
// read or do not match; every non-zero exit waits for one character first.
#ifndef VTKPARTS_H
#define VTKPARTS_H

// 1 when vtkdump's arguments ask for the parallel set (inifile out.pvtu).
int VtkParts_Asked(int argc, char **argv);
// Writes the set of configPath's part files into pvtuPath; the exit status.
int VtkParts_Write(const char *configPath, const char *pvtuPath);

#endif
