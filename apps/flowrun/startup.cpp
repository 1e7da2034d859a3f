// Start-up assembly, in the order the run depends on: the state is set and
// the solver built, the dual mesh read and coupled and the physics attached;
// only then are the convergence file created and the time-0 snapshot
// written, so a run refused for any input leaves every earlier result as it
// was. Side numbers are checked against the mesh before any is defined, so
// a configuration naming a side the mesh does not have never starts a run.
#include "startup.h"

#include <sys/resource.h>

#include <cstring>

#include "assembly.h"
#include "console.h"
#include "couple.h"
#include "exitcodes.h"
#include "inputguard.h"
#include "memory.h"
#include "phasetime.h"
#include "physics.h"
#include "saves.h"
#include "topology.h"
#include "warmarenas.h"
#include "workers.h"

static int checkSides(const tRunSettings *s, const tMesh *mesh) {
  uint32_t maxSide = Sides_MaxSide(mesh);
  for (const tSideEntry *e = s->sideEntries; e; e = e->next) {
    int code = Config_CheckSide(e, maxSide);
    if (code) return code;
  }
  return 0;
}

// Side numbers of the mesh itself: refused outside 1..SIDES_LARGEST (the
// table would be absurd), warned about above 9 (no side code for them).
static int checkMeshSides(const tMesh *mesh) {
  if (!Sides_Check(mesh)) {
    Console_Printf("Error: The mesh's side numbers do not fit the side table\n");
    return FLOWRUN_SETUP;
  }
  uint32_t largest = Sides_MaxSide(mesh);
  if (largest > SIDES_DIGIT_MAX)
    Console_Printf("Warning: side numbers up to %u: the dual mesh tells sides apart by one digit "
                   "each, so points of sides above %d get no side code for them\n",
                   largest, (int)SIDES_DIGIT_MAX);
  return 0;
}

static int buildSides(tRun *run) {
  const tRunSettings *s = run->settings;
  int code = checkMeshSides(run->mesh);
  if (!code) code = checkSides(s, run->mesh);
  if (code) return code;
  run->sides = Sides_Create(run->mesh);
  if (!run->sides) {
    Console_FreshLine();
    if (run->mesh->nSurf == 0)
      Console_Printf("Error: The mesh has no boundary triangles, so no solver can be set up\n");
    else
      Console_Printf("Error: Not enough memory for the side table\n");
    return FLOWRUN_SETUP;
  }
  for (const tSideEntry *e = s->sideEntries; e; e = e->next)
    Config_DefineSide(run->sides, e, run->mesh->kappa);
  return 0;
}

// With a team the neighbours are looked up first, shared out (the set-up
// then finds them done; the lookup takes nothing from the pool, so the
// pool sees what it sees without).
static int buildSolver(tRun *run, tWorkers *workers) {
  const tRunSettings *s = run->settings;
  if (workers) Mesh_FindNeighboursWith(run->mesh, workers);
  run->solver = Assembly_Solver(run->mesh, run->sides, s->integrator);
  if (!run->solver) return FLOWRUN_SETUP;
  run->solver->time = s->startTime;
  run->solver->cfl = s->cfl;
  if (Config_Given(s->timeStop)) run->solver->target = s->timeStop;
  return 0;
}

// The snapshot of the start (time 0; a restart has its state already and
// writes none); the first later snapshot is due one step after the start.
static int firstSnapshot(tRun *run) {
  const tRunSettings *s = run->settings;
  if (!Config_Given(s->snapStep)) return 0;
  if (!s->restart) {
    int code = Saves_Snapshot(run, s->startTime);
    if (code) return code;
  }
  double next = s->startTime + s->snapStep;
  if (next < run->solver->target) run->solver->target = next;
  return 0;
}

static int readDual(tRun *run, int threads, tWorkers *workers) {
  tRunSettings *s = run->settings;
  int coupling;
  run->dual = Assembly_DualWith(s->dmshStream, s->dmshPath, run->solver, run->mesh,
                                s->removeOuter, threads, workers, &coupling);
  if (coupling) return Assembly_CouplingFailed(coupling, s->dmshPath);
  if (!run->dual) {
    Console_FreshLine();
    Console_Printf("Error: Can't read the dual mesh\n");
    return FLOWRUN_MESH;
  }
  s->dmshStream = nullptr;
  return 0;
}

