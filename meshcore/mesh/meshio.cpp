// .grid / .sol reader and writer.
//
// Reading: points are numbered 1..nP in file order and looked up through a
// temporary table, so their storage rank is their file order. Every record
// is checked before it is used: a file that ends early, a point number
// outside 1..nP, a negative count, or a coordinate, state or kappa that is
// not a finite number is rejected with the "Mesh_Read" error line naming
// the record. Header counts never decide an allocation on their
// own: for a seekable stream they are checked against the bytes that follow
// (a number takes at least one digit and one blank), and the point table
// grows with the points actually read, so a lying header costs neither a
// hang nor memory. Built for meshes of a few million tetrahedra.
//
// Writing: points are numbered by ascending storage rank (a sorted table and
// a binary search per corner); elements are written newest first. The point
// table arrives in descending rank (the point list runs newest first), which
// the median-of-three quicksort splits evenly.
#include "mesh.h"

#include <sys/types.h>

#include <cmath>
#include <cstdint>

#include "console.h"
#include "fileguard.h"
#include "memory.h"
#include "phasetime.h"
#include "progress.h"
#include "ranksort.h"
#include "token.h"
#include "tokenblock.h"

namespace {

struct tReader {
  FILE *grid;
  FILE *sol;
  tMesh *mesh;
  int32_t nP, nV, nS;
  tPoint **table;     // points read so far, by number - 1
  int32_t tableCap;   // capacity of table
  tTokenBlock *gridIn, *solIn;  // the records of the two streams
};

}  // namespace

static const int32_t kFirstTableCap = 65536;

// Bytes between the stream position and its end, or -1 when the stream
// cannot seek (a pipe).
static long long bytesLeft(FILE *stream) {
  off_t here = ftello(stream);
  if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) return -1;
  off_t end = ftello(stream);
  if (fseeko(stream, here, SEEK_SET) != 0 || end < here) return -1;
  return static_cast<long long>(end - here);
}

// Whether tokens numbers can follow in the stream: each needs a character
// and a blank, except that the last may end at the end of the file.
static bool roomFor(FILE *stream, long long tokens, long long *left) {
  *left = bytesLeft(stream);
  return *left < 0 || tokens == 0 || 2 * tokens - 1 <= *left;
}

// A count of a header into *value: 1; 0 when the file ends first; -1 after
// the error line when the file's number lies outside what a count can be
// (shown as written, not at the limit it was held to).
static int headerCount(FILE *stream, int32_t *value, const char *kind, const char *what) {
  char text[TOKEN_BUFFER];
  int got = Token_GetCount(stream, value, text);
  if (got >= 0) return got;
  Console_Error("Mesh_Read", "the %s header declares %s %s: a count lies between 0 and %d", kind,
                text, what, INT32_MAX);
  return -1;
}

static bool readCounts(tReader *r) {
  int got = headerCount(r->grid, &r->nV, ".grid", "tetrahedra");
  if (got > 0) got = headerCount(r->grid, &r->nS, ".grid", "triangles");
  if (got < 0) return false;
  if (got == 0) {
    Console_Error("Mesh_Read", ".grid file ends in its header");
    return false;
  }
  if (r->nP < 0 || r->nV < 0 || r->nS < 0) {
    Console_Error("Mesh_Read", "negative count in the .grid header: %i points, %i tetrahedra, %i triangles",
                  r->nP, r->nV, r->nS);
    return false;
  }
  long long left;
  long long tokens = 3LL * r->nP + 4LL * r->nV + 4LL * r->nS;
  if (!roomFor(r->grid, tokens, &left)) {
    Console_Error("Mesh_Read",
                  ".grid header declares %i points, %i tetrahedra, %i triangles, more than the %lld bytes after it can hold",
                  r->nP, r->nV, r->nS, left);
    return false;
  }
  return true;
}

// The .sol's count against the .grid's: a solution of another grid is the
// .sol's fault, and the message says so.
static bool checkSolCount(tReader *r) {
  int32_t n;
  int got = headerCount(r->sol, &n, ".sol", "states");
  if (got < 0) return false;
  if (got == 0) {
    Console_Error("Mesh_Read", ".sol file ends in its header");
    return false;
  }
  if (n != r->nV) {
    Console_Error("Mesh_Read",
                  "the .sol file holds %i state%s, the .grid file %i tetrahedr%s: the solution "
                  "belongs to another grid",
                  n, n == 1 ? "" : "s", r->nV, r->nV == 1 ? "on" : "a");
    return false;
  }
  return true;
}

