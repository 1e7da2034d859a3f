// axisprobe: the cell index against the plain walk over every tetrahedron
// (adversarial meshes: repeated tetrahedra, cells split differently,
// degenerate and NaN corners, corners at the edge of the tolerance, lattice
// spacings below the tolerance), and the program: the three Maple files of
// small channels, every message, wait and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cellindex.h"
#include "gridfixture.h"
#include "lattice.h"
#include "mesh.h"
#include "waitprobe.h"

namespace {

// The plain search of one cell: its eight corners, then every tetrahedron of
// the list from firstVol, matched corner by corner within 1e-7.
uint32_t WalkSum(const tMesh *mesh, int n, int m, int i, int j, double *sum) {
  double dx = 6.0 / (n - 1), dy = 0.1 / (m - 1);
  double corner[8][3];
  for (int a = 0; a < 2; a++)
    for (int b = 0; b < 2; b++)
      for (int c = 0; c < 2; c++) {
        corner[4 * a + 2 * b + c][0] = -3 + (i + a) * dx;
        corner[4 * a + 2 * b + c][1] = (j + b) * dy;
        corner[4 * a + 2 * b + c][2] = 0.05 - dy / 2 + c * dy;
      }
  double total = 0.0;
  uint32_t count = 0;
  for (const tVolElem *v = mesh->firstVol; v; v = v->next) {
    bool all = true;
    for (int k = 0; k < 4 && all; k++) {
      const tPoint *p = v->vertex[k];
      bool found = false;
      for (int c = 0; c < 8; c++)
        if (std::fabs(p->x - corner[c][0]) < 1e-7 && std::fabs(p->y - corner[c][1]) < 1e-7 &&
            std::fabs(p->z - corner[c][2]) < 1e-7)
          found = true;
      all = found;
    }
    if (all) {
      total += v->rho;
      count++;
    }
  }
  *sum = total;
  return count;
}

// Compares index and walk, bit for bit, over cells i0..i1 x j0..j1.
void ExpectSameCells(const tMesh *mesh, int n, int m, int i0, int i1, int j0, int j1,
                     const tCellIndex *index) {
  for (int j = j0; j <= j1; j++)
    for (int i = i0; i <= i1; i++) {
      double fast = -1, slow = -1;
      uint32_t nFast = CellIndex_Sum(index, i, j, &fast);
      uint32_t nSlow = WalkSum(mesh, n, m, i, j, &slow);
      ASSERT_EQ(nFast, nSlow) << "cell " << i << " " << j;
      ASSERT_EQ(std::memcmp(&fast, &slow, sizeof fast), 0) << "cell " << i << " " << j;
    }
}

void RandomDensities(tMesh *mesh, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.5, 2.0);
  for (tVolElem *v = mesh->firstVol; v; v = v->next) v->rho = u(rng);
}

tMesh *Channel(int n, int m) {
  tLatticeBox box = Lattice_Channel(n, m);
  tMesh *mesh = nullptr;
  Quietly([&] { mesh = Lattice_Build(&box); });
  return mesh;
}

// The newest point of the mesh within 1e-9 of (x, y, z).
tPoint *PointAt(tMesh *mesh, double x, double y, double z) {
  for (tPoint *p = mesh->firstPoint; p; p = p->next)
    if (std::fabs(p->x - x) < 1e-9 && std::fabs(p->y - y) < 1e-9 && std::fabs(p->z - z) < 1e-9)
      return p;
  return nullptr;
}

// A tetrahedron of four new points at p's position (a corner listed four
// times would knot the point's incidence ring).
void Collapsed(tMesh *mesh, const tPoint *p, double rho) {
  tPoint *q[4];
  for (int k = 0; k < 4; k++) q[k] = Mesh_AddPoint(mesh, p->x, p->y, p->z);
  Mesh_AddVolElem(mesh, q[0], q[1], q[2], q[3], rho, 0, 0, 0, 1);
}

