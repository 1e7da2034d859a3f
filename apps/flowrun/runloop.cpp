// The run loop. Each pass: inviscid step, state to the dual mesh, viscous
// step with the same dt, state back; then the blow-up check (before any
// save, so a non-finite state never replaces a good file), the convergence
// line (flushed, so the history survives a kill), the save check and the
// stop check. A stop request is served at the end of the pass in which it
// arrived: the step is finished and saved, then the run ends.
#include "runloop.h"

#include <cmath>

#include "blowup.h"
#include "console.h"
#include "couple.h"
#include "exitcodes.h"
#include "saves.h"
#include "stopsignal.h"
#include "viscous.h"

static int arrived(double time, double at) { return fabs(time - at) < 1e-20; }

// Save due: 300 s since the last save, the residual criterion, or target.
static int saveDue(const tRun *run) {
  const tSolver *solver = run->solver;
  if (Run_Clock() - run->lastSaveClock > 300.0) return 1;
  if (solver->lInf <= run->settings->lInfStop) return 1;
  return arrived(solver->time, solver->target);
}

static int stopReached(const tRun *run) {
  const tRunSettings *s = run->settings;
  const tSolver *solver = run->solver;
  if (Config_Given(s->lInfStop)) {
    if (solver->lInf <= s->lInfStop) return 1;
    return Config_Given(s->timeStop) && arrived(solver->time, s->timeStop);
  }
  return arrived(solver->time, s->timeStop);
}

static void step(tRun *run) {
  tSolver *solver = run->solver;
  Solver_Step(solver);
  DualMesh_FromSolver(run->dual, solver);
  Viscous_Step(run->dual, solver, run->settings->rmi, run->settings->heatCond, solver->dt);
  DualMesh_ToSolver(run->dual, solver);
}

static int finish(tRun *run, int code) {
  code = Saves_CloseConvergence(run, code);
  Console_Flush();
  return code;
}

int RunLoop_Run(tRun *run) {
  tSolver *solver = run->solver;
  run->startClock = run->lastSaveClock = Run_Clock();
  run->iterations = 0;
  StopSignal_Install();
  for (;;) {
    step(run);
    int code = Saves_ConvergenceLine(run);
    if (code) return finish(run, code);
    run->iterations++;
    int64_t bad = Blowup_Find(solver);
    if (bad >= 0) {
      Blowup_Report(solver, bad, run->iterations, run->settings->outPath);
      return finish(run, FLOWRUN_BLOWUP);
    }
    int saved = 0;
    if (saveDue(run) || StopSignal_Received()) {
      code = Saves_Save(run);
      if (code) return finish(run, code);
      saved = 1;
    }
    if (stopReached(run)) return finish(run, FLOWRUN_OK);
    int sig = StopSignal_Received();
    if (!sig) continue;
    if (!saved) {
      code = Saves_Save(run);
      if (code) return finish(run, code);
    }
    Console_Printf("Run stopped by %s at step %i, physical time %0.10g s (not converged)\n",
                   StopSignal_Name(sig), run->iterations, solver->time);
    return finish(run, FLOWRUN_STOPPED);
  }
}
