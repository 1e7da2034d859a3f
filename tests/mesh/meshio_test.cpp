// .grid/.sol reading and writing: console output, exact written bytes,
// round trips, rejected files (each with its error line and nothing kept),
// streams that cannot seek, and a pool that refuses at every point.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lattice.h"
#include "memory.h"
#include "mesh_checks.h"

namespace {

// Result of one read. The mesh belongs to the caller, who must pass it to Mesh_Free, and is
// nullptr when the read gave none; out holds the console bytes of the call.
struct tReadResult {
  tMesh *mesh;
  std::string out;
};

// Reads a mesh from text held in memory. A null sol means no solution stream at all, which is a
// different case from an empty string, which gives a stream that ends at once. Both streams are
// closed here, so the mesh has to stand without them.
static tReadResult readText(const std::string &grid, const std::string *sol) {
  FILE *g = StreamOf(grid);
  FILE *s = sol ? StreamOf(*sol) : nullptr;
  tReadResult r{nullptr, ""};
  r.out = Captured([&] { r.mesh = Mesh_Read(g, s); });
  fclose(g);
  if (s) fclose(s);
  return r;
}

// What one Mesh_Write call produced. A stream that was not asked for leaves its string empty, just
// like a stream that received nothing.
struct tWritten {
  std::string grid, sol, out;
};

// Writes mesh to the streams asked for (grid and/or sol).
static tWritten writeText(tMesh *mesh, bool grid, bool sol) {
  FILE *g = grid ? tmpfile() : nullptr;
  FILE *s = sol ? tmpfile() : nullptr;
  tWritten w;
  w.out = Captured([&] { Mesh_Write(mesh, g, s); });
  // The content must be taken before fclose, because a tmpfile disappears when it is closed.
  if (g) w.grid = ContentOf(g), fclose(g);
  if (s) w.sol = ContentOf(s), fclose(s);
  return w;
}

// Lists the points by ascending rank. The mesh keeps its points newest first, so inserting each
// one at the front reverses the list, and v[i] is then the point with file number i + 1.
static std::vector<tPoint *> byRank(tMesh *m) {
  std::vector<tPoint *> v;
  for (tPoint *p = m->firstPoint; p; p = p->next) v.insert(v.begin(), p);
  return v;
}

TEST(MeshRead, ReadsRecordsInFileOrderWithCountsMessage) {
  std::string sol = TwoTetSol();
  tReadResult r = readText(TwoTetGrid(), &sol);
  ASSERT_NE(r.mesh, nullptr) << r.out;
  EXPECT_EQ(r.out, "5 points, 2 volume elements, 6 surface elements\n" + ProgressBytes("Reading mesh"));
  tMesh *m = r.mesh;
  EXPECT_EQ(CheckMesh(m), "");
  EXPECT_EQ(m->kappa, 1.4);
  std::vector<tPoint *> p = byRank(m);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[1]->x, 1.0);
  EXPECT_EQ(p[4]->z, 1.0);
  // lastVol is the first tetrahedron of the file.
  tVolElem *first = m->lastVol, *second = m->firstVol;
  EXPECT_EQ(first->vertex[0], p[0]);
  EXPECT_EQ(first->vertex[3], p[3]);
  EXPECT_EQ(second->vertex[0], p[1]);
  EXPECT_EQ(first->rho, 1);
  EXPECT_EQ(first->v2, -0.25);
  EXPECT_EQ(first->p, 2.5);
  EXPECT_EQ(second->rho, 0.125);
  EXPECT_EQ(second->v1, 1e-5);
  EXPECT_EQ(second->p, 100000);
  // Triangles newest first: the head is the last line of the file.
  EXPECT_EQ(m->firstSurf->side, 6);
  EXPECT_EQ(m->firstSurf->vertex[0], p[2]);
  EXPECT_EQ(m->neighboursDone, 0);
  Mesh_Free(m);
}

