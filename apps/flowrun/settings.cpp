// Reading of flowrun's configuration file: entries in their fixed order,
// each printed as it is read, checked in reading order so that the first bad
// entry decides the message. Words are compared case-sensitively and whole.
#include "settings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "exitcodes.h"
#include "memory.h"
#include "sides.h"
#include "token.h"

int Settings_Given(double value) { return fabs(value + 1.0) >= 1e-20; }

static FILE *openInput(const char *path) {
  FILE *file = fopen(path, "rb");
  if (!file) Console_Printf("Error: Can't open file '%s'\n", path);
  return file;
}

static int noMemory(void) {
  Console_FreshLine();
  Console_Printf("Error: Not enough memory to read the configuration\n");
  return FLOWRUN_SETUP;
}

static char *copyString(const char *text) {
  size_t n = strlen(text) + 1;
  char *copy = (char *)Memory_Get(n);
  if (copy) memcpy(copy, text, n);
  return copy;
}

static tRunSettings *newSettings(const char *configPath, int meditOn) {
  tRunSettings *s = (tRunSettings *)Memory_Get(sizeof(tRunSettings));
  if (!s) return nullptr;
  memset(s, 0, sizeof *s);
  s->lInfStop = s->timeStop = s->snapStep = -1.0;
  s->configPath = copyString(configPath);
  s->meditOn = meditOn ? 1 : 0;
  return s->configPath ? s : nullptr;
}

// An optional real: "-" gives -1.0, anything else its decimal value.
static double readOptional(FILE *config, int *dash) {
  char word[TOKEN_BUFFER];
  Token_ReadWord(config, word);
  *dash = strcmp(word, "-") == 0;
  return *dash ? -1.0 : strtod(word, nullptr);
}

static int meshFailed(const char *gridPath) {
  Console_FreshLine();
  Console_Printf("Error: Can't read the mesh from '%s'\n", gridPath);
  return FLOWRUN_MESH;
}

// Entries 4 and 5: the initial state, and the mesh read with it.
static int readInitialState(FILE *config, FILE *grid, const char *gridPath,
                            tRunSettings *s, tMesh **mesh) {
  if (Token_ReadInt(config) == 1) {
    s->inlineState = 1;
    *mesh = Mesh_Read(grid, nullptr);
    if (!*mesh) return meshFailed(gridPath);
    s->initRho = Token_ReadDouble(config);
    s->initV1 = Token_ReadDouble(config);
    s->initV2 = Token_ReadDouble(config);
    s->initV3 = Token_ReadDouble(config);
    s->initP = Token_ReadDouble(config);
    s->initKappa = Token_ReadDouble(config);
    Console_Printf("Initial condition:\n rho %0.10g, v %0.10g,%0.10g,%0.10g, p %0.10g, kappa %0.10g, ",
                   s->initRho, s->initV1, s->initV2, s->initV3, s->initP, s->initKappa);
    return 0;
  }
  char *solPath = Token_ReadString(config);
  if (!solPath) return noMemory();
  Console_Printf("Initial solution file: %s\n", solPath);
  FILE *sol = openInput(solPath);
  if (!sol) return FLOWRUN_FILE;
  *mesh = Mesh_Read(grid, sol);
  fclose(sol);
  return *mesh ? 0 : meshFailed(gridPath);
}

// Entries 1 to 5: the two meshes and the initial state.
static int readMeshes(FILE *config, tRunSettings *s, tMesh **mesh) {
  char *gridPath = Token_ReadString(config);
  if (!gridPath) return noMemory();
  Console_Printf("Source grid file: %s\n", gridPath);
  FILE *grid = openInput(gridPath);
  if (!grid) return FLOWRUN_FILE;
  s->removeOuter = Token_ReadInt(config);
  char *dmshPath = Token_ReadString(config);
  if (!dmshPath) return noMemory();
  Console_Printf("Source dmsh file: %s\n", dmshPath);
  s->dmshStream = openInput(dmshPath);
  if (!s->dmshStream) return FLOWRUN_FILE;
  int code = readInitialState(config, grid, gridPath, s, mesh);
  fclose(grid);
  return code;
}

// Entries 6 to 10: transport coefficients and result paths.
static int readOutputs(FILE *config, tRunSettings *s) {
  s->rmi = Token_ReadDouble(config);
  s->heatCond = Token_ReadDouble(config);
  Console_Printf("rmi %0.10g, heat.cond %0.10g\n", s->rmi, s->heatCond);
  s->outPath = Token_ReadString(config);
  if (!s->outPath) return noMemory();
  Console_Printf("Output solution file: %s\n", s->outPath);
  s->convPath = Token_ReadString(config);
  if (!s->convPath) return noMemory();
  if (strcmp(s->convPath, "-") != 0) Console_Printf("Convergence file: %s\n", s->convPath);
  s->statPath = Token_ReadString(config);
  if (!s->statPath) return noMemory();
  if (strcmp(s->statPath, "-") != 0) Console_Printf("Statistics file: %s\n", s->statPath);
  return 0;
}

