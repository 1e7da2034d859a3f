// Medit ASCII writers: a dual mesh with its solution (.mesh and five .bb
// files), a dual mesh alone, and a solver mesh.
//
// Points are numbered by ascending storage rank (binary search for corner
// numbers). The triangle set holds the four faces of every tetrahedron, in
// the order of a list that was pushed at the front tetrahedron by
// tetrahedron, less its doubles: a triangle B is dropped when an earlier
// kept triangle A holds every number of B (the first from the front stays).
// Built for 10^6 tetrahedra: instead of comparing every pair, kept
// triangles with three distinct numbers sit in a hash table on their sorted
// triple (an equal triple is the only way such a B can be covered), and the
// few degenerate triangles (a repeated corner, whose one or two distinct
// numbers any kept superset covers) are looked up in a second table of just
// their sets, marked as each kept triangle covers them. Memory: 12 bytes per
// triangle plus 8 to 16 bytes per triangle of hash slots.
#include "medit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "memory.h"
#include "outfile.h"
#include "progress.h"
#include "ranksort.h"

namespace {

struct tTri {
  uint32_t v[3];  // 0-based point numbers
};

struct tTriList {  // front-to-back order of the list
  tTri *tri;
  uint32_t count;
};

// One covering query of a degenerate triangle: its set {a, b}, a <= b
// (a == b for a single number).
struct tSmallSet {
  uint64_t key;
  uint8_t used;
  uint8_t covered;
};

const uint32_t EMPTY = 0xFFFFFFFFu;
const char *const viewerLine = "#   MEDIT (https://www.ljll.fr/frey/software.html)\n";

}  // namespace

static tDualPoint *const *cornersOf(const tDualElem *e) { return e->corner; }
static tPoint *const *cornersOf(const tVolElem *e) { return e->vertex; }

template <class P>
static bool rankBefore(const P *a, const P *b) {
  return a->rank < b->rank;
}

// The points of a newest-first list in ascending storage rank, or none.
template <class P>
static P **sortedPoints(P *first, uint32_t n) {
  return RankSort_Collect(first, n, "Sorting points");
}

// 0-based number of p, or EMPTY when p is not among the points.
template <class P>
static uint32_t numberOf(P *const *table, uint32_t n, const P *p) {
  P *const *at = std::lower_bound(table, table + n, p, rankBefore<P>);
  return (at < table + n && *at == p) ? (uint32_t)(at - table) : EMPTY;
}

static uint32_t tableSize(uint32_t entries) {
  uint32_t size = 16;
  while (size < 2 * (uint64_t)entries) size *= 2;
  return size;
}

static uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// Sorted distinct numbers of t into s; their count.
static int distinct(const tTri &t, uint32_t *s) {
  uint32_t a = t.v[0], b = t.v[1], c = t.v[2];
  if (a > b) std::swap(a, b);
  if (b > c) std::swap(b, c);
  if (a > b) std::swap(a, b);
  int k = 0;
  s[k++] = a;
  if (b != a) s[k++] = b;
  if (c != b) s[k++] = c;
  return k;
}

static uint64_t smallKey(uint32_t a, uint32_t b) { return ((uint64_t)a << 32) | b; }

static tSmallSet *findSmall(tSmallSet *sets, uint32_t size, uint64_t key, int insert) {
  for (uint32_t i = (uint32_t)mix(key) & (size - 1);; i = (i + 1) & (size - 1)) {
    if (sets[i].used && sets[i].key == key) return &sets[i];
    if (!sets[i].used) {
      if (!insert) return nullptr;
      sets[i] = {key, 1, 0};
      return &sets[i];
    }
  }
}

// The sets of the degenerate triangles, or none when there are none.
static tSmallSet *collectSmall(const tTriList *list, uint32_t *size) {
  uint32_t count = 0, s[3];
  for (uint32_t t = 0; t < list->count; t++)
    if (distinct(list->tri[t], s) < 3) count++;
  if (count == 0) return nullptr;
  *size = tableSize(count);
  tSmallSet *sets = (tSmallSet *)Memory_GetZeroed((size_t)*size, sizeof *sets);
  if (!sets) return nullptr;
  for (uint32_t t = 0; t < list->count; t++) {
    int k = distinct(list->tri[t], s);
    if (k < 3) findSmall(sets, *size, smallKey(s[0], s[k - 1]), 1);
  }
  return sets;
}

