// The force history (see history.h).
#include "history.h"

#include "console.h"
#include "exitcodes.h"
#include "memory.h"
#include "run.h"

// Keeps the force history file of a run: History_Open picks the faces and cells and writes the
// header, History_Due tells when a row is wanted, History_Write sums the forces and appends it,
// and History_Close ends the file. They share the record in run->history, which stays unset
// without forces, so writing and closing then do nothing. No row may be written after the close.
static int fileError(const char *verb, const char *path) {
  Console_FreshLine();
  Console_Printf("Error: Can't %s file '%s'\n", verb, path);
  return FLOWRUN_FILE;
}

int History_Open(tRun *run) {
  const tRunSettings *s = run->settings;
  if (!s->forces) return 0;
  tHistory *h = (tHistory *)Memory_Get(sizeof(tHistory));
  if (!h) return Config_NoMemory();
  h->faces = Forces_Faces(run->solver, s->forces->wanted, s->forces->maxWanted);
  // Room for at least one entry, so that null means failure even when no face was selected.
  h->cells = h->faces ? (uint32_t *)Memory_Get((h->faces->n ? h->faces->n : 1) * sizeof(uint32_t))
                      : nullptr;
  if (!h->cells) return Config_NoMemory();
  h->nCells = Forces_Cells(h->faces, h->cells);
  h->file = fopen(s->historyPath, "wb");
  if (!h->file) return fileError("create", s->historyPath);
  // Set before the header is written, so History_Close can still close the file if that write
  // fails.
  run->history = h;
  ForceReport_Header(h->file);
  return fflush(h->file) == 0 ? 0 : fileError("write", s->historyPath);
}

int History_Due(const tRun *run, int saved) {
  const tRunSettings *s = run->settings;
  if (!s->forcesOn) return 0;
  // A forceEvery of 0 leaves rows at saves only and must be tested before the modulo; with 10,
  // iteration 20 is due and 25 only if saved.
  return saved || (s->forceEvery && run->iterations % s->forceEvery == 0);
}

int History_Write(tRun *run) {
  tHistory *h = run->history;
  if (!h) return 0;
  const tForceSpec *spec = run->settings->forces;
  tForceSum sum;
  Forces_Sum(h->faces, run->solver, spec->mu, &spec->gas, spec->point, &sum);
  tForceFigures figures;
  ForceReport_Figures(spec, &sum, &figures);
  ForceReport_Row(h->file, run->iterations, run->solver->time, &figures);
  // Flushing each row makes a write error show at that step.
  if (fflush(h->file) == 0 && !ferror(h->file)) return 0;
  return fileError("write", run->settings->historyPath);
}

int History_Close(tRun *run, int code) {
  tHistory *h = run->history;
  if (!h || !h->file) return code;
  int bad = fclose(h->file) != 0;
  h->file = nullptr;
  // An earlier failure code takes precedence over a failed close.
  if (bad && code == 0) return fileError("write", run->settings->historyPath);
  return code;
}
