// The exporters' configuration reading and state rebuilding (see
// export_load.h). The entries are those of flowrun's configuration; the
// exporters open the grid, the dual mesh and the output solution (entry 8),
// never the initial solution, and read the rest only to stay in step.
//
// Sound behaviour where the plain steps would go wrong: a side number that
// the mesh's side table does not hold is refused (setting it would write
// outside the table), as is a negative side count; a mesh, dual mesh, side
// table or solver that cannot be had stops the export with its own code.
#include "export_load.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "couple.h"
#include "outer.h"
#include "sides.h"
#include "token.h"
#include "viscous.h"

static const double kCfl = 0.85;

// What the reading carries from entry to entry.
struct tLoad {
  FILE *config;
  FILE *grid, *dmsh, *sol;
  char *gridPath, *dmshPath, *solPath;
  int32_t removeOuter;        // entry 2
  double kappa;               // entry 5a, then the solution file's
  tSolver_Integrator integrator;
  tMesh *mesh;
  tBoundSide *sides;
};

FILE *Export_OpenConfig(const char *path) {
  FILE *file = fopen(path, "rb");
  if (!file) Console_Printf("Error: Can't open file '%s'\n", path);
  return file;
}

static int noMemory(void) {
  Console_FreshLine();
  Console_Printf("Error: Not enough memory to read the configuration\n");
  return EXPORT_SETUP;
}

// A path entry, printed with its label and opened for reading; what names
// the file in the error line ("gridfile", ...).
static int openEntry(tLoad *l, const char *label, const char *what, char **path, FILE **file) {
  *path = Token_ReadString(l->config);
  if (!*path) return noMemory();
  Console_Printf("%s%s\n", label, *path);
  *file = fopen(*path, "rb");
  if (*file) return EXPORT_OK;
  Console_Printf("Error: Can't open %s '%s'\n", what, *path);
  return EXPORT_FILE;
}

// Entries 4 to 7: the initial state (only 5a's kappa is kept, until the
// solution file replaces it) and the two transport coefficients.
static void skipInitialState(tLoad *l) {
  if (Token_ReadInt(l->config) == 1) {
    for (int i = 0; i < 5; i++) Token_ReadDouble(l->config);
    l->kappa = Token_ReadDouble(l->config);
  } else {
    char word[TOKEN_BUFFER];
    Token_ReadWord(l->config, word);
  }
  Token_ReadDouble(l->config);
  Token_ReadDouble(l->config);
}