// Marks as covered every queried set among the subsets of s (k numbers).
static void coverSmall(tSmallSet *sets, uint32_t size, const uint32_t *s, int k) {
  for (int i = 0; i < k; i++) {
    for (int j = i; j < k; j++) {
      tSmallSet *hit = findSmall(sets, size, smallKey(s[i], s[j]), 0);
      if (hit) hit->covered = 1;
    }
  }
}

// 1 when a kept triangle has the distinct sorted numbers s; otherwise
// records kept[keptIndex] (the triangle being kept) under them and gives 0.
static int seenTriple(uint32_t *slots, uint32_t size, const tTri *kept, const uint32_t *s,
                      uint32_t keptIndex) {
  uint64_t h = mix(smallKey(s[0], s[1]) ^ mix(s[2]));
  for (uint32_t i = (uint32_t)h & (size - 1);; i = (i + 1) & (size - 1)) {
    if (slots[i] == EMPTY) {
      slots[i] = keptIndex;
      return 0;
    }
    uint32_t o[3];
    distinct(kept[slots[i]], o);
    if (o[0] == s[0] && o[1] == s[1] && o[2] == s[2]) return 1;
  }
}

// Drops doubled triangles in place, keeping the first from the front (and
// marking kept[t] for triangle t of the list as it came, where kept is
// given); 0 (no triangle kept) when its tables cannot be had.
static int removeDoubles(tTriList *list, uint8_t *keptAt) {
  Progress_Start("Removing doubled triangles", list->count);
  uint32_t size = tableSize(list->count), smallSize = 0;
  uint32_t *slots = (uint32_t *)Memory_Get((size_t)size * sizeof *slots);
  tSmallSet *small = collectSmall(list, &smallSize);
  int ok = slots && (small || smallSize == 0);
  uint32_t kept = 0;
  if (ok) {
    memset(slots, 0xFF, (size_t)size * sizeof *slots);
    for (uint32_t t = 0; t < list->count; t++) {
      tTri tri = list->tri[t];
      uint32_t s[3];
      int k = distinct(tri, s);
      list->tri[kept] = tri;
      int doubled = k == 3 ? seenTriple(slots, size, list->tri, s, kept)
                           : findSmall(small, smallSize, smallKey(s[0], s[k - 1]), 0)->covered;
      if (doubled) continue;
      if (keptAt) keptAt[t] = 1;
      if (small) coverSmall(small, smallSize, s, k);
      Progress_Update(++kept);
    }
  }
  list->count = kept;
  Memory_Free(small);
  Memory_Free(slots);
  Progress_Finish();
  return ok;
}

// The faces of every tetrahedron, pushed at the front newest tetrahedron
// first, stored front to back; doubles removed (keptAt as removeDoubles).
// 0 when memory fails.
template <class E, class P>
static int buildTriangles(E *first, P *const *table, uint32_t n, tTriList *list,
                          uint8_t *keptAt = nullptr) {
  *list = {nullptr, 0};
  uint32_t m = 0;
  for (E *e = first; e; e = e->next) m++;
  list->tri = m ? (tTri *)Memory_Get((size_t)m * 4 * sizeof(tTri)) : nullptr;
  if (m && !list->tri) return 0;
  uint32_t pos = 4 * m;
  for (E *e = first; e; e = e->next) {
    uint32_t i[4];
    for (int c = 0; c < 4; c++) i[c] = numberOf(table, n, cornersOf(e)[c]);
    list->tri[--pos] = {{i[0], i[1], i[2]}};
    list->tri[--pos] = {{i[1], i[2], i[3]}};
    list->tri[--pos] = {{i[2], i[3], i[0]}};
    list->tri[--pos] = {{i[3], i[0], i[1]}};
  }
  list->count = 4 * m;
  return removeDoubles(list, keptAt);
}

int Medit_MeshHeader(char *out, size_t size, const char *comment, uint64_t nPoints) {
  return snprintf(out, size,
                  "MeshVersionFormatted 1\nDimension\n3\n\n%s"
                  "#           ..this file is viewable by.. \n%s\n# Set of mesh vertices \n"
                  "Vertices\n%ld\n",
                  comment, viewerLine, (long)nPoints);
}

