// Result files written under a temporary name and renamed into place (see
// outfile.h). Paths are pool strings; a link chain is followed for at most
// 40 links, as the kernel does, and a longer one fails with ELOOP.
#include "outfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "memory.h"

static const char tmpPrefix[] = ".flowchain~";
enum { MAX_LINKS = 40 };

static unsigned tmpCounter;  // numbers the temporaries of this process

// a + b as a new pool string, or none.
static char *join(const char *a, size_t na, const char *b) {
  size_t nb = strlen(b);
  char *s = (char *)Memory_Get(na + nb + 1);
  if (!s) return nullptr;
  memcpy(s, a, na);
  memcpy(s + na, b, nb + 1);
  return s;
}

static char *copyOf(const char *s) { return join(s, strlen(s), ""); }

// Length of the folder part of path, its last "/" included (0 for none).
static size_t folderLength(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? (size_t)(slash - path + 1) : 0;
}

// The link's text, or none when path is not a symbolic link (or unreadable).
static char *linkText(const char *path) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return nullptr;
  size_t size = (size_t)st.st_size + 1 < 256 ? 256 : (size_t)st.st_size + 1;
  char *text = (char *)Memory_Get(size);
  ssize_t n = text ? readlink(path, text, size - 1) : -1;
  if (n < 0) {
    Memory_Free(text);
    return nullptr;
  }
  text[n] = '\0';
  return text;
}

// Where path's chain of symbolic links ends (path itself when it is none),
// as a pool string; none when the chain is too long or memory is short.
static char *resolveTarget(const char *path) {
  char *at = copyOf(path);
  for (int links = 0; at; links++) {
    char *text = linkText(at);
    if (!text) return at;
    if (links == MAX_LINKS) {
      Memory_Free(text);
      Memory_Free(at);
      errno = ELOOP;
      return nullptr;
    }
    char *next = text[0] == '/' ? copyOf(text) : join(at, folderLength(at), text);
    Memory_Free(text);
    Memory_Free(at);
    at = next;
  }
  return nullptr;
}

// A device or a pipe is written in place; anything else (or nothing yet)
// is replaced by renaming.
static int inPlace(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode);
}

// 0 when an existing target could not be opened for writing in its place
// (a directory, a file without write permission), errno telling why; a
// rename would otherwise replace what a plain open would refuse.
static int replaceAllowed(const char *target) {
  struct stat st;
  if (stat(target, &st) != 0) return 1;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return 0;
  }
  return access(target, W_OK) == 0;
}

// Creates a fresh temporary file in target's folder: *tmp its name.
static FILE *createTemporary(const char *target, char **tmp) {
  size_t folder = folderLength(target);
  for (int tries = 0; tries < 100; tries++) {
    char name[64];
    snprintf(name, sizeof name, "%s%ld~%u", tmpPrefix, (long)getpid(), ++tmpCounter);
    *tmp = join(target, folder, name);
    if (!*tmp) return nullptr;
    int fd = open(*tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file) return file;
    int saved = errno;
    if (fd >= 0) {
      close(fd);
      unlink(*tmp);
    }
    Memory_Free(*tmp);
    *tmp = nullptr;
    if (saved != EEXIST) {
      errno = saved;
      return nullptr;
    }
  }
  errno = EEXIST;
  return nullptr;
}

static void freeRecord(tOutFile *f) {
  int saved = errno;
  Memory_Free(f->tmp);
  Memory_Free(f->target);
  Memory_Free(f->path);
  Memory_Free(f);
  errno = saved;
}

tOutFile *OutFile_Open(const char *path) {
  tOutFile *f = (tOutFile *)Memory_GetZeroed(1, sizeof *f);
  if (!f) return nullptr;
  f->path = copyOf(path);
  f->target = f->path ? resolveTarget(path) : nullptr;
  if (f->target) {
    if (inPlace(f->target)) f->file = fopen(f->target, "wb");
    else if (replaceAllowed(f->target)) f->file = createTemporary(f->target, &f->tmp);
  }
  if (f->file) return f;
  freeRecord(f);
  return nullptr;
}

int OutFile_Failed(const tOutFile *f) { return f && ferror(f->file); }

// Checks and closes f's stream (flush, fsync of a temporary, close);
// OUTFILE_OK or OUTFILE_WRITE. The record stays.
static int finishStream(tOutFile *f) {
  int bad = ferror(f->file) != 0;
  bad |= fflush(f->file) != 0;
  if (f->tmp) bad |= fsync(fileno(f->file)) != 0;
  bad |= fclose(f->file) != 0;
  f->file = nullptr;
  return bad ? OUTFILE_WRITE : OUTFILE_OK;
}

