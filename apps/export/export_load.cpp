// The exporters' configuration reading and state rebuilding (see
// export_load.h). The entries are those of flowrun's configuration, with
// its rules (config.h); the exporters open the grid, the dual mesh and the
// output solution (entry 8), never the initial solution, keep rmi and
// heat.cond (entries 6 and 7) for the boundary values, and read the rest
// only to stay in step, silently.
//
// Sound behaviour where the plain steps would go wrong: a side number that
// the mesh's side table does not hold is refused (setting it would write
// outside the table), as is a negative side count; a mesh, dual mesh, side
// table or solver that cannot be had stops the export with its own code.
#include "export_load.h"

#include <cstring>

#include "assembly.h"
#include "config.h"
#include "console.h"
#include "couple.h"
#include "export_walls.h"
#include "inputfile.h"
#include "physics.h"
#include "sides.h"
#include "token.h"

typedef tExportInputs tLoad;

// Entries 4 to 7: the initial state (only 5a's kappa is kept, until the
// solution file replaces it) and the two transport coefficients, every
// number checked as flowrun checks it.
static int skipInitialState(tLoad *l) {
  static const char *const name[6] = {
      "Entry 5 (the initial state's rho)", "Entry 5 (the initial state's v1)",
      "Entry 5 (the initial state's v2)",  "Entry 5 (the initial state's v3)",
      "Entry 5 (the initial state's p)",   "Entry 5 (the initial state's kappa)"};
  int32_t kind;
  double value;
  int code = Config_ReadWhole(l->config, "Entry 4 (the kind of the initial state)", &kind);
  if (!code && kind == 1) {
    for (int i = 0; i < 6 && !code; i++) code = Config_ReadReal(l->config, name[i], &value);
    l->kappa = value;
    if (!code) code = Config_CheckKappa(name[5], l->kappa);
  } else if (!code) {
    char word[TOKEN_BUFFER];
    Token_ReadWord(l->config, word);
  }
  if (!code) code = Config_ReadReal(l->config, "Entry 6 (rmi)", &l->rmi);
  if (!code) code = Config_ReadReal(l->config, "Entry 7 (heat.cond)", &l->heatCond);
  return code;
}

// Entries 1 to 8 and the mesh read with its solution.
static int readMesh(tLoad *l) {
  int code = Config_OpenEntry(l->config, "Source grid file: ", "gridfile", &l->gridPath, &l->grid);
  if (code) return code;
  code = Config_ReadWhole(l->config, "Entry 2 (the switch for the outer tetrahedra)",
                          &l->removeOuter);
  if (code) return code;
  code = Config_OpenEntry(l->config, "Source dmsh file: ", "dmshfile", &l->dmshPath, &l->dmsh);
  if (code) return code;
  code = skipInitialState(l);
  if (code) return code;
  code = Config_OpenEntry(l->config, "Solution file containing solved data: ", "solfile",
                          &l->solPath, &l->sol);
  if (code) return code;
  Console_Printf("file '%s' opened.\n", l->solPath);
  l->mesh = Mesh_Read(l->grid, l->sol);
  if (!l->mesh) {
    Console_FreshLine();
    Console_Printf("Error: Can't read the mesh from gridfile '%s' and solfile '%s'\n",
                   l->gridPath, l->solPath);
    return EXPORT_MESH;
  }
  l->kappa = l->mesh->kappa;
  return EXPORT_OK;
}

// Entries 9 to 13: read in turn; only the stopping values are checked.
static int readCriteria(tLoad *l) {
  char word[TOKEN_BUFFER];
  int dash;
  Token_ReadWord(l->config, word);
  Token_ReadWord(l->config, word);
  double lInf, time, snap;
  int code = Config_ReadOptional(l->config, "Entry 11 (the L^infty norm to stop at)", &lInf, &dash);
  if (!code) code = Config_ReadOptional(l->config, "Entry 12 (the stopping time)", &time, &dash);
  if (!code) code = Config_ReadOptional(l->config, "Entry 13 (the snapshot step)", &snap, &dash);
  return code ? code : Config_CheckStopping(lInf, time);
}

int Export_CreateSides(tExportInputs *l) {
  if (!Sides_Check(l->mesh)) {
    Console_Printf("Error: The mesh's side numbers do not fit the side table\n");
    return EXPORT_SETUP;
  }
  l->sides = Sides_Create(l->mesh);
  if (l->sides) return EXPORT_OK;
  Console_FreshLine();
  if (Sides_MaxSide(l->mesh) == 0)
    Console_Printf("Error: The mesh has no numbered boundary sides, so no solver can be set up\n");
  else
    Console_Printf("Error: Not enough memory for the side table\n");
  return EXPORT_SETUP;
}

