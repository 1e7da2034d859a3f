// Reading of flowrun's configuration file: entries in their fixed order,
// each printed as it is read, checked in reading order so that the first bad
// entry decides the message.
#include "settings.h"

#include <cmath>
#include <cstring>
#include <string>

#include "casefile.h"
#include "console.h"
#include "exitcodes.h"
#include "inputfile.h"
#include "launch.h"
#include "memory.h"
#include "token.h"

// The size counts the terminating zero, so memcpy brings it along. The result is null when memory
// runs out and every caller has to test for that; text itself must not be null, since strlen reads
// it.
char *Settings_Copy(const char *text) {
  size_t n = strlen(text) + 1;
  char *copy = (char *)Memory_Get(n);
  if (copy) memcpy(copy, text, n);
  return copy;
}

// The record starts zeroed, so whatever is not set here reads as 0 or null until its entry is
// read. readSides depends on that: it appends to sideEntries, which has to begin as an empty list.
tRunSettings *Settings_New(const tRunCommand *command) {
  tRunSettings *s = (tRunSettings *)Memory_GetZeroed(1, sizeof(tRunSettings));
  if (!s) return nullptr;
  // Zero would be a real value for these (checkStopTime accepts a stopping time of 0), so they
  // start at -1.0 instead of the record's zero.
  s->lInfStop = s->timeStop = s->snapStep = -1.0;
  s->cfl = 0.85;
  s->watch = command->watch ? 1 : 0;
  s->watchSteps = command->watchSteps;
  s->watchSeconds = command->watchSeconds;
  s->configPath = Settings_Copy(command->configPath);
  s->meditOn = command->meditOn ? 1 : 0;
  s->restart = command->restart ? 1 : 0;
  s->startTime = command->startTime;
  // The path copy is tested only here, so one null result covers both allocations and the caller
  // needs a single check.
  return s->configPath ? s : nullptr;
}

// A null solPath selects the shorter message, for a mesh read with an inline state. The exit code
// is returned so that a caller can report and leave in one statement.
int Settings_MeshFailed(const char *gridPath, const char *solPath) {
  Console_FreshLine();
  if (solPath)
    Console_Printf("Error: Can't read the mesh from '%s' with the initial solution '%s'\n",
                   gridPath, solPath);
  else
    Console_Printf("Error: Can't read the mesh from '%s'\n", gridPath);
  return FLOWRUN_MESH;
}

// A state that is not a number would only blow up at the first step.
int Settings_CheckInlineState(const tRunSettings *s) {
  // The order must match name below, and the positions 0 and 4 that the second loop picks out.
  const double value[6] = {s->initRho, s->initV1, s->initV2, s->initV3, s->initP, s->initKappa};
  static const char *const name[6] = {"rho", "v1", "v2", "v3", "p", "kappa"};
  for (int i = 0; i < 6; i++) {
    // Finiteness is settled for all six before any sign is looked at: an infinite pressure would
    // pass the test for being above 0.
    if (std::isfinite(value[i])) continue;
    Console_FreshLine();
    Console_Printf("Error: The initial state's %s must be a finite number, not %0.10g\n", name[i],
                   value[i]);
    return FLOWRUN_CONFIG;
  }
  // Only these two have to be positive. Velocities may be zero or negative, and kappa has its own
  // check, which readInitialState makes after this one.
  static const int soundSpeed[2] = {0, 4};  // rho and p
  for (int i : soundSpeed) {
    if (value[i] > 0.0) continue;
    Console_FreshLine();
    Console_Printf("Error: The initial state's %s must be above 0, not %0.10g\n", name[i],
                   value[i]);
    return FLOWRUN_CONFIG;
  }
  return 0;
}

// The states of an initial solution file, in file order: a density or a
// pressure of 0 or less has no sound speed and would only blow up at the
// first step. The reader has checked that they are finite.
int Settings_CheckSolutionStates(const tMesh *mesh, const char *solPath) {
  int32_t number = 0;
  // The list is followed backwards from its last element, which gives the file's order, and number
  // counts from 1: a bad third state is reported as tetrahedron 3. The first bad one ends the
  // walk.
  for (const tVolElem *e = mesh->lastVol; e; e = e->prev) {
    number++;
    if (e->rho > 0.0 && e->p > 0.0) continue;
    Console_FreshLine();
    Console_Printf("Error: The initial solution '%s' has the state %0.10g %0.10g %0.10g %0.10g "
                   "%0.10g in tetrahedron %i: its density and pressure must be above 0\n",
                   solPath, e->rho, e->v1, e->v2, e->v3, e->p, number);
    return FLOWRUN_MESH;
  }
  return 0;
}