// A star starts a comment that runs to the end of its line, whether it stands alone, after a
// count, after a coordinate or after the last side number. The corners are listed in descending
// order to show that the reader sorts them by rank.
TEST(MeshRead, GridAloneGivesZeroStateAndCommentsAreAllowed) {
  std::string grid =
      "* a comment line\n4 * points\n1\n1\n0 0 0\n1 0 0 * x\n0 1 0\n0 0 1\n4 3 2 1\n3 2 1 9 *\n";
  tReadResult r = readText(grid, nullptr);
  ASSERT_NE(r.mesh, nullptr) << r.out;
  EXPECT_EQ(r.out, "4 points, 1 volume element, 1 surface elements\n" + ProgressBytes("Reading mesh"));
  tVolElem *e = r.mesh->firstVol;
  std::vector<tPoint *> p = byRank(r.mesh);
  for (int k = 0; k < 4; k++) EXPECT_EQ(e->vertex[k], p[k]);  // 4 3 2 1 stored as 1 2 3 4
  EXPECT_EQ(e->rho + e->v1 + e->v2 + e->v3 + e->p, 0.0);
  EXPECT_EQ(r.mesh->kappa, 0.0);
  EXPECT_EQ(r.mesh->firstSurf->vertex[0], p[0]);
  EXPECT_EQ(r.mesh->firstSurf->side, 9);
  Mesh_Free(r.mesh);
}

TEST(MeshRead, SuffixOfTheCountMessage) {
  tReadResult none = readText("1\n0\n0\n0 0 0\n", nullptr);
  ASSERT_NE(none.mesh, nullptr);
  // The word is singular for 0 as well as for 1 tetrahedron, while the surface word keeps its
  // plural at every count. The single point is the only record, and it still fills all 25 cells of
  // the bar.
  EXPECT_EQ(none.out, "1 points, 0 volume element, 0 surface elements\n" + ProgressBytes("Reading mesh"));
  Mesh_Free(none.mesh);
}

// A triangle that is no face of any tetrahedron, and degenerate elements,
// are kept as they are.
TEST(MeshRead, KeepsStrayTrianglesAndDegenerateElements) {
  // Point 5 belongs to no tetrahedron, so triangle 3 4 5 cannot be one of their faces. Tetrahedron
  // 1 1 2 2 and triangle 2 2 2 repeat corners.
  tReadResult r = readText("5\n1\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n5 5 5\n1 1 2 2\n3 4 5 7\n2 2 2 8\n", nullptr);
  ASSERT_NE(r.mesh, nullptr) << r.out;
  EXPECT_EQ(r.mesh->nSurf, 2);
  EXPECT_EQ(r.mesh->firstSurf->side, 8);
  EXPECT_EQ(r.mesh->firstSurf->next->side, 7);
  // CheckMesh counts distinct corners, so 1 1 2 2 must appear in two incidence rings and 2 2 2 in
  // one, each time once.
  EXPECT_EQ(CheckMesh(r.mesh), "");
  Mesh_Free(r.mesh);
}

// A point count of 0 is an accepted way to say there is no mesh, not an error, so there is neither
// a count message nor an error line.
TEST(MeshRead, ZeroPointsGivesNoneSilently) {
  size_t before = Memory_UsedBytes();
  tReadResult r = readText("0\n5\n5\n", nullptr);
  EXPECT_EQ(r.mesh, nullptr);
  EXPECT_EQ(r.out, "");
  std::string sol = "3\n1.4\n";
  // Neither the missing rest of the header nor a .sol that declares 3 states is reported once the
  // point count is 0.
  r = readText("0\n", &sol);
  EXPECT_EQ(r.mesh, nullptr);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Memory_UsedBytes(), before);
  // Without a .grid stream the result is also none.
  EXPECT_EQ(Mesh_Read(nullptr, nullptr), nullptr);
}

// ---- rejected files ----

struct tBadFile {
  const char *name;
  std::string grid;
  const char *sol;      // none: no .sol stream
  std::string error;    // text of the error line
  bool afterCounts;     // the count message (and a bar) come first
};

// Puts another header before the unchanged records of TwoTetGrid. The first match of 0 0 0 is the
// first point line, so exactly the three count lines are dropped.
static std::string withHeader(const std::string &header) {
  std::string g = TwoTetGrid();
  return header + g.substr(g.find("0 0 0"));
}

// Keeps the text before the first occurrence of at, so at must be chosen such that its first match
// is the wanted record.
static std::string cut(const std::string &text, const std::string &at) {
  return text.substr(0, text.find(at));
}

// A cut file padded with a comment, so that its size still passes the
// header check and the cut itself is found.
static std::string padded(const std::string &text) {
  return text + "\n* padding" + std::string(120, '.') + "\n";
}

