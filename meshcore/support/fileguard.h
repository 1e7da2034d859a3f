// The files of one program run: the inputs it reads, which no result of the
// same run may write over, and the check of every result path before
// anything is created, truncated or written there.
//
// Each program names its inputs as it opens them (the configuration and the
// files it names through InputFile_Open, other inputs by FileGuard_Input)
// and checks each result path with FileGuard_Result before it creates that
// result; a program that knows all its file names at its start (the mesh
// converters) does both in one call, FileGuard_Files.
//
// A result writes over an input when the file it would replace (the end of
// its link chain, as outfile.h follows it) has the input's device and inode
// number: another spelling ("./a", "d/../a"), a hard link or a symbolic
// link to an input is caught, by what the kernel says, not by name. An input that has since been removed or renamed away (its name no
// longer leads to that inode) counts no more, so a reused inode number is
// never taken for it. A character device (a terminal, /dev/null) overwrites
// no file and is never a clash.
//
// A result path is refused outright when it is a FIFO, a socket or a block
// device (a FIFO that no one reads would keep the program waiting for ever;
// the others are no place for a result), or when it leads through a
// symbolic link that the kernel's rule for shared sticky folders forbids
// following (outfile.h).
//
// The list belongs to the process (one program run): a handful of entries
// (vtkdump's series: one per solution file), held on the heap, outside the
// memory pool whose peak the statistics report. The messages are the same
// for every program; each maps the results to its own exit codes.
#ifndef MESHCORE_FILEGUARD_H
#define MESHCORE_FILEGUARD_H

#include <cstdio>

enum {
  FILEGUARD_OK = 0,
  FILEGUARD_INPUT = 1,  // the result would write over an input of the run
  FILEGUARD_KIND = 2,   // a FIFO, a socket or a block device
  FILEGUARD_LINK = 3    // a symbolic link that may not be followed
};

// Records path, as named, as an input of this run: the identity of stream
// (open on it) or, without one, of what path leads to now. A path that
// leads nowhere is not recorded (no file there can be written over). 1, or
// 0 when memory runs out (nothing recorded).
int FileGuard_Input(const char *path, FILE *stream);
// The stream of an input is closed: its identity stays recorded. None is
// ignored.
void FileGuard_Closed(FILE *stream);
// The path an open input stream was named by, or none.
const char *FileGuard_NameOf(FILE *stream);
// Checks a result path (none is fine): FILEGUARD_OK, else the reason after
// its error line, "Error: The result file '<path>' would overwrite the input
// file '<input>'" naming the input as it was named (or the line saying what
// kind of file it is, or that its link is not followed).
int FileGuard_Result(const char *path);
// For a program that names all its files before it opens any: records
// each of inputs, then checks each of results (lists ended by none).
// FILEGUARD_OK, else the reason of the first refusal after its error line;
// FILEGUARD_INPUT too when an input cannot be recorded (no memory: after
// "Error: Not enough memory to record the input file '<path>'"), as no
// result could then be told apart from it.
// Two results of the run are refused too when they are one file (a name, a
// spelling or a link of the other): the later would silently replace the
// earlier.
int FileGuard_Files(const char *const *inputs, const char *const *results);
// FILEGUARD_OK when no two of the n results (none among them skipped) would
// write one file, else FILEGUARD_INPUT after "Error: The result files '<a>'
// and '<b>' are one file: the one would replace the other".
int FileGuard_Distinct(const char *const *results, int n);
// 1 when FileGuard_Result would refuse path; nothing printed.
int FileGuard_Refuses(const char *path);
// Forgets every input (tests).
void FileGuard_Forget(void);

#endif
