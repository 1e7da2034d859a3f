// Front end of the result exporters (zonedump, zonedumpraw, bbdump): reads
// the configuration file that flowrun computed with, front to back, and
// rebuilds the state of a finished run from its output solution exactly as
// flowrun's start-up does: mesh with solution, side table, solver, dual
// mesh coupled to it (outer tetrahedra removed when configured), the solver
// state on the dual points and the boundary values on its boundary points
// (those of the configured physics' boundary pass, with the run's own
// coefficients, as flowrun's start-up attaches them).
//
// Entries are checked in reading order, so the first bad entry decides the
// message; the rules are the configuration module's (config.h), the
// messages the exporters' own. kappa is always the solution file's. The
// boundary points get the exporters' values (export_walls.h), not those of
// flowrun's viscous step.
// Everything built lives until the process ends; the grid and solution
// files are left open.
#ifndef EXPORT_LOAD_H
#define EXPORT_LOAD_H

#include <cstdio>

#include "config.h"
#include "dualmesh.h"
#include "forcereport.h"
#include "mesh.h"
#include "solver.h"
#include "viscstep.h"

// Exit codes of the exporters: those of the configuration reading.
enum {
  EXPORT_OK = CONFIG_OK,           // written
  EXPORT_ARGS = CONFIG_ARGS,       // wrong number of arguments
  EXPORT_FILE = CONFIG_FILE,       // a file cannot be opened or created
  EXPORT_CONFIG = CONFIG_INVALID,  // an error in the configuration file
  EXPORT_MESH = CONFIG_MESH,       // the mesh with its solution, or the dual mesh, unreadable
  EXPORT_SETUP = CONFIG_SETUP      // no side table or solver (no boundary, no memory)
};

struct tExport {
  tMesh *mesh;
  tSolver *solver;
  tDualMesh *dual;
  double kappa;       // ratio of specific heats of the solution file
  double rmi;         // entry 6: the viscosity decides the wall velocity
  double *wallNormals;  // 3 per averaging record (front first) with slip walls, else none
  const char *solPath;  // entry 8, as written
  tRunOptions options;  // the option block after the sides
  tViscStep *visc;     // the physics' viscous step (its boundary pass)
  const char *gridPath;  // entry 1, as written
  const tForceSpec *forces;  // a keyed case's forces (export_case.h), or none
};

// What the reading of either form of the configuration hands the build:
// the open inputs, the entries the build needs, the mesh read with its
// solution and the side table (walls but where an entry says).
struct tExportInputs {
  FILE *config;
  FILE *grid, *dmsh, *sol;
  char *gridPath, *dmshPath, *solPath;
  int32_t removeOuter;        // entry 2
  double kappa;               // entry 5a, then the solution file's
  double rmi, heatCond;       // entries 6 and 7
  uint8_t integrator;         // entry 14
  tMesh *mesh;
  tBoundSide *sides;
};

// Reads the open configuration (closing it) and builds the state into
// *result. Returns EXPORT_OK, or an exit code after its message (no wait).
int Export_Load(FILE *config, tExport *result);
// The side table of in->mesh (every side a wall) into in->sides;
// EXPORT_OK, or EXPORT_SETUP after its message.
int Export_CreateSides(tExportInputs *in);
// The rest of the rebuilding from the inputs (result holding the options):
// solver, dual mesh and coupling, wall normals, the sound physics'
// tables, the state on the dual points. EXPORT_OK, or the exit code after
// its message.
int Export_Build(tExportInputs *in, tExport *result);

#endif