// Builds the table of rejected inputs. The texts are derived from the valid TwoTetGrid, so each
// grid has one deliberate fault and the expected message can name the exact record.
static std::vector<tBadFile> badFiles() {
  std::string g = TwoTetGrid();
  std::string shortCut = cut(g, "0 1 0");
  // The header 5, 2, 6 with its line ends takes 6 bytes. The cut text has 18 bytes, so the message
  // must report the 12 that remain.
  std::string shortLeft = std::to_string(shortCut.size() - 6);
  // The count still fits an int, so only the comparison with the remaining size can reject it. The
  // records after the header take 94 bytes.
  std::string big = withHeader("5\n2000000000\n6\n");
  std::string bigLeft = std::to_string(big.size() - std::string("5\n2000000000\n6\n").size());
  // The largest 32-bit int: adding the one tetrahedron in an int would overflow, yet the file must
  // still be refused by its size. The one point line makes up the 6 bytes left.
  std::string huge = "2147483647\n1\n0\n0 0 0\n";
  // The replace calls use offsets found in g. They fit because withHeader gets the same 6-byte
  // header there, and each replaced record is 7 characters long. Dropping the last 2 bytes of g
  // removes the final side number and its line end. A .sol with the wrong number of states is
  // refused before the count message, but a missing kappa only after it, hence the different
  // flags.
  return {
      {"empty file", "", nullptr, ".grid file ends before its header", false},
      {"only blanks and a comment", "  \n* nothing\n", nullptr, ".grid file ends before its header", false},
      {"header cut", "5\n2\n", nullptr, ".grid file ends in its header", false},
      {"cut in point 3, short file", shortCut, nullptr,
       ".grid header declares 5 points, 2 tetrahedra, 6 triangles, more than the " + shortLeft +
           " bytes after it can hold",
       false},
      {"cut in point 3", padded(cut(g, "0 1 0")), nullptr, ".grid file ends in point 3 of 5", true},
      {"cut inside point 5", padded(cut(g, "1 1 1") + "1 1"), nullptr, ".grid file ends in point 5 of 5", true},
      {"cut in tetrahedron 2", padded(cut(g, "2 3 4 5") + "2 3"), nullptr,
       ".grid file ends in tetrahedron 2 of 2", true},
      {"cut before the triangles", padded(cut(g, "1 2 3 1")), nullptr, ".grid file ends in triangle 1 of 6",
       true},
      {"side number missing", padded(g.substr(0, g.size() - 2)), nullptr, ".grid file ends in triangle 6 of 6",
       true},
      {"point number 0", withHeader("5\n2\n6\n").replace(g.find("1 2 3 4"), 7, "0 2 3 4"), nullptr,
       "point number 0 out of range 1..5 in tetrahedron 1", true},
      {"point number nP + 1", withHeader("5\n2\n6\n").replace(g.find("2 3 4 5"), 7, "2 3 4 6"), nullptr,
       "point number 6 out of range 1..5 in tetrahedron 2", true},
      {"triangle point out of range", withHeader("5\n2\n6\n").replace(g.find("2 4 5 5"), 7, "2 4 -1 5"),
       nullptr, "point number -1 out of range 1..5 in triangle 5", true},
      {"not a number", withHeader("5\n2\n6\n").replace(g.find("1 2 3 4"), 7, "1 x 3 4"), nullptr,
       "point number 0 out of range 1..5 in tetrahedron 1", true},
      {"negative points", withHeader("-5\n2\n6\n"), nullptr,
       "negative count in the .grid header: -5 points, 2 tetrahedra, 6 triangles", false},
      {"negative tetrahedra", withHeader("5\n-1\n6\n"), nullptr,
       "negative count in the .grid header: 5 points, -1 tetrahedra, 6 triangles", false},
      {"negative triangles", withHeader("5\n2\n-6\n"), nullptr,
       "negative count in the .grid header: 5 points, 2 tetrahedra, -6 triangles", false},
      {"huge tetrahedron count", big, nullptr,
       ".grid header declares 5 points, 2000000000 tetrahedra, 6 triangles, more than the " + bigLeft +
           " bytes after it can hold",
       false},
      {"huge point count", huge, nullptr,
       ".grid header declares 2147483647 points, 1 tetrahedra, 0 triangles, more than the 6 bytes after it can hold",
       false},
      {".sol count differs", g, "3\n1.4\n", "the .sol file holds 3 states, the .grid file 2 tetrahedra: the solution belongs to another grid", false},
      {".sol empty", g, "", ".sol file ends in its header", false},
      {".sol without kappa", g, "2\n", ".sol file ends in its header", true},
      {".sol too short for its states", g, "2\n1.4\n1 2 3\n",
       ".sol file declares 2 states, more than the 6 bytes after its header can hold", true},
      {".sol cut in state 2", g, "2\n1.4\n1 0 0 0 1\n1.5 0.25 0\n",
       ".sol file ends in the state of tetrahedron 2 of 2", true},
  };
}

