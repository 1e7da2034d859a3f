// .dmsh files: N, M, N point records "x y z", M element records of four
// 1-based point numbers.
//
// The reader trusts nothing: counts are checked against the bytes the file
// still holds (every token takes at least one character and one separator;
// a stream that cannot be measured costs only the records it really holds),
// every record must be complete and every corner number must lie in 1..N;
// on any fault it names what it saw, frees what it built and gives none.
// The records come through the block token reader, or, when a second thread
// may be used, through the record pipe, or with a team of workers through
// the team token reader, which all read exactly the same. The
// writer numbers points by ascending storage rank and finds each corner's
// number by binary search, so every element line comes out ascending; the
// elements come out newest first (a read file is written back last to first).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "console.h"
#include "dmshbin.h"
#include "dmshpipe.h"
#include "dmshread.h"
#include "dualmesh.h"
#include "fileguard.h"
#include "memory.h"
#include "mesh.h"
#include "phasetime.h"
#include "progress.h"
#include "ranksort.h"
#include "token.h"
#include "tokenblock.h"
#include "tokenteam.h"

#if MESHCORE_DUAL_EXTENDED
static const char *const readLabel = "Reading dmesh";
#else
static const char *const readLabel = "Reading mesh";
#endif

// Bytes from the current position to the end, or -1 when not seekable.
static long bytesLeft(FILE *file) {
  long here = ftell(file);
  if (here < 0 || fseek(file, 0, SEEK_END) != 0) return -1;
  long end = ftell(file);
  if (fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
  return end - here;
}

// 0 after the error line when a seekable file is too short for the counts.
static int countsFit(FILE *file, int32_t n, int32_t m) {
  long left = bytesLeft(file);
  long long tokens = 3LL * n + 4LL * m;
  if (left < 0 || 2 * tokens - 1 <= left) return 1;
  Console_Error("DualMesh_Read",
                "The file declares %d points and %d elements but only %ld bytes follow the counts",
                (int)n, (int)m, left);
  return 0;
}

// A count into *value: 1; 0 when the file ends first; -1 after the error
// line when its number lies outside what a count can be (shown as written).
static int count(FILE *file, int32_t *value, const char *what) {
  char text[TOKEN_BUFFER];
  int got = Token_GetCount(file, value, text);
  if (got >= 0) return got;
  Console_Error("DualMesh_Read", "The file declares %s %s: a count lies between 0 and %d", text,
                what, (int)INT32_MAX);
  return -1;
}

// Reads the two counts; 0 after the error line when they are unusable.
static int readCounts(FILE *file, int32_t *n, int32_t *m) {
  int got = count(file, n, "points");
  if (got < 0) return 0;
  if (got == 0) {
    Console_Error("DualMesh_Read", "The number of points is missing");
    return 0;
  }
  if (*n <= 0) {
    Console_Error("DualMesh_Read", "The file declares %d points: expected at least 1", (int)*n);
    return 0;
  }
  got = count(file, m, "elements");
  if (got < 0) return 0;
  if (got == 0) {
    Console_Error("DualMesh_Read", "The number of elements is missing");
    return 0;
  }
  if (*m < 0) {
    Console_Error("DualMesh_Read", "The file declares %d elements: expected 0 or more", (int)*m);
    return 0;
  }
  return countsFit(file, *n, *m);
}

enum { TEAM_SHAPES = 32768 };  // elements the team measures at a time

// Where the record values come from: the team or the pipe when there is one.
// With the team, the elements' shapes are measured by it too, a batch of
// the elements converted already at a time (shapes[k] for element
// shapeFirst + k; held volumes, as DualElem_HeldVolume gives them).
struct tRecords {
  tTokenBlock *block;
  tDmshPipe *pipe;
  tTokenTeam *team;
  tWorkers *workers;
  tDualPoint *const *table;    // the points by number, once read
  int32_t n;
  tDmshShape *shapes;          // TEAM_SHAPES, outside the pool (with the team only)
  uint8_t *shaped;             // TEAM_SHAPES: shapes[k] was measured (its numbers in 1..n)
  const int32_t *numbers;      // the batch's point numbers, 4 per element
  int64_t shapeFirst;
  uint32_t shapeCount;
};

static int nextReal(tRecords *in, double *v) {
  if (in->team) return TokenTeam_GetDouble(in->team, v);
  return in->pipe ? DmshPipe_NextReal(in->pipe, v) : TokenBlock_GetDouble(in->block, v);
}

static int nextInt(tRecords *in, int32_t *v) {
  if (in->team) return TokenTeam_GetInt(in->team, v);
  return in->pipe ? DmshPipe_NextInt(in->pipe, v) : TokenBlock_GetInt(in->block, v);
}

static int readPoints(tRecords *in, tDualMesh *mesh, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    double x, y, z;
    if (!nextReal(in, &x) || !nextReal(in, &y) || !nextReal(in, &z)) {
      Console_Error("DualMesh_Read", "Point record %d of %d is incomplete: the file ends early",
                    (int)i + 1, (int)n);
      return 0;
    }
    if (!Mesh_CheckFinitePoint("DualMesh_Read", "Point record", i + 1, x, y, z)) return 0;
    if (!DualMesh_AddPoint(mesh, x, y, z)) return 0;
    Progress_Update((uint32_t)i + 1);
  }
  return 1;
}

