// Front end of the result exporters (zonedump, zonedumpraw, bbdump): reads
// the configuration file that flowrun computed with, front to back, and
// rebuilds the state of a finished run from its output solution exactly as
// flowrun's start-up does: mesh with solution, side table, solver, dual
// mesh coupled to it (outer tetrahedra removed when configured), the solver
// state on the dual points and the boundary values on its boundary points.
//
// Entries are checked in reading order, so the first bad entry decides the
// message. kappa is always the solution file's. Everything built lives until
// the process ends; the grid and solution files are left open.
#ifndef EXPORT_LOAD_H
#define EXPORT_LOAD_H

#include <cstdio>

#include "dualmesh.h"
#include "mesh.h"
#include "solver.h"

// Exit codes of the three exporters.
enum {
  EXPORT_OK = 0,      // written
  EXPORT_ARGS = 1,    // wrong number of arguments
  EXPORT_FILE = 2,    // a file cannot be opened or created
  EXPORT_CONFIG = 3,  // an error in the configuration file
  EXPORT_MESH = 4,    // the solver mesh with its solution, or the dual mesh, cannot be read
  EXPORT_SETUP = 5    // side table or solver cannot be built (no boundary, no memory)
};

struct tExport {
  tMesh *mesh;
  tSolver *solver;
  tDualMesh *dual;
  double kappa;       // ratio of specific heats of the solution file
};

// Opens the configuration file for reading; none after
// "Error: Can't open file '%s'\n".
FILE *Export_OpenConfig(const char *path);
// Reads the open configuration (closing it) and builds the state into
// *result. Returns EXPORT_OK, or an exit code after its message (no wait).
int Export_Load(FILE *config, tExport *result);

#endif