TEST(MeshRead, RejectsBadFilesWithAnErrorLineAndKeepsNothing) {
  for (const tBadFile &b : badFiles()) {
    SCOPED_TRACE(b.name);
    // A std::string must not be built from a null pointer. Whether a .sol stream exists is still
    // decided by b.sol below, so the empty .sol case keeps its stream.
    std::string sol = b.sol ? b.sol : "";
    size_t before = Memory_UsedBytes();
    tReadResult r = readText(b.grid, b.sol ? &sol : nullptr);
    EXPECT_EQ(r.mesh, nullptr);
    std::string line = "Error (Mesh_Read): " + b.error + "\n";
    if (b.afterCounts) {
      EXPECT_NE(r.out.find(" volume element"), std::string::npos) << r.out;
      ASSERT_GE(r.out.size(), line.size());
      EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << r.out;
      // The first Error in the output is already the final line, so exactly one error line was
      // printed.
      EXPECT_EQ(r.out.find("Error"), r.out.size() - line.size() + 0);
    } else {
      // No bar was open at this point, so the output is the bare line without a leading line
      // break.
      EXPECT_EQ(r.out, line);
    }
    EXPECT_EQ(Memory_UsedBytes(), before) << "the partial mesh was not released";
    // Reached with a mesh only when the expectations above have failed; freeing it keeps the
    // memory figures of the following cases meaningful.
    if (r.mesh) Mesh_Free(r.mesh);
  }
}

// A failure inside the bar starts the error line on a fresh line.
TEST(MeshRead, ErrorAfterAnUnfinishedBarStartsOnANewLine) {
  std::string g = TwoTetGrid();
  tReadResult r = readText(padded(cut(g, "1 2 3 1")), nullptr);
  // The opening of the bar: 25 blanks and the closing bracket, then 26 backspaces that bring the
  // cursor back to the first cell.
  std::string start = "5 points, 2 volume elements, 6 surface elements\nReading mesh [" +
                      std::string(25, ' ') + "]" + std::string(26, '\b');
  ASSERT_EQ(r.out.substr(0, start.size()), start);
  std::string tail = "\nError (Mesh_Read): .grid file ends in triangle 1 of 6\n";
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  // What lies between the opening and the error line must be the drawn cells alone. The bar is not
  // erased on failure, so no backspaces may follow them.
  std::string cells = r.out.substr(start.size(), r.out.size() - start.size() - tail.size());
  EXPECT_EQ(cells, std::string(cells.size(), '*'));
  // The 5 points and 2 tetrahedra are read, the 6 triangles are not. Integer arithmetic gives 175
  // / 13 = 13 cells; the product has to come first, since 7 / 13 alone would be 0.
  EXPECT_EQ(cells.size(), 25u * 7 / 13);  // 7 of 13 records read
}

// A pipe cannot tell how much follows; a lying header then costs only what
// the data actually holds.
TEST(MeshRead, PipeWithHugeHeaderFailsAtTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string text = "2000000000\n2000000000\n0\n0 0 0\n1 1 1\n";
  // These 36 bytes fit in the pipe's buffer, so the write does not block although nobody is
  // reading yet.
  ASSERT_EQ(write(fds[1], text.data(), text.size()), (ssize_t)text.size());
  // The write end must be closed before the read, otherwise the reader would wait for more data
  // instead of meeting the end.
  close(fds[1]);
  // The stream takes over the descriptor, so the fclose below closes the read end as well.
  FILE *g = fdopen(fds[0], "r");
  size_t peak = Memory_PeakBytes(), used = Memory_UsedBytes();
  tMesh *m = nullptr;
  std::string out = Captured([&] { m = Mesh_Read(g, nullptr); });
  fclose(g);
  EXPECT_EQ(m, nullptr);
  std::string line = "\nError (Mesh_Read): .grid file ends in point 3 of 2000000000\n";
  ASSERT_GE(out.size(), line.size());
  EXPECT_EQ(out.substr(out.size() - line.size()), line);
  // The peak may grow by less than 2 MiB, which rules out reserving room for the declared
  // 2000000000 points in advance.
  EXPECT_LT(Memory_PeakBytes() - peak, (size_t)2 << 20);
  EXPECT_EQ(Memory_UsedBytes(), used);
}