// Entry 5 inline: rho, v1, v2, v3, p and kappa, each a number.
static int readInlineState(FILE *config, tRunSettings *s) {
  static const char *const name[6] = {
      "Entry 5 (the initial state's rho)", "Entry 5 (the initial state's v1)",
      "Entry 5 (the initial state's v2)",  "Entry 5 (the initial state's v3)",
      "Entry 5 (the initial state's p)",   "Entry 5 (the initial state's kappa)"};
  // The targets stand in the order of the numbers in the file and of the names above. Reading
  // stops at the first failure, so the values after it keep the zeros of the new record.
  double *value[6] = {&s->initRho, &s->initV1, &s->initV2, &s->initV3, &s->initP, &s->initKappa};
  for (int i = 0; i < 6; i++) {
    int code = Config_ReadReal(config, name[i], value[i]);
    if (code) return code;
  }
  return 0;
}

// The kappa of the initial solution file.
static int checkSolKappa(const char *solPath, double kappa) {
  // The text is kept in a local string because the check takes a plain pointer, which stays valid
  // only while that string lives.
  std::string entry = std::string("The kappa of the initial solution file '") + solPath + "'";
  return Config_CheckKappa(entry.c_str(), kappa);
}

// Entries 4 and 5: the initial state, and the mesh read with it.
static int readInitialState(FILE *config, FILE *grid, const char *gridPath,
                            tRunSettings *s, tMesh **mesh) {
  int32_t kind;
  // The value 1 means that six numbers follow in the configuration itself; any other value that is
  // read takes the next entry as the path of a solution file.
  int code = Config_ReadWhole(config, "Entry 4 (the kind of the initial state)", &kind);
  if (code) return code;
  if (kind == 1) {
    s->inlineState = 1;
    // The mesh is read before the six numbers, so an unreadable grid is reported ahead of a bad
    // entry 5. With a null mesh the grid is left unread and only the entries are checked.
    if (mesh && !(*mesh = Mesh_Read(grid, nullptr))) return Settings_MeshFailed(gridPath, nullptr);
    code = readInlineState(config, s);
    if (code) return code;
    // The text ends without a line feed: readOutputs continues the same line with rmi and
    // heat.cond. An error in between therefore has to ask for a fresh line first.
    Console_Printf("Initial condition:\n rho %0.10g, v %0.10g,%0.10g,%0.10g, p %0.10g, kappa %0.10g, ",
                   s->initRho, s->initV1, s->initV2, s->initV3, s->initP, s->initKappa);
    code = Settings_CheckInlineState(s);
    return code ? code : Config_CheckKappa("Entry 5 (the initial state's kappa)", s->initKappa);
  }
  char *solPath;
  FILE *sol;
  code = Config_OpenEntry(config, "Initial solution file: ", "file", &solPath, &sol);
  s->solPath = solPath;
  if (code) return code;
  // Grid and solution are read together, after which sol is finished with whether or not that
  // worked. The grid stream stays open, as readMeshes closes it.
  if (mesh) *mesh = Mesh_Read(grid, sol);
  InputFile_Close(sol);
  if (!mesh) return 0;  // the configuration alone: the split checked the states
  if (!*mesh) return Settings_MeshFailed(gridPath, solPath);
  code = checkSolKappa(solPath, (*mesh)->kappa);
  return code ? code : Settings_CheckSolutionStates(*mesh, solPath);
}

// Entries 1 to 5: the two meshes and the initial state.
static int readMeshes(FILE *config, tRunSettings *s, tMesh **mesh) {
  char *gridPath, *dmshPath;
  FILE *grid;
  // The grid is opened at entry 1 but read only in readInitialState, because entry 4 decides
  // whether a solution file is read along with it. From here on every way out has to close it.
  int code = Config_OpenEntry(config, "Source grid file: ", "file", &gridPath, &grid);
  if (code) return code;
  s->gridPath = gridPath;
  code = Config_ReadWhole(config, "Entry 2 (the switch for the outer tetrahedra)", &s->removeOuter);
  if (code) {
    InputFile_Close(grid);
    return code;
  }
  // This stream is not closed here: it is handed on open in the settings, unlike grid, which ends
  // with this function.
  code = Config_OpenEntry(config, "Source dmsh file: ", "file", &dmshPath, &s->dmshStream);
  s->dmshPath = dmshPath;
  if (!code) code = readInitialState(config, grid, gridPath, s, mesh);
  InputFile_Close(grid);
  return code;
}