TEST(CellIndex, MatchesTheWalkOnAnAdversarialLattice) {
  const int n = 7, m = 4;
  tMesh *mesh = Channel(n, m);
  ASSERT_NE(mesh, nullptr);
  double dx = 6.0 / (n - 1), dy = 0.1 / (m - 1), z0 = 0.1 / 3, z1 = 0.2 / 3;
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> u(0.5, 2.0);
  // Repeats of some tetrahedra, in another corner order.
  std::vector<tVolElem *> some;
  for (tVolElem *v = mesh->firstVol; v; v = v->next)
    if (rng() % 5 == 0) some.push_back(v);
  for (tVolElem *v : some)
    Mesh_AddVolElem(mesh, v->vertex[3], v->vertex[1], v->vertex[0], v->vertex[2], u(rng), 0, 0, 0, 1);
  // Cell (2, 1) split once more into five tetrahedra.
  tPoint *c[8];
  for (int k = 0; k < 8; k++)
    c[k] = PointAt(mesh, -3 + (2 + (k >> 2)) * dx, (1 + ((k >> 1) & 1)) * dy, k & 1 ? z1 : z0);
  for (tPoint *p : c) ASSERT_NE(p, nullptr);
  const int five[5][4] = {{0, 1, 2, 4}, {1, 4, 5, 7}, {1, 2, 3, 7}, {2, 4, 6, 7}, {1, 2, 4, 7}};
  for (const auto &t : five) Mesh_AddVolElem(mesh, c[t[0]], c[t[1]], c[t[2]], c[t[3]], u(rng), 0, 0, 0, 1);
  // A tetrahedron collapsed onto one corner belongs to every cell around it;
  // one across two cells, one off the layer and one with a NaN corner to none.
  Collapsed(mesh, c[3], u(rng));
  tPoint *far = PointAt(mesh, -3 + 4 * dx, dy, z0);
  Mesh_AddVolElem(mesh, c[0], c[1], c[2], far, u(rng), 0, 0, 0, 1);
  tPoint *bottom = PointAt(mesh, -3 + 2 * dx, dy, 0.0);
  Mesh_AddVolElem(mesh, c[0], c[1], c[2], bottom, u(rng), 0, 0, 0, 1);
  tPoint *nan = Mesh_AddPoint(mesh, std::numeric_limits<double>::quiet_NaN(), dy, z0);
  Mesh_AddVolElem(mesh, c[0], c[1], c[2], nan, u(rng), 0, 0, 0, 1);
  RandomDensities(mesh, 5);
  tChannel ch = Channel_Make(n, m);
  tCellIndex *index = CellIndex_Build(mesh, &ch);
  ASSERT_NE(index, nullptr);
  ExpectSameCells(mesh, n, m, 0, n - 2, 0, m - 2, index);
  double sum;
  // The six of the lattice, the five and the collapsed one, and repeats.
  EXPECT_GE(CellIndex_Sum(index, 2, 1, &sum), 6u + 5u + 1u);
  EXPECT_GE(CellIndex_Sum(index, 1, 1, &sum), 6u + 1u);
  EXPECT_EQ(index->nWide, 0u);
  CellIndex_Free(index);
  Mesh_Free(mesh);
}

// Corners of random cells moved off the lattice by amounts around the
// tolerance, in every coordinate; now and then a corner of a neighbour cell.
TEST(CellIndex, MatchesTheWalkAtTheEdgeOfTheTolerance) {
  const int n = 5, m = 4;
  tChannel ch = Channel_Make(n, m);
  const double shifts[] = {0.5e-7, -0.5e-7, 0.999e-7, -0.999e-7, 1e-7, -1e-7, 1.001e-7, -2e-7};
  std::mt19937 rng(3);
  auto shift = [&]() { return rng() % 12 == 0 ? shifts[rng() % 8] : 0.0; };
  tMesh *mesh = Mesh_Create();
  for (int t = 0; t < 4000; t++) {
    int i = (int)(rng() % (n - 1)), j = (int)(rng() % (m - 1));
    tPoint *q[4];
    for (int k = 0; k < 4; k++) {
      int corner = (int)(rng() % 8), a = corner >> 2, b = (corner >> 1) & 1, c = corner & 1;
      if (rng() % 40 == 0) a += 1;  // a corner of the next cell
      q[k] = Mesh_AddPoint(mesh, Channel_X(&ch, i + a) + shift(), Channel_Y(&ch, j + b) + shift(),
                           Channel_Z(&ch, c) + shift());
    }
    Mesh_AddVolElem(mesh, q[0], q[1], q[2], q[3], 0, 0, 0, 0, 1);
    if (t % 7 == 0) Mesh_AddVolElem(mesh, q[2], q[0], q[3], q[1], 0, 0, 0, 0, 1);
  }
  RandomDensities(mesh, 11);
  tCellIndex *index = CellIndex_Build(mesh, &ch);
  ASSERT_NE(index, nullptr);
  ExpectSameCells(mesh, n, m, 0, n - 2, 0, m - 2, index);
  uint32_t matched = 0;
  for (int j = 0; j < m - 1; j++)
    for (int i = 0; i < n - 1; i++) {
      double s;
      matched += CellIndex_Sum(index, i, j, &s);
    }
  EXPECT_GT(matched, 1000u);  // most match, the shifted and the stray ones not all
  EXPECT_LT(matched, 4000u);
  CellIndex_Free(index);
  Mesh_Free(mesh);
}