int Medit_VertexLine(char *out, const double *xyz) {
  return snprintf(out, MEDIT_LINE_MAX, "%0.10g  %0.10g  %0.10g   0\n", xyz[0], xyz[1], xyz[2]);
}

int Medit_TrianglesHeader(char *out, uint64_t count) {
  return snprintf(out, MEDIT_LINE_MAX, "\n# Set of Triangles\nTriangles\n%ld\n", (long)count);
}

int Medit_TriangleLine(char *out, const int *number) {
  return snprintf(out, MEDIT_LINE_MAX, "%5d  %5d  %5d   508\n", number[0], number[1], number[2]);
}

int Medit_TetrahedraHeader(char *out, uint64_t count) {
  return snprintf(out, MEDIT_LINE_MAX, "\n# Set of Tetrahedra\nTetrahedra\n%ld\n", (long)count);
}

int Medit_TetrahedronLine(char *out, const int *number) {
  return snprintf(out, MEDIT_LINE_MAX, "%5d  %5d  %5d  %5d  0\n", number[0], number[1], number[2],
                  number[3]);
}

int Medit_CornersHeader(char *out, uint64_t nPoints) {
  return snprintf(out, MEDIT_LINE_MAX, "\nCorners\n%ld\n", (long)nPoints);
}

int Medit_CornerLine(char *out, uint64_t number) {
  return snprintf(out, MEDIT_LINE_MAX, "%4d\n", (int)number);
}

int Medit_End(char *out) { return snprintf(out, MEDIT_LINE_MAX, "\nEnd\n"); }

int Medit_ValuesHeader(char *out, uint64_t nPoints) {
  return snprintf(out, MEDIT_LINE_MAX, "3 1 %ld 2\n", (long)nPoints);
}

void Medit_PointValues(const double *q, double kappa, double *value) {
  double v2 = q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  value[0] = q[0], value[1] = q[1], value[2] = q[2], value[3] = q[3];
  value[4] = (q[4] - v2 * 0.5 * q[0]) * (kappa - 1.0);
}

int Medit_ValueLine(char *out, double value) {
  return snprintf(out, MEDIT_LINE_MAX, "%0.10g\n", value);
}

static void put(FILE *f, const char *text, int n) { fwrite(text, 1, (size_t)n, f); }

static void writeHeader(FILE *f, const char *comment, uint32_t n) {
  char text[1024];
  put(f, text, Medit_MeshHeader(text, sizeof text, comment, n));
}

// Point values for the .bb files; a solver mesh point has none.
static void writeValues(FILE *const *bb, const tDualPoint *p, double kappa) {
  if (!bb) return;
  double value[5];
  Medit_PointValues(p->q, kappa, value);
  char line[MEDIT_LINE_MAX];
  for (int i = 0; i < 5; i++)
    if (bb[i]) put(bb[i], line, Medit_ValueLine(line, value[i]));
}
static void writeValues(FILE *const *, const tPoint *, double) {}

static int pointNumber(uint32_t index) { return index == EMPTY ? 0 : (int)index + 1; }

static void writeTriangles(FILE *f, const tTriList *list, uint32_t *done) {
  char line[MEDIT_LINE_MAX];
  put(f, line, Medit_TrianglesHeader(line, list->count));
  for (uint32_t t = 0; t < list->count; t++) {
    const tTri &tri = list->tri[t];
    int number[3] = {pointNumber(tri.v[0]), pointNumber(tri.v[1]), pointNumber(tri.v[2])};
    put(f, line, Medit_TriangleLine(line, number));
    Progress_Update(++*done);
  }
}

template <class E, class P>
static void writeTetrahedra(FILE *f, E *first, uint32_t m, P *const *table, uint32_t n,
                            uint32_t *done) {
  char line[MEDIT_LINE_MAX];
  put(f, line, Medit_TetrahedraHeader(line, m));
  for (E *e = first; e; e = e->next) {
    P *const *c = cornersOf(e);
    int number[4];
    for (int i = 0; i < 4; i++) number[i] = pointNumber(numberOf(table, n, c[i]));
    put(f, line, Medit_TetrahedronLine(line, number));
    Progress_Update(++*done);
  }
}