// Entries 15 and 16: the side table, walls except where an entry says;
// each entry is checked against the table before the next is read.
static int readSides(tLoad *l) {
  int32_t n;
  int code = Config_ReadWhole(l->config, "Entry 15 (the number of side entries)", &n);
  if (!code) code = Export_CreateSides(l);
  if (!code) code = Config_CheckSideCount(n);
  uint32_t maxSide = code ? 0 : Sides_MaxSide(l->mesh);
  for (int32_t i = 0; i < n && !code; i++) {
    tSideEntry entry;
    code = Config_ReadSide(l->config, (int)i + 1, &entry);
    if (!code) code = Config_CheckSide(&entry, maxSide);
    if (!code) Config_DefineSide(l->sides, &entry, l->kappa);
  }
  return code;
}

// The option block, then the side kinds the physics has.
static int readOptions(tLoad *l, tRunOptions *options) {
  int code = Config_ReadOptions(l->config, options);
  if (!code) code = Config_CheckOrder(options, l->integrator);
  if (!code) code = Config_CheckScheme(options, l->rmi, l->heatCond);
  uint32_t maxSide = Sides_MaxSide(l->mesh);
  for (uint32_t side = 1; side <= maxSide && !code; side++)
    code = Config_CheckSideKind((int32_t)side, l->sides[side - 1].kind, options);
  return code;
}

// The boundary values come from the physics' own pass, with the run's
// coefficients (the sound physics' sweeps move what they act on), as
// flowrun's start-up attaches it; nothing is stepped.
static int attachPhysics(const tLoad *l, tExport *result) {
  tPhysicsChoice choice = Config_Physics(&result->options, l->rmi, l->heatCond);
  const char *failed;
  result->visc = Physics_Attach(result->solver, result->dual, &choice, PHYSICS_VIEWS, nullptr,
                                nullptr, &failed);
  if (result->visc) return EXPORT_OK;
  Console_FreshLine();
  Console_Printf("Error: Not enough memory for %s\n", failed);
  return EXPORT_SETUP;
}

// The solver state on the linked dual points, boundary values on the rest.
static int transfer(tExport *result) {
  Console_Printf("Transfering data from mesh to dualmesh:\n");
  DualMesh_FromSolver(result->dual, result->solver);
  Console_Printf("Transfering done.\n");
  Console_Printf("Adding boundary conditions:\n");
  Export_SetBoundaryValues(result);
  Console_Printf("Boundary conditions added.\n");
  return EXPORT_OK;
}

// Solver and dual mesh as flowrun's start-up builds them.
static int build(tExportInputs *l, tExport *result) {
  result->solver = Assembly_Solver(l->mesh, l->sides, l->integrator);
  if (!result->solver) return EXPORT_SETUP;
  int coupling;
  result->dual = Assembly_Dual(l->dmsh, result->solver, l->mesh, l->removeOuter, &coupling);
  if (coupling) return Assembly_CouplingFailed(coupling, l->dmshPath);
  if (!result->dual) {
    Console_FreshLine();
    Console_Printf("Error: Can't read the dual mesh from dmshfile '%s'\n", l->dmshPath);
    return EXPORT_MESH;
  }
  Console_Printf("Structures mesh and dualmesh are connected via pointers.\n");
  if (!Export_FindWallNormals(result)) return EXPORT_SETUP;
  return attachPhysics(l, result);
}

int Export_Load(FILE *config, tExport *result) {
  memset(result, 0, sizeof *result);
  tLoad l;
  memset(&l, 0, sizeof l);
  l.config = config;
  int code = readMesh(&l);
  if (!code) code = readCriteria(&l);
  if (!code) code = Config_ReadIntegrator(config, &l.integrator);
  if (!code) code = readSides(&l);
  if (!code) code = readOptions(&l, &result->options);
  if (code) return code;
  InputFile_Close(config);
  return Export_Build(&l, result);
}

int Export_Build(tExportInputs *l, tExport *result) {
  result->mesh = l->mesh;
  result->kappa = l->kappa;
  result->rmi = l->rmi;
  result->solPath = l->solPath;
  result->gridPath = l->gridPath;
  int code = build(l, result);
  if (!code) code = transfer(result);
  if (code) return code;
  Console_Flush();
  return EXPORT_OK;
}
