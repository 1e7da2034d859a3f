// The exporters' configuration reading and state rebuilding (see
// export_load.h). The entries are those of flowrun's configuration, with
// its rules (config.h); the exporters open the grid, the dual mesh and the
// output solution (entry 8), never the initial solution, keep rmi (entry 6)
// for the wall values, and read the rest only to stay in step, silently.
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
#include "inputfile.h"
#include "sides.h"
#include "export_walls.h"
#include "token.h"
#include "viscsound.h"

// What the reading carries from entry to entry.
struct tLoad {
  FILE *config;
  FILE *grid, *dmsh, *sol;
  char *gridPath, *dmshPath, *solPath;
  int32_t removeOuter;        // entry 2
  double kappa;               // entry 5a, then the solution file's
  double rmi;                 // entry 6
  uint8_t integrator;         // entry 14
  tMesh *mesh;
  tBoundSide *sides;
};

// Entries 4 to 7: the initial state (only 5a's kappa is kept, until the
// solution file replaces it) and the two transport coefficients (rmi kept).
static void skipInitialState(tLoad *l) {
  if (Token_ReadInt(l->config) == 1) {
    for (int i = 0; i < 5; i++) Token_ReadDouble(l->config);
    l->kappa = Token_ReadDouble(l->config);
  } else {
    char word[TOKEN_BUFFER];
    Token_ReadWord(l->config, word);
  }
  l->rmi = Token_ReadDouble(l->config);
  Token_ReadDouble(l->config);
}

// Entries 1 to 8 and the mesh read with its solution.
static int readMesh(tLoad *l) {
  int code = Config_OpenEntry(l->config, "Source grid file: ", "gridfile", &l->gridPath, &l->grid);
  if (code) return code;
  l->removeOuter = Token_ReadInt(l->config);
  code = Config_OpenEntry(l->config, "Source dmsh file: ", "dmshfile", &l->dmshPath, &l->dmsh);
  if (code) return code;
  skipInitialState(l);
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
  double lInf = Config_ReadOptional(l->config, &dash);
  double time = Config_ReadOptional(l->config, &dash);
  Config_ReadOptional(l->config, &dash);
  return Config_CheckStopping(lInf, time);
}

static int createSides(tLoad *l) {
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
  char word[TOKEN_BUFFER];
  int inRange = Config_ReadSideCount(l->config, &n, word);
  int code = createSides(l);
  if (!code) code = Config_CheckSideCount(n, inRange ? nullptr : word);
  uint32_t maxSide = code ? 0 : Sides_MaxSide(l->mesh);
  for (int32_t i = 0; i < n && !code; i++) {
    tSideEntry entry;
    code = Config_ReadSide(l->config, &entry);
    if (!code) code = Config_CheckSide(&entry, maxSide);
    if (!code) Config_DefineSide(l->sides, &entry, l->kappa);
  }
  return code;
}

// The option block, then the side kinds the physics has.
static int readOptions(tLoad *l, tRunOptions *options) {
  int code = Config_ReadOptions(l->config, options);
  if (!code) code = Config_CheckOrder(options, l->integrator);
  uint32_t maxSide = Sides_MaxSide(l->mesh);
  for (uint32_t side = 1; side <= maxSide && !code; side++)
    code = Config_CheckSideKind((int32_t)side, l->sides[side - 1].kind, options);
  return code;
}

// The boundary values of the sound physics come from its own pass, which
// needs the step's tables (without coefficients: nothing is stepped).
static int soundTables(tExport *result) {
  if (result->options.physics != CONFIG_SOUND) return EXPORT_OK;
  result->sound = ViscousSound_Create(result->dual, result->solver, 0.0, 0.0);
  if (result->sound) return EXPORT_OK;
  Console_FreshLine();
  Console_Printf("Error: Not enough memory for the boundary values of the sound physics\n");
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
static int build(tLoad *l, tExport *result) {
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
  return soundTables(result);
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
  result->mesh = l.mesh;
  result->kappa = l.kappa;
  result->rmi = l.rmi;
  result->solPath = l.solPath;
  code = build(&l, result);
  if (!code) code = transfer(result);
  if (code) return code;
  Console_Flush();
  return EXPORT_OK;
}
