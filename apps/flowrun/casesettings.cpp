// flowrun's settings from a keyed case file (casefile.h): the records the
// positional reading makes (settings.cpp), from the case read whole, with
// a summary of what the run will compute instead of the entry-by-entry
// messages. The positional file's checks that need the command (the
// restart time) or the mesh (an initial solution's kappa) run here with
// their messages; the rest the case reading has checked. Everything lives
// in the pool for the whole run, as the positional reading's does.
#include <cmath>
#include <cstring>

#include "casefile.h"
#include "console.h"
#include "exitcodes.h"
#include "inputfile.h"
#include "launch.h"
#include "memory.h"
#include "settings.h"

static char *copyOf(const std::string &text) { return Settings_Copy(text.c_str()); }

// The output paths and the scalars of the run.
static int takeRun(const tCase &c, tRunSettings *s) {
  s->keyed = 1;
  s->watch = 1;
  if (!s->watchSteps && !s->watchSeconds) {
    s->watchSteps = c.progressSteps;
    s->watchSeconds = c.progressSteps ? 0 : c.progressSeconds;
  }
  s->removeOuter = c.removeOuter;
  s->rmi = c.rmi;
  s->heatCond = c.heatCond;
  s->outPath = copyOf(c.solution);
  s->convPath = copyOf(c.convergence);
  s->statPath = copyOf(c.statistics);
  s->gridPath = copyOf(c.grid);
  s->dmshPath = copyOf(c.dual);
  if (!s->outPath || !s->convPath || !s->statPath || !s->gridPath || !s->dmshPath)
    return Config_NoMemory();
  s->lInfStop = c.lInfStop;
  s->timeStop = c.timeStop;
  s->snapStep = c.snapStep;
  s->maxSteps = c.maxSteps;
  s->residualDrop = c.residualDrop;
  s->integrator = c.integrator;
  s->options = c.options;
  s->cfl = c.cfl;
  if (Launch_ByMpirun() && Config_CheckProcesses(&s->options, s->rmi, s->heatCond))
    return CONFIG_INVALID;
  return Settings_CheckTimes(s);
}

static int takeSides(const tCase &c, tRunSettings *s) {
  tSideEntry **tail = &s->sideEntries;
  for (const tCaseSide &side : c.sides) {
    if (side.kind == CASE_WALL) continue;
    tSideEntry *e = (tSideEntry *)Memory_Get(sizeof(tSideEntry));
    if (!e) return Config_NoMemory();
    *e = Case_SideEntry(side);
    *tail = e;
    tail = &e->next;
  }
  return 0;
}

static int takeForces(const tCase &c, tRunSettings *s) {
  int noMemory;
  s->forces = Case_ForceSpec(&c, &noMemory);
  if (noMemory) return Config_NoMemory();
  if (!s->forces) return 0;
  s->historyPath = copyOf(c.forceHistory);
  if (!s->historyPath) return Config_NoMemory();
  s->forcesOn = 1;
  s->forceEvery = c.forceEvery;
  return 0;
}

static FILE *openInput(const char *path) {
  FILE *f = InputFile_Open(path);
  if (!f) Console_Printf("Error: Can't open file '%s'\n", path);
  return f;
}

// The kappa of an initial solution: above 1, and the case's gamma when the
// case names one.
static int checkSolution(const tCase &c, const tMesh *mesh) {
  std::string entry = "The kappa of the initial solution file '" + c.initialSolution + "'";
  int code = Config_CheckKappa(entry.c_str(), mesh->kappa);
  if (!code) code = Settings_CheckSolutionStates(mesh, c.initialSolution.c_str());
  if (code || !c.gammaGiven || mesh->kappa == c.kappa) return code;
  Console_Printf("Error: %s: the initial solution file '%s' has kappa %0.10g, the case's gamma "
                 "is %0.10g\n", c.path.c_str(), c.initialSolution.c_str(), mesh->kappa, c.kappa);
  return FLOWRUN_CONFIG;
}

