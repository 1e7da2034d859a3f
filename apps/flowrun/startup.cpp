// Start-up assembly, in the order the run depends on: the state is set and
// the solver built before the time-0 snapshot is written; the dual mesh is
// read and coupled last, after the convergence file has been created.
// Side numbers are checked against the mesh before any is defined, so a
// configuration naming a side the mesh does not have never starts a run.
#include "startup.h"

#include <cstring>

#include "console.h"
#include "couple.h"
#include "exitcodes.h"
#include "memory.h"
#include "outer.h"
#include "saves.h"
#include "viscous.h"

static const double kCfl = 0.85;

static int checkSides(const tRunSettings *s, const tMesh *mesh) {
  uint32_t maxSide = Sides_MaxSide(mesh);
  for (const tSideEntry *e = s->sideEntries; e; e = e->next) {
    if (e->side >= 1 && (uint32_t)e->side <= maxSide) continue;
    if (maxSide == 0)
      Console_Printf("Error: Side %i is not a side of the mesh: it has no boundary triangles\n",
                     e->side);
    else
      Console_Printf("Error: Side %i is not a side of the mesh: its sides are 1 to %u\n", e->side,
                     maxSide);
    return FLOWRUN_CONFIG;
  }
  return 0;
}

static int buildSides(tRun *run) {
  const tRunSettings *s = run->settings;
  int code = checkSides(s, run->mesh);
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
  double kappa = run->mesh->kappa;
  for (const tSideEntry *e = s->sideEntries; e; e = e->next) {
    if (e->kind == SIDE_INLET)
      Sides_SetInlet(run->sides, e->side, e->rho, e->v1, e->v2, e->v3, e->p, e->fixed, kappa);
    else
      Sides_SetOutlet(run->sides, e->side, e->rho, e->v1, e->v2, e->v3, e->p, e->fixed, kappa);
  }
  return 0;
}

static int buildSolver(tRun *run) {
  static const tSolver_Integrator integrators[3] = {Solver_StepEuler, Solver_StepEulerCauchy,
                                                    Solver_StepRK4};
  const tRunSettings *s = run->settings;
  run->solver = Solver_Create(run->mesh, run->sides, kCfl, integrators[s->integrator]);
  if (!run->solver) {
    Console_FreshLine();
    Console_Printf("Error: Can't set up the solver\n");
    return FLOWRUN_SETUP;
  }
  if (Settings_Given(s->timeStop)) run->solver->target = s->timeStop;
  return 0;
}

// The snapshot for time 0; the first later snapshot is due at one step.
static int firstSnapshot(tRun *run) {
  const tRunSettings *s = run->settings;
  if (!Settings_Given(s->snapStep)) return 0;
  int code = Saves_Snapshot(run, 0.0);
  if (code) return code;
  if (s->snapStep < run->solver->target) run->solver->target = s->snapStep;
  return 0;
}

static int openConvergence(tRun *run) {
  const char *path = run->settings->convPath;
  if (strcmp(path, "-") == 0) return 0;
  run->conv = fopen(path, "wb");
  if (run->conv) return 0;
  Console_Printf("Error: Can't create file '%s'\n", path);
  return FLOWRUN_FILE;
}

static int readDual(tRun *run) {
  tRunSettings *s = run->settings;
  Console_Printf("Reading Dual mesh...");
  Console_Flush();
  run->dual = DualMesh_Read(s->dmshStream);
  if (!run->dual) {
    Console_FreshLine();
    Console_Printf("Error: Can't read the dual mesh\n");
    return FLOWRUN_MESH;
  }
  Console_Printf("Done.\n");
  DualMesh_Connect(run->solver, run->mesh, run->dual, SIDE_WALL);
  if (s->removeOuter == 1) DualMesh_RemoveOuter(run->dual, 0);
  fclose(s->dmshStream);
  s->dmshStream = nullptr;
  return 0;
}

// Medit files of the time-0 snapshot, which could not be written before the
// dual mesh existed: the dual points take the initial state first.
static void firstSnapshotMedit(tRun *run) {
  const tRunSettings *s = run->settings;
  if (!s->meditOn || !Settings_Given(s->snapStep)) return;
  DualMesh_FromSolver(run->dual, run->solver);
  Viscous_SetBoundaryPoints(run->dual, run->solver);
  Saves_Medit(run);
}

int Startup_Assemble(tRunSettings *settings, tMesh *mesh, tRun **runOut) {
  *runOut = nullptr;
  tRun *run = (tRun *)Memory_Get(sizeof(tRun));
  if (!run) return FLOWRUN_SETUP;
  memset(run, 0, sizeof *run);
  run->settings = settings;
  run->mesh = mesh;
  if (settings->inlineState)
    Mesh_SetInitialState(mesh, settings->initRho, settings->initV1, settings->initV2,
                         settings->initV3, settings->initP, settings->initKappa);
  int code = buildSides(run);
  if (!code) code = buildSolver(run);
  if (!code) code = firstSnapshot(run);
  if (!code) code = openConvergence(run);
  if (!code) code = readDual(run);
  if (code) return code;
  firstSnapshotMedit(run);
  Console_Printf("Structures mesh and dualmesh are connected via pointers\n");
  Console_Printf("Solving:\n");
  Console_Flush();
  *runOut = run;
  return 0;
}
