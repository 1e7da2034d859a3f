// Named files in memory for the targets whose reader opens files by path:
// while a set is active, fopen (wrapped at link time with --wrap=fopen and
// --wrap=fclose) serves exactly these names from memory, read-only, and
// refuses every other name, so fuzzed paths never reach the real file
// system. Outside a set, fopen is the C library's.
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
