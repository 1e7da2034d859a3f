// Part files: a case prepared once for N processes ("flowrun inifile -split
// N"), so that under mpirun each process reads its own part and no process
// ever holds the whole mesh or the whole solution.
//
// The folder "<inifile>.parts" holds:
// - "part.<r>" for r = 0 .. N-1: the part of process r as part.h builds it
//   (with the outputs of Part_PlanOutputs), its bytes after a line that
//   names the format; some 1 KB per local cell;
// - "manifest", a text file written last: the format, the case (the
//   configuration's path as given), the process count, the whole run's
//   counts and pool peak (what the statistics report), the viscous skip's
//   set-up verdict on the whole run (viscskip.h: whether the skip may be
//   taken, and the smallest dualV of a linked point, which no part can find
//   alone), the inputs the parts were made from and every part file's size
//   and checksum.
// The inputs are lines "input <key> <value>", each a thing that shapes the
// parts: the grid, the dual mesh and an initial solution file (size and
// checksum, filehash.h), the outer-tetrahedra entry, the initial state,
// rmi and heat.cond, the side entries and the options (a setting that
// changes what a part holds must have a line). What a run may change
// without a new split (output names, stopping criteria, snapshots, the
// integrator, -t, -o, -j) has none. A run compares its own lines with the
// manifest's in order, and its part with the size and checksum listed: the
// first difference is the reason it gives for refusing.
//
// A manifest of another format (an earlier flowrun's, without the skip's
// verdict among them) is refused with its version, to be split again.
//
// Every file is written through outfile.h (a temporary renamed into
// place); a split removes the manifest first and writes it last, so a split
// that did not end leaves a folder without one, which a run refuses.
#ifndef FLOWRUN_PARTFILE_H
#define FLOWRUN_PARTFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "part.h"
#include "viscskip.h"

enum { PARTFILE_VERSION = 2 };

// One thing the parts were made from: "input <key> <value>", and where it
// is a file, the file's name for the messages ("path <key> <name>").
struct tPartInput {
  std::string key, value, path;
};

struct tPartManifest {
  std::string caseName;              // the configuration's path as given
  int32_t processes;
  tPartTotals totals;
  uint64_t peak, peakMedit;          // the whole run's pool peak, and with the Medit tables
  tViscousSkip skip;                 // the whole run's set-up verdict, Medit files aside
  std::vector<tPartInput> inputs;
  std::vector<uint64_t> partSize, partHash;
};

// The folder of a configuration's part files, and the files in it.
std::string PartFile_Folder(const char *configPath);
std::string PartFile_PartPath(const std::string &folder, int rank);
std::string PartFile_ManifestPath(const std::string &folder);

// The manifest as text, and back: false with *why naming the first line
// that is not one of the format (the first line of another version: why
// names both versions).
std::string PartFile_ManifestText(const tPartManifest &m);
bool PartFile_ParseManifest(const std::string &text, tPartManifest *m, std::string *why);

// The first input of now that differs from the manifest's (by key and
// value, in order), or -1 when all agree; *was the manifest's line then
// (none where it has fewer).
int PartFile_FirstChange(const tPartManifest &m, const std::vector<tPartInput> &now,
                         const tPartInput **was);

// A part file's bytes (its format line, then Part_Pack), and back: false
// with *why when the bytes are no part of this format.
std::vector<char> PartFile_Bytes(const tPart &part);
bool PartFile_Part(const std::vector<char> &bytes, tPart *part, std::string *why);
// Reads the part file at path that the manifest lists with size bytes and
// checksum hash into *part: "" when read, else why not (naming the file).
std::string PartFile_Read(const std::string &path, uint64_t size, uint64_t hash, tPart *part);

#endif
