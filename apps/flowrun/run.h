// One solver run of flowrun: what the start-up assembly builds and the loop
// advances. Everything here lives until the process ends; nothing is freed.
#ifndef FLOWRUN_RUN_H
#define FLOWRUN_RUN_H

#include <cstdint>
#include <cstdio>

#include "dualmesh.h"
#include "mesh.h"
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
};

// Where a run stands: what a save reports, and what a part of a run over
// processes hands to the whole run for the save (scalars only).
struct tRunProgress {
  int32_t iterations;
  double startClock, lastSaveClock;
  double time, dt, lInf, target;  // the solver's
};

// The wall clock in whole seconds.
double Run_Clock(void);
// Where run stands, and the same made to hold for run.
tRunProgress Run_Progress(const tRun *run);
void Run_SetProgress(tRun *run, const tRunProgress *progress);

#endif
