// The run's inputs and the check of its results (see fileguard.h). The
// list is newest first; every entry and its name come from malloc.
#include "fileguard.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console.h"
#include "memory.h"
#include "outfile.h"

namespace {

struct tInput {
  char *name;     // as the program named it
  dev_t dev;
  ino_t ino;
  FILE *stream;   // while open, else none
  tInput *next;   // the input recorded before
};

}  // namespace

static tInput *inputs;

int FileGuard_Input(const char *path, FILE *stream) {
  if (!path) return 1;
  struct stat st;
  if (stream ? fstat(fileno(stream), &st) != 0 : stat(path, &st) != 0) return 1;
  tInput *in = (tInput *)malloc(sizeof *in);
  char *name = (char *)malloc(strlen(path) + 1);
  if (!in || !name) {
    free(in);
    free(name);
    return 0;
  }
  strcpy(name, path);
  *in = {name, st.st_dev, st.st_ino, stream, inputs};
  inputs = in;
  return 1;
}

void FileGuard_Closed(FILE *stream) {
  for (tInput *in = inputs; stream && in; in = in->next)
    if (in->stream == stream) in->stream = nullptr;
}

const char *FileGuard_NameOf(FILE *stream) {
  for (tInput *in = inputs; stream && in; in = in->next)
    if (in->stream == stream) return in->name;
  return nullptr;
}

void FileGuard_Forget(void) {
  while (inputs) {
    tInput *next = inputs->next;
    free(inputs->name);
    free(inputs);
    inputs = next;
  }
}

// The input that st is, still under its name; none.
static const tInput *inputOf(const struct stat *st) {
  for (const tInput *in = inputs; in; in = in->next) {
    if (in->dev != st->st_dev || in->ino != st->st_ino) continue;
    struct stat now;
    if (stat(in->name, &now) == 0 && now.st_dev == in->dev && now.st_ino == in->ino) return in;
  }
  return nullptr;
}

// "a FIFO", "a socket", "a block device" for the kinds no result may be.
static const char *refusedKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISBLK(mode)) return "a block device";
  return nullptr;
}

// What FileGuard_Result finds for path, with the kind or the input it
// names; nothing printed.
static int classify(const char *path, const char **kind, const tInput **in) {
  *kind = nullptr;
  *in = nullptr;
  if (!path) return FILEGUARD_OK;
  char *target = OutFile_Target(path);
  if (!target) return errno == EACCES ? FILEGUARD_LINK : FILEGUARD_OK;  // else the writer says why
  struct stat st;
  int exists = stat(target, &st) == 0;
  Memory_Free(target);
  if (!exists || S_ISCHR(st.st_mode)) return FILEGUARD_OK;
  *kind = refusedKind(st.st_mode);
  if (*kind) return FILEGUARD_KIND;
  *in = inputOf(&st);
  return *in ? FILEGUARD_INPUT : FILEGUARD_OK;
}

int FileGuard_Refuses(const char *path) {
  const char *kind;
  const tInput *in;
  return classify(path, &kind, &in) != FILEGUARD_OK;
}

int FileGuard_Result(const char *path) {
  const char *kind;
  const tInput *in;
  int reason = classify(path, &kind, &in);
  if (reason == FILEGUARD_OK) return reason;
  Console_FreshLine();
  if (reason == FILEGUARD_LINK)
    Console_Printf("Error: The result file '%s' leads through a symbolic link that another user "
                   "owns in a sticky folder open to all: such a link is not followed\n",
                   path);
  else if (reason == FILEGUARD_KIND)
    Console_Printf("Error: The result file '%s' is %s: a result goes to a regular file, a "
                   "terminal or a device such as /dev/null\n",
                   path, kind);
  else
    Console_Printf("Error: The result file '%s' would overwrite the input file '%s'\n", path,
                   in->name);
  return reason;
}

// The file a result path writes, by what the kernel says: the end of its
// link chain, or where it will be made (its folder and its name); 0 when
// neither can be told.
namespace {
struct tWhere {
  dev_t dev;
  ino_t ino;
  int exists;      // the file is there (else dev, ino: of its folder)
  std::string name;  // the file's own name, without the folder
};
}  // namespace

static int whereOf(const char *path, tWhere *w) {
  char *target = OutFile_Target(path);
  if (!target) return 0;
  std::string t = target;
  Memory_Free(target);
  struct stat st;
  size_t slash = t.rfind('/');
  w->name = slash == std::string::npos ? t : t.substr(slash + 1);
  w->exists = stat(t.c_str(), &st) == 0;
  if (!w->exists) {
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : t.substr(0, slash);
    if (stat(folder.c_str(), &st) != 0) return 0;
  }
  w->dev = st.st_dev;
  w->ino = st.st_ino;
  return 1;
}

// 1 when paths a and b would write one file.
static int sameResult(const char *a, const char *b) {
  tWhere x, y;
  if (!whereOf(a, &x) || !whereOf(b, &y) || x.exists != y.exists) return 0;
  if (x.dev != y.dev || x.ino != y.ino) return 0;
  return x.exists || x.name == y.name;
}

int FileGuard_Distinct(const char *const *results, int n) {
  for (int i = 0; i < n; i++)
    for (int j = i + 1; results[i] && j < n; j++) {
      if (!results[j] || !sameResult(results[i], results[j])) continue;
      Console_FreshLine();
      Console_Printf("Error: The result files '%s' and '%s' are one file: the one would replace "
                     "the other\n", results[i], results[j]);
      return FILEGUARD_INPUT;
    }
  return FILEGUARD_OK;
}

int FileGuard_Files(const char *const *inputs, const char *const *results) {
  for (; *inputs; inputs++) {
    if (FileGuard_Input(*inputs, nullptr)) continue;
    Console_FreshLine();
    Console_Printf("Error: Not enough memory to record the input file '%s'\n", *inputs);
    return FILEGUARD_INPUT;
  }
  int n = 0;
  for (; results[n]; n++) {
    int reason = FileGuard_Result(results[n]);
    if (reason != FILEGUARD_OK) return reason;
  }
  return FileGuard_Distinct(results, n);
}
