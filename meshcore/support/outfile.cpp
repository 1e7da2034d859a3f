// Result files written under a temporary name and renamed into place (see
// outfile.h). Paths are pool strings; a link chain is followed for at most
// 40 links, as the kernel does, and a longer one fails with ELOOP; each
// link only as the kernel's rule for links in shared folders allows.
#include "outfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "memory.h"

static const char tmpPrefix[] = ".flowchain~";
enum { MAX_LINKS = 40 };

static unsigned tmpCounter;  // numbers the temporaries of this process

enum { ID_DIGITS = 12 };  // hexadecimal digits of a run's identity in its temporaries' names

// FNV-1a over text, continuing from h.
static uint64_t hashText(uint64_t h, const char *text) {
  for (const char *c = text; *c; c++) h = (h ^ (unsigned char)*c) * 1099511628211ULL;
  return (h ^ 0xff) * 1099511628211ULL;  // a separator, so "ab"+"c" differs from "a"+"bc"
}

// The first line of a small file, or empty when it cannot be read.
static void firstLine(const char *path, char *line, size_t size) {
  line[0] = '\0';
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t n = read(fd, line, size - 1);
  close(fd);
  line[n > 0 ? n : 0] = '\0';
  line[strcspn(line, "\n")] = '\0';
}

// The identity of the system this process numbers its processes in: the
// host's name, the kernel's boot (its random boot id) and the PID namespace
// (its inode), hashed into ID_DIGITS hexadecimal digits; "0" when the boot
// or the namespace cannot be told (no /proc), so that no sweep trusts a
// process number. Asked afresh for every temporary: a process that moved
// into another namespace names its files as that namespace's.
static void runIdentity(char id[ID_DIGITS + 1]) {
  char boot[64], space[64];
  firstLine("/proc/sys/kernel/random/boot_id", boot, sizeof boot);
  ssize_t n = readlink("/proc/self/ns/pid", space, sizeof space - 1);
  space[n > 0 ? n : 0] = '\0';
  struct utsname host;
  if (!boot[0] || n <= 0 || uname(&host) != 0) {
    strcpy(id, "0");
    return;
  }
  uint64_t h = hashText(hashText(hashText(14695981039346656037ULL, host.nodename), boot), space);
  snprintf(id, ID_DIGITS + 1, "%012llx", (unsigned long long)(h & 0xffffffffffffULL));
}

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

// The folder that holds path's last component, as a pool string ("." for
// none), or none when memory is short.
static char *folderOf(const char *path) {
  size_t n = folderLength(path);
  return n ? join(path, n, "") : copyOf(".");
}

// The kernel's rule for following a symbolic link (protected_symlinks): a
// link in a folder that is sticky and writable by all is followed only by
// its owner, or when the folder's owner owns it too. Applied whatever the
// kernel is set to, so a result never goes where another user's link in a
// shared folder such as /tmp points.
static int mayFollow(const char *link, const struct stat *st) {
  if (st->st_uid == geteuid()) return 1;
  char *folder = folderOf(link);
  struct stat dir;
  int known = folder && stat(folder, &dir) == 0;
  Memory_Free(folder);
  if (!known) return 0;
  if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return 1;
  return dir.st_uid == st->st_uid;
}