// ---- writing ----

// The exact bytes of a small mesh built by hand: points by rank, elements
// newest first, corner numbers by rank.
TEST(MeshWrite, ExactBytesOfGridAndSol) {
  tMesh *m = Mesh_Create();
  tPoint *p[5];
  // The values exercise the number format: 1/3 is rounded to ten significant digits, -2e-7 needs a
  // negative exponent, and 1e10 is the first power of ten that ten digits write as 1e+10.
  const double c[5][3] = {{0, 0, 0}, {1.5, 0, 0}, {0, 1.0 / 3, 0}, {0, 0, -2e-7}, {1e10, 1, 1}};
  for (int i = 0; i < 5; i++) p[i] = Mesh_AddPoint(m, c[i][0], c[i][1], c[i][2]);
  // The corners are passed out of order on purpose. They are written by ascending number, so this
  // element becomes 1 2 3 4 and the next one 2 3 4 5.
  Mesh_AddVolElem(m, p[3], p[2], p[1], p[0], 1, 0.5, -0.25, 0, 2.5);
  Mesh_AddVolElem(m, p[4], p[1], p[3], p[2], 1.0 / 7, 1e-5, 3, 4, 100000);
  Mesh_AddSurfElem(m, p[2], p[0], p[1], 1);
  Mesh_AddSurfElem(m, p[4], p[3], p[1], -2);
  m->kappa = 1.4;
  tWritten w = writeText(m, true, true);
  EXPECT_EQ(w.grid,
            "5\n2\n2\n"
            "0 0 0\n1.5 0 0\n0 0.3333333333 0\n0 0 -2e-07\n1e+10 1 1\n"
            "2 3 4 5\n1 2 3 4\n"
            "2 4 5 -2\n1 2 3 1\n");
  // Written together with the grid, the states follow the newest-first order of the tetrahedron
  // lines, so line n of both tables means the same element.
  EXPECT_EQ(w.sol,
            "2\n1.4\n"
            "0.1428571429 1e-05 3 4 100000\n"
            "1 0.5 -0.25 0 2.5\n");
  EXPECT_EQ(w.out, ProgressBytes("Sorting points") + ProgressBytes("Writing mesh"));
  // A solution written alone goes oldest first instead. For a mesh that was read from a file this
  // is the order of that file, so the result fits the existing .grid.
  tWritten alone = writeText(m, false, true);
  EXPECT_EQ(alone.sol,
            "2\n1.4\n"
            "1 0.5 -0.25 0 2.5\n"
            "0.1428571429 1e-05 3 4 100000\n");
  // Points are sorted only to number them for the grid, so the solution alone shows a single bar.
  EXPECT_EQ(alone.out, ProgressBytes("Writing mesh"));
  tWritten gridOnly = writeText(m, true, false);
  EXPECT_EQ(gridOnly.grid, w.grid);
  Mesh_Free(m);
}

TEST(MeshWrite, NothingToWrite) {
  tMesh *m = Mesh_Create();
  m->kappa = 1.3;
  tWritten w = writeText(m, false, true);
  EXPECT_EQ(w.sol, "0\n1.3\n");  // the header alone
  w = writeText(m, true, true);  // no points: no table, nothing written
  EXPECT_EQ(w.grid + w.sol + w.out, "");
  w = writeText(nullptr, true, true);
  EXPECT_EQ(w.grid + w.sol + w.out, "");
  // With no stream at all the call just has to return.
  Mesh_Write(m, nullptr, nullptr);
  Mesh_Free(m);
}