// Spacings of 2e-8 in x and 5e-8 in y: a value is near several planes, so a
// tetrahedron whose corners share one position belongs to many cells (the
// wide list), one whose corners lie 8 planes apart in x and 5 in y to two.
TEST(CellIndex, MatchesTheWalkWithSpacingBelowTheTolerance) {
  const int n = 300000001, m = 2000002;
  tChannel ch = Channel_Make(n, m);
  std::mt19937 rng(8);
  tMesh *mesh = Mesh_Create();
  for (int t = 0; t < 400; t++) {
    int64_t x0 = 1000 + 2 * (rng() % 3), y0 = 500 + (rng() % 2);
    int64_t xStep = t % 3 == 0 ? 0 : (rng() % 2 ? 4 : 8), yStep = t % 3 == 0 ? 0 : 5;
    tPoint *q[4];
    for (int k = 0; k < 4; k++) {
      int64_t kx = x0 + (k & 1) * xStep, ky = y0 + ((k >> 1) & 1) * yStep;
      double dz = rng() % 2 ? 0.3e-7 : 0.0;
      q[k] = Mesh_AddPoint(mesh, Channel_X(&ch, kx), Channel_Y(&ch, ky), Channel_Z(&ch, k % 2) + dz);
    }
    Mesh_AddVolElem(mesh, q[0], q[1], q[2], q[3], 0, 0, 0, 0, 1);
  }
  RandomDensities(mesh, 12);
  tCellIndex *index = CellIndex_Build(mesh, &ch);
  ASSERT_NE(index, nullptr);
  EXPECT_GT(index->nWide, 0u);
  EXPECT_GT(index->nEntries, 0u);
  ExpectSameCells(mesh, n, m, 990, 1020, 494, 508, index);
  CellIndex_Free(index);
  Mesh_Free(mesh);
}

// ---- the program -------------------------------------------------------

std::string Axisprobe() { return Test_Program("axisprobe"); }

const std::string kSyntax = "Syntax: axisprobe gridfile solfile mplfile N M\n";

struct tMaple {
  std::string all, lines, centre;
  bool complete;  // false: stopped at a cell without tetrahedra
};

// The three files as the plain algorithm writes them, from grid and sol.
tMaple WalkMaple(const std::string &grid, const std::string &sol, int n, int m) {
  FILE *g = fopen(grid.c_str(), "r"), *s = fopen(sol.c_str(), "r");
  tMesh *mesh = nullptr;
  Quietly([&] { mesh = Mesh_Read(g, s); });
  fclose(g);
  fclose(s);
  tMaple out{"L:=[", "L:={", "L:=[", true};
  double dx = 6.0 / (n - 1), dy = 0.1 / (m - 1);
  char text[128];
  for (int j = 0; j < m - 1 && out.complete; j++) {
    out.lines += "[";
    for (int i = 0; i < n - 1; i++) {
      double xc = -3 + dx / 2 + i * dx, yc = dy * 0.5 + j * dy, sum;
      uint32_t count = WalkSum(mesh, n, m, i, j, &sum);
      if (count == 0) {
        out.complete = false;
        break;
      }
      snprintf(text, sizeof text, "[%g,%g,%g]", xc, yc, sum / count);
      out.all += text;
      out.lines += text;
      if (yc == 0.05) {
        snprintf(text, sizeof text, "[%g,%g]", xc, sum / count);
        out.centre += text;
      }
      if (i < n - 2 || j < m - 2) out.all += ",";
      if (i < n - 2) out.lines += ",";
      if (yc == 0.05 && i < n - 2) out.centre += ",";
    }
    if (!out.complete) break;
    out.lines += j < m - 2 ? "]," : "]";
  }
  if (out.complete) {
    out.all += "]:";
    out.lines += "}:";
    out.centre += "]:";
  }
  Mesh_Free(mesh);
  return out;
}

