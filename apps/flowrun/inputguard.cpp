// flowrun's results against its inputs (see inputguard.h).
#include "inputguard.h"

#include <dirent.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exitcodes.h"
#include "fileguard.h"
#include "medit.h"

enum { MAX_WALK = 10000000 };  // snapshot times walked for one name

// One result path; 0 or the exit code after the message.
static int check(const std::string &path) { return Config_CheckResult(path.c_str()); }

// The snapshot time after target, as the run loop moves it.
static double nextTime(const tRunSettings *s, double target) {
  target += s->snapStep;
  if (Config_Given(s->timeStop) && target > s->timeStop) target = s->timeStop;
  return target;
}

static int sameName(double time, const char *suffix) {
  char number[32];
  snprintf(number, sizeof number, "%0.10g", time);
  return strcmp(number, suffix) == 0;
}

// 1 when the run's snapshot times form the name "<out><suffix>" (suffix a
// time as "%0.10g" writes it), among the first MAX_WALK of them.
static int writesSnapshot(const tRunSettings *s, const char *suffix) {
  if (!Config_Given(s->snapStep)) return 0;
  char *end;
  double t = strtod(suffix, &end);
  if (end == suffix || *end || !std::isfinite(t)) return 0;
  if (!s->restart && sameName(s->startTime, suffix)) return 1;
  // The name is formed only near t: compare the names there alone.
  double near = 1e-9 * fabs(t) + 1e-300;
  double target = nextTime(s, s->startTime);
  for (long k = 0; k < MAX_WALK; k++) {
    if (fabs(target - t) <= near && sameName(target, suffix)) return 1;
    if (target > t + near) return 0;
    if (Config_Given(s->timeStop) && !(target < s->timeStop)) return 0;
    target = nextTime(s, target);
  }
  return 0;
}

// The snapshots that would replace an existing file: every "<out><time>"
// in the output solution's folder that the run writes.
static int checkSnapshots(const tRunSettings *s) {
  if (!Config_Given(s->snapStep)) return 0;
  const char *slash = strrchr(s->outPath, '/');
  std::string folder = slash ? std::string(s->outPath, slash - s->outPath + 1) : "./";
  const char *stem = slash ? slash + 1 : s->outPath;
  size_t n = strlen(stem);
  DIR *dir = opendir(folder.c_str());
  int code = 0;
  for (struct dirent *e; !code && dir && (e = readdir(dir)) != nullptr;) {
    if (strncmp(e->d_name, stem, n) != 0 || !e->d_name[n]) continue;
    std::string name = s->outPath + std::string(e->d_name + n);
    // Most names are earlier snapshots, refused by nothing: walk for the few.
    if (FileGuard_Refuses(name.c_str()) && writesSnapshot(s, e->d_name + n))
      code = check(name);
  }
  if (dir) closedir(dir);
  return code;
}

int InputGuard_Check(const tRunSettings *s) {
  int code = check(s->outPath);
  if (!code && !Config_IsDash(s->convPath)) code = check(s->convPath);
  if (!code && !Config_IsDash(s->statPath)) code = check(s->statPath);
  if (!code && s->historyPath) code = check(s->historyPath);
  for (int i = 0; !code && s->meditOn && i < MEDIT_DUAL_FILES; i++)
    code = check(std::string(s->configPath) + Medit_Ending(i));
  if (!code) code = checkSnapshots(s);
  // The statistics (or the history) under the output solution's name
  // would replace it at every save.
  const char *results[4] = {s->outPath, Config_IsDash(s->convPath) ? nullptr : s->convPath,
                            Config_IsDash(s->statPath) ? nullptr : s->statPath, s->historyPath};
  if (!code && FileGuard_Distinct(results, 4) != FILEGUARD_OK) code = FLOWRUN_CONFIG;
  return code;
}