// The physics the options choose, on the coupled meshes.
static int attachPhysics(tRun *run, tWorkers *workers) {
  const tRunSettings *s = run->settings;
  tPhysicsChoice choice = Config_Physics(&s->options, s->rmi, s->heatCond);
  const char *failed;
  run->visc = Physics_Attach(run->solver, run->dual, &choice, PHYSICS_STEPS, nullptr, workers,
                             &failed);
  if (run->visc) return 0;
  Console_FreshLine();
  Console_Printf("Error: Not enough memory for %s\n", failed);
  return FLOWRUN_SETUP;
}

// Medit files of the time-0 snapshot, which could not be written before the
// dual mesh existed: the dual points take the initial state first.
static int firstSnapshotMedit(tRun *run) {
  const tRunSettings *s = run->settings;
  if (!s->meditOn || !Config_Given(s->snapStep) || s->restart) return 0;
  ViscStep_ToDual(run->visc);
  ViscStep_SetBoundaryPoints(run->visc);
  return Saves_Medit(run);
}

int Startup_Build(tRunSettings *settings, tMesh *mesh, int threads, tRun **runOut) {
  *runOut = nullptr;
  tRun *run = (tRun *)Memory_GetZeroed(1, sizeof(tRun));
  if (!run) return FLOWRUN_SETUP;
  run->settings = settings;
  run->mesh = mesh;
  if (settings->inlineState)
    Mesh_SetInitialState(mesh, settings->initRho, settings->initV1, settings->initV2,
                         settings->initV3, settings->initP, settings->initKappa);
  Saves_RemoveStale(settings);
  tWorkers *workers = threads > 1 ? Workers_Create(threads) : nullptr;
  int code = buildSides(run);
  if (!code) code = buildSolver(run, workers);
  if (!code) code = readDual(run, threads, workers);
  if (!code) code = attachPhysics(run, workers);
  Workers_Free(workers);
  if (!code) *runOut = run;
  return code;
}

int Startup_Outputs(tRun *run) {
  int code = Run_Agreed(run, Saves_OpenConvergence(run));
  if (!code) code = Run_Agreed(run, History_Open(run));
  if (!code) code = firstSnapshot(run);
  if (!code) code = firstSnapshotMedit(run);
  if (code) return code;
  Console_Printf("Structures mesh and dualmesh are connected via pointers\n");
  Console_Printf("Solving:\n");
  Console_Flush();
  return 0;
}

int Startup_Assemble(tRunSettings *settings, tMesh *mesh, int threads, tRun **runOut) {
  tRun *run;
  int code = Startup_Build(settings, mesh, threads, &run);
  *runOut = nullptr;
  if (!code) code = Startup_Outputs(run);
  if (!code) *runOut = run;
  return code;
}

// The start-up's threads for a run on mesh.
static int startupThreads(const tRunCommand *command, const tMesh *mesh) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return 1;
  return Command_Threads(command, (uint32_t)mesh->nVol);
}

static int startUp(const tRunCommand *command, tRun **run,
                   int (*assemble)(tRunSettings *, tMesh *, int, tRun **)) {
  tRunSettings *settings;
  tMesh *mesh;
  *run = nullptr;
  if (command->phasesOn) PhaseTime_Enable();
  PhaseTime_Begin("start-up");
  int code = Settings_Read(command, &settings, &mesh);
  if (!code) code = InputGuard_Check(settings);
  int threads = code ? 1 : startupThreads(command, mesh);
  WarmArenas_Start(threads > 3 ? 3 : threads - 1);
  if (!code) code = assemble(settings, mesh, threads, run);
  WarmArenas_Stop();
  PhaseTime_End("start-up");
  return code;
}

int Startup_Run(const tRunCommand *command, tRun **run) {
  return startUp(command, run, Startup_Assemble);
}

int Startup_RunInputs(const tRunCommand *command, tRun **run) {
  return startUp(command, run, Startup_Build);
}