static bool readKappa(tReader *r) {
  if (!Token_GetDouble(r->sol, &r->mesh->kappa)) {
    Console_Error("Mesh_Read", ".sol file ends in its header");
    return false;
  }
  if (!std::isfinite(r->mesh->kappa)) {
    Console_Error("Mesh_Read", "the .sol file's kappa is %g: expected a finite number",
                  r->mesh->kappa);
    return false;
  }
  long long left;
  if (!roomFor(r->sol, 5LL * r->nV, &left)) {
    Console_Error("Mesh_Read", ".sol file declares %i states, more than the %lld bytes after its header can hold",
                  r->nV, left);
    return false;
  }
  return true;
}

// The warning for a file whose last number is its last byte (token.h): it
// runs, but it names the file (as its program named it, where it did) and
// the record that may have been cut.
static void warnCut(FILE *stream, const char *kind, const char *record, int32_t number,
                    int32_t count) {
  if (!Token_EndsInToken(stream)) return;
  const char *name = FileGuard_NameOf(stream);
  Console_Warning("Mesh_Read",
                  "the %s file%s%s%s has no line end after its last number, in %s %i of %i: it "
                  "may have been cut there",
                  kind, name ? " '" : "", name ? name : "", name ? "'" : "", record, number, count);
}

// The last record of the .grid, as warnCut names it.
static void warnGridCut(const tReader *r) {
  if (r->nS > 0) warnCut(r->grid, ".grid", "triangle", r->nS, r->nS);
  else if (r->nV > 0) warnCut(r->grid, ".grid", "tetrahedron", r->nV, r->nV);
  else warnCut(r->grid, ".grid", "point", r->nP, r->nP);
}

// Makes room for index n (point number n + 1) in the table, doubling its
// capacity up to nP.
static bool growTable(tReader *r, int32_t n) {
  if (n < r->tableCap) return true;
  int64_t want = r->tableCap == 0 ? kFirstTableCap : 2 * static_cast<int64_t>(r->tableCap);
  int32_t cap = want < r->nP ? static_cast<int32_t>(want) : r->nP;
  tPoint **table = static_cast<tPoint **>(Memory_Get(static_cast<size_t>(cap) * sizeof(tPoint *)));
  if (!table) return false;
  for (int32_t i = 0; i < n; i++) table[i] = r->table[i];
  Memory_Free(r->table);
  r->table = table;
  r->tableCap = cap;
  return true;
}

static bool readPoints(tReader *r) {
  for (int32_t i = 0; i < r->nP; i++) {
    double x, y, z;
    if (!TokenBlock_GetDouble(r->gridIn, &x) || !TokenBlock_GetDouble(r->gridIn, &y) ||
        !TokenBlock_GetDouble(r->gridIn, &z)) {
      Console_Error("Mesh_Read", ".grid file ends in point %i of %i", i + 1, r->nP);
      return false;
    }
    if (!Mesh_CheckFinitePoint("Mesh_Read", "point", i + 1, x, y, z)) return false;
    if (!growTable(r, i)) return false;
    tPoint *p = Mesh_AddPoint(r->mesh, x, y, z);
    if (!p) return false;
    r->table[i] = p;
    Progress_Update(static_cast<uint32_t>(i) + 1);
  }
  return true;
}

// Reads n point numbers of element number elem (a "tetrahedron" or
// "triangle") into corners; false after the error line.
static bool readCorners(tReader *r, int n, const char *what, int32_t elem, int32_t count,
                        tPoint **corners) {
  int32_t num[4];
  for (int k = 0; k < n; k++) {
    if (!TokenBlock_GetInt(r->gridIn, &num[k])) {
      Console_Error("Mesh_Read", ".grid file ends in %s %i of %i", what, elem, count);
      return false;
    }
  }
  for (int k = 0; k < n; k++) {
    if (num[k] < 1 || num[k] > r->nP) {
      Console_Error("Mesh_Read", "point number %i out of range 1..%i in %s %i", num[k], r->nP,
                    what, elem);
      return false;
    }
    corners[k] = r->table[num[k] - 1];
  }
  return true;
}

static bool readState(tReader *r, int32_t elem, double *s) {
  for (int k = 0; k < 5; k++) {
    if (!TokenBlock_GetDouble(r->solIn, &s[k])) {
      Console_Error("Mesh_Read", ".sol file ends in the state of tetrahedron %i of %i", elem,
                    r->nV);
      return false;
    }
  }
  for (int k = 0; k < 5; k++) {
    if (std::isfinite(s[k])) continue;
    Console_Error("Mesh_Read",
                  "the state of tetrahedron %i is %g %g %g %g %g in the .sol file: expected finite "
                  "numbers",
                  elem, s[0], s[1], s[2], s[3], s[4]);
    return false;
  }
  return true;
}

