// Result files of a run (see saves.h). Statistics and solutions are
// written in binary mode so that every line ends in a single line feed.
#include "saves.h"

#include <unistd.h>

#include <cmath>
#include <cstring>

#include "console.h"
#include "exitcodes.h"
#include "linrecon.h"
#include "medit.h"
#include "memory.h"
#include "outfile.h"

int Saves_FileError(const char *verb, const char *path) {
  Console_FreshLine();
  Console_Printf("Error: Can't %s file '%s'\n", verb, path);
  return FLOWRUN_FILE;
}


static tOutFile *beginFile(const char *path) {
  tOutFile *f = OutFile_Open(path);
  if (!f) Saves_FileError("create", path);
  return f;
}

// Finishes f (opened on path); 0, or FLOWRUN_FILE after the error line.
static int commitFile(tOutFile *f, const char *path) {
  int status = OutFile_Close(f);
  return status ? Saves_FileError(OutFile_Verb(status), path) : 0;
}

// A dash stands for no file at all, so there is no path to look beside.
static void removeStaleBeside(const char *path) {
  if (!Config_IsDash(path)) OutFile_RemoveStale(path);
}

void Saves_RemoveStale(const tRunSettings *s) {
  removeStaleBeside(s->outPath);
  removeStaleBeside(s->convPath);
  removeStaleBeside(s->statPath);
  if (s->meditOn) OutFile_RemoveStale(s->configPath);
}

static int writeStatistics(tRun *run) {
  const char *path = run->settings->statPath;
  tOutFile *f = beginFile(path);
  if (!f) return FLOWRUN_FILE;
  fprintf(f->file, "Iterations: %i\n", run->iterations);
  fprintf(f->file, "Time: %0.10g s\n", Run_Clock() - run->startClock);
  size_t peak = run->poolPeak ? run->poolPeak : Memory_PeakBytes();
  fprintf(f->file, "Memory used: %i KB\n", (int)(peak / 1024));
  fprintf(f->file, "Physical time: %0.10g s\n", run->solver->time);
  fprintf(f->file, "L^infty: %0.10g\n", run->solver->lInf);
  if (LinRecon_Active(run->solver))  // second order only: a first-order file keeps its lines
    fprintf(f->file, "Positivity fallbacks: %llu face states\n",
            (unsigned long long)LinRecon_Fallbacks(run->solver));
  // Which stop ended the run, where it has a residual drop besides its other
  // stops, and after a blow-up (a file of another run keeps its lines).
  int blown = run->stopped && strcmp(run->stopped, "the state blew up") == 0;
  if (run->stopped && (run->settings->residualDrop > 0 || blown))
    fprintf(f->file, "Stopped by: %s\n", run->stopped);
  return commitFile(f, path);
}

int Saves_BlownUp(tRun *run) {
  run->stopped = Watch_StopReason(run, FLOWRUN_BLOWUP);
  // One process writes them: alone, the main one of a run from part
  // files; a part's run whose whole run is sent (the link's) never.
  int writes = run->output ? run->output->main : !run->link;
  if (writes && !Config_IsDash(run->settings->statPath)) writeStatistics(run);
  return FLOWRUN_BLOWUP;
}

static int writeMeshSolution(tRun *run, const char *path) {
  tOutFile *f = beginFile(path);
  if (!f) return FLOWRUN_FILE;
  Mesh_Write(run->mesh, nullptr, f->file);
  return commitFile(f, path);
}

// The solution at path: by this process from the mesh (brought up to date
// from the solver first where update says), or by every process at once.
static int writeSolution(tRun *run, const char *path, int update) {
  const tRunOutput *out = run->output;
  if (out) return out->solution(out->context, run, path, update);
  if (update) Solver_UpdateMesh(run->solver);
  return writeMeshSolution(run, path);
}

// The statistics are one process's; its code reaches every one.
static int statistics(tRun *run) {
  int main = !run->output || run->output->main;
  int mine = main && !Config_IsDash(run->settings->statPath) ? writeStatistics(run) : 0;
  return run->output ? Run_Agreed(run, mine) : mine;
}

