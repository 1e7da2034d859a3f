// VTK XML writer (see vtu.h).
//
// Blocks follow in the order of the header's DataArray elements: point
// data, cell data, points, connectivity, offsets, types; each offset is the
// sum of the blocks before it, known up front from the counts.
#include "vtu.h"

#include <algorithm>
#include <cstring>

#include "memory.h"

namespace {

// Sets the one buffer of Vtu_Write: 65536 tuples of at most 4 components of at most 8 bytes make 2
// MiB, so a wider tuple would need a larger buffer there.
const uint64_t kChunk = 65536;  // tuples per fill
// Both tables are indexed by the VTU_ type constants of vtu.h, so their order must follow that
// enum.
const char *const kTypeNames[4] = {"Float64", "Int32", "Int64", "UInt8"};
const uint64_t kTypeSizes[4] = {8, 4, 8, 1};

// The generated arrays of a grid: offsets and types.
struct tGenerated {
  const tVtuGrid *grid;
};

}  // namespace

// Size of a block in the file, its 8-byte count included: 10 points of 3 Float64 take 8 + 10 * 3 *
// 8 = 248 bytes. It must agree with what writeBlock puts out, or every later offset in the header
// points to the wrong place.
static uint64_t blockBytes(const tVtuArray *a, uint64_t n) {
  return 8 + n * a->components * kTypeSizes[a->type];
}

// VTK wants the end of each cell's corner list, hence the + 1: tetrahedra give 4, 8, 12 and so on.
// Counting from first keeps the values running on across chunks.
static void fillOffsets(const void *owner, uint64_t first, uint64_t n, void *out) {
  const tVtuGrid *g = static_cast<const tGenerated *>(owner)->grid;
  int64_t *o = static_cast<int64_t *>(out);
  for (uint64_t i = 0; i < n; i++) o[i] = (int64_t)((first + i + 1) * g->cornersPerCell);
}

// One memset does because the type is a single byte and the same for all cells, so the position of
// the chunk doesn't matter.
static void fillTypes(const void *owner, uint64_t, uint64_t n, void *out) {
  const tVtuGrid *g = static_cast<const tGenerated *>(owner)->grid;
  memset(out, g->cellType, n);
}

static int hostIsLittle(void) {
  const uint16_t one = 1;
  uint8_t first;
  memcpy(&first, &one, 1);
  return first == 1;
}

// Reverses each value in place, count being values and not tuples.
static void toLittle(uint8_t *bytes, uint64_t count, uint64_t size) {
  if (size == 1 || hostIsLittle()) return;
  for (uint64_t i = 0; i < count; i++) std::reverse(bytes + i * size, bytes + (i + 1) * size);
}

// components: as declared (the connectivity is one flat list whatever the
// tuples its fill makes).
static void writeArrayTag(FILE *f, const tVtuArray *a, const char *name, uint64_t offset,
                          int components) {
  fprintf(f, "        <DataArray type=\"%s\" Name=\"", kTypeNames[a->type]);
  Vtu_WriteEscaped(f, name);
  fprintf(f, "\"");
  if (components > 1) fprintf(f, " NumberOfComponents=\"%d\"", components);
  fprintf(f, " format=\"appended\" offset=\"%llu\"/>\n", (unsigned long long)offset);
}

// The tags of a list of arrays of n tuples each, advancing *offset.
static void writeTags(FILE *f, const tVtuArray *a, int count, uint64_t n, uint64_t *offset) {
  for (int i = 0; i < count; i++) {
    writeArrayTag(f, &a[i], a[i].name, *offset, a[i].components);
    *offset += blockBytes(&a[i], n);
  }
}