static void writeCorners(FILE *f, uint32_t n) {
  char line[MEDIT_LINE_MAX];
  put(f, line, Medit_CornersHeader(line, n));
  for (uint32_t i = 1; i <= n; i++) put(f, line, Medit_CornerLine(line, i));
  put(f, line, Medit_End(line));
}

// Numbers the points, builds the triangle set and writes the .mesh file
// (and the .bb files in bb, when given). 0, with nothing written, when
// memory for the numbering or the triangle set runs out; without points
// nothing is written either (an empty file is what such a mesh has always
// given).
template <class P, class E>
static int writeAll(FILE *f, FILE *const *bb, const char *comment, P *firstPoint, uint32_t n,
                    E *firstElem, double kappa) {
  P **table = sortedPoints(firstPoint, n);
  if (!table) return n == 0;
  tTriList list;
  if (!buildTriangles(firstElem, table, n, &list)) {
    Memory_Free(list.tri);
    Memory_Free(table);
    return 0;
  }
  uint32_t m = 0;
  for (E *e = firstElem; e; e = e->next) m++;
  Progress_Start("Writing dmesh", n + list.count + m);
  writeHeader(f, comment, n);
  char line[MEDIT_LINE_MAX];
  for (int i = 0; bb && i < 5; i++)
    if (bb[i]) put(bb[i], line, Medit_ValuesHeader(line, n));
  uint32_t done = 0;
  for (uint32_t i = 0; i < n; i++) {
    put(f, line, Medit_VertexLine(line, &table[i]->x));
    writeValues(bb, table[i], kappa);
    Progress_Update(++done);
  }
  writeTriangles(f, &list, &done);
  writeTetrahedra(f, firstElem, m, table, n, &done);
  writeCorners(f, n);
  Progress_Finish();
  Memory_Free(list.tri);
  Memory_Free(table);
  return 1;
}

const char *const Medit_DualComment = "#          Mesh generated from dual mesh\n";
static const char *const endings[MEDIT_DUAL_FILES] = {".mesh", "rho.bb", "v1.bb",
                                                      "v2.bb", "v3.bb", "p.bb"};
static const char *const kinds[MEDIT_DUAL_FILES] = {"MESH", "BBrho", "BBv1", "BBv2", "BBv3", "BBp"};

const char *Medit_Ending(int i) {
  return i >= 0 && i < MEDIT_DUAL_FILES ? endings[i] : nullptr;
}

// "Error: Not enough memory to write the Medit file '<prefix>.mesh'".
static void noMemory(const char *prefix) {
  Console_FreshLine();
  Console_Printf("Error: Not enough memory to write the Medit file '%s%s'\n", prefix, endings[0]);
}

// Opens prefix + endings[which] (its console line), or none after the
// error line (*shortOfMemory set, where given, when memory ran out).
tOutFile *Medit_OpenMember(const char *prefix, int which, int *shortOfMemory) {
  size_t a = strlen(prefix), b = strlen(endings[which]);
  char *name = (char *)Memory_Get(a + b + 1);
  if (!name) {
    if (shortOfMemory) *shortOfMemory = 1;
    return nullptr;
  }
  memcpy(name, prefix, a);
  memcpy(name + a, endings[which], b + 1);
  tOutFile *f = OutFile_Open(name);
  if (f) Console_Printf("Creating output %s file %s\n", kinds[which], name);
  else Console_Printf("Error: Can't create file '%s'\n", name);
  Memory_Free(name);
  return f;
}

// Closes the set (files[0] the .mesh, files[1..count-1] the .bb files) with
// the .mesh as its key, or discards it whole when written is 0. MEDIT_OK
// or MEDIT_FILE.
int Medit_FinishSet(tOutFile **files, int count, int written) {
  tOutFile *set[MEDIT_DUAL_FILES];
  for (int i = 1; i < count; i++) set[i - 1] = files[i];
  set[count - 1] = files[0];
  int opened = 1;
  for (int i = 0; i < count; i++) opened = opened && set[i];
  if (!written || !opened) {
    for (int i = 0; i < count; i++) OutFile_Discard(set[i]);
    return MEDIT_FILE;
  }
  char *names[MEDIT_DUAL_FILES];  // the set frees its records
  for (int i = 0; i < count; i++) names[i] = set[i]->path, set[i]->path = nullptr;
  int failed = -1, status = OutFile_CloseSet(set, count, &failed);
  if (status) Console_Printf("Error: Can't %s file '%s'\n", OutFile_Verb(status), names[failed]);
  for (int i = 0; i < count; i++) Memory_Free(names[i]);
  return status ? MEDIT_FILE : MEDIT_OK;
}