// The meshes, opened and read with the initial state, as entries 1 to 5.
static int readMeshes(const tCase &c, tRunSettings *s, tMesh **mesh) {
  Console_Printf("Solver mesh: %s\nDual mesh: %s\n", s->gridPath, s->dmshPath);
  FILE *grid = openInput(s->gridPath);
  if (!grid) return FLOWRUN_FILE;
  s->dmshStream = openInput(s->dmshPath);
  FILE *sol = nullptr;
  if (s->dmshStream && !c.initialSolution.empty()) {
    s->solPath = copyOf(c.initialSolution);
    Console_Printf("Initial solution file: %s\n", c.initialSolution.c_str());
    if (s->solPath) sol = openInput(s->solPath);
  }
  int code = !s->dmshStream || (!c.initialSolution.empty() && !sol) ? FLOWRUN_FILE : 0;
  if (!code && !c.initialSolution.empty() && !s->solPath) code = Config_NoMemory();
  if (!code && mesh) {
    *mesh = Mesh_Read(grid, sol);
    if (!*mesh) code = Settings_MeshFailed(s->gridPath, s->solPath);
  }
  InputFile_Close(grid);
  InputFile_Close(sol);
  // Without a mesh (a run from part files) the split has checked the states.
  if (code || sol) return code || !mesh ? code : checkSolution(c, *mesh);
  s->inlineState = 1;
  s->initRho = c.rho, s->initV1 = c.velocity[0], s->initV2 = c.velocity[1];
  s->initV3 = c.velocity[2], s->initP = c.p, s->initKappa = c.kappa;
  return Settings_CheckInlineState(s);
}

static void printCase(const tCase &c, const tRunSettings *s) {
  if (c.freeStream)
    Console_Printf("Free stream: rho %0.10g, v %0.10g,%0.10g,%0.10g, p %0.10g, gamma %0.10g\n", c.rho,
                   c.velocity[0], c.velocity[1], c.velocity[2], c.p, c.kappa);
  Console_Printf("Viscosity %0.10g, conductivity over c_v %0.10g\n", s->rmi, s->heatCond);
  Console_Printf("Physics: %s, order %d, integrator %s, CFL %0.10g\n",
                 Config_PhysicsName(s->options.physics), s->options.order == 2 ? 2 : 1,
                 Config_IntegratorWords()[s->integrator], s->cfl);
  Console_Printf("Stop:");
  if (Config_Given(s->timeStop)) Console_Printf(" at t = %0.10g s", s->timeStop);
  if (s->maxSteps) Console_Printf(" after %d steps", s->maxSteps);
  if (Config_Given(s->lInfStop)) Console_Printf(" at L^infty %0.10g", s->lInfStop);
  if (s->residualDrop > 0) Console_Printf(" at a residual drop of %0.10g orders", s->residualDrop);
  if (Config_Given(s->snapStep)) Console_Printf("; snapshots every %0.10g s", s->snapStep);
  Console_Printf("\n");
  for (const tCaseSide &side : c.sides) {
    Console_Printf("Side %d", side.side);
    if (side.name != std::to_string(side.side)) Console_Printf(" (%s)", side.name.c_str());
    if (side.kind == CASE_WALL) Console_Printf(": wall\n");
    else if (side.kind == SIDE_SYMMETRY) Console_Printf(": symmetry\n");
    else
      Console_Printf(": %s %s, rho %0.10g, v %0.10g,%0.10g,%0.10g, p %0.10g\n",
                     Config_SideWord(side.kind), side.fixed ? "fixed" : "physical", side.state[0],
                     side.state[1], side.state[2], side.state[3], side.state[4]);
  }
}

int Settings_ReadCase(const tRunCommand *command, tRunSettings **settings, tMesh **mesh) {
  *settings = nullptr;
  if (mesh) *mesh = nullptr;
  tCase c;
  Console_Printf("Case file: %s\n", command->configPath);
  int code = Case_Read(command->configPath, &c);
  if (code) return code;
  tRunSettings *s = Settings_New(command);
  if (!s) return Config_NoMemory();
  code = takeRun(c, s);
  if (!code) code = takeSides(c, s);
  if (!code) code = takeForces(c, s);
  if (!code) code = readMeshes(c, s, mesh);
  if (code) return code;
  printCase(c, s);
  *settings = s;
  return 0;
}