// The tags must come in the same order as the writeBlock calls of Vtu_Write, since at adds up the
// sizes of the blocks announced so far.
static void writeHeader(FILE *f, const tVtuGrid *g, const tVtuArray *offsets,
                        const tVtuArray *types) {
  uint64_t at = 0;
  fprintf(f, "<?xml version=\"1.0\"?>\n"
             "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" "
             "header_type=\"UInt64\">\n  <UnstructuredGrid>\n");
  if (g->nFieldData > 0) {
    fprintf(f, "    <FieldData>\n");
    for (int i = 0; i < g->nFieldData; i++) {
      // Field values stand in the header as text, so they take no block and leave at unchanged.
      fprintf(f, "      <DataArray type=\"Int32\" Name=\"");
      Vtu_WriteEscaped(f, g->fieldNames[i]);
      fprintf(f, "\" NumberOfTuples=\"1\" format=\"ascii\">%d</DataArray>\n", g->fieldValues[i]);
    }
    fprintf(f, "    </FieldData>\n");
  }
  fprintf(f, "    <Piece NumberOfPoints=\"%llu\" NumberOfCells=\"%llu\">\n",
          (unsigned long long)g->nPoints, (unsigned long long)g->nCells);
  fprintf(f, "      <PointData>\n");
  writeTags(f, g->pointData, g->nPointData, g->nPoints, &at);
  fprintf(f, "      </PointData>\n      <CellData>\n");
  writeTags(f, g->cellData, g->nCellData, g->nCells, &at);
  fprintf(f, "      </CellData>\n      <Points>\n");
  writeArrayTag(f, &g->points, "Points", at, 3);
  at += blockBytes(&g->points, g->nPoints);
  fprintf(f, "      </Points>\n      <Cells>\n");
  // Declared with 1 component, while the size added below still counts cornersPerCell values per
  // cell through the array's own components.
  writeArrayTag(f, &g->corners, "connectivity", at, 1);
  at += blockBytes(&g->corners, g->nCells);
  writeArrayTag(f, offsets, "offsets", at, 1);
  at += blockBytes(offsets, g->nCells);
  writeArrayTag(f, types, "types", at, 1);
  // Offsets count from the byte after the underscore, so the first block must follow it directly.
  fprintf(f, "      </Cells>\n    </Piece>\n  </UnstructuredGrid>\n"
             "  <AppendedData encoding=\"raw\">\n   _");
}

// One block: its byte count, then the tuples chunk by chunk.
static void writeBlock(FILE *f, const tVtuArray *a, uint64_t n, uint8_t *buffer) {
  uint64_t size = kTypeSizes[a->type], width = a->components * size;
  uint64_t bytes = n * width;
  uint8_t count[8];
  // The count leaves out its own 8 bytes, unlike blockBytes.
  memcpy(count, &bytes, 8);
  toLittle(count, 1, 8);
  fwrite(count, 1, 8, f);
  // 100000 tuples go out as 65536 and then 34464; with n = 0 only the zero count is written.
  for (uint64_t first = 0; first < n; first += kChunk) {
    uint64_t m = std::min(kChunk, n - first);
    a->fill(a->owner, first, m, buffer);
    toLittle(buffer, m * a->components, size);
    fwrite(buffer, 1, m * width, f);
  }
}

int Vtu_Write(FILE *file, const tVtuGrid *g) {
  tGenerated gen = {g};
  const tVtuArray offsets = {"offsets", VTU_INT64, 1, fillOffsets, &gen};
  const tVtuArray types = {"types", VTU_UINT8, 1, fillTypes, &gen};
  // Taken before the header, so that a lack of memory returns 0 with no stream error set; writeSet
  // tells the two failures apart by that.
  uint8_t *buffer = static_cast<uint8_t *>(Memory_Get(kChunk * 4 * 8));
  if (!buffer) return 0;
  writeHeader(file, g, &offsets, &types);
  for (int i = 0; i < g->nPointData; i++) writeBlock(file, &g->pointData[i], g->nPoints, buffer);
  for (int i = 0; i < g->nCellData; i++) writeBlock(file, &g->cellData[i], g->nCells, buffer);
  writeBlock(file, &g->points, g->nPoints, buffer);
  writeBlock(file, &g->corners, g->nCells, buffer);
  writeBlock(file, &offsets, g->nCells, buffer);
  writeBlock(file, &types, g->nCells, buffer);
  fprintf(file, "\n  </AppendedData>\n</VTKFile>\n");
  Memory_Free(buffer);
  // The stream's error flag stays set once a write fails, so one test at the end covers all the
  // writes above.
  return !ferror(file);
}

// names and times run in parallel. The series passes names without folders, which a reader
// resolves beside the collection file.
int Vtu_WriteCollection(FILE *file, const char *const *names, const char *const *times, int n) {
  fprintf(file, "<?xml version=\"1.0\"?>\n"
                "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                "  <Collection>\n");
  for (int i = 0; i < n; i++) {
    fprintf(file, "    <DataSet timestep=\"");
    Vtu_WriteEscaped(file, times[i]);
    fprintf(file, "\" group=\"\" part=\"0\" file=\"");
    Vtu_WriteEscaped(file, names[i]);
    fprintf(file, "\"/>\n");
  }
  fprintf(file, "  </Collection>\n</VTKFile>\n");
  return !ferror(file);
}

// Works character by character straight to the file, so the ampersand of a written entity is never
// escaped again.
void Vtu_WriteEscaped(FILE *file, const char *text) {
  for (const char *c = text; *c; c++) {
    switch (*c) {
      case '&': fputs("&amp;", file); break;
      case '<': fputs("&lt;", file); break;
      case '>': fputs("&gt;", file); break;
      case '"': fputs("&quot;", file); break;
      case '\'': fputs("&apos;", file); break;
      default: fputc(*c, file);
    }
  }
}