// Element k of the team's batch: sorted numbers and its measures.
static void measure(tRecords *in, uint32_t k) {
  const int32_t *num = in->numbers + 4 * (size_t)k;
  tDmshShape *s = &in->shapes[k];
  in->shaped[k] = 0;
  for (int i = 0; i < 4; i++)
    if (num[i] < 1 || num[i] > in->n) return;
  for (int i = 0; i < 4; i++) s->sorted[i] = num[i];
  for (int i = 1; i < 4; i++) {  // as the element sorts its corners by rank (= number)
    int32_t key = s->sorted[i];
    int j = i - 1;
    for (; j >= 0 && s->sorted[j] > key; j--) s->sorted[j + 1] = s->sorted[j];
    s->sorted[j + 1] = key;
  }
  tDualPoint *corner[4];
  const double *at[4];
  for (int i = 0; i < 4; i++) corner[i] = in->table[s->sorted[i] - 1], at[i] = &corner[i]->x;
  DualElem_Geometry(at, &s->volume, s->grad);
  s->volume = DualElem_HeldVolume(corner, s->volume);
  in->shaped[k] = 1;
}

static void measurePart(void *context, int part, int parts) {
  tRecords *in = (tRecords *)context;
  uint32_t lo, hi;
  Workers_Share(in->shapeCount, part, parts, &lo, &hi);
  for (uint32_t k = lo; k < hi; k++) measure(in, k);
}

// The measured shape of element j (its four numbers not yet taken), or
// none: the next batch is measured from the numbers converted already.
static const tDmshShape *teamShape(tRecords *in, int64_t j) {
  if (!in->shapes) return nullptr;
  if (j < in->shapeFirst || j >= in->shapeFirst + in->shapeCount) {
    uint32_t count;
    in->numbers = TokenTeam_IntsAhead(in->team, &count);
    in->shapeFirst = j;
    in->shapeCount = count / 4 < (uint32_t)TEAM_SHAPES ? count / 4 : (uint32_t)TEAM_SHAPES;
    if (in->shapeCount == 0) return nullptr;
    Workers_Run(in->workers, Workers_Parts(in->workers), measurePart, in);
  }
  uint32_t k = (uint32_t)(j - in->shapeFirst);
  return in->shaped[k] ? &in->shapes[k] : nullptr;
}

// With the pipe, the table entries of the element some records on are
// asked for ahead (the rest of the element comes ready from the pipe).
static void prefetchCorners(const tRecords *in, tDualPoint *const *table, int32_t n) {
  uint32_t count = 0;
  const int32_t *ahead = in->pipe ? DmshPipe_Ahead(in->pipe, &count) : nullptr;
  for (uint32_t i = 32; i < 36 && i < count; i++)
    if (ahead[i] >= 1 && ahead[i] <= n) __builtin_prefetch(&table[ahead[i] - 1]);
}

