// The exporters' reading of a keyed case file (casefile.h): the inputs the
// positional reading gives the build (export_load.h), from the case read
// whole: the grid with the case's output solution, the dual mesh, the
// side table with the case's sides, the physics and order, and the forces
// the case names (vtkdump prints their figures). kappa is the solution
// file's, as in the positional reading.
#ifndef EXPORT_CASE_H
#define EXPORT_CASE_H

#include "export_load.h"

// Reads the case at path and builds the state into *result; EXPORT_OK, or
// an exit code after its message (no wait).
int Export_LoadCase(const char *path, tExport *result);

#endif