class AxisprobeTest : public ConverterTest {
 protected:
  // Writes the mesh as c.grid and c.sol.
  void save(tMesh *mesh) {
    mesh->kappa = 1.4;
    WriteMesh(mesh, path("c.grid"), path("c.sol"));
  }
  void expectFiles(const tMaple &want, const std::string &base = "run") {
    EXPECT_EQ(read(base + ".mpl"), want.all);
    EXPECT_EQ(read(base + "lines.mpl"), want.lines);
    EXPECT_EQ(read(base + "centreline.mpl"), want.centre);
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(AxisprobeTest, OneCellGivesTheseFiles) {
  tMesh *mesh = Channel(2, 2);
  double rho = 1;
  for (tVolElem *v = mesh->lastVol; v; v = v->prev) v->rho = rho++;
  save(mesh);
  Mesh_Free(mesh);
  tRunResult r = Test_Run(Axisprobe(), {"c.grid", "c.sol", "run.mpl", "2", "2"}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
  expectFiles({"L:=[[0,0.05,3.5]]:", "L:={[[0,0.05,3.5]]}:", "L:=[[0,3.5]]:", true});
  EXPECT_EQ(r.out.rfind("N=2, M=2 \n8 points, 6 volume elements, 12 surface elements\n", 0), 0u)
      << r.out;
  const std::string end = "File was created, have a nice day..\n";
  EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
  EXPECT_NE(r.out.find("Transfering ["), std::string::npos);
}

TEST_F(AxisprobeTest, ChannelsMatchThePlainAlgorithm) {
  struct {
    int n, m;
    bool centreRow;  // some row has yc == 0.05 exactly
  } cases[] = {{9, 4, true}, {5, 6, true}, {4, 12, false}, {4, 2, true}};
  for (const auto &c : cases) {
    tMesh *mesh = Channel(c.n, c.m);
    std::vector<tVolElem *> some;
    for (tVolElem *v = mesh->firstVol; v; v = v->next)
      if (v->rank % 4 == 0) some.push_back(v);
    for (tVolElem *v : some)  // listed twice
      Mesh_AddVolElem(mesh, v->vertex[1], v->vertex[0], v->vertex[3], v->vertex[2], 0, 0, 0, 0, 1);
    RandomDensities(mesh, (unsigned)(c.n * 100 + c.m));
    save(mesh);
    Mesh_Free(mesh);
    tRunResult r = Test_Run(Axisprobe(), {"c.grid", "c.sol", "run.mpl", std::to_string(c.n),
                                          std::to_string(c.m)}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    tMaple want = WalkMaple(path("c.grid"), path("c.sol"), c.n, c.m);
    expectFiles(want);
    size_t pairs = 0;
    for (char ch : want.centre) pairs += ch == '[';
    EXPECT_EQ(pairs - 1, c.centreRow ? (size_t)(c.n - 1) : 0u) << c.n << " " << c.m;
  }
}

TEST_F(AxisprobeTest, SyntaxErrorsCreateNothing) {
  write("c.grid", "1 0 0\n0 0 0\n");
  write("c.sol", "0 1.4\n");
  std::vector<std::vector<std::string>> cases = {
      {},
      {"c.grid", "c.sol", "run.mpl", "5"},
      {"c.grid", "c.sol", "run.mpl", "1", "4"},
      {"c.grid", "c.sol", "run.mpl", "5", "0"},
      {"c.grid", "c.sol", "run.mpl", "abc", "4"},
      {"c.grid", "c.sol", "run", "5", "4"},
      {"c.grid", "c.sol", "out.d/run", "5", "4"},
  };
  for (const auto &args : cases) {
    tRunResult r = Test_Run(Axisprobe(), args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kSyntax);
    EXPECT_EQ(files(), std::vector<std::string>({"c.grid", "c.sol"}));
  }
}

TEST_F(AxisprobeTest, ArgumentsConvertLikeTheTokenReader) {
  tMesh *mesh = Channel(3, 2);
  RandomDensities(mesh, 1);
  save(mesh);
  Mesh_Free(mesh);
  tRunResult r = Test_Run(Axisprobe(), {"c.grid", "c.sol", "run.mpl", "3.9", "+2x", "extra"}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("N=3, M=2 \n", 0), 0u);
  expectFiles(WalkMaple(path("c.grid"), path("c.sol"), 3, 2));
}

TEST_F(AxisprobeTest, FileErrorsExitWithTwo) {
  tMesh *mesh = Channel(3, 2);
  save(mesh);
  Mesh_Free(mesh);
  std::filesystem::create_directory(path("blocklines.mpl"));
  struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"no.grid", "c.sol", "run.mpl", "3", "2"}, "Error: Can't open file 'no.grid'\n"},
      {{"c.grid", "no.sol", "run.mpl", "3", "2"}, "Error: Can't open file 'no.sol'\n"},
      {{"c.grid", "c.sol", "nodir/run.mpl", "3", "2"}, "Error: Can't create file 'nodir/run.mpl'\n"},
      {{"c.grid", "c.sol", "block.mpl", "3", "2"}, "Error: Can't create file 'blocklines.mpl'\n"},
  };
  for (const auto &c : cases) {
    tRunResult r = Test_Run(Axisprobe(), c.args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.message);
  }
  // The three lists are one set: none is left when one cannot be created.
  EXPECT_FALSE(Test_FileExists(path("block.mpl")));
  EXPECT_FALSE(Test_FileExists(path("run.mpl")));
}

TEST_F(AxisprobeTest, OddMWaitsAndLeavesThreeEmptyFiles) {
  write("c.grid", "garbage\n");
  write("c.sol", "garbage\n");
  tWaitRun w = Wait_Run(Axisprobe(), {"c.grid", "c.sol", "run.mpl", "3", "3"}, dir,
                        "Press Enter to exit\n", true);
  EXPECT_TRUE(w.waited);
  EXPECT_EQ(w.run.status, 2);
  EXPECT_EQ(w.run.out,
            "N=3, M=3 \nError, this program is written for M even-numbered. Press Enter to exit\n");
  expectFiles({"", "", "", false});
}

// A mesh that cannot be read ends the run at once, without waiting for a
// key (a script with an open standard input must not hang), and the
// previous lists stay.
TEST_F(AxisprobeTest, UnreadableMeshEndsAtOnceWithThree) {
  tMesh *mesh = Channel(3, 2);
  save(mesh);
  Mesh_Free(mesh);
  write("run.mpl", "previous");
  write("c.sol", "5\n1.4\n");  // the grid has 12 tetrahedra
  tWaitRun w = Wait_Run(Axisprobe(), {"c.grid", "c.sol", "run.mpl", "3", "2"}, dir,
                        "Error: Can't read the mesh from 'c.grid' and 'c.sol'\n", false);
  EXPECT_FALSE(w.waited);
  EXPECT_EQ(w.run.status, 3);
  EXPECT_NE(w.run.out.find("Error (Mesh_Read): the .sol file holds 5 states, the .grid file 12 tetrahedra: the solution belongs to another grid\n"),
            std::string::npos);
  EXPECT_NE(w.run.out.find("Error: Can't read the mesh from 'c.grid' and 'c.sol'\n"),
            std::string::npos);
  EXPECT_EQ(read("run.mpl"), "previous");
  EXPECT_FALSE(Test_FileExists(path("runlines.mpl")));
  // An unreadable grid too.
  write("c.grid", "3\n");
  w = Wait_Run(Axisprobe(), {"c.grid", "c.sol", "run.mpl", "3", "2"}, dir,
               "Error: Can't read the mesh from 'c.grid' and 'c.sol'\n", false);
  EXPECT_FALSE(w.waited);
  EXPECT_EQ(w.run.status, 3);
}

TEST_F(AxisprobeTest, ACellWithoutTetrahedraStopsTheRun) {
  // Cell (2, 0) of the middle layer loses its tetrahedra.
  const int n = 5, m = 4;
  tMesh *mesh = Channel(n, m);
  double dx = 1.5, dy = 0.1 / 3;
  tVolElem *v = mesh->firstVol;
  while (v) {
    tVolElem *next = v->next;
    double cx = 0, cy = 0, cz = 0;
    for (int k = 0; k < 4; k++) {
      cx += v->vertex[k]->x / 4;
      cy += v->vertex[k]->y / 4;
      cz += v->vertex[k]->z / 4;
    }
    if (cx > -3 + 2 * dx && cx < -3 + 3 * dx && cy < dy && cz > dy && cz < 2 * dy)
      Mesh_RemoveVolElem(mesh, v);
    v = next;
  }
  RandomDensities(mesh, 4);
  save(mesh);
  Mesh_Free(mesh);
  const std::string stop =
      "Error -- can't find any tetrahedron near point 0.75 0.0166667 0.05 \nRohy:\n"
      "0 0 0.0333333\n0 0 0.0666667\n0 0.0333333 0.0333333\n0 0.0333333 0.0666667\n"
      "1.5 0 0.0333333\n1.5 0 0.0666667\n1.5 0.0333333 0.0333333\n1.5 0.0333333 0.0666667\n";
  tWaitRun w = Wait_Run(Axisprobe(), {"c.grid", "c.sol", "run.mpl", "5", "4"}, dir, stop, true);
  EXPECT_TRUE(w.waited);
  EXPECT_EQ(w.run.status, 4);
  EXPECT_NE(w.run.out.find(stop), std::string::npos) << w.run.out;
  tMaple want = WalkMaple(path("c.grid"), path("c.sol"), n, m);
  EXPECT_FALSE(want.complete);
  // The run failed: its partial lists replace nothing.
  expectFiles({"", "", "", false});
  EXPECT_FALSE(Test_FileExists(path("run.mpl")));
}

TEST_F(AxisprobeTest, AHugeNStopsAtTheFirstCell) {
  tMesh *mesh = Channel(3, 2);
  save(mesh);
  Mesh_Free(mesh);
  tRunResult r = Test_Run(Axisprobe(), {"c.grid", "c.sol", "run.mpl", "2000000000", "2"}, dir, "\n");
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.out.find("Error -- can't find any tetrahedron near point -3 0.05 0.05 \nRohy:\n"),
            std::string::npos) << r.out;
  EXPECT_FALSE(Test_FileExists(path("run.mpl")));
}

TEST_F(AxisprobeTest, WriteErrorsAndLongNames) {
  tMesh *mesh = Channel(3, 2);
  RandomDensities(mesh, 2);
  save(mesh);
  Mesh_Free(mesh);
  tRunResult r;
  if (HaveFullDevice()) {
    std::filesystem::create_symlink("/dev/full", path("full.mpl"));
    r = Test_Run(Axisprobe(), {"c.grid", "c.sol", "full.mpl", "3", "2"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Error: Can't write file 'full.mpl'\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("have a nice day"), std::string::npos);
  } else {
    ADD_FAILURE() << "/dev/full is not the full device: write failure not checked";
  }

  std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e');
  std::filesystem::create_directories(path(deep));
  std::string base = deep + "/" + std::string(150, 'r');
  r = Test_Run(Axisprobe(), {"c.grid", "c.sol", base + ".x.mpl", "3", "2"}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
  tMaple want = WalkMaple(path("c.grid"), path("c.sol"), 3, 2);
  EXPECT_EQ(read(base + ".x.mpl"), want.all);
  EXPECT_EQ(read(base + ".xlines.mpl"), want.lines);
  EXPECT_EQ(read(base + ".xcentreline.mpl"), want.centre);
}

}  // namespace