// Entries 1 to 8 and the mesh read with its solution.
static int readMesh(tLoad *l) {
  int code = openEntry(l, "Source grid file: ", "gridfile", &l->gridPath, &l->grid);
  if (code) return code;
  l->removeOuter = Token_ReadInt(l->config);
  code = openEntry(l, "Source dmsh file: ", "dmshfile", &l->dmshPath, &l->dmsh);
  if (code) return code;
  skipInitialState(l);
  code = openEntry(l, "Solution file containing solved data: ", "solfile", &l->solPath, &l->sol);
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

// An optional real: "-" gives -1.0, anything else its decimal value.
static double readOptional(FILE *config) {
  char word[TOKEN_BUFFER];
  Token_ReadWord(config, word);
  return strcmp(word, "-") == 0 ? -1.0 : strtod(word, nullptr);
}

static int given(double value) { return fabs(value + 1.0) >= 1e-20; }

// Entries 9 to 13: read in turn; only the stopping values are checked.
static int readCriteria(tLoad *l) {
  char word[TOKEN_BUFFER];
  Token_ReadWord(l->config, word);
  Token_ReadWord(l->config, word);
  double lInf = readOptional(l->config);
  double time = readOptional(l->config);
  readOptional(l->config);
  if (given(lInf) || given(time)) return EXPORT_OK;
  Console_Printf("Error: No stopping criterion defined\n");
  return EXPORT_CONFIG;
}

// Entry 14: the integrator the solver stores (it is not run).
static int readIntegrator(tLoad *l) {
  static const char *const words[3] = {"euler", "ec", "rk4"};
  static const tSolver_Integrator steps[3] = {Solver_StepEuler, Solver_StepEulerCauchy,
                                              Solver_StepRK4};
  char word[TOKEN_BUFFER];
  Token_ReadWord(l->config, word);
  for (int i = 0; i < 3; i++) {
    if (strcmp(word, words[i]) != 0) continue;
    l->integrator = steps[i];
    return EXPORT_OK;
  }
  Console_Printf("Error: Unknown integrate formula '%s'\nValid formulae are 'euler', 'ec' and 'rk4'\n",
                 word);
  return EXPORT_CONFIG;
}

static int createSides(tLoad *l) {
  l->sides = Sides_Create(l->mesh);
  if (l->sides) return EXPORT_OK;
  Console_FreshLine();
  if (Sides_MaxSide(l->mesh) == 0)
    Console_Printf("Error: The mesh has no numbered boundary sides, so no solver can be set up\n");
  else
    Console_Printf("Error: Not enough memory for the side table\n");
  return EXPORT_SETUP;
}

// One side entry of entry 16, checked word by word, then set in the table.
static int readSide(tLoad *l) {
  char kind[TOKEN_BUFFER], mode[TOKEN_BUFFER];
  int32_t side = Token_ReadInt(l->config);
  Token_ReadWord(l->config, kind);
  if (strcmp(kind, "inlet") != 0 && strcmp(kind, "outlet") != 0) {
    Console_Printf("Error: Unknown bound type '%s'\nValid types are 'inlet' and 'outlet'\n", kind);
    return EXPORT_CONFIG;
  }
  Token_ReadWord(l->config, mode);
  if (strcmp(mode, "physical") != 0 && strcmp(mode, "fixed") != 0) {
    Console_Printf("Error: Unknown inlet/outlet type '%s'\nValid types are 'physical' and 'fixed'\n",
                   mode);
    return EXPORT_CONFIG;
  }
  double w[5];
  for (double &v : w) v = Token_ReadDouble(l->config);
  Console_Printf("Side %i: %s %s, rho %0.10g, v %0.10g,%0.10g,%0.10g, p %0.10g\n", side, kind, mode,
                 w[0], w[1], w[2], w[3], w[4]);
  uint32_t maxSide = Sides_MaxSide(l->mesh);
  if (side < 1 || (uint32_t)side > maxSide) {
    Console_Printf("Error: Side %i is not a side of the mesh: its sides are 1 to %u\n", side,
                   maxSide);
    return EXPORT_CONFIG;
  }
  int fixed = strcmp(mode, "fixed") == 0;
  if (strcmp(kind, "inlet") == 0)
    Sides_SetInlet(l->sides, side, w[0], w[1], w[2], w[3], w[4], fixed, l->kappa);
  else
    Sides_SetOutlet(l->sides, side, w[0], w[1], w[2], w[3], w[4], fixed, l->kappa);
  return EXPORT_OK;
}

// Entries 15 and 16: the side table, walls except where an entry says.
static int readSides(tLoad *l) {
  int32_t n = Token_ReadInt(l->config);
  int code = createSides(l);
  if (code) return code;
  if (n < 0) {
    Console_Printf("Error: Negative number of inlet/outlet sides: %i\n", n);
    return EXPORT_CONFIG;
  }
  for (int32_t i = 0; i < n && !code; i++) code = readSide(l);
  return code;
}

// Solver and dual mesh as flowrun's start-up builds them.
static int buildDual(tLoad *l, tExport *result) {
  result->solver = Solver_Create(l->mesh, l->sides, kCfl, l->integrator);
  if (!result->solver) {
    Console_FreshLine();
    Console_Printf("Error: Can't set up the solver\n");
    return EXPORT_SETUP;
  }
  Console_Printf("Reading Dual mesh...");
  Console_Flush();
  result->dual = DualMesh_Read(l->dmsh);
  if (!result->dual) {
    Console_FreshLine();
    Console_Printf("Error: Can't read the dual mesh from dmshfile '%s'\n", l->dmshPath);
    return EXPORT_MESH;
  }
  Console_Printf("Done.\n");
  DualMesh_Connect(result->solver, l->mesh, result->dual, SIDE_WALL);
  if (l->removeOuter == 1) DualMesh_RemoveOuter(result->dual, 0);
  fclose(l->dmsh);
  Console_Printf("Structures mesh and dualmesh are connected via pointers.\n");
  return EXPORT_OK;
}

// The solver state on the linked dual points, boundary values on the rest.
static void transfer(tExport *result) {
  Console_Printf("Transfering data from mesh to dualmesh:\n");
  DualMesh_FromSolver(result->dual, result->solver);
  Console_Printf("Transfering done.\n");
  Console_Printf("Adding boundary conditions:\n");
  Viscous_SetBoundaryPoints(result->dual, result->solver);
  Console_Printf("Boundary conditions added.\n");
}

int Export_Load(FILE *config, tExport *result) {
  memset(result, 0, sizeof *result);
  tLoad l;
  memset(&l, 0, sizeof l);
  l.config = config;
  int code = readMesh(&l);
  if (!code) code = readCriteria(&l);
  if (!code) code = readIntegrator(&l);
  if (!code) code = readSides(&l);
  if (code) return code;
  fclose(config);
  result->mesh = l.mesh;
  result->kappa = l.kappa;
  code = buildDual(&l, result);
  if (code) return code;
  transfer(result);
  Console_Flush();
  return EXPORT_OK;
}
