// The progress console (see watch.h).
#include "watch.h"

#include <cmath>
#include <ctime>
#include <string>

#include "console.h"
#include "exitcodes.h"
#include "linrecon.h"
#include "run.h"

// Keeps a progress record for a run: after each step it takes the largest residual of every
// equation, scales it by the largest of the first steps, and uses the result for console lines,
// the limiter freeze and the residual-drop stop. Watch_Start must come first, since without its
// record Watch_Step and Watch_Finish return at once and no residual drop can hold. Watch_Step
// fills the residuals and scales that Watch_Stopped and the printed lines then read through
// run->watch. Watch_Finish prints the summary and frees the record.
static const char *const kEquation[5] = {"rho", "mx", "my", "mz", "E"};

// The monotonic clock does not jump when the system time is set, so differences between two calls
// are true elapsed seconds.
static double wallNow(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

void Watch_Start(tRun *run) {
  const tRunSettings *s = run->settings;
  // A run that prints no lines still needs the record when it is keyed or has a residual drop or a
  // freeze, because those read the residuals.
  if (!s->watch && !s->keyed && !(s->residualDrop > 0) && !(s->options.freeze > 0)) return;
  // The parentheses zero the record; the scales rely on it, as they only grow from 0 by
  // comparison.
  tWatch *p = new tWatch();
  p->startWall = p->lastLineWall = wallNow();
  p->startTime = run->solver->time;
  run->watch = p;
  if (s->watch) run->solver->quiet = 1;
}

// The largest |R| of each equation over the cells (a part's own cells).
static void residuals(tRun *run, double *out) {
  const tSolver *solver = run->solver;
  for (int e = 0; e < 5; e++) out[e] = 0;
  for (uint32_t k = 0; k < solver->nElems; k++) {
    // Without a counted array every cell takes part; with one, cells marked 0 are left out.
    if (solver->counted && !solver->counted[k]) continue;
    const double *r = solver->elems[k].resid;
    for (int e = 0; e < 5; e++)
      if (fabs(r[e]) > out[e]) out[e] = fabs(r[e]);
  }
  const tSolverLink *link = solver->link;
  if (link)
    for (int e = 0; e < 5; e++) out[e] = link->largest(link->context, out[e]);
}

// An equation whose first steps' residual is round-off beside the largest
// equation's (the momentum across a slab one cell thick) is measured
// against the largest: its own scale would make its round-off the last
// thing to fall.
static void roundOff(tWatch *p) {
  double largest = 0;
  for (int e = 0; e < 5; e++)
    if (p->scale[e] > largest) largest = p->scale[e];
  // With a largest scale of 2.0, a scale of 1e-5 lies below 2e-4 and becomes 2.0. A scale of
  // exactly 0 stays 0, which normalised relies on to show the plain value.
  for (int e = 0; e < 5; e++)
    if (p->scale[e] > 0 && p->scale[e] < WATCH_ROUNDOFF * largest) p->scale[e] = largest;
}

static double normalised(const tWatch *p, int e) {
  return p->scale[e] > 0 ? p->residual[e] / p->scale[e] : p->residual[e];
}

// The part of the run done, 0 to 1, or -1 when no stop gives one.
static double fraction(const tRun *run) {
  const tRunSettings *s = run->settings;
  const tWatch *p = run->watch;
  // Measured from the loop's start, so a restart at 2 s with stopping time 6 s is at 0.25 when the
  // time reaches 3 s.
  if (Config_Given(s->timeStop) && s->timeStop > p->startTime)
    return (run->solver->time - p->startTime) / (s->timeStop - p->startTime);
  if (s->maxSteps) return (double)run->iterations / s->maxSteps;
  if (s->residualDrop > 0 && run->iterations >= WATCH_FIRST) {
    double fell = 0;
    // The equation that fell least decides: with a drop of 4 orders and a slowest normalised
    // residual of 0.01, 2 orders are done and the fraction is 0.5. A residual of 0 counts as the
    // full drop.
    for (int e = 0; e < 5; e++) {
      double n = normalised(p, e);
      double orders = n > 0 ? -log10(n) : s->residualDrop;
      if (e == 0 || orders < fell) fell = orders;
    }
    return fell <= 0 ? 0 : fell >= s->residualDrop ? 1 : fell / s->residualDrop;
  }
  return -1;
}

// 90 seconds gives "1 min 30 s" and 3725 seconds "1 h 02 min".
static std::string duration(double seconds) {
  char text[48];
  if (seconds < 60) snprintf(text, sizeof text, "%.0f s", seconds);
  else if (seconds < 3600) snprintf(text, sizeof text, "%d min %02d s", (int)(seconds / 60), (int)fmod(seconds, 60));
  else snprintf(text, sizeof text, "%d h %02d min", (int)(seconds / 3600), (int)fmod(seconds / 60, 60));
  return text;
}

static void printLine(tRun *run, double now) {
  const tWatch *p = run->watch;
  double elapsed = now - p->startWall, done = fraction(run);
  Console_Printf("Step %d, t %0.6g s", run->iterations, run->solver->time);
  if (done >= 0) Console_Printf(" (%.1f%%)", 100.0 * done);
  Console_Printf(", dt %0.4g, %.3g ms/step", run->solver->dt, 1000.0 * elapsed / run->iterations);
  // Assumes the rest goes at the average pace so far: 30 s spent at 0.25 leaves 90 s. A fraction
  // of 0 is skipped, as it would divide by zero.
  if (done > 0) Console_Printf(", %s left", duration(elapsed * (1 - done) / done).c_str());
  Console_Printf(", residuals");
  for (int e = 0; e < 5; e++) Console_Printf(" %s %0.3g", kEquation[e], normalised(p, e));
  Console_Printf("\n");
  Console_Flush();
}

// 1 when every normalised residual is at or below 10^-orders (after the
// first steps).
static int fallenBy(const tRun *run, double orders) {
  const tWatch *p = run->watch;
  if (!p || run->iterations < WATCH_FIRST) return 0;
  // Three orders give a bound of 0.001, which every equation must meet; one that stayed 0
  // throughout meets it.
  double bound = pow(10.0, -orders);
  for (int e = 0; e < 5; e++)
    if (normalised(p, e) > bound) return 0;
  return 1;
}

void Watch_Step(tRun *run) {
  tWatch *p = run->watch;
  if (!p) return;
  // Comes before the test for console lines because the freeze and Watch_Residuals need the values
  // even when nothing is printed.
  residuals(run, p->residual);
  int step = run->iterations + 1;  // the loop counts the step after this call
  if (step <= WATCH_FIRST)
    for (int e = 0; e < 5; e++)
      if (p->residual[e] > p->scale[e]) p->scale[e] = p->residual[e];
  // Runs once, when the scales have taken their last maximum; from here on they are fixed.
  if (step == WATCH_FIRST) roundOff(p);
  const tRunSettings *s = run->settings;
  // The limiter freezes once the residuals fell so far (the same step on
  // every process: the residuals are the whole run's).
  if (s->options.freeze > 0 && !LinRecon_Frozen(run->solver) && fallenBy(run, s->options.freeze))
    LinRecon_Freeze(run->solver);
  if (!s->watch) return;
  double now = wallNow();
  // With watchSteps 50 the lines come at steps 1, 50, 100 and so on; with 0 the wall clock since
  // the last line decides.
  int due = step == 1 || (s->watchSteps ? step % s->watchSteps == 0
                                        : now - p->lastLineWall >= s->watchSeconds);
  if (!due) return;
  run->iterations = step;  // the line counts the step it shows
  printLine(run, now);
  // Put back because the loop does its own counting; raising it for the line also keeps the
  // ms/step division from a zero count at step 1.
  run->iterations = step - 1;
  p->lastLineWall = now;
  p->lastLineStep = step;
}

int Watch_Stopped(const tRun *run) {
  const tRunSettings *s = run->settings;
  if (s->maxSteps && run->iterations >= s->maxSteps) return 1;
  return s->residualDrop > 0 && fallenBy(run, s->residualDrop);
}

const char *Watch_StopReason(const tRun *run, int code) {
  const tRunSettings *s = run->settings;
  if (code == FLOWRUN_STOPPED) return "a stop signal";
  if (code == FLOWRUN_BLOWUP) return "the state blew up";
  if (code != FLOWRUN_OK) return "a result file failed";
  if (s->maxSteps && run->iterations >= s->maxSteps) return "the step limit";
  // Near 1 s neighbouring doubles lie about 2e-16 apart, so this tolerance amounts to equality
  // there.
  if (Config_Given(s->timeStop) && fabs(run->solver->time - s->timeStop) < 1e-20)
    return "the stopping time";
  if (Config_Given(s->lInfStop) && run->solver->lInf <= s->lInfStop) return "the L^infty residual";
  if (s->residualDrop > 0 && fallenBy(run, s->residualDrop)) return "the residual drop";
  return nullptr;
}

static void results(const tRunSettings *s) {
  if (!s->outPath) return;  // under mpirun, a process that writes no files
  Console_Printf("Results: %s", s->outPath);
  if (Config_Given(s->snapStep)) Console_Printf(" (snapshots %s<time>)", s->outPath);
  if (!Config_IsDash(s->convPath)) Console_Printf(", %s", s->convPath);
  if (!Config_IsDash(s->statPath)) Console_Printf(", %s", s->statPath);
  if (s->historyPath) Console_Printf(", %s", s->historyPath);
  Console_Printf("\n");
}

void Watch_Finish(tRun *run, int code) {
  tWatch *p = run->watch;
  if (!p) return;
  run->watch = nullptr;
  // The step count must be above 0 because the summary divides by it.
  if (run->settings->watch && run->iterations > 0) {
    const char *reason = Watch_StopReason(run, code);
    double elapsed = wallNow() - p->startWall;
    Console_FreshLine();
    Console_Printf("Done: %d steps to t = %0.10g s in %.3g s (%.3g ms/step): %s\n", run->iterations,
                   run->solver->time, elapsed, 1000.0 * elapsed / run->iterations,
                   reason ? reason : "the stop");
    Console_Printf("Residuals fell by");
    for (int e = 0; e < 5; e++) {
      // An equation whose scale is 0 counts here as not having fallen, unlike in normalised, which
      // would give its plain value.
      double n = p->scale[e] > 0 ? p->residual[e] / p->scale[e] : 1;
      Console_Printf(" %s %.2f", kEquation[e], n > 0 ? -log10(n) : INFINITY);
    }
    Console_Printf(" orders\n");
    if (code == FLOWRUN_OK || code == FLOWRUN_STOPPED) results(run->settings);
    Console_Flush();
  }
  // Outside the printing block, so a record kept without console lines is freed too.
  delete p;
}

// The pointer leads into the record: the next Watch_Step overwrites the values and Watch_Finish
// frees them.
const double *Watch_Residuals(const tRun *run) {
  return run->watch ? run->watch->residual : nullptr;
}
