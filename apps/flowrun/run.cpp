// Wall clock of the run: calendar time in whole seconds, so that the
// statistics' "Time" line and the 300-second checkpoint count whole seconds.
#include "run.h"

#include <ctime>

double Run_Clock(void) { return (double)time(nullptr); }

int Run_Agreed(const tRun *run, int value) {
  return run->link ? run->link->agree(run->link->context, value) : value;
}

tRunProgress Run_Progress(const tRun *run) {
  const tSolver *s = run->solver;
  return tRunProgress{run->iterations, run->startClock, run->lastSaveClock,
                      s->time,         s->dt,           s->lInf,
                      s->target,       run->stopped};
}

void Run_SetProgress(tRun *run, const tRunProgress *p) {
  run->iterations = p->iterations;
  run->startClock = p->startClock;
  run->lastSaveClock = p->lastSaveClock;
  run->solver->time = p->time;
  run->solver->dt = p->dt;
  run->solver->lInf = p->lInf;
  run->solver->target = p->target;
  run->stopped = p->stopped;
}