// Entries 6 to 10: transport coefficients and result paths.
static int readOutputs(FILE *config, tRunSettings *s) {
  int code = Config_ReadReal(config, "Entry 6 (rmi)", &s->rmi);
  if (!code) code = Config_ReadReal(config, "Entry 7 (heat.cond)", &s->heatCond);
  if (code) return code;
  Console_Printf("rmi %0.10g, heat.cond %0.10g\n", s->rmi, s->heatCond);
  // Only the names are recorded here and no result file is opened. A null token is reported as
  // lack of memory, and the names of the convergence and statistics files may be "-" for none.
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

// Unused numbers default to 0 and are ignored by a format with fewer conversions, so one helper
// serves messages with one, two or three values. Every conversion in format must take a double.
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
  // Written as a negated "less than" so that equal times are refused as well: a restart at 2 s
  // with a stop at 2 s has nothing left to run.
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
  // A step of exactly 0 is refused here too, so the division below never has a zero divisor.
  if (Config_Given(s->snapStep) && !(s->snapStep > 0.0))
    return refuse("Error: Numbered solution output time step must be positive, not %0.10g\n",
                  s->snapStep);
  if (!Config_Given(s->snapStep) || !Config_Given(s->timeStop)) return 0;
  // From 0 s to 1 s, a step of 1e-6 gives about 1000000 snapshots and is refused, while 1e-4 gives
  // about 10000 and passes. A quotient that overflows to infinity is refused as well. Without a
  // stopping time there is no count to limit.
  double count = (s->timeStop - s->startTime) / s->snapStep;
  if (!(count > SETTINGS_MAX_SNAPSHOTS)) return 0;
  return refuse("Error: Numbered solution output time step %0.10g s would write %0.10g snapshots "
                "up to the stopping time: at most 100000 are allowed\n",
                s->snapStep, count);
}

// The same checks for times that are already in the settings: with no entry at hand, a stopping
// time that is not given stands for the dash. It goes first because the snapshot count divides the
// span up to it.
int Settings_CheckTimes(const tRunSettings *s) {
  int code = checkStopTime(s, !Config_Given(s->timeStop));
  return code ? code : checkSnapStep(s);
}

// Entries 11 to 13: stopping criteria and the snapshot step.
static int readCriteria(FILE *config, tRunSettings *s) {
  int dash;
  int code = Config_ReadOptional(config, "Entry 11 (the L^infty norm to stop at)", &s->lInfStop,
                                 &dash);
  if (code) return code;
  if (!dash) Console_Printf("Stopping criterion: L^infty norm: %0.10g\n", s->lInfStop);
  code = Config_ReadOptional(config, "Entry 12 (the stopping time)", &s->timeStop, &dash);
  if (code) return code;
  if (!dash) Console_Printf("Stopping criterion: Physical time: %0.10g s\n", s->timeStop);
  // This has to precede entry 13, whose check computes with the stopping time. The check after it
  // needs both criteria and so waits until entries 11 and 12 are read.
  code = checkStopTime(s, dash);
  if (code) return code;
  code = Config_CheckStopping(s->lInfStop, s->timeStop);
  if (code) return code;
  code = Config_ReadOptional(config, "Entry 13 (the snapshot step)", &s->snapStep, &dash);
  if (code || dash) return code;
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
  int32_t n;
  int code = Config_ReadWhole(config, "Entry 15 (the number of side entries)", &n);
  if (code) return code;
  Console_Printf("Inlet/outlet sides: %i\n", n);
  // The count is printed before it is judged, so a refused number still shows on the console, and
  // it is judged before the loop allocates anything.
  code = Config_CheckSideCount(n);
  if (code) return code;
  // tail points at the link to fill next: first the head of the list, then the next field of the
  // entry just added. Appending needs no walk, and an entry is linked only once it has been read
  // without error.
  tSideEntry **tail = &s->sideEntries;
  for (int32_t i = 0; i < n; i++) {
    tSideEntry *e = (tSideEntry *)Memory_Get(sizeof(tSideEntry));
    if (!e) return Config_NoMemory();
    code = Config_ReadSide(config, (int)i + 1, e);
    if (code) return code;
    *tail = e;
    tail = &e->next;
  }
  return 0;
}

