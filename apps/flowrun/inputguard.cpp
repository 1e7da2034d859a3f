// Results against inputs (see inputguard.h). Paths are compared as the
// kernel sees them: identity of existing files, realpath of the folder for
// names still to be made.
#include "inputguard.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "console.h"
#include "exitcodes.h"
#include "medit.h"

namespace {

struct tInput {
  const char *path;  // as named in the configuration
  bool exists;
  dev_t dev;
  ino_t ino;
  std::string resolved;  // realpath, empty when it has none
};

}  // namespace

// realpath of path, or empty.
static std::string resolved(const std::string &path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// The name a path that does not exist yet would get: its resolved folder
// and its last component; empty when the folder cannot be resolved.
static std::string futureName(const std::string &path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string base = resolved(folder);
  return base.empty() || last.empty() ? std::string() : base + "/" + last;
}

static tInput inputOf(const char *path) {
  tInput in = {path, false, 0, 0, path ? resolved(path) : std::string()};
  struct stat st;
  if (path && stat(path, &st) == 0) in = {path, true, st.st_dev, st.st_ino, in.resolved};
  return in;
}

// 1 when writing result would write over input.
static int sameFile(const std::string &result, const tInput &in) {
  if (!in.path) return 0;
  struct stat st;
  if (stat(result.c_str(), &st) == 0) return in.exists && st.st_dev == in.dev && st.st_ino == in.ino;
  if (errno != ENOENT) return 0;
  // Not made yet: where it would be made against where the input is.
  std::string name = futureName(result);
  return !name.empty() && name == in.resolved;
}

static int clash(const std::string &result, const tInput *inputs, int n) {
  for (int i = 0; i < n; i++) {
    if (!sameFile(result, inputs[i])) continue;
    Console_FreshLine();
    Console_Printf("Error: The result file '%s' would overwrite the input file '%s'\n",
                   result.c_str(), inputs[i].path);
    return FLOWRUN_CONFIG;
  }
  return 0;
}

static std::string snapshotName(const char *out, double time) {
  char number[32];
  snprintf(number, sizeof number, "%0.10g", time);
  return std::string(out) + number;
}

// Every snapshot name the run will write, as the run loop moves its target.
static int checkSnapshots(const tRunSettings *s, const tInput *inputs, int n) {
  if (!Config_Given(s->snapStep)) return 0;
  if (!s->restart) {
    int code = clash(snapshotName(s->outPath, s->startTime), inputs, n);
    if (code) return code;
  }
  if (!Config_Given(s->timeStop)) return 0;  // unbounded: names cannot be listed
  double target = s->startTime + s->snapStep;
  if (target > s->timeStop) target = s->timeStop;
  for (int k = 0; k <= SETTINGS_MAX_SNAPSHOTS; k++) {
    int code = clash(snapshotName(s->outPath, target), inputs, n);
    if (code || !(target < s->timeStop)) return code;
    target += s->snapStep;
    if (target > s->timeStop) target = s->timeStop;
  }
  return 0;
}

int InputGuard_Check(const tRunSettings *s) {
  const tInput inputs[3] = {inputOf(s->gridPath), inputOf(s->dmshPath), inputOf(s->solPath)};
  const int n = 3;
  int code = clash(s->outPath, inputs, n);
  if (!code && !Config_IsDash(s->convPath)) code = clash(s->convPath, inputs, n);
  if (!code && !Config_IsDash(s->statPath)) code = clash(s->statPath, inputs, n);
  if (!code && s->historyPath) code = clash(s->historyPath, inputs, n);
  for (int i = 0; !code && s->meditOn && i < MEDIT_DUAL_FILES; i++)
    code = clash(std::string(s->configPath) + Medit_Ending(i), inputs, n);
  if (!code) code = checkSnapshots(s, inputs, n);
  return code;
}
