// One solver run of flowrun: what the start-up assembly builds and the loop
// advances. Everything here lives until the process ends; nothing is freed.
#ifndef FLOWRUN_RUN_H
#define FLOWRUN_RUN_H

#include <cstdint>
#include <cstdio>

#include "dualmesh.h"
#include "history.h"
#include "mesh.h"
#include "watch.h"
#include "settings.h"
#include "sides.h"
#include "solver.h"
#include "viscskip.h"
#include "viscstep.h"

struct tRun;

// The other processes of a run under mpirun, consulted by the loop wherever
// every process must do the same; none in a run of one process.
struct tRunLink {
  void *context;
  void (*exchange)(void *context);         // halo cells' states from their owners
  int (*agree)(void *context, int value);  // the largest value over the processes
  // 1 when a process found a cell that is not finite (its first one, bad, or
  // -1): the first of the whole run is then reported at step.
  int (*blowup)(void *context, int64_t bad, int32_t step);
  int (*save)(void *context, tRun *run);   // the whole run's save; its code on every process
  int (*history)(void *context, tRun *run);  // the whole run's force history line; its code
};

// Where the whole run's files go when no process holds the whole run (a run
// from part files under mpirun, partfile.h). Each write is made by every
// process at once and returns the same code on every one; the statistics
// and the convergence file are the main process's alone. None: this
// process holds the whole run and writes every file itself.
struct tRunOutput {
  void *context;
  int main;  // 1 on the process that writes the statistics and the convergence file
  // The .sol of the cells' states at path; update 1 for the output
  // solution, whose save shows the pass that brings the mesh up to date.
  int (*solution)(void *context, tRun *run, const char *path, int update);
  int (*medit)(void *context, tRun *run);  // the Medit set of the dual points
};

struct tRun {
  tRunSettings *settings;
  tMesh *mesh;
  tBoundSide *sides;
  tSolver *solver;
  tDualMesh *dual;
  tViscStep *visc;       // the physics' viscous step
  FILE *conv;            // convergence stream, or none for "-"
  int64_t convWhole;     // its bytes up to the end of its last whole line
  int32_t iterations;    // steps done
  double startClock;     // wall clock when the loop began (whole seconds)
  double lastSaveClock;  // wall clock of the last save
  const tRunLink *link;  // the other processes, or none
  const tViscousSkip *wholeSkip;  // under mpirun: the whole run's skip verdict, else none
  size_t poolPeak;       // the pool peak the statistics report; 0: the pool's own
  tWatch *watch;         // the progress console and residuals, or none
  tHistory *history;     // the force history (the process that writes files), or none
  const tRunOutput *output;  // the files written by every process, or none
  const char *stopped;   // why the run ends (Watch_StopReason), set before its last
                         // save; none while it runs
};

// Where a run stands: what a save reports, and what a part of a run over
// processes hands to the whole run for the save (scalars only).
struct tRunProgress {
  int32_t iterations;
  double startClock, lastSaveClock;
  double time, dt, lInf, target;  // the solver's
  const char *stopped;             // the run's (a literal: the same in every process)
};

// value, or under mpirun (run->link) its largest over the processes.
int Run_Agreed(const tRun *run, int value);
// The wall clock in whole seconds.
double Run_Clock(void);
// Where run stands, and the same made to hold for run.
tRunProgress Run_Progress(const tRun *run);
void Run_SetProgress(tRun *run, const tRunProgress *progress);

#endif