// The option block after the sides, then the side kinds the physics has.
static int readOptions(FILE *config, tRunSettings *s) {
  // Must come after all the other entries: the checks combine the options with the integrator of
  // entry 14 and the rmi and heat.cond of entries 6 and 7. Each runs only if those before it
  // passed, so the first failure decides the code.
  int code = Config_ReadOptions(config, &s->options);
  if (!code) code = Config_CheckOrder(&s->options, s->integrator);
  if (!code) code = Config_CheckScheme(&s->options, s->rmi, s->heatCond);
  if (!code && Launch_ByMpirun()) code = Config_CheckProcesses(&s->options, s->rmi, s->heatCond);
  // The sides were read before the options that decide which kinds are allowed, so their kinds can
  // be judged only now.
  for (const tSideEntry *e = s->sideEntries; e && !code; e = e->next)
    code = Config_CheckSideKind(e->side, e->kind, &s->options);
  // Otherwise the drop stays 0, which the statistics take as no residual stop to report.
  if (s->options.converge > 0) s->residualDrop = s->options.converge;
  return code;
}

// A null mesh reads the configuration alone. *settings is set only when every entry passed,
// whereas *mesh may already hold a mesh when a later entry fails, so the code has to be tested
// before either is used.
int Settings_Read(const tRunCommand *command, tRunSettings **settings, tMesh **mesh) {
  *settings = nullptr;
  if (mesh) *mesh = nullptr;
  FILE *config = Config_Open(command->configPath);
  if (!config) return FLOWRUN_FILE;
  // A keyed file has its own reader, which is given the command and not this stream, so the stream
  // is closed first.
  if (Case_IsKeyed(&config)) {
    InputFile_Close(config);
    return Settings_ReadCase(command, settings, mesh);
  }
  tRunSettings *s = Settings_New(command);
  if (!s) {
    InputFile_Close(config);
    return Config_NoMemory();
  }
  // All these read on from one stream, each where the one before stopped, so the calls cannot
  // change places. After a failure the rest are skipped and the configuration is still closed.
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

// Carries plain values only. The paths, the dmsh stream and the side entries stay behind, since
// their pointers would mean nothing in another process. A field added to the record has to be
// copied here and in Settings_FromWire, or it arrives as 0.
tSettingsWire Settings_Wire(const tRunSettings *s) {
  tSettingsWire w;
  memset(&w, 0, sizeof w);  // the padding too: the record travels as bytes
  w.options = s->options;
  w.integrator = s->integrator;
  w.meditOn = s->meditOn;
  w.restart = s->restart;
  w.rmi = s->rmi;
  w.heatCond = s->heatCond;
  w.lInfStop = s->lInfStop;
  w.timeStop = s->timeStop;
  w.snapStep = s->snapStep;
  w.startTime = s->startTime;
  w.keyed = s->keyed;
  w.watch = s->watch;
  w.forcesOn = s->forcesOn;
  w.cfl = s->cfl;
  w.residualDrop = s->residualDrop;
  w.watchSeconds = s->watchSeconds;
  w.maxSteps = s->maxSteps;
  w.watchSteps = s->watchSteps;
  w.forceEvery = s->forceEvery;
  return w;
}

// The whole of s is cleared first, so paths or side entries set before the call are lost; what the
// record does not carry is null or 0 afterwards and has to be filled in later.
void Settings_FromWire(const tSettingsWire *w, tRunSettings *s) {
  memset(s, 0, sizeof *s);
  s->options = w->options;
  s->integrator = w->integrator;
  s->meditOn = w->meditOn;
  s->restart = w->restart;
  s->rmi = w->rmi;
  s->heatCond = w->heatCond;
  s->lInfStop = w->lInfStop;
  s->timeStop = w->timeStop;
  s->snapStep = w->snapStep;
  s->startTime = w->startTime;
  s->keyed = w->keyed;
  s->watch = w->watch;
  s->forcesOn = w->forcesOn;
  s->cfl = w->cfl;
  s->residualDrop = w->residualDrop;
  s->watchSeconds = w->watchSeconds;
  s->maxSteps = w->maxSteps;
  s->watchSteps = w->watchSteps;
  s->forceEvery = w->forceEvery;
}
