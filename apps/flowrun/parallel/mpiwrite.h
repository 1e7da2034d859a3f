// One file of the whole run written by every process of a run at once,
// with no process holding the whole of it: a run from part files writes its
// .sol and Medit files this way, byte for byte what one process writes.
//
// A file is a sequence of pieces: texts of the first process (a header)
// and sections of records 0 .. count-1 in order, each record a line (or
// any text) that one process makes for the records it holds. A section's
// records go to the processes in contiguous blocks of the record order
// (process r takes r/N .. (r+1)/N of them), so that each gathers its block
// from the others, lays it out in order, learns its offset from the block
// sizes before it (MPI_Exscan) and writes it in one piece. Memory: each
// process holds its own records and one block, about 1/N of the section.
//
// The file is the first process's result file (outfile.h): a temporary
// beside its target that every process writes at its offsets through
// MPI-IO, synced and closed by all before the first process renames it
// into place, so the atomic save holds: a failed write on any process
// leaves the old file. A target written in place (a device, a pipe) takes
// the blocks in order through the first process instead.
#ifndef FLOWRUN_MPIWRITE_H
#define FLOWRUN_MPIWRITE_H

#include <cstdint>
#include <vector>

#include "outfile.h"

// The records a process holds of one section, in ascending record order.
struct tParRecords {
  std::vector<uint64_t> index;
  std::vector<uint32_t> length;
  std::vector<char> text;
  void add(uint64_t at, const char *line, int n) {
    index.push_back(at);
    length.push_back((uint32_t)n);
    text.insert(text.end(), line, line + n);
  }
};

struct tParFile;

// Collective. The first process's file f (none elsewhere, or none there
// when it could not be created); the file's writer on every process, or
// none on every process when f is none or a process cannot open it.
tParFile *ParFile_Open(tOutFile *f);
// Collective: the first process's text (the others' is ignored) next.
void ParFile_Text(tParFile *p, const char *text, size_t n);
// Collective: a section of count records next, mine of them from this
// process; every record must come from exactly one process.
void ParFile_Records(tParFile *p, uint64_t count, const tParRecords &mine);
// Collective: syncs and closes the file and frees p; 1 on every process
// when every write of every process went through, else 0. The first
// process then closes (renames) or discards its f.
int ParFile_Close(tParFile *p);

#endif
