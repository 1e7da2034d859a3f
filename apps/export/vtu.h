// VTK XML files: an UnstructuredGrid (.vtu) of one piece, binary, and the
// ParaView collection (.pvd) that plays a series of them in time.
//
// The .vtu holds its arrays as appended raw data, little-endian whatever the
// host, each block a UInt64 byte count and the values (the header declares
// byte_order="LittleEndian" and header_type="UInt64"), so a reader seeks
// straight to an array and 10^6 cells write at disk speed. The arrays are
// pulled from their owners in chunks of up to 65536 tuples through a fill
// function, so the writer holds no copy of a field: its memory is a fixed
// buffer whatever the size of the grid. Connectivity and offsets are Int64.
// Names in attributes (array names, file names) are written XML-escaped.
#ifndef VTU_H
#define VTU_H

#include <cstdint>
#include <cstdio>

enum { VTU_FLOAT64 = 0, VTU_INT32 = 1, VTU_INT64 = 2, VTU_UINT8 = 3 };
enum { VTU_TRIANGLE = 5, VTU_TETRA = 10 };  // VTK cell types

// Fills out with tuples first .. first + n - 1 (n * components values of
// the array's type, host byte order).
typedef void (*tVtuFill)(const void *owner, uint64_t first, uint64_t n, void *out);

struct tVtuArray {
  const char *name;
  uint8_t type;        // VTU_FLOAT64 ...
  uint8_t components;  // 1 .. 4
  tVtuFill fill;
  const void *owner;   // handed to fill
};

// One grid of nPoints points and nCells cells, all of one type with
// cornersPerCell corners (the offsets follow from that).
struct tVtuGrid {
  uint64_t nPoints, nCells;
  uint8_t cellType;         // VTU_TETRA, VTU_TRIANGLE
  uint8_t cornersPerCell;
  tVtuArray points;         // Float64 x 3, name unused
  tVtuArray corners;        // Int64 x cornersPerCell: 0-based point numbers per cell
  const tVtuArray *pointData;
  int nPointData;
  const tVtuArray *cellData;
  int nCellData;
  // Whole-grid values (VTK field data): an Int32 each, named, written as
  // text (the boundary file's "side <name>" = its number); none: no block.
  const char *const *fieldNames;
  const int32_t *fieldValues;
  int nFieldData;
};

// Writes the whole .vtu into file (which stays open); 1 when every write
// went through, 0 when one failed or the chunk buffer could not be had
// (the file is then incomplete).
int Vtu_Write(FILE *file, const tVtuGrid *grid);
// Writes a .pvd collection of n data sets: file names[i] at times[i] (the
// time as text, written as given); 1 when every write went through.
int Vtu_WriteCollection(FILE *file, const char *const *names, const char *const *times, int n);
// Writes text into file with &, <, >, " and ' replaced by their entities.
void Vtu_WriteEscaped(FILE *file, const char *text);

#endif