// Points removed and added in between: numbers follow the rank order of
// the remaining points, every element line lists ascending numbers.
TEST(MeshWrite, NumbersFollowRankAfterRemovals) {
  tMesh *m = Mesh_Create();
  std::vector<tPoint *> p;
  for (int i = 0; i < 3000; i++) p.push_back(Mesh_AddPoint(m, i, 0, 0));
  // Removes indices 5, 12, 19 and so on up to 2994, which are 428 points. The vector p still holds
  // their entries, so the code below selects by index and goes on with kept.
  for (int i = 5; i < 3000; i += 7) Mesh_RemovePoint(m, p[i]);
  std::vector<tPoint *> kept;
  for (int i = 0; i < 3000; i++)
    if (i < 5 || (i - 5) % 7) kept.push_back(p[i]);
  // A tetrahedron on every 13th group of four neighbours, with its corners shuffled. The 2572 kept
  // points give 198 elements.
  for (size_t i = 0; i + 3 < kept.size(); i += 13)
    Mesh_AddVolElem(m, kept[i + 3], kept[i], kept[i + 2], kept[i + 1], 0, 0, 0, 0, 0);
  tWritten w = writeText(m, true, false);
  EXPECT_EQ(w.out, ProgressBytes("Sorting points") + ProgressBytes("Writing mesh"));
  FILE *f = StreamOf(w.grid);
  int np, nv, ns;
  ASSERT_EQ(fscanf(f, "%d %d %d", &np, &nv, &ns), 3);
  ASSERT_EQ(np, (int)kept.size());
  for (int i = 0; i < np; i++) {
    double x, y, z;
    ASSERT_EQ(fscanf(f, "%lf %lf %lf", &x, &y, &z), 3);
    // The x coordinate is the original index, so it identifies the point and shows that the order
    // survived the removals.
    ASSERT_EQ(x, kept[i]->x) << "point " << i + 1;
  }
  // Newest tetrahedron first: its corners are the last group of kept points.
  size_t last = (kept.size() - 4) / 13 * 13;
  for (int e = 0; e < nv; e++) {
    int a[4];
    ASSERT_EQ(fscanf(f, "%d %d %d %d", &a[0], &a[1], &a[2], &a[3]), 4);
    // Each following line belongs to the group 13 points earlier, down to base 0 and the numbers 1
    // 2 3 4.
    size_t base = last - 13 * e;
    for (int k = 0; k < 4; k++) ASSERT_EQ(a[k], (int)(base + k + 1));
  }
  fclose(f);
  Mesh_Free(m);
}

