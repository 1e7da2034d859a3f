// In-memory files behind a wrapped fopen (see memfiles.h).
#include "memfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" FILE *__real_fopen(const char *path, const char *mode);
extern "C" int __real_fclose(FILE *stream);

static const tMemFile *served;
static size_t servedCount;
static bool active;
static std::vector<FILE *> openStreams;

void MemFiles_Begin(const tMemFile *files, size_t n) {
  served = files;
  servedCount = n;
  active = true;
}

void MemFiles_End(void) {
  while (!openStreams.empty()) {
    __real_fclose(openStreams.back());
    openStreams.pop_back();
  }
  active = false;
}

size_t MemFiles_OpenCount(void) { return openStreams.size(); }

static FILE *openServed(const char *path, const char *mode) {
  if (mode[0] != 'r' || strchr(mode, '+')) {
    errno = EACCES;
    return nullptr;
  }
  for (size_t i = 0; i < servedCount; i++) {
    if (strcmp(served[i].name, path) != 0) continue;
    static char empty[1];
    void *buffer = served[i].size ? const_cast<char *>(served[i].data) : empty;
    FILE *f = fmemopen(buffer, served[i].size, "rb");
    if (f) openStreams.push_back(f);
    return f;
  }
  errno = ENOENT;
  return nullptr;
}

extern "C" FILE *__wrap_fopen(const char *path, const char *mode) {
  return active ? openServed(path, mode) : __real_fopen(path, mode);
}

extern "C" int __wrap_fclose(FILE *stream) {
  for (size_t i = 0; i < openStreams.size(); i++) {
    if (openStreams[i] != stream) continue;
    openStreams.erase(openStreams.begin() + static_cast<long>(i));
    break;
  }
  return __real_fclose(stream);
}
