// In-memory files behind the configuration module's input-file seam (see
// memfiles.h): this file defines InputFile_Open and InputFile_Close for the
// targets that link it.
#include "memfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "inputfile.h"

// Serves opens by path from a table of byte arrays while a set is active, and from disk otherwise.
// Streams opened from the table stay listed in openStreams until InputFile_Close or MemFiles_End
// closes them.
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
    fclose(openStreams.back());
    openStreams.pop_back();
  }
  active = false;
}

size_t MemFiles_OpenCount(void) { return openStreams.size(); }

static FILE *openServed(const char *path) {
  for (size_t i = 0; i < servedCount; i++) {
    // When names repeat, the first entry wins.
    if (strcmp(served[i].name, path) != 0) continue;
    static char empty[1];
    void *buffer = served[i].size ? const_cast<char *>(served[i].data) : empty;
    FILE *f = fmemopen(buffer, served[i].size, "rb");
    if (f) openStreams.push_back(f);
    return f;
  }
  // A name outside the set fails with the errno of a missing file.
  errno = ENOENT;
  return nullptr;
}

FILE *InputFile_Open(const char *path) { return active ? openServed(path) : fopen(path, "rb"); }

void InputFile_Close(FILE *file) {
  if (!file) return;
  for (size_t i = 0; i < openStreams.size(); i++) {
    if (openStreams[i] != file) continue;
    // Unlisted before the fclose below, or MemFiles_End would close it again; a disk file is not
    // listed and is just closed.
    openStreams.erase(openStreams.begin() + static_cast<long>(i));
    break;
  }
  fclose(file);
}