// Write then read gives the same mesh (elements in reverse order), the
// solution alone reproduces the .sol that was read, and writing twice
// restores the original text.
TEST(MeshRoundTrip, LatticeWithStates) {
  // The grid spacings give coordinates that ten digits write exactly, so they can be compared for
  // equality after the round trip.
  tLatticeBox box = {4, 3, 3, 0, 1.5, -1, 1, 0, 0.25, 1, 2, 3};
  tMesh *a = Lattice_Build(&box);
  a->kappa = 1.4;
  int n = 0;
  // Walks from the oldest to the newest element, so n is the order of creation and every
  // tetrahedron gets its own state.
  for (tVolElem *e = a->lastVol; e; e = e->prev, n++) {
    e->rho = 1 + n * 0.125;
    e->v1 = -n;
    e->v2 = n * 1e-3;
    e->v3 = 1.0 / (n + 1);
    e->p = 1e5 + n;
  }
  tWritten wa = writeText(a, true, true);
  tReadResult rb = readText(wa.grid, &wa.sol);
  tMesh *b = rb.mesh;
  ASSERT_NE(b, nullptr) << rb.out;
  EXPECT_EQ(CheckMesh(b), "");
  EXPECT_EQ(b->nPoints, a->nPoints);
  EXPECT_EQ(b->nVol, a->nVol);
  EXPECT_EQ(b->nSurf, a->nSurf);
  EXPECT_EQ(b->kappa, 1.4);
  // Tetrahedra: a newest first against b oldest first.
  tVolElem *eb = b->lastVol;
  for (tVolElem *ea = a->firstVol; ea; ea = ea->next, eb = eb->prev) {
    ASSERT_NE(eb, nullptr);
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(ea->vertex[k]->x, eb->vertex[k]->x);
      EXPECT_EQ(ea->vertex[k]->y, eb->vertex[k]->y);
      EXPECT_EQ(ea->vertex[k]->z, eb->vertex[k]->z);
    }
    EXPECT_EQ(ea->rho, eb->rho);
    EXPECT_EQ(ea->v1, eb->v1);
    EXPECT_EQ(ea->p, eb->p);
    // Rounding to ten significant digits changes a value by at most 5e-10 of itself. For 1/3 the
    // text 0.3333333333 is off by about 3.3e-11, with 1.7e-10 allowed.
    EXPECT_NEAR(ea->v3, eb->v3, 5e-10 * ea->v3);  // ten digits
  }
  std::vector<tSurfElem *> sa, sb;
  for (tSurfElem *s = a->firstSurf; s; s = s->next) sa.push_back(s);
  // The triangles of b are reversed while they are collected, so that equal indices in sa and sb
  // mean the same triangle.
  for (tSurfElem *s = b->firstSurf; s; s = s->next) sb.insert(sb.begin(), s);
  ASSERT_EQ(sa.size(), sb.size());
  for (size_t i = 0; i < sa.size(); i++) {
    EXPECT_EQ(sa[i]->side, sb[i]->side);
    for (int k = 0; k < 3; k++) EXPECT_EQ(sa[i]->vertex[k]->x, sb[i]->vertex[k]->x);
  }
  // The solution alone of b is the .sol b was read from.
  tWritten alone = writeText(b, false, true);
  // Written alone, the states go oldest first, which is the order b read them in. Numbers of ten
  // digits also survive the way through a double unchanged, so the text matches byte for byte.
  EXPECT_EQ(alone.sol, wa.sol);
  // Two reversals restore the text.
  tWritten wb = writeText(b, true, true);
  // One pass reverses the elements, so the text must differ here; the second pass through rc turns
  // them back.
  EXPECT_NE(wb.grid, wa.grid);
  tReadResult rc = readText(wb.grid, &wb.sol);
  tWritten wc = writeText(rc.mesh, true, true);
  EXPECT_EQ(wc.grid, wa.grid);
  EXPECT_EQ(wc.sol, wa.sol);
  Mesh_Free(a);
  Mesh_Free(b);
  Mesh_Free(rc.mesh);
}

TEST(MeshRoundTrip, SolutionAloneKeepsTenDigits) {
  // The numbers already have the form the writer uses, with at most ten digits, and range from
  // 1e-300 to 3e+20. A double holds 15 decimal digits, so none of them may change.
  std::string sol = "2\n1.4\n1.234567891 -0.0001234567891 3e+20 -7 0.1\n9.999999999 0 0 0 1e-300\n";
  tReadResult r = readText(TwoTetGrid(), &sol);
  ASSERT_NE(r.mesh, nullptr);
  EXPECT_EQ(writeText(r.mesh, false, true).sol, sol);
  Mesh_Free(r.mesh);
}

// A further .sol replaces kappa and the states in file order; one that does
// not fit is refused with the reader's line (the states before the fault
// replaced, the rest kept).
TEST(MeshReadSolution, ReplacesTheStatesInFileOrder) {
  std::string sol = TwoTetSol();
  tReadResult r = readText(TwoTetGrid(), &sol);
  ASSERT_NE(r.mesh, nullptr);
  FILE *next = StreamOf("2\n1.3\n2 0.5 0 0 3\n4 0 0.25 0 5\n");
  bool ok = false;
  // Success is silent here: no count message and no bar, unlike Mesh_Read.
  EXPECT_EQ(Captured([&] { ok = Mesh_ReadSolution(r.mesh, next); }), "");
  fclose(next);
  EXPECT_TRUE(ok);
  EXPECT_EQ(r.mesh->kappa, 1.3);
  EXPECT_EQ(writeText(r.mesh, false, true).sol, "2\n1.3\n2 0.5 0 0 3\n4 0 0.25 0 5\n");

  // The cases run one after another on the same mesh, so their order matters: only the last one
  // gets as far as replacing a state. Its trailing blanks lengthen the text without adding a
  // value, so the fault is met in state 2 itself.
  const struct {
    const char *text, *message;
  } bad[] = {{"3\n1.4\n", "the .sol file holds 3 states, the .grid file 2 tetrahedra: the solution belongs to another grid"},
             {"2\n", ".sol file ends in its header"},
             {"2\n1.4\n7 0 0 0 7\n8 0 0        ", ".sol file ends in the state of tetrahedron 2 of 2"}};
  for (const auto &b : bad) {
    FILE *f = StreamOf(b.text);
    std::string out = Captured([&] { ok = Mesh_ReadSolution(r.mesh, f); });
    fclose(f);
    EXPECT_FALSE(ok) << b.text;
    // The line names Mesh_Read although Mesh_ReadSolution was called, and it has no leading line
    // break because no bar is open.
    EXPECT_EQ(out, std::string("Error (Mesh_Read): ") + b.message + "\n") << b.text;
  }
  EXPECT_EQ(r.mesh->lastVol->rho, 7.0) << "the first state was replaced";
  // The 8 had been read before the text ended, yet the state keeps its 4: a state is stored only
  // once it is complete.
  EXPECT_EQ(r.mesh->firstVol->rho, 4.0) << "the faulty one kept";
  EXPECT_FALSE(Mesh_ReadSolution(nullptr, stdin));
  EXPECT_FALSE(Mesh_ReadSolution(r.mesh, nullptr));
  Mesh_Free(r.mesh);
}