// files[0] the .mesh, files[1..5] the .bb files (count 1 or 6).
static int writeDualFiles(tDualMesh *dual, const char *prefix, double kappa, int count) {
  if (!dual || !prefix) return MEDIT_FILE;
  tOutFile *files[MEDIT_DUAL_FILES] = {nullptr};
  FILE *bb[MEDIT_DUAL_FILES - 1] = {nullptr};
  int opened = 1, shortOfMemory = 0;
  for (int i = 0; i < count; i++) {
    files[i] = Medit_OpenMember(prefix, i, &shortOfMemory);
    opened = opened && files[i];
    if (i > 0 && files[i]) bb[i - 1] = files[i]->file;
  }
  int written = opened && writeAll(files[0]->file, count > 1 ? bb : nullptr, Medit_DualComment,
                                   dual->points, dual->nPoints, dual->elems, kappa);
  shortOfMemory |= opened && !written;  // the numbering or the triangle set
  int status = Medit_FinishSet(files, count, written);
  if (!shortOfMemory) return status;
  noMemory(prefix);
  return MEDIT_NO_MEMORY;
}

int Medit_WriteDual(tDualMesh *dual, const char *prefix, double kappa) {
  return writeDualFiles(dual, prefix, kappa, 6);
}

int Medit_WriteDualMesh(tDualMesh *dual, const char *prefix) {
  return writeDualFiles(dual, prefix, 0.0, 1);
}

int Medit_KeptFaces(tDualMesh *dual, uint8_t *kept) {
  if (!dual || !kept) return 0;
  uint32_t n = dual->nPoints, m = 0;
  for (const tDualElem *e = dual->elems; e; e = e->next) m++;
  tDualPoint **table = sortedPoints(dual->points, n);
  uint8_t *keptAt = (uint8_t *)calloc(4 * (size_t)m + 1, 1);  // not the pool: the writer has none
  tTriList list = {nullptr, 0};
  int ok = (table || n == 0) && keptAt && buildTriangles(dual->elems, table, n, &list, keptAt);
  for (uint32_t k = 0; ok && k < m; k++) {
    const uint8_t *t = &keptAt[4 * (size_t)(m - 1 - k)];  // the list's back comes first
    kept[k] = (uint8_t)(t[0] | t[1] << 1 | t[2] << 2 | t[3] << 3);
  }
  Memory_Free(list.tri);
  Memory_Free(table);
  free(keptAt);
  return ok;
}

int Medit_TakeWriterTables(tDualMesh *dual) {
  if (!dual) return 0;
  static const int faces[4][3] = {{0, 1, 2}, {1, 2, 3}, {2, 3, 0}, {3, 0, 1}};
  uint32_t n = dual->nPoints, m = 0, small = 0;  // small: triangles of a repeated corner
  for (const tDualElem *e = dual->elems; e; e = e->next, m++)
    for (const int *f : faces) {
      tDualPoint *const *c = e->corner;
      small += c[f[0]] == c[f[1]] || c[f[1]] == c[f[2]] || c[f[0]] == c[f[2]];
    }
  void *table = Memory_Get((size_t)n * sizeof(tDualPoint *));
  void *tri = m ? Memory_Get((size_t)m * 4 * sizeof(tTri)) : nullptr;
  void *slots = Memory_Get((size_t)tableSize(4 * m) * sizeof(uint32_t));
  void *sets = small ? Memory_GetZeroed(tableSize(small), sizeof(tSmallSet)) : nullptr;
  int ok = (table || n == 0) && (tri || m == 0) && slots && (sets || small == 0);
  Memory_Free(sets);
  Memory_Free(slots);
  Memory_Free(tri);
  Memory_Free(table);
  return ok;
}

int Medit_WriteGrid(tMesh *mesh, FILE *file) {
  if (!mesh || !file) return 0;
  return writeAll(file, (FILE *const *)nullptr, "# Mesh was generated from grid file\n", mesh->firstPoint,
           (uint32_t)mesh->nPoints, mesh->firstVol, 0.0);
}
