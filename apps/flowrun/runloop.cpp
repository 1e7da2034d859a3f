// The run loop. Each pass: inviscid step, state to the dual mesh, viscous
// step with the same dt, state back; then the blow-up check (before any
// save, so a non-finite state never replaces a good file), the convergence
// line (flushed, so the history survives a kill), the save check and the
// stop check. A stop request is served at the end of the pass in which it
// arrived: the step is finished and saved, then the run ends.
//
// With more than one thread, the inviscid step runs on a solver team (the
// same bits as the serial step); a viscous step that can change nothing
// but the rounding of the transfers is replaced by that rounding
// (viscskip.h), whatever the number of threads. The viscous step and the
// transfers run on flat tables by point, shared out to the same team with
// the same bits (viscous.h, viscflat.h).
//
// Under mpirun (run->link) each process runs this loop on its part: the
// halo cells take their owners' states after the inviscid and after the
// viscous step, and every check that ends or saves the run (a convergence
// write error, blow-up, save due, stop signal) is agreed on by all
// processes at the same point of every pass, so they stop together.
#include "runloop.h"

#include <cmath>

#include "blowup.h"
#include "console.h"
#include "couple.h"
#include "exitcodes.h"
#include "phasetime.h"
#include "saves.h"
#include "stopsignal.h"
#include "team.h"
#include "viscous.h"
#include "viscskip.h"

// What the loop shares out: none of it with one thread.
struct tLoopThreads {
  tWorkers *workers;
  tSolverTeam *team;
  tViscousSkip skip;
  tViscousTables *tables;    // the legacy step's, made at its first full step
  int tablesTried;
  int linksUnique;           // the transfers may run on a point table
  tDualPoint *const *points;  // that table, or none: the list transfers
  uint32_t nPoints;
};

// value, or under mpirun its largest over the processes.
static int agreed(const tRun *run, int value) {
  return run->link ? run->link->agree(run->link->context, value) : value;
}

// Under mpirun: the halo cells take their owners' states.
static void exchange(const tRun *run) {
  if (run->link) run->link->exchange(run->link->context);
}

// value, or under mpirun its smallest over the processes (exact).
static double smallest(const tRun *run, double value) {
  const tSolverLink *link = run->solver->link;
  return link ? -link->largest(link->context, -value) : value;
}

// The legacy step on its flat tables (the list walk when they cannot be
// had), and the point table of the transfers.
static void legacyTables(tRun *run, tLoopThreads *t) {
  if (t->tablesTried || run->sound) return;
  t->tablesTried = 1;
  PhaseTime_Begin("viscous tables");
  // A part per thread, as the sound step's (viscsound.cpp says why).
  t->tables = Viscous_CreateTables(run->dual, Workers_Count(t->workers));
  PhaseTime_End("viscous tables");
  if (t->tables && t->linksUnique) t->points = t->tables->point, t->nPoints = t->tables->nRanks;
}

static void transfer(tRun *run, tLoopThreads *t, int toSolver) {
  PhaseTime_Begin("transfers");
  if (!t->points && toSolver) DualMesh_ToSolver(run->dual, run->solver);
  else if (!t->points) DualMesh_FromSolver(run->dual, run->solver);
  else if (toSolver) DualMesh_ToSolverTable(t->points, t->nPoints, run->solver, t->workers);
  else DualMesh_FromSolverTable(t->points, t->nPoints, run->solver, t->workers);
  PhaseTime_End("transfers");
}

static int arrived(double time, double at) { return fabs(time - at) < 1e-20; }

// Save due: 300 s since the last save, the residual criterion, or target
// (or a stop of the case file).
static int saveDue(const tRun *run) {
  const tSolver *solver = run->solver;
  if (Run_Clock() - run->lastSaveClock > 300.0 || Progress_Stopped(run)) return 1;
  if (solver->lInf <= run->settings->lInfStop) return 1;
  return arrived(solver->time, solver->target);
}

static int stopReached(const tRun *run) {
  const tRunSettings *s = run->settings;
  const tSolver *solver = run->solver;
  if (Progress_Stopped(run)) return 1;
  if (Config_Given(s->lInfStop)) {
    if (solver->lInf <= s->lInfStop) return 1;
    return Config_Given(s->timeStop) && arrived(solver->time, s->timeStop);
  }
  return arrived(solver->time, s->timeStop);
}