// ---- a pool that refuses ----

static int arenasLeft;
// Grants as many requests as arenasLeft says and refuses all later ones, as the counter then stays
// at or below 0. The memory comes from malloc, which is why the tests pair this function with
// free.
static void *grantingAlloc(size_t size) { return arenasLeft-- > 0 ? malloc(size) : nullptr; }

// The pool refuses its k-th new arena for every k until the read succeeds:
// each failed read prints the pool's line, returns none and gives every
// arena back.
TEST(MeshRead, RefusedArenaAtEveryPoint) {
  tLatticeBox box = {8, 6, 6, 0, 1, 0, 1, 0, 1, 1, 2, 3};
  tMesh *src = Lattice_Build(&box);
  tWritten w = writeText(src, true, true);
  Mesh_Free(src);
  bool succeeded = false;
  // With k arenas granted, the refusal moves one arena further each round. The limit of 100 only
  // stops the loop if no read ever succeeds.
  for (int k = 0; k < 100 && !succeeded; k++) {
    SCOPED_TRACE(k);
    size_t before = Memory_UsedBytes();
    arenasLeft = k;
    Memory_SetSystem(grantingAlloc, free);
    tReadResult r = readText(w.grid, &w.sol);
    // The normal source is put back before anything is checked, so a failed expectation cannot
    // leave the refusing one in place for later tests.
    Memory_SetSystem(nullptr, nullptr);
    if (r.mesh) {
      succeeded = true;
      EXPECT_EQ(CheckMesh(r.mesh), "");
      // 8 by 6 by 6 points enclose 7 * 5 * 5 cells of six tetrahedra each, 1050 in all.
      EXPECT_EQ(r.mesh->nVol, 6 * 7 * 5 * 5);
      EXPECT_GT(k, 3);  // several arenas were refused on the way
      Mesh_Free(r.mesh);
    } else {
      EXPECT_NE(r.out.find("Error (Memory_Get): Not enough memory\n"), std::string::npos) << r.out;
      // Only the pool reports the shortage; the reader must not add a line of its own.
      EXPECT_EQ(r.out.find("Mesh_Read"), std::string::npos);
      EXPECT_EQ(Memory_UsedBytes(), before);
    }
  }
  EXPECT_TRUE(succeeded);
}

TEST(MeshWrite, RefusedTableWritesNothing) {
  tMesh *m = Mesh_Create();
  // The points are added while memory is still granted, so only the table is refused. Even at four
  // bytes an entry, 20000 entries take 80000 bytes, more than 65536.
  for (int i = 0; i < 20000; i++) Mesh_AddPoint(m, i, 0, 0);  // a table above 64 KiB
  arenasLeft = 0;
  Memory_SetSystem(grantingAlloc, free);
  tWritten w = writeText(m, true, true);
  Memory_SetSystem(nullptr, nullptr);
  // The table is needed before the first byte goes out, so its refusal leaves both streams empty,
  // without even a header, and no bar is started.
  EXPECT_EQ(w.grid, "");
  EXPECT_EQ(w.sol, "");
  EXPECT_EQ(w.out, "Error (Memory_Get): Not enough memory\n");
  Mesh_Free(m);
}

}  // namespace
