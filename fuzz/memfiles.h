// Named files in memory for the targets whose reader opens files by path
// (the configuration readers, through InputFile_Open): while a set is
// active, InputFile_Open serves exactly these names from memory, read-only,
// and refuses every other name, so fuzzed paths never reach the real file
// system. Outside a set, it opens real files.
#ifndef FUZZ_MEMFILES_H
#define FUZZ_MEMFILES_H

#include <cstddef>

struct tMemFile {
  const char *name;
  const char *data;
  size_t size;
};

// Serves the n files of files (kept by reference) until MemFiles_End.
void MemFiles_Begin(const tMemFile *files, size_t n);
// Closes every served stream the reader left open and ends the set.
void MemFiles_End(void);
// Streams of the set still open.
size_t MemFiles_OpenCount(void);

#endif
