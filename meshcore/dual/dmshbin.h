// Binary companion of a .dmsh: "<file>.dmsh.bin", the numbers that the text
// reader takes from "<file>.dmsh", in binary, so that a dual mesh of 10^6
// cells (216 MB of text, 2-3 s to convert on one core) is read in a
// fraction of that. tetimport and dualtrim write it beside every .dmsh they
// write;
// flowrun reads it instead of the text when it matches the text, and the
// text otherwise. The text stays the reference: a companion that does not
// match it in every respect below is ignored with a warning line and the
// text is read (a missing one is no fault: the text is read without a word).
//
// Layout, 88 bytes of header then the records, every field in the byte
// order of the machine that wrote it at its natural alignment:
//
//   offset  type      field
//        0  char[8]   "DMSHBIN\n"
//        8  uint32    version, 1
//       12  uint32    header bytes, 88
//       16  uint64    0x0102030405060708 (another byte order reads otherwise)
//       24  int32     N, points (1 or more); int32 at 28: M, elements
//       32  uint64    the text's size in bytes
//       40  int64     its modification time: seconds, and at 48 nanoseconds
//       56  uint64    the text's hash (filehash.h: FileHash_File)
//       64  uint64    the hash of the coordinates' 24 N bytes, as of a file
//       72  uint64    the hash of the corner numbers' 16 M bytes, as of a file
//       80  uint32    flags: 1 when the text's last record ends in its last
//                     byte (the text reader's warning of a cut file)
//       84  uint32    0
//       88  double    x, y, z of points 1..N, as the text reader converts them
//  88+24N   int32     the corner numbers of the M elements, four each, in
//                     the text's element order, each element's ascending
//
// A companion is used only when it is a regular file of exactly that size,
// not older than the text, with this magic, version, header size and byte
// order, when the text is a regular file read from its start whose size,
// modification time and hash are the header's, when both records' hashes
// hold, every coordinate is finite and every corner number lies in 1..N. It
// is checked whole before the dual mesh is built, and the mesh is then
// built as the text reader builds it (the same points, ranks, elements in
// the same order with the same corners, volumes and gradients, the same
// pool allocations and the same console lines), so a run gives the same
// bytes with and without it. The check reads the text once (a few GB/s)
// but converts nothing; the records are read in blocks of 16 MiB outside
// the pool, with the coordinates (24 N bytes) held while the mesh is built.
#ifndef MESHCORE_DMSHBIN_H
#define MESHCORE_DMSHBIN_H

#include <cstdint>
#include <cstdio>

#include "dualmesh.h"
#include "workers.h"

#define DMSHBIN_SUFFIX ".bin"  // the companion of "x.dmsh" is "x.dmsh.bin"

// The records of a .dmsh as its companion holds them (heap, outside the pool).
struct tDmshRecords {
  int32_t n, m;
  double *coords;     // 3 n
  int32_t *numbers;   // 4 m
  uint32_t flags;     // DMSHBIN_CUT or 0
};
enum { DMSHBIN_CUT = 1 };

// Room for n points and m elements in records (freed first); 0 when memory
// runs out (records then empty).
int DmshRecords_Reserve(tDmshRecords *records, int32_t n, int32_t m);
void DmshRecords_Free(tDmshRecords *records);

// Writes the companion of the .dmsh at path, which is in place and closed,
// from its records (as DualMesh_WriteKeeping kept them), through a result
// file (outfile.h). 1; 0 with nothing left when the records do not fit the
// text, a number lies outside 1..n, or a file cannot be read or written
// (errno says why where a call failed).
int DmshBin_Write(const char *path, const tDmshRecords *records);

// The writers' two steps. DualMesh_Write of mesh to file, keeping its
// records in kept for the companion where memory allows (kept stays empty
// otherwise): 1, or 0 as DualMesh_Write.
int DmshBin_WriteText(tDualMesh *mesh, FILE *file, tDmshRecords *kept);
// Once that text is in place at path: its companion from kept, or, where
// it cannot be written, none (an older one is removed) and, beside a text
// that is a regular file, the line "Warning: Can't write the binary
// companion '<path>.bin': flowrun reads the text". kept is freed.
void DmshBin_Follow(const char *path, tDmshRecords *kept);

// The dual mesh of the .dmsh open at text (named path) from its companion
// when one matches the text (see above), else, and without a path, from
// the text as DualMesh_ReadOn reads it; none on failure (the text reader's
// error lines). Read through the companion, the text stream stays at its
// start.
tDualMesh *DmshBin_Read(FILE *text, const char *path, int threads, tWorkers *workers);

#endif