// Element j from its four numbers k: with the team's shape (measured
// before the numbers were taken), made as it stands; with the pipe's, made
// with its volume held; else sorted and measured here.
static tDualElem *addElem(tRecords *in, tDualMesh *mesh, tDualPoint *const *table,
                          const int32_t *k, const tDmshShape *measured) {
  if (measured) {
    tDualPoint *corner[4];
    for (int i = 0; i < 4; i++) corner[i] = table[measured->sorted[i] - 1];
    return DualMesh_AddElemMeasured(mesh, corner, measured->volume, measured->grad);
  }
  const tDmshShape *shape = in->pipe ? DmshPipe_Shape(in->pipe) : nullptr;
  if (!shape)
    return DualMesh_AddElem(mesh, table[k[0] - 1], table[k[1] - 1], table[k[2] - 1],
                            table[k[3] - 1]);
  tDualPoint *corner[4];
  for (int i = 0; i < 4; i++) corner[i] = table[shape->sorted[i] - 1];
  return DualMesh_AddElemSorted(mesh, corner, shape->volume, shape->grad);
}

static int readElems(tRecords *in, tDualMesh *mesh, tDualPoint **table, int32_t n, int32_t m) {
  in->table = table;
  for (int32_t j = 0; j < m; j++) {
    prefetchCorners(in, table, n);
    const tDmshShape *measured = in->team ? teamShape(in, j) : nullptr;
    int32_t k[4];
    for (int c = 0; c < 4; c++) {
      if (!nextInt(in, &k[c])) {
        Console_Error("DualMesh_Read", "Element record %d of %d is incomplete: the file ends early",
                      (int)j + 1, (int)m);
        return 0;
      }
      if (k[c] < 1 || k[c] > n) {
        Console_Error("DualMesh_Read", "Point number %d out of range 1..%d in element %d",
                      (int)k[c], (int)n, (int)j + 1);
        return 0;
      }
    }
    if (!addElem(in, mesh, table, k, measured)) return 0;
    Progress_Update((uint32_t)n + (uint32_t)j + 1);
  }
  return 1;
}

void DmshRead_WarnCut(FILE *file, int32_t n, int32_t m, int cut) {
  if (!cut) return;
  const char *name = FileGuard_NameOf(file);
  Console_Warning("DualMesh_Read",
                  "the .dmsh file%s%s%s has no line end after its last number, in %s record %d "
                  "of %d: it may have been cut there",
                  name ? " '" : "", name ? name : "", name ? "'" : "", m > 0 ? "element" : "point",
                  (int)(m > 0 ? m : n), (int)(m > 0 ? m : n));
}

void DmshRead_Announce(int32_t n, int32_t m) {
  Console_Printf("Dual mesh: %i points, %i volume element%s \n", (int)n, (int)m,
                 m >= 2 ? "s" : "");
  Progress_Start(readLabel, (uint32_t)n + (uint32_t)m);
}

// The counts and records of the .dmsh into mesh; mesh, or none after it
// was freed.
static tDualMesh *readDual(FILE *file, tDualMesh *mesh, int threads, tWorkers *workers) {
  int32_t n, m;
  if (!readCounts(file, &n, &m)) {
    DualMesh_Free(mesh);
    return nullptr;
  }
  DmshRead_Announce(n, m);
  // The table of points by number is made once the points are there, so a
  // count that a stream (which cannot be measured) does not hold never
  // reserves memory.
  tDualPoint **table = nullptr;
  tRecords in = {};
  in.team = TokenTeam_Start(file, 3 * (uint64_t)n, 4 * (uint64_t)m, workers);
  in.workers = workers;
  in.n = n;
  if (in.team) {
    in.shapes = (tDmshShape *)malloc(TEAM_SHAPES * sizeof(tDmshShape));
    in.shaped = (uint8_t *)malloc(TEAM_SHAPES);
    if (!in.shaped) {
      free(in.shapes);
      in.shapes = nullptr;
    }
  }
  if (!in.team && threads > 1) in.pipe = DmshPipe_Start(file, n, m);
  if (!in.team && !in.pipe) in.block = TokenBlock_Create("DualMesh_Read");
  if (in.block) TokenBlock_Start(in.block, file);
  int ok = (in.team || in.pipe || in.block) && readPoints(&in, mesh, n) &&
           (table = DualMesh_PointTable(mesh)) != nullptr && readElems(&in, mesh, table, n, m);
  if (in.team) TokenTeam_End(in.team);
  else if (in.pipe) DmshPipe_Finish(in.pipe);
  else if (in.block) TokenBlock_End(in.block);
  TokenBlock_Free(in.block);
  free(in.shapes);
  free(in.shaped);
  Memory_Free(table);
  if (!ok) {
    DualMesh_Free(mesh);
    return nullptr;
  }
  Progress_Finish();
  DmshRead_WarnCut(file, n, m, Token_EndsInToken(file));
  return mesh;
}