static bool readVolElems(tReader *r) {
  for (int32_t i = 0; i < r->nV; i++) {
    tPoint *c[4];
    double s[5] = {0, 0, 0, 0, 0};
    if (!readCorners(r, 4, "tetrahedron", i + 1, r->nV, c)) return false;
    if (r->sol && !readState(r, i + 1, s)) return false;
    if (!Mesh_AddVolElem(r->mesh, c[0], c[1], c[2], c[3], s[0], s[1], s[2], s[3], s[4]))
      return false;
    Progress_Update(static_cast<uint32_t>(r->nP) + static_cast<uint32_t>(i) + 1);
  }
  return true;
}

static bool readSurfElems(tReader *r) {
  uint32_t done = static_cast<uint32_t>(r->nP) + static_cast<uint32_t>(r->nV);
  for (int32_t i = 0; i < r->nS; i++) {
    tPoint *c[3];
    int32_t side;
    if (!readCorners(r, 3, "triangle", i + 1, r->nS, c)) return false;
    if (!TokenBlock_GetInt(r->gridIn, &side)) {
      Console_Error("Mesh_Read", ".grid file ends in triangle %i of %i", i + 1, r->nS);
      return false;
    }
    if (!Mesh_AddSurfElem(r->mesh, c[0], c[1], c[2], side)) return false;
    Progress_Update(done + static_cast<uint32_t>(i) + 1);
  }
  return true;
}

// Header, count message and records; false when the mesh must be dropped.
static bool readMesh(tReader *r) {
  int got = headerCount(r->grid, &r->nP, ".grid", "points");
  if (got < 0) return false;
  if (got == 0) {
    Console_Error("Mesh_Read", ".grid file ends before its header");
    return false;
  }
  if (r->nP == 0) return false;  // no mesh, and nothing to say
  if (!readCounts(r) || (r->sol && !checkSolCount(r))) return false;
  Console_Printf("%i points, %i volume element%s, %i surface elements\n", r->nP, r->nV,
                 r->nV > 1 ? "s" : "", r->nS);
  if (r->sol && !readKappa(r)) return false;
  Progress_Start("Reading mesh", static_cast<uint32_t>(r->nP) + static_cast<uint32_t>(r->nV) +
                                     static_cast<uint32_t>(r->nS));
  TokenBlock_Start(r->gridIn, r->grid);
  TokenBlock_Start(r->solIn, r->sol);
  bool ok = readPoints(r) && readVolElems(r) && readSurfElems(r);
  TokenBlock_End(r->gridIn);
  TokenBlock_End(r->solIn);
  if (!ok) return false;
  Progress_Finish();
  warnGridCut(r);
  if (r->sol && r->nV > 0) warnCut(r->sol, ".sol", "the state of tetrahedron", r->nV, r->nV);
  return true;
}

tMesh *Mesh_Read(FILE *grid, FILE *sol) {
  if (!grid) return nullptr;
  tMesh *mesh = Mesh_Create();
  if (!mesh) return nullptr;
  tTokenBlock *gridIn = TokenBlock_Create("Mesh_Read");
  tTokenBlock *solIn = gridIn ? TokenBlock_Create("Mesh_Read") : nullptr;
  tReader r = {grid, sol, mesh, 0, 0, 0, nullptr, 0, gridIn, solIn};
  PhaseTime_Begin("read .grid");
  bool ok = solIn && readMesh(&r);
  PhaseTime_End("read .grid");
  TokenBlock_Free(gridIn);
  TokenBlock_Free(solIn);
  Memory_Free(r.table);
  if (ok) return mesh;
  Mesh_Free(mesh);
  return nullptr;
}

int Mesh_CheckFinitePoint(const char *op, const char *record, int32_t number, double x, double y,
                          double z) {
  if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) return 1;
  Console_Error(op, "%s %i has the coordinates %g %g %g: expected finite numbers", record, number,
                x, y, z);
  return 0;
}

// The .sol part of the reader, on the tetrahedra already read (file order:
// from the oldest), each state checked before it replaces the old one.
bool Mesh_ReadSolution(tMesh *mesh, FILE *sol) {
  if (!mesh || !sol) return false;
  tTokenBlock *solIn = TokenBlock_Create("Mesh_ReadSolution");
  if (!solIn) return false;
  tReader r = {nullptr, sol, mesh, mesh->nPoints, mesh->nVol, mesh->nSurf, nullptr, 0,
               nullptr, solIn};
  bool ok = checkSolCount(&r) && readKappa(&r);
  if (ok) {
    TokenBlock_Start(solIn, sol);
    int32_t i = 0;
    for (tVolElem *e = mesh->lastVol; e && ok; e = e->prev) {
      double s[5];
      ok = readState(&r, ++i, s);
      if (ok) e->rho = s[0], e->v1 = s[1], e->v2 = s[2], e->v3 = s[3], e->p = s[4];
    }
    TokenBlock_End(solIn);
  }
  if (ok && mesh->nVol > 0) warnCut(sol, ".sol", "the state of tetrahedron", mesh->nVol, mesh->nVol);
  TokenBlock_Free(solIn);
  return ok;
}