int Saves_Medit(tRun *run) {
  const tRunOutput *out = run->output;
  if (out) return out->medit(out->context, run);
  int status = Medit_WriteDual(run->dual, run->settings->configPath, run->mesh->kappa);
  if (status == MEDIT_NO_MEMORY) return FLOWRUN_SETUP;
  return status ? FLOWRUN_FILE : 0;
}

int Saves_Snapshot(tRun *run, double time) {
  const char *out = run->settings->outPath;
  char *name = nullptr;  // none on a process that only writes its piece
  int code = 0;
  if (out) {
    size_t n = strlen(out) + 32;
    name = (char *)Memory_Get(n);
    if (name) snprintf(name, n, "%s%0.10g", out, time);
    // Checked again as it is written: a name that came into being since
    // the start-up (or lay beyond its walk) is refused all the same.
    code = name ? Config_CheckResult(name) : Saves_FileError("create", out);
  }
  // Every process that writes a piece takes the first process's verdict.
  code = Run_Agreed(run, code);
  if (!code) code = writeSolution(run, name, 0);
  Memory_Free(name);
  return code;
}

int Saves_Save(tRun *run) {
  tRunSettings *s = run->settings;
  tSolver *solver = run->solver;
  int code = statistics(run);
  if (code) return code;
  code = writeSolution(run, s->outPath, 1);
  if (code) return code;
  if (s->meditOn && !Run_Agreed(run, Run_Clock() - run->lastSaveClock > 300.0)) {
    code = Saves_Medit(run);
    if (code) return code;
  }
  if (fabs(solver->time - solver->target) < 1e-20 && Config_Given(s->snapStep)) {
    code = Saves_Snapshot(run, solver->time);
    if (code) return code;
    if (s->meditOn) {
      code = Saves_Medit(run);
      if (code) return code;
    }
    solver->target += s->snapStep;
    if (Config_Given(s->timeStop) && solver->target > s->timeStop) solver->target = s->timeStop;
  }
  run->lastSaveClock = Run_Clock();
  return 0;
}

// Unbuffered, so that each line goes to the file as it is written and a
// failed write leaves nothing behind in the stream to be written later.
int Saves_OpenConvergence(tRun *run) {
  const char *path = run->settings->convPath;
  if ((run->output && !run->output->main) || Config_IsDash(path)) return 0;
  run->conv = fopen(path, "wb");
  if (!run->conv) return Saves_FileError("create", path);
  setvbuf(run->conv, nullptr, _IONBF, 0);
  run->convWhole = 0;
  return 0;
}

// A line that could not be written whole (a full disk) is cut off again, so
// the file ends with the last whole line (a device such as /dev/full cannot
// be cut, and holds nothing).
int Saves_ConvergenceLine(tRun *run) {
  if (!run->conv) return 0;
  char line[192];
  int n = snprintf(line, sizeof line, "%0.10g %0.10g", run->solver->time, run->solver->lInf);
  const tRunSettings *settings = run->settings;
  int residuals = settings->keyed || settings->options.converge > 0 || settings->options.freeze > 0;
  const double *r = residuals ? Watch_Residuals(run) : nullptr;
  if (r)
    n += snprintf(line + n, sizeof line - n, " %0.10g %0.10g %0.10g %0.10g %0.10g", r[0], r[1],
                  r[2], r[3], r[4]);
  n += snprintf(line + n, sizeof line - n, "\n");
  if (fwrite(line, 1, (size_t)n, run->conv) == (size_t)n && !ferror(run->conv)) {
    run->convWhole += n;
    return 0;
  }
  int cut = ftruncate(fileno(run->conv), (off_t)run->convWhole);
  (void)cut;  // the write error is what the user is told
  return Saves_FileError("write", run->settings->convPath);
}

int Saves_CloseConvergence(tRun *run, int code) {
  if (!run->conv) return code;
  int bad = fclose(run->conv) != 0;
  run->conv = nullptr;
  if (bad && code == 0) return Saves_FileError("write", run->settings->convPath);
  return code;
}
