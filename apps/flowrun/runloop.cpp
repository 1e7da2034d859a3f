// The run loop. Each pass: one coupled step (coupledstep.h: inviscid step,
// state to the dual mesh, viscous step with the same dt, state back, or
// the skip's rounding where the viscous step would change nothing); then
// the blow-up check (before any save, so a non-finite state never replaces
// a good file), the convergence line (flushed, so the history survives a
// kill), the save check and the stop check. A stop request is served at
// the end of the pass in which it arrived: the step is finished and saved,
// then the run ends.
//
// With more than one thread, the coupled step shares its passes out to a
// team with the bits of one thread.
//
// Under mpirun (run->link) each process runs this loop on its part: the
// coupled step brings the halo cells up to date through the solver's link,
// and every check that ends or saves the run (a convergence write error,
// blow-up, save due, stop signal) is agreed on by all processes at the
// same point of every pass, so they stop together.
#include "runloop.h"

#include <cmath>

#include "blowup.h"
#include "console.h"
#include "coupledstep.h"
#include "exitcodes.h"
#include "phasetime.h"
#include "saves.h"
#include "stopsignal.h"

static int arrived(double time, double at) { return fabs(time - at) < 1e-20; }

// Save due: 300 s since the last save, the residual criterion, or target
// (or a stop of the case file).
static int saveDue(const tRun *run) {
  const tSolver *solver = run->solver;
  if (Run_Clock() - run->lastSaveClock > 300.0 || Watch_Stopped(run)) return 1;
  if (solver->lInf <= run->settings->lInfStop) return 1;
  return arrived(solver->time, solver->target);
}

static int stopReached(const tRun *run) {
  const tRunSettings *s = run->settings;
  const tSolver *solver = run->solver;
  if (Watch_Stopped(run)) return 1;
  if (Config_Given(s->lInfStop)) {
    if (solver->lInf <= s->lInfStop) return 1;
    return Config_Given(s->timeStop) && arrived(solver->time, s->timeStop);
  }
  return arrived(solver->time, s->timeStop);
}

static int save(tRun *run) {
  PhaseTime_Begin("save");
  int code = run->link ? run->link->save(run->link->context, run) : Saves_Save(run);
  PhaseTime_End("save");
  return code;
}

// 1 when the state blew up (bad: the first cell found, or -1), reported.
static int blewUp(tRun *run, int64_t bad) {
  if (run->link) return run->link->blowup(run->link->context, bad, run->iterations);
  if (bad < 0) return 0;
  Blowup_Report(run->solver, bad, run->iterations, run->settings->outPath, run->visc);
  return 1;
}

// The force history's line, under mpirun the whole run's.
static int history(tRun *run) {
  return run->link ? run->link->history(run->link->context, run) : History_Write(run);
}

static int finish(tRun *run, tCoupledStep *c, int code) {
  code = Saves_CloseConvergence(run, code);
  code = History_Close(run, code);
  Watch_Finish(run, code);
  CoupledStep_Finish(c);
  Console_Flush();
  return code;
}

int RunLoop_Run(tRun *run, int threads) {
  tSolver *solver = run->solver;
  tCoupledStep t;
  // Medit files show the dual points' values, which the skip leaves stale.
  CoupledStep_Start(&t, solver, run->visc, threads, !run->settings->meditOn, run->wholeSkip);
  run->startClock = run->lastSaveClock = Run_Clock();
  run->iterations = 0;
  Watch_Start(run);
  StopSignal_Install();
  for (;;) {
    PhaseTime_Begin("step");
    int skipped = CoupledStep_Run(&t);
    Watch_Step(run);
    int code = Run_Agreed(run, Saves_ConvergenceLine(run));
    if (code) return finish(run, &t, code);
    run->iterations++;
    int64_t bad = skipped ? -1 : Blowup_Find(solver, t.workers);
    if (blewUp(run, bad)) return finish(run, &t, Saves_BlownUp(run));
    PhaseTime_End("step");
    int saved = 0;
    int due = Run_Agreed(run, saveDue(run)), signalled = Run_Agreed(run, StopSignal_Received());
    run->stopped =
        Watch_StopReason(run, stopReached(run) || !signalled ? FLOWRUN_OK : FLOWRUN_STOPPED);
    if (signalled || due) {
      code = save(run);
      if (code) return finish(run, &t, code);
      saved = 1;
    }
    if (History_Due(run, saved)) {
      code = history(run);
      if (code) return finish(run, &t, code);
    }
    if (stopReached(run)) return finish(run, &t, FLOWRUN_OK);
    int sig = Run_Agreed(run, StopSignal_Received());
    if (!sig) continue;
    if (!saved) {
      code = save(run);
      if (code) return finish(run, &t, code);
    }
    Console_Printf("Run stopped by %s at step %i, physical time %0.10g s (not converged)\n",
                   StopSignal_Name(sig), run->iterations, solver->time);
    return finish(run, &t, FLOWRUN_STOPPED);
  }
}