// The link's text, or none when path is not a symbolic link (or unreadable);
// *refused set when it is one that may not be followed.
static char *linkText(const char *path, int *refused) {
  struct stat st;
  *refused = 0;
  if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return nullptr;
  if (!mayFollow(path, &st)) {
    *refused = 1;
    return nullptr;
  }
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
// as a pool string; none when the chain is too long (ELOOP), holds a link
// that may not be followed (EACCES) or memory is short.
static char *resolveTarget(const char *path) {
  char *at = copyOf(path);
  for (int links = 0; at; links++) {
    int refused;
    char *text = linkText(at, &refused);
    if (!text) {
      if (!refused) return at;
      Memory_Free(at);
      errno = EACCES;
      return nullptr;
    }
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

char *OutFile_Target(const char *path) { return path ? resolveTarget(path) : nullptr; }

// 1 when an existing target is a character device (a terminal, /dev/null),
// written in place; 0 for anything else (or nothing yet), replaced by
// renaming; -1 (errno ENXIO) for a FIFO, a socket or a block device, which
// are no place for a result: opening a FIFO that no one reads would wait for
// ever.
static int inPlace(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  if (S_ISCHR(st.st_mode)) return 1;
  if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && !S_ISBLK(st.st_mode)) return 0;
  errno = ENXIO;
  return -1;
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
  char id[ID_DIGITS + 1];
  runIdentity(id);
  for (int tries = 0; tries < 100; tries++) {
    char name[64];
    snprintf(name, sizeof name, "%s%s~%ld~%u", tmpPrefix, id, (long)getpid(), ++tmpCounter);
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
  int kind = f->target ? inPlace(f->target) : -1;
  if (kind > 0) f->file = fopen(f->target, "wb");
  else if (kind == 0 && replaceAllowed(f->target)) f->file = createTemporary(f->target, &f->tmp);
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

// A decimal number at at (no sign, no blank): its end, or none.
static const char *digits(const char *at, long *value) {
  if (*at < '0' || *at > '9') return nullptr;
  char *end;
  *value = strtol(at, &end, 10);
  return end;
}

// What a temporary's name tells: the identity of the system of its process
// (empty for the names of older versions, ".flowchain~<pid>~<n>") and the
// process number; 0 when name is not a temporary's.
static int temporaryOwner(const char *name, char id[ID_DIGITS + 1], long *pid) {
  size_t n = sizeof tmpPrefix - 1;
  if (strncmp(name, tmpPrefix, n) != 0) return 0;
  const char *at = name + n;
  size_t idLength = strspn(at, "0123456789abcdef");
  id[0] = '\0';
  if (at[idLength] == '~' && (idLength == ID_DIGITS || (idLength == 1 && at[0] == '0')) &&
      strchr(at + idLength + 1, '~')) {
    memcpy(id, at, idLength);
    id[idLength] = '\0';
    at += idLength + 1;
  }
  long count;
  const char *end = digits(at, pid);
  if (!end || *end != '~' || *pid <= 0) return 0;
  end = digits(end + 1, &count);
  return end && *end == '\0';
}

int OutFile_IsTemporary(const char *name) {
  char id[ID_DIGITS + 1];
  long pid;
  return name && temporaryOwner(name, id, &pid);
}

int OutFile_Identity(char *id, size_t size) {
  char own[ID_DIGITS + 1];
  runIdentity(own);
  snprintf(id, size, "%s", own);
  return strcmp(own, "0") != 0;
}

// 1 when the temporary file at path is provably a stale one of ours: named
// by a process of this very system (host, boot and PID namespace: there a
// process number means one process) that has ended, a plain file of this
// user. A name of another system, of an older version or of an unknown
// system is never taken for stale: its process may be running elsewhere.
static int staleTemporary(const char *path, const char *id, long pid, const char *own) {
  if (strcmp(own, "0") == 0 || strcmp(id, own) != 0) return 0;
  if (pid == (long)getpid()) return 0;
  if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) return 0;
  struct stat st;
  return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

int OutFile_RemoveStale(const char *path) {
  char *target = path ? resolveTarget(path) : nullptr;
  if (!target) return 0;
  size_t folder = folderLength(target);
  char *dirName = folderOf(target);
  DIR *dir = dirName ? opendir(dirName) : nullptr;
  char own[ID_DIGITS + 1];
  runIdentity(own);
  int removed = 0;
  for (struct dirent *e; dir && (e = readdir(dir)) != nullptr;) {
    char id[ID_DIGITS + 1];
    long pid;
    if (!temporaryOwner(e->d_name, id, &pid)) continue;
    char *name = join(target, folder, e->d_name);
    if (name && staleTemporary(name, id, pid, own) && unlink(name) == 0) removed++;
    Memory_Free(name);
  }
  if (dir) closedir(dir);
  Memory_Free(dirName);
  Memory_Free(target);
  return removed;
}