// ---- writing ----

// Number (from 1) of point p in the rank-sorted table; 0 if absent.
static int32_t pointNumber(tPoint *const *table, int32_t n, const tPoint *p) {
  int32_t low = 0, high = n - 1;
  while (low <= high) {
    int32_t mid = static_cast<int32_t>((static_cast<int64_t>(low) + high) / 2);
    if (table[mid] == p) return mid + 1;
    if (table[mid]->rank < p->rank) low = mid + 1;
    else high = mid - 1;
  }
  return 0;
}

int Mesh_SolutionHeader(char *out, int32_t nVol, double kappa) {
  return snprintf(out, MESH_LINE_MAX, "%i\n%0.10g\n", nVol, kappa);
}

int Mesh_StateLine(char *out, const double *w) {
  return snprintf(out, MESH_LINE_MAX, "%0.10g %0.10g %0.10g %0.10g %0.10g\n", w[0], w[1], w[2],
                  w[3], w[4]);
}

static void writeState(FILE *sol, const tVolElem *e) {
  char line[MESH_LINE_MAX];
  const double w[5] = {e->rho, e->v1, e->v2, e->v3, e->p};
  fwrite(line, 1, (size_t)Mesh_StateLine(line, w), sol);
}

static void writeSolutionHeader(FILE *sol, const tMesh *mesh) {
  char line[MESH_LINE_MAX];
  fwrite(line, 1, (size_t)Mesh_SolutionHeader(line, mesh->nVol, mesh->kappa), sol);
}

static void writeSolutionAlone(tMesh *mesh, FILE *sol) {
  writeSolutionHeader(sol, mesh);
  Progress_Start("Writing mesh", static_cast<uint32_t>(mesh->nVol));
  uint32_t done = 0;
  for (tVolElem *e = mesh->lastVol; e; e = e->prev) {
    writeState(sol, e);
    Progress_Update(++done);
  }
  Progress_Finish();
}

// Points of the mesh in ascending storage rank, or none (pool exhausted or
// no points).
static tPoint **sortedPoints(tMesh *mesh) {
  return RankSort_Collect(mesh->firstPoint, static_cast<uint32_t>(mesh->nPoints), "Sorting points");
}

static void writeElements(tMesh *mesh, tPoint **table, FILE *grid, FILE *sol, uint32_t done) {
  int32_t n = mesh->nPoints;
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    fprintf(grid, "%i %i %i %i\n", pointNumber(table, n, e->vertex[0]),
            pointNumber(table, n, e->vertex[1]), pointNumber(table, n, e->vertex[2]),
            pointNumber(table, n, e->vertex[3]));
    if (sol) writeState(sol, e);
    Progress_Update(++done);
  }
  for (tSurfElem *s = mesh->firstSurf; s; s = s->next) {
    fprintf(grid, "%i %i %i %i\n", pointNumber(table, n, s->vertex[0]),
            pointNumber(table, n, s->vertex[1]), pointNumber(table, n, s->vertex[2]), s->side);
    Progress_Update(++done);
  }
}

int Mesh_Write(tMesh *mesh, FILE *grid, FILE *sol) {
  if (!mesh || (!grid && !sol)) return 0;
  if (!grid) {
    writeSolutionAlone(mesh, sol);
    return 1;
  }
  tPoint **table = sortedPoints(mesh);
  if (!table) return 0;
  Progress_Start("Writing mesh", static_cast<uint32_t>(mesh->nPoints) +
                                     static_cast<uint32_t>(mesh->nVol) +
                                     static_cast<uint32_t>(mesh->nSurf));
  fprintf(grid, "%i\n%i\n%i\n", mesh->nPoints, mesh->nVol, mesh->nSurf);
  if (sol) writeSolutionHeader(sol, mesh);
  uint32_t done = 0;
  for (int32_t i = 0; i < mesh->nPoints; i++) {
    fprintf(grid, "%0.10g %0.10g %0.10g\n", table[i]->x, table[i]->y, table[i]->z);
    Progress_Update(++done);
  }
  writeElements(mesh, table, grid, sol, done);
  Progress_Finish();
  Memory_Free(table);
  return 1;
}
