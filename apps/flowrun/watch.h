// The console to watch a run by (keyed case files, or "-w" with the
// positional file, whose step lines it replaces): a line every N steps or
// every N seconds of wall clock (at every N-th step, or the first step N
// seconds after the last line), and at the first step,
//
//   Step 120, t 0.6012 s (40.1%), dt 0.005, 0.81 ms/step, 1.2 s left,
//   residuals rho 0.012 mx 0.034 my 0.021 mz 0 E 0.011
//
// (one line), and a summary when the run ends: the steps, the wall clock,
// why it stopped, how far each residual fell and where the results are.
//
// The residual of an equation is the largest |R| over the cells of its
// flux balance in the step (R as the integrator combines it, the L^infty
// norm that the positional file's entry 11 stops on for the density),
// normalised by its largest value over the first WATCH_FIRST steps (an
// equation that stays 0 there shows its plain value; one whose largest is
// negligible, below WATCH_ROUNDOFF of the largest equation's, is
// normalised by that largest, so that its round-off does not hold up a
// residual drop: on a lattice the momentum across a slab one cell thick
// starts at round-off, on a Gmsh slab at 10^-6 to 10^-5 of the largest,
// the tetrahedra's own noise, which a viscous run keeps at a few percent
// of that start). A maximum is exact
// whatever the order, so the residuals are the same bits for every thread
// count, and under mpirun (the largest over the processes) for every
// process count. The keyed case file's convergence file gains them per
// step (plain, not normalised), and its residual drop stops on them (the
// positional file's option 'converge' too). A run whose limiter freezes at
// a residual drop (the option 'freeze') freezes it here, at the step the
// residuals fell so far.
// The percentage and the time left follow the stopping time, or the step
// limit, or the residual drop, whichever the run has first in that order.
// The record lives on the heap, outside the pool the statistics report.
#ifndef FLOWRUN_WATCH_H
#define FLOWRUN_WATCH_H

#include <cstdint>

enum { WATCH_FIRST = 5 };
#define WATCH_ROUNDOFF 1e-4  // a first steps' residual below this share of the largest is negligible

struct tRun;

struct tWatch {
  double residual[5];    // of the last step: rho, momentum x y z, energy
  double scale[5];       // the largest of the first steps'
  double startWall;      // monotonic clock when the loop began
  double lastLineWall;   // of the last line
  int32_t lastLineStep;
  double startTime;      // physical time when the loop began
  int32_t linesDue;      // lines printed
};

// Makes run->watch when the run watches or keeps residuals (a keyed
// case, -w); nothing otherwise. Quiets the solver's step lines when the
// run watches.
void Watch_Start(tRun *run);
// After a step (on every process): the residuals, then the line when due.
void Watch_Step(tRun *run);
// 1 when a stop that only the case file has holds: the step limit, or every
// normalised residual at or below 10^-drop (after the first steps).
int Watch_Stopped(const tRun *run);
// Why the run ends with code ("the stopping time", "the residual drop",
// "the step limit", "the L^infty residual", "a stop signal", "the state
// blew up", "a result file failed"), or none while no stop holds (a save
// on the way). The residual drop needs the progress record.
const char *Watch_StopReason(const tRun *run, int code);
// The last step's residuals (5), or none without a progress record.
const double *Watch_Residuals(const tRun *run);
// The summary after the run ended with code (nothing without a progress
// record); frees the record.
void Watch_Finish(tRun *run, int code);

#endif
