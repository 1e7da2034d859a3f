// Result files of a run, each written whole under a temporary name and then
// renamed over its final name. Statistics and solutions are created in
// binary mode so that every line ends in a single line feed.
#include "saves.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "console.h"
#include "exitcodes.h"
#include "medit.h"
#include "memory.h"

// stem + ending as a new pool string (none when memory runs out).
static char *joinName(const char *stem, const char *ending) {
  size_t a = strlen(stem), b = strlen(ending);
  char *name = (char *)Memory_Get(a + b + 1);
  if (!name) return nullptr;
  memcpy(name, stem, a);
  memcpy(name + a, ending, b + 1);
  return name;
}

static int fileError(const char *what, const char *path) {
  Console_FreshLine();
  Console_Printf("Error: Can't %s file '%s'\n", what, path);
  return FLOWRUN_FILE;
}

// A device or a pipe given as the path (say /dev/null) is written in place,
// so that a save never puts a plain file where the device was; everything
// else is replaced by renaming.
static int replaceable(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0) return 1;
  return !(S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode));
}

// Opens the temporary file of path (*tmp receives its name), or path itself
// when it is a device or a pipe (*tmp none).
static FILE *beginFile(const char *path, char **tmp) {
  if (!replaceable(path)) {
    *tmp = nullptr;
    FILE *file = fopen(path, "wb");
    if (!file) fileError("create", path);
    return file;
  }
  *tmp = joinName(path, SAVES_TMP_SUFFIX);
  FILE *file = *tmp ? fopen(*tmp, "wb") : nullptr;
  if (!file) {
    fileError("create", path);
    Memory_Free(*tmp);
  }
  return file;
}

// Closes the temporary file and renames it over path; on any failure the
// temporary file goes and the old file stays.
static int commitFile(FILE *file, char *tmp, const char *path) {
  int bad = ferror(file);
  bad |= fclose(file) != 0;
  int code = 0;
  if (!tmp) {
    if (bad) code = fileError("write", path);
  } else if (bad) {
    remove(tmp);
    code = fileError("write", path);
  } else if (rename(tmp, path) != 0) {
    remove(tmp);
    code = fileError("replace", path);
  }
  Memory_Free(tmp);
  return code;
}

static int writeStatistics(tRun *run) {
  const char *path = run->settings->statPath;
  char *tmp;
  FILE *file = beginFile(path, &tmp);
  if (!file) return FLOWRUN_FILE;
  fprintf(file, "Iterations: %i\n", run->iterations);
  fprintf(file, "Time: %0.10g s\n", Run_Clock() - run->startClock);
  fprintf(file, "Memory used: %i KB\n", (int)(Memory_PeakBytes() / 1024));
  fprintf(file, "Physical time: %0.10g s\n", run->solver->time);
  fprintf(file, "L^infty: %0.10g\n", run->solver->lInf);
  return commitFile(file, tmp, path);
}

static int writeSolution(tRun *run, const char *path) {
  char *tmp;
  FILE *file = beginFile(path, &tmp);
  if (!file) return FLOWRUN_FILE;
  Mesh_Write(run->mesh, nullptr, file);
  return commitFile(file, tmp, path);
}

void Saves_Medit(tRun *run) {
  const char *stem = run->settings->configPath;
  Medit_WriteDualStaged(run->dual, stem, SAVES_TMP_SUFFIX, run->mesh->kappa);
  // Without its .mesh file the set is not usable: keep the old set whole.
  char *meshName = joinName(stem, Medit_Ending(0));
  char *tmpMesh = meshName ? joinName(meshName, SAVES_TMP_SUFFIX) : nullptr;
  FILE *probe = tmpMesh ? fopen(tmpMesh, "rb") : nullptr;
  int complete = probe != nullptr;
  if (probe) fclose(probe);
  Memory_Free(tmpMesh);
  Memory_Free(meshName);
  for (int i = 0; i < MEDIT_DUAL_FILES; i++) {
    char *to = joinName(stem, Medit_Ending(i));
    char *from = to ? joinName(to, SAVES_TMP_SUFFIX) : nullptr;
    if (from && (!complete || rename(from, to) != 0)) remove(from);
    Memory_Free(from);
    Memory_Free(to);
  }
}

int Saves_Snapshot(tRun *run, double time) {
  const char *out = run->settings->outPath;
  size_t n = strlen(out) + 32;
  char *name = (char *)Memory_Get(n);
  if (!name) return fileError("create", out);
  snprintf(name, n, "%s%0.10g", out, time);
  int code = writeSolution(run, name);
  Memory_Free(name);
  return code;
}

int Saves_Save(tRun *run) {
  tRunSettings *s = run->settings;
  tSolver *solver = run->solver;
  if (!Config_IsDash(s->statPath)) {
    int code = writeStatistics(run);
    if (code) return code;
  }
  Solver_UpdateMesh(solver);
  int code = writeSolution(run, s->outPath);
  if (code) return code;
  if (s->meditOn && !(Run_Clock() - run->lastSaveClock > 300.0)) Saves_Medit(run);
  if (fabs(solver->time - solver->target) < 1e-20 && Config_Given(s->snapStep)) {
    code = Saves_Snapshot(run, solver->time);
    if (code) return code;
    if (s->meditOn) Saves_Medit(run);
    solver->target += s->snapStep;
    if (Config_Given(s->timeStop) && solver->target > s->timeStop) solver->target = s->timeStop;
  }
  run->lastSaveClock = Run_Clock();
  return 0;
}
