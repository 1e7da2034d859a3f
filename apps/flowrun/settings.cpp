// Reading of flowrun's configuration file: entries in their fixed order,
// each printed as it is read, checked in reading order so that the first bad
// entry decides the message.
#include "settings.h"

#include <cmath>
#include <cstring>

#include "console.h"
#include "exitcodes.h"
#include "inputfile.h"
#include "launch.h"
#include "memory.h"
#include "token.h"

static char *copyString(const char *text) {
  size_t n = strlen(text) + 1;
  char *copy = (char *)Memory_Get(n);
  if (copy) memcpy(copy, text, n);
  return copy;
}

static tRunSettings *newSettings(const tRunCommand *command) {
  tRunSettings *s = (tRunSettings *)Memory_GetZeroed(1, sizeof(tRunSettings));
  if (!s) return nullptr;
  s->lInfStop = s->timeStop = s->snapStep = -1.0;
  s->configPath = copyString(command->configPath);
  s->meditOn = command->meditOn ? 1 : 0;
  s->restart = command->restart ? 1 : 0;
  s->startTime = command->startTime;
  return s->configPath ? s : nullptr;
}

static int meshFailed(const char *gridPath) {
  Console_FreshLine();
  Console_Printf("Error: Can't read the mesh from '%s'\n", gridPath);
  return FLOWRUN_MESH;
}

// A state that is not a number would only blow up at the first step.
static int checkInlineState(const tRunSettings *s) {
  const double value[6] = {s->initRho, s->initV1, s->initV2, s->initV3, s->initP, s->initKappa};
  static const char *const name[6] = {"rho", "v1", "v2", "v3", "p", "kappa"};
  for (int i = 0; i < 6; i++) {
    if (std::isfinite(value[i])) continue;
    Console_FreshLine();
    Console_Printf("Error: The initial state's %s must be a finite number, not %0.10g\n", name[i],
                   value[i]);
    return FLOWRUN_CONFIG;
  }
  return 0;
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
    return checkInlineState(s);
  }
  char *solPath;
  FILE *sol;
  int code = Config_OpenEntry(config, "Initial solution file: ", "file", &solPath, &sol);
  s->solPath = solPath;
  if (code) return code;
  *mesh = Mesh_Read(grid, sol);
  InputFile_Close(sol);
  return *mesh ? 0 : meshFailed(gridPath);
}

// Entries 1 to 5: the two meshes and the initial state.
static int readMeshes(FILE *config, tRunSettings *s, tMesh **mesh) {
  char *gridPath, *dmshPath;
  FILE *grid;
  int code = Config_OpenEntry(config, "Source grid file: ", "file", &gridPath, &grid);
  if (code) return code;
  s->gridPath = gridPath;
  s->removeOuter = Token_ReadInt(config);
  code = Config_OpenEntry(config, "Source dmsh file: ", "file", &dmshPath, &s->dmshStream);
  s->dmshPath = dmshPath;
  if (!code) code = readInitialState(config, grid, gridPath, s, mesh);
  InputFile_Close(grid);
  return code;
}

// Entries 6 to 10: transport coefficients and result paths.
static int readOutputs(FILE *config, tRunSettings *s) {
  s->rmi = Token_ReadDouble(config);
  s->heatCond = Token_ReadDouble(config);
  Console_Printf("rmi %0.10g, heat.cond %0.10g\n", s->rmi, s->heatCond);
  s->outPath = Token_ReadString(config);
  if (!s->outPath) return Config_NoMemory();
  Console_Printf("Output solution file: %s\n", s->outPath);
  s->convPath = Token_ReadString(config);
  if (!s->convPath) return Config_NoMemory();
  if (!Config_IsDash(s->convPath)) Console_Printf("Convergence file: %s\n", s->convPath);
  s->statPath = Token_ReadString(config);
  if (!s->statPath) return Config_NoMemory();
  if (!Config_IsDash(s->statPath)) Console_Printf("Statistics file: %s\n", s->statPath);
  return 0;
}

static int refuse(const char *format, double a, double b = 0.0, double c = 0.0) {
  Console_Printf(format, a, b, c);
  return FLOWRUN_CONFIG;
}

// A stopping time that is negative or not a number would run backwards or
// never stop; a restart must start before it.
static int checkStopTime(const tRunSettings *s, int dash) {
  if (dash) return 0;
  if (!std::isfinite(s->timeStop) || (Config_Given(s->timeStop) && s->timeStop < 0.0))
    return refuse("Error: The stopping time must be a finite number of 0 or more, not %0.10g\n",
                  s->timeStop);
  if (s->restart && Config_Given(s->timeStop) && !(s->startTime < s->timeStop))
    return refuse("Error: The restart time %0.10g s must lie before the stopping time %0.10g s\n",
                  s->startTime, s->timeStop);
  return 0;
}