static void removeTemporary(tOutFile *f) {
  int saved = errno;
  if (f->tmp) unlink(f->tmp);
  errno = saved;
}

static int renameIntoPlace(tOutFile *f) {
  if (!f->tmp || rename(f->tmp, f->target) == 0) return OUTFILE_OK;
  removeTemporary(f);
  return OUTFILE_REPLACE;
}

int OutFile_Close(tOutFile *f) {
  if (!f) return OUTFILE_CREATE;
  int status = finishStream(f);
  if (status) removeTemporary(f);
  else status = renameIntoPlace(f);
  freeRecord(f);
  return status;
}

void OutFile_Discard(tOutFile *f) {
  if (!f) return;
  fclose(f->file);
  f->file = nullptr;
  removeTemporary(f);
  freeRecord(f);
}

// Checks and closes every member; the index of the first failure (its
// status into *status), or -1 when all went well.
static int finishSet(tOutFile *const *files, int n, int *status) {
  int first = -1;
  for (int i = 0; i < n; i++) {
    int s = files[i] ? finishStream(files[i]) : OUTFILE_CREATE;
    if (s && first < 0) {
      first = i;
      *status = s;
    }
  }
  return first;
}

// Renames every member into place, the key (the last) after the others and
// only once its old file is gone; the index of the first failure, or -1.
static int renameSet(tOutFile *const *files, int n, int *status) {
  tOutFile *key = files[n - 1];
  if (key->tmp && unlink(key->target) != 0 && errno != ENOENT) {
    *status = OUTFILE_REPLACE;
    return n - 1;
  }
  for (int i = 0; i < n; i++) {
    if (renameIntoPlace(files[i]) == OUTFILE_OK) continue;
    *status = OUTFILE_REPLACE;
    return i;
  }
  return -1;
}

int OutFile_CloseSet(tOutFile *const *files, int n, int *failed) {
  int status = OUTFILE_OK;
  int first = finishSet(files, n, &status);
  if (first < 0 && n > 0) first = renameSet(files, n, &status);
  for (int i = 0; i < n; i++) {
    if (!files[i]) continue;
    if (status) removeTemporary(files[i]);
    freeRecord(files[i]);
  }
  if (failed) *failed = first;
  return status;
}

const char *OutFile_Verb(int status) {
  switch (status) {
    case OUTFILE_CREATE: return "create";
    case OUTFILE_WRITE: return "write";
    case OUTFILE_REPLACE: return "replace";
    default: return nullptr;
  }
}

// The process number in a temporary's name, or -1 when name is not one.
static long temporaryOwner(const char *name) {
  size_t n = sizeof tmpPrefix - 1;
  if (strncmp(name, tmpPrefix, n) != 0) return -1;
  const char *at = name + n;
  char *end;
  long pid = strtol(at, &end, 10);
  if (end == at || *end != '~' || pid <= 0 || at[0] == '-' || at[0] == '+') return -1;
  const char *count = end + 1;
  if (*count == '\0') return -1;
  for (const char *c = count; *c; c++)
    if (*c < '0' || *c > '9') return -1;
  return pid;
}

int OutFile_IsTemporary(const char *name) { return name && temporaryOwner(name) > 0; }

// 1 when the temporary file at path (owned by process pid) is a stale one
// of ours: a plain file of this user whose process has ended.
static int staleTemporary(const char *path, long pid) {
  if (pid == (long)getpid()) return 0;
  if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) return 0;
  struct stat st;
  return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

int OutFile_RemoveStale(const char *path) {
  char *target = path ? resolveTarget(path) : nullptr;
  if (!target) return 0;
  size_t folder = folderLength(target);
  char *dirName = folder ? join(target, folder, "") : copyOf(".");
  DIR *dir = dirName ? opendir(dirName) : nullptr;
  int removed = 0;
  for (struct dirent *e; dir && (e = readdir(dir)) != nullptr;) {
    long pid = temporaryOwner(e->d_name);
    if (pid <= 0) continue;
    char *name = join(target, folder, e->d_name);
    if (name && staleTemporary(name, pid) && unlink(name) == 0) removed++;
    Memory_Free(name);
  }
  if (dir) closedir(dir);
  Memory_Free(dirName);
  Memory_Free(target);
  return removed;
}