// Entries 11 to 13: stopping criteria and the snapshot step.
static int readCriteria(FILE *config, tRunSettings *s) {
  int dash;
  s->lInfStop = readOptional(config, &dash);
  if (!dash) Console_Printf("Stopping criterion: L^infty norm: %0.10g\n", s->lInfStop);
  s->timeStop = readOptional(config, &dash);
  if (!dash) Console_Printf("Stopping criterion: Physical time: %0.10g s\n", s->timeStop);
  if (!Settings_Given(s->lInfStop) && !Settings_Given(s->timeStop)) {
    Console_Printf("Error: No stopping criterion defined\n");
    return FLOWRUN_CONFIG;
  }
  s->snapStep = readOptional(config, &dash);
  if (dash) return 0;
  Console_Printf("Numbered solution output physical time step: %0.10g s\n", s->snapStep);
  // A step that never moves the next snapshot time forward would keep the
  // run from ever reaching its stopping time.
  if (Settings_Given(s->snapStep) && !(s->snapStep > 0.0)) {
    Console_Printf("Error: Numbered solution output time step must be positive, not %0.10g\n",
                   s->snapStep);
    return FLOWRUN_CONFIG;
  }
  return 0;
}

// Entry 14: the time integrator.
static int readIntegrator(FILE *config, tRunSettings *s) {
  static const char *const words[3] = {"euler", "ec", "rk4"};
  static const char *const names[3] = {"Euler", "Euler-Cauchy", "Runge-Kutta 4"};
  char word[TOKEN_BUFFER];
  Token_ReadWord(config, word);
  for (int i = 0; i < 3; i++) {
    if (strcmp(word, words[i]) != 0) continue;
    s->integrator = (uint8_t)i;
    Console_Printf("Integrate using %s formula\n", names[i]);
    return 0;
  }
  Console_Printf("Error: Unknown integrate formula '%s'\nValid formulae are 'euler', 'ec' and 'rk4'\n",
                 word);
  return FLOWRUN_CONFIG;
}

// One side entry of entry 16, or the exit code of its first bad word.
static int readSide(FILE *config, tSideEntry *e) {
  char kind[TOKEN_BUFFER], mode[TOKEN_BUFFER];
  e->side = Token_ReadInt(config);
  Token_ReadWord(config, kind);
  if (strcmp(kind, "inlet") != 0 && strcmp(kind, "outlet") != 0) {
    Console_Printf("Error: Unknown bound type '%s'\nValid types are 'inlet' and 'outlet'\n", kind);
    return FLOWRUN_CONFIG;
  }
  Token_ReadWord(config, mode);
  if (strcmp(mode, "physical") != 0 && strcmp(mode, "fixed") != 0) {
    Console_Printf("Error: Unknown inlet/outlet type '%s'\nValid types are 'physical' and 'fixed'\n",
                   mode);
    return FLOWRUN_CONFIG;
  }
  e->kind = strcmp(kind, "inlet") == 0 ? SIDE_INLET : SIDE_OUTLET;
  e->fixed = strcmp(mode, "fixed") == 0 ? 1 : 0;
  e->rho = Token_ReadDouble(config);
  e->v1 = Token_ReadDouble(config);
  e->v2 = Token_ReadDouble(config);
  e->v3 = Token_ReadDouble(config);
  e->p = Token_ReadDouble(config);
  e->next = nullptr;
  Console_Printf("Side %i: %s %s, rho %0.10g, v %0.10g,%0.10g,%0.10g, p %0.10g\n", e->side, kind,
                 mode, e->rho, e->v1, e->v2, e->v3, e->p);
  return 0;
}

// Entries 15 and 16: the inlet and outlet sides, appended in reading order.
static int readSides(FILE *config, tRunSettings *s) {
  int32_t n = Token_ReadInt(config);
  Console_Printf("Inlet/outlet sides: %i\n", n);
  if (n < 0) {
    Console_Printf("Error: Negative number of inlet/outlet sides: %i\n", n);
    return FLOWRUN_CONFIG;
  }
  tSideEntry **tail = &s->sideEntries;
  for (int32_t i = 0; i < n; i++) {
    tSideEntry *e = (tSideEntry *)Memory_Get(sizeof(tSideEntry));
    if (!e) return noMemory();
    int code = readSide(config, e);
    if (code) return code;
    *tail = e;
    tail = &e->next;
  }
  return 0;
}

int Settings_Read(const char *configPath, int meditOn, tRunSettings **settings, tMesh **mesh) {
  *settings = nullptr;
  *mesh = nullptr;
  tRunSettings *s = newSettings(configPath, meditOn);
  if (!s) return noMemory();
  FILE *config = openInput(configPath);
  if (!config) return FLOWRUN_FILE;
  int code = readMeshes(config, s, mesh);
  if (!code) code = readOutputs(config, s);
  if (!code) code = readCriteria(config, s);
  if (!code) code = readIntegrator(config, s);
  if (!code) code = readSides(config, s);
  fclose(config);
  if (!code) *settings = s;
  return code;
}