// A new dual mesh from the .dmsh at the file's position, or none after the
// error line.
tDualMesh *DualMesh_Read(FILE *file) { return DualMesh_ReadWith(file, 1); }

tDualMesh *DualMesh_ReadWith(FILE *file, int threads) {
  return DualMesh_ReadOn(file, threads, nullptr);
}

tDualMesh *DualMesh_ReadOn(FILE *file, int threads, tWorkers *workers) {
  if (!file) return nullptr;
  tDualMesh *mesh = DualMesh_Create();
  if (!mesh) return nullptr;
  PhaseTime_Begin("read .dmsh");
  tDualMesh *read = readDual(file, mesh, threads, workers);
  PhaseTime_End("read .dmsh");
  return read;
}

static bool rankBefore(const tDualPoint *a, const tDualPoint *b) { return a->rank < b->rank; }

// The points in ascending storage rank (pool array), or none.
static tDualPoint **sortedPoints(tDualMesh *mesh) {
  return RankSort_Collect(mesh->points, mesh->nPoints, "Sorting points");
}

static int numberOf(tDualPoint *const *table, uint32_t n, const tDualPoint *p) {
  tDualPoint *const *at = std::lower_bound(table, table + n, p, rankBefore);
  return (at < table + n && *at == p) ? (int)(at - table) + 1 : 0;
}

// A point line as the writer writes it, and its three coordinates as the
// text reader converts them back (the token reader's own conversion of the
// words of that line) into xyz.
static void writePointKept(FILE *file, const tDualPoint *p, double *xyz) {
  char line[3 * 24 + 4];
  int n = snprintf(line, sizeof line, "%0.10g %0.10g %0.10g\n", p->x, p->y, p->z);
  fwrite(line, 1, (size_t)n, file);
  char *word = line;
  for (int k = 0; k < 3; k++) {
    char *end = word;
    while (*end != ' ' && *end != '\n') end++;
    *end = '\0';
    xyz[k] = Token_WordDouble(word);
    word = end + 1;
  }
}

// Writes the mesh as .dmsh (see dualmesh.h), keeping its records when kept.
static int writeDmsh(tDualMesh *mesh, FILE *file, tDmshRecords *kept) {
  if (!mesh || !file) return 0;
  tDualPoint **table = sortedPoints(mesh);
  if (!table) return mesh->nPoints == 0;
  uint32_t n = mesh->nPoints;
  if (kept && (kept->n != (int32_t)n || kept->m != mesh->nElems)) {
    Memory_Free(table);
    return 0;
  }
  Progress_Start("Writing dmesh", (uint32_t)mesh->nElems + 2 * n);
  fprintf(file, "%i\n%i\n", (int)n, (int)mesh->nElems);
  for (uint32_t i = 0; i < n; i++) {
    if (kept) writePointKept(file, table[i], kept->coords + 3 * (size_t)i);
    else fprintf(file, "%0.10g %0.10g %0.10g\n", table[i]->x, table[i]->y, table[i]->z);
    Progress_Update(i + 1);
  }
  uint32_t done = n;
  int32_t *numbers = kept ? kept->numbers : nullptr;
  for (const tDualElem *e = mesh->elems; e; e = e->next) {
    int k[4];
    for (int c = 0; c < 4; c++) k[c] = numberOf(table, n, e->corner[c]);
    fprintf(file, "%i %i %i %i\n", k[0], k[1], k[2], k[3]);
    if (numbers)
      for (int c = 0; c < 4; c++) *numbers++ = k[c];
    Progress_Update(++done);
  }
  Progress_Finish();
  Memory_Free(table);
  return 1;
}

int DualMesh_Write(tDualMesh *mesh, FILE *file) { return writeDmsh(mesh, file, nullptr); }

int DualMesh_WriteKeeping(tDualMesh *mesh, FILE *file, tDmshRecords *kept) {
  return writeDmsh(mesh, file, kept);
}