// 1 when the viscous step was skipped: every state then lies within the
// skip's bounds (finite, positive density), which no blow-up can pass. The
// sound physics bounds the step by its viscous limit as well.
static int step(tRun *run, tLoopThreads *t) {
  tSolver *solver = run->solver;
  PhaseTime_Begin("inviscid step");
  if (run->sound) solver->dtLimit = smallest(run, ViscousSound_TimeLimit(run->sound));
  if (t->team) Solver_StepTeam(t->team);
  else Solver_Step(solver);
  PhaseTime_End("inviscid step");
  PhaseTime_Begin("viscous skip");
  int skipped = ViscousSkip_Step(&t->skip, solver, t->workers);
  PhaseTime_End("viscous skip");
  if (skipped) return 1;
  exchange(run);
  legacyTables(run, t);
  transfer(run, t, 0);
  PhaseTime_Begin("viscous step");
  const tRunSettings *s = run->settings;
  if (run->sound)
    ViscousSound_Step(run->sound, solver->dt);
  else if (t->tables)
    Viscous_StepTables(t->tables, run->dual, solver, s->rmi, s->heatCond, solver->dt, t->workers);
  else
    Viscous_Step(run->dual, solver, s->rmi, s->heatCond, solver->dt);
  PhaseTime_End("viscous step");
  transfer(run, t, 1);
  exchange(run);
  return 0;
}

static int save(tRun *run) {
  PhaseTime_Begin("save");
  int code = run->link ? run->link->save(run->link->context, run) : Saves_Save(run);
  PhaseTime_End("save");
  return code;
}

// The thread team (one that cannot be had leaves the loop serial, after
// its error line) and whether the viscous step may be skipped: never when
// Medit files show the dual points' values, nor under mpirun, where the
// processes would have to agree on it between its check and its rounding.
static void startThreads(tRun *run, int threads, tLoopThreads *t) {
  t->workers = threads > 1 ? Workers_Create(threads) : nullptr;
  t->team = t->workers ? SolverTeam_Create(run->solver, t->workers) : nullptr;
  const tRunSettings *s = run->settings;
  t->skip.possible = 0;
  if (!s->meditOn && !run->link)
    ViscousSkip_Prepare(&t->skip, run->dual, run->solver, s->rmi, s->heatCond);
  t->tables = nullptr;
  t->tablesTried = 0;
  t->linksUnique = DualMesh_LinksUnique(run->dual, run->solver);
  t->points = nullptr;
  t->nPoints = 0;
  if (run->sound) ViscousSound_SetWorkers(run->sound, t->workers);
  if (run->sound && t->linksUnique)
    t->points = run->sound->cellPoint, t->nPoints = run->solver->nElems;
}

// 1 when the state blew up (bad: the first cell found, or -1), reported.
static int blewUp(tRun *run, int64_t bad) {
  if (run->link) return run->link->blowup(run->link->context, bad, run->iterations);
  if (bad < 0) return 0;
  Blowup_Report(run->solver, bad, run->iterations, run->settings->outPath, run->sound != nullptr);
  return 1;
}

// The force history's line, under mpirun the whole run's.
static int history(tRun *run) {
  return run->link ? run->link->history(run->link->context, run) : History_Write(run);
}

static int finish(tRun *run, tLoopThreads *t, int code) {
  code = Saves_CloseConvergence(run, code);
  code = History_Close(run, code);
  Progress_Finish(run, code);
  if (run->sound) ViscousSound_SetWorkers(run->sound, nullptr);
  Viscous_FreeTables(t->tables);
  SolverTeam_Free(t->team);
  Workers_Free(t->workers);
  Console_Flush();
  return code;
}

int RunLoop_Run(tRun *run, int threads) {
  tSolver *solver = run->solver;
  tLoopThreads t;
  startThreads(run, threads, &t);
  run->startClock = run->lastSaveClock = Run_Clock();
  run->iterations = 0;
  Progress_Start(run);
  StopSignal_Install();
  for (;;) {
    PhaseTime_Begin("step");
    int skipped = step(run, &t);
    Progress_Step(run);
    int code = agreed(run, Saves_ConvergenceLine(run));
    if (code) return finish(run, &t, code);
    run->iterations++;
    int64_t bad = skipped ? -1 : Blowup_Find(solver, t.workers);
    if (blewUp(run, bad)) return finish(run, &t, FLOWRUN_BLOWUP);
    PhaseTime_End("step");
    int saved = 0;
    int due = agreed(run, saveDue(run));
    if (agreed(run, StopSignal_Received()) || due) {
      code = save(run);
      if (code) return finish(run, &t, code);
      saved = 1;
    }
    if (History_Due(run, saved)) {
      code = history(run);
      if (code) return finish(run, &t, code);
    }
    if (stopReached(run)) return finish(run, &t, FLOWRUN_OK);
    int sig = agreed(run, StopSignal_Received());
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