// A step that never moves the next snapshot time forward would keep the
// run from ever reaching its stopping time; one far too small would fill
// the disk with snapshots.
static int checkSnapStep(const tRunSettings *s) {
  if (!std::isfinite(s->snapStep))
    return refuse("Error: Numbered solution output time step must be a finite number, not %0.10g\n",
                  s->snapStep);
  if (Config_Given(s->snapStep) && !(s->snapStep > 0.0))
    return refuse("Error: Numbered solution output time step must be positive, not %0.10g\n",
                  s->snapStep);
  if (!Config_Given(s->snapStep) || !Config_Given(s->timeStop)) return 0;
  double count = (s->timeStop - s->startTime) / s->snapStep;
  if (!(count > SETTINGS_MAX_SNAPSHOTS)) return 0;
  return refuse("Error: Numbered solution output time step %0.10g s would write %0.10g snapshots "
                "up to the stopping time: at most 100000 are allowed\n",
                s->snapStep, count);
}

// Entries 11 to 13: stopping criteria and the snapshot step.
static int readCriteria(FILE *config, tRunSettings *s) {
  int dash;
  s->lInfStop = Config_ReadOptional(config, &dash);
  if (!dash) Console_Printf("Stopping criterion: L^infty norm: %0.10g\n", s->lInfStop);
  s->timeStop = Config_ReadOptional(config, &dash);
  if (!dash) Console_Printf("Stopping criterion: Physical time: %0.10g s\n", s->timeStop);
  int code = checkStopTime(s, dash);
  if (code) return code;
  code = Config_CheckStopping(s->lInfStop, s->timeStop);
  if (code) return code;
  s->snapStep = Config_ReadOptional(config, &dash);
  if (dash) return 0;
  Console_Printf("Numbered solution output physical time step: %0.10g s\n", s->snapStep);
  return checkSnapStep(s);
}

// Entry 14: the time integrator.
static int readIntegrator(FILE *config, tRunSettings *s) {
  int code = Config_ReadIntegrator(config, &s->integrator);
  if (!code) Console_Printf("Integrate using %s formula\n", Config_IntegratorName(s->integrator));
  return code;
}

// Entries 15 and 16: the configured sides, appended in reading order.
static int readSides(FILE *config, tRunSettings *s) {
  int32_t n = Token_ReadInt(config);
  Console_Printf("Inlet/outlet sides: %i\n", n);
  int code = Config_CheckSideCount(n);
  if (code) return code;
  tSideEntry **tail = &s->sideEntries;
  for (int32_t i = 0; i < n; i++) {
    tSideEntry *e = (tSideEntry *)Memory_Get(sizeof(tSideEntry));
    if (!e) return Config_NoMemory();
    code = Config_ReadSide(config, e);
    if (code) return code;
    *tail = e;
    tail = &e->next;
  }
  return 0;
}

// The option block after the sides, then the side kinds the physics has.
static int readOptions(FILE *config, tRunSettings *s) {
  int code = Config_ReadOptions(config, &s->options);
  if (!code) code = Config_CheckOrder(&s->options, s->integrator);
  if (!code && Launch_ByMpirun()) code = Config_CheckProcesses(&s->options);
  for (const tSideEntry *e = s->sideEntries; e && !code; e = e->next)
    code = Config_CheckSideKind(e->side, e->kind, &s->options);
  return code;
}

int Settings_Read(const tRunCommand *command, tRunSettings **settings, tMesh **mesh) {
  *settings = nullptr;
  *mesh = nullptr;
  tRunSettings *s = newSettings(command);
  if (!s) return Config_NoMemory();
  FILE *config = Config_Open(command->configPath);
  if (!config) return FLOWRUN_FILE;
  int code = readMeshes(config, s, mesh);
  if (!code) code = readOutputs(config, s);
  if (!code) code = readCriteria(config, s);
  if (!code) code = readIntegrator(config, s);
  if (!code) code = readSides(config, s);
  if (!code) code = readOptions(config, s);
  InputFile_Close(config);
  if (!code) *settings = s;
  return code;
}

tSettingsWire Settings_Wire(const tRunSettings *s) {
  return tSettingsWire{s->options,  s->integrator, s->meditOn,  s->restart,
                       s->rmi,      s->heatCond,   s->lInfStop, s->timeStop,
                       s->snapStep, s->startTime};
}

void Settings_FromWire(const tSettingsWire *wire, tRunSettings *s) {
  memset(s, 0, sizeof *s);
  s->options = wire->options;
  s->integrator = wire->integrator;
  s->meditOn = wire->meditOn;
  s->restart = wire->restart;
  s->rmi = wire->rmi;
  s->heatCond = wire->heatCond;
  s->lInfStop = wire->lInfStop;
  s->timeStop = wire->timeStop;
  s->snapStep = wire->snapStep;
  s->startTime = wire->startTime;
}
