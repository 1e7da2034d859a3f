// Medit writers: exact .mesh and .bb bytes, the files and messages of
// Medit_WriteDual in every failure, Medit_WriteGrid of a read grid, and the
// fast doubled-triangle removal against the literal quadratic list walk on
// random and adversarial meshes.
#include "medit.h"
#include "outfile.h"
#include "tinydisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dualtest.h"
#include "mesh.h"

namespace {

typedef std::array<int, 3> Tri;

const std::string header =
    "MeshVersionFormatted 1\nDimension\n3\n\n#          Mesh generated from dual mesh\n"
    "#           ..this file is viewable by.. \n"
    "#   MEDIT (https://www.ljll.fr/frey/software.html)\n"
    "\n# Set of mesh vertices \nVertices\n";
const std::string gridHeader =
    "MeshVersionFormatted 1\nDimension\n3\n\n# Mesh was generated from grid file\n"
    "#           ..this file is viewable by.. \n"
    "#   MEDIT (https://www.ljll.fr/frey/software.html)\n"
    "\n# Set of mesh vertices \nVertices\n";
const char *const endings[6] = {".mesh", "rho.bb", "v1.bb", "v2.bb", "v3.bb", "p.bb"};
const char *const kinds[6] = {"MESH", "BBrho", "BBv1", "BBv2", "BBv3", "BBp"};

std::string Corners(int n) {
  std::string s = "\nCorners\n" + std::to_string(n) + "\n";
  char line[32];
  for (int i = 1; i <= n; i++) {
    snprintf(line, sizeof line, "%4d\n", i);
    s += line;
  }
  return s + "\nEnd\n";
}

class Medit : public ::testing::Test {
 protected:
  std::string dir = Test_TempDir("medit");
  std::string prefix = dir + "/case.ini";
  tDualMesh *m = DualMesh_Create();
  ~Medit() override {
    DualMesh_Free(m);
    RemoveDir(dir);
  }

  tDualPoint *Add(double x, double y, double z) { return DualMesh_AddPoint(m, x, y, z); }
  std::string File(int which) { return Test_ReadFile(prefix + endings[which]); }
  std::string Line(int i) {
    return std::string("Creating output ") + kinds[i] + " file " + prefix + endings[i] + "\n";
  }
  std::string Created() {
    std::string s;
    for (int i = 0; i < 6; i++) s += Line(i);
    return s;
  }
};

const std::string passes =
    Pass("Sorting points") + Pass("Removing doubled triangles") + Pass("Writing dmesh");

TEST_F(Medit, OneTetrahedronExactFiles) {
  tDualPoint *p[4] = {Add(0, 0, 0), Add(1, 0, 0), Add(0, 1, 0), Add(0, 0, 1)};
  DualMesh_AddElem(m, p[3], p[1], p[2], p[0]);
  const double q[5] = {1.2, 0.5, -1, 2, 10};
  for (int k = 0; k < 5; k++) p[1]->q[k] = q[k];  // p[0], p[2], p[3] keep rho = -1
  std::string out = Capture([&] { Medit_WriteDual(m, prefix.c_str(), 1.4); });
  EXPECT_EQ(out, Created() + passes);
  EXPECT_EQ(File(0), header +
                         "4\n0  0  0   0\n1  0  0   0\n0  1  0   0\n0  0  1   0\n"
                         "\n# Set of Triangles\nTriangles\n4\n"
                         "    4      1      2   508\n    3      4      1   508\n"
                         "    2      3      4   508\n    1      2      3   508\n"
                         "\n# Set of Tetrahedra\nTetrahedra\n1\n    1      2      3      4  0\n" +
                         Corners(4));
  EXPECT_EQ(File(1), "3 1 4 2\n-1\n1.2\n-1\n-1\n");
  EXPECT_EQ(File(2), "3 1 4 2\n0\n0.5\n0\n0\n");
  EXPECT_EQ(File(3), "3 1 4 2\n0\n-1\n0\n0\n");
  EXPECT_EQ(File(4), "3 1 4 2\n0\n2\n0\n0\n");
  // p = (e - |v|^2 rho / 2)(kappa - 1) = (10 - 5.25 * 0.6) * 0.4
  EXPECT_EQ(File(5), "3 1 4 2\n0\n2.74\n0\n0\n");
}

TEST_F(Medit, TwoTetrahedraShareOneFace) {
  tDualPoint *p[5] = {Add(0, 0, 0), Add(1, 0, 0), Add(0, 1, 0), Add(0, 0, 1), Add(1, 1, 1)};
  DualMesh_AddElem(m, p[0], p[1], p[2], p[3]);
  DualMesh_AddElem(m, p[4], p[3], p[2], p[1]);
  std::string out = Capture([&] { Medit_WriteDualMesh(m, prefix.c_str()); });
  EXPECT_EQ(out, "Creating output MESH file " + prefix + ".mesh\n" + passes);
  EXPECT_EQ(File(0), header +
                         "5\n0  0  0   0\n1  0  0   0\n0  1  0   0\n0  0  1   0\n1  1  1   0\n"
                         "\n# Set of Triangles\nTriangles\n7\n"
                         "    4      1      2   508\n    3      4      1   508\n"
                         "    2      3      4   508\n    1      2      3   508\n"
                         "    5      2      3   508\n    4      5      2   508\n"
                         "    3      4      5   508\n"
                         "\n# Set of Tetrahedra\nTetrahedra\n2\n"
                         "    2      3      4      5  0\n    1      2      3      4  0\n" +
                         Corners(5));
  EXPECT_FALSE(Test_FileExists(prefix + "rho.bb"));
}

TEST_F(Medit, PointsOnlyMeshHasNoTriangles) {
  Add(1.5, 2, 3);
  Capture([&] { Medit_WriteDualMesh(m, prefix.c_str()); });
  EXPECT_EQ(File(0), header + "1\n1.5  2  3   0\n\n# Set of Triangles\nTriangles\n0\n"
                              "\n# Set of Tetrahedra\nTetrahedra\n0\n" + Corners(1));
}

TEST_F(Medit, WithoutDualMeshNoFileAtAll) {
  std::string out;
  int failed = 0;
  out = Capture([&] { failed = Medit_WriteDual(nullptr, prefix.c_str(), 1.4); });
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(out, "");
  for (int i = 0; i < 6; i++) EXPECT_FALSE(Test_FileExists(prefix + endings[i])) << endings[i];
}

// The endings that the writer appends are the ones it hands out to callers
// that name the files of a set (flowrun's staged saves).
TEST_F(Medit, EndingsAreThoseOfTheWrittenFiles) {
  ASSERT_EQ(MEDIT_DUAL_FILES, 6);
  for (int i = 0; i < MEDIT_DUAL_FILES; i++) EXPECT_STREQ(Medit_Ending(i), endings[i]) << i;
  EXPECT_EQ(Medit_Ending(-1), nullptr);
  EXPECT_EQ(Medit_Ending(MEDIT_DUAL_FILES), nullptr);
}

// A member that cannot be created fails the whole set: the previous set
// stays as it was and no temporary is left.
TEST_F(Medit, FilesThatCannotBeCreatedReplaceNothing) {
  tDualPoint *p[4] = {Add(0, 0, 0), Add(1, 0, 0), Add(0, 1, 0), Add(0, 0, 1)};
  DualMesh_AddElem(m, p[0], p[1], p[2], p[3]);
  // No such directory: six error lines, nothing written.
  std::string missing = dir + "/none/x";
  int failed = 0;
  std::string out = Capture([&] { failed = Medit_WriteDual(m, missing.c_str(), 1.4); });
  std::string expect;
  for (int i = 0; i < 6; i++) expect += "Error: Can't create file '" + missing + endings[i] + "'\n";
  EXPECT_EQ(out, expect);
  EXPECT_EQ(failed, 1);
  for (int i = 0; i < 6; i++) Test_WriteFile(prefix + endings[i], "previous");
  // The .mesh name is taken by a directory, then a .bb name.
  for (int taken : {0, 4}) {
    SCOPED_TRACE(endings[taken]);
    std::filesystem::remove(prefix + endings[taken]);
    std::filesystem::create_directory(prefix + endings[taken]);
    out = Capture([&] { failed = Medit_WriteDual(m, prefix.c_str(), 1.4); });
    EXPECT_EQ(failed, 1);
    EXPECT_NE(out.find("Error: Can't create file '" + prefix + endings[taken] + "'\n"),
              std::string::npos) << out;
    for (int i = 0; i < 6; i++) {
      if (i == taken) continue;
      EXPECT_EQ(File(i), "previous") << endings[i];
    }
    std::filesystem::remove(prefix + endings[taken]);
    Test_WriteFile(prefix + endings[taken], "previous");
  }
  for (const auto &e : std::filesystem::directory_iterator(dir))
    EXPECT_FALSE(OutFile_IsTemporary(e.path().filename().c_str())) << e.path();
}

TEST_F(Medit, LongPrefixWorks) {
  // Names well beyond 232 characters, through nested directories.
  std::string deep = dir;
  for (int i = 0; i < 4; i++) deep += "/" + std::string(90, 'd');
  std::filesystem::create_directories(deep);
  std::string longPrefix = deep + "/" + std::string(100, 'p');
  ASSERT_GT(longPrefix.size(), 400u);
  tDualPoint *p[4] = {Add(0, 0, 0), Add(1, 0, 0), Add(0, 1, 0), Add(0, 0, 1)};
  DualMesh_AddElem(m, p[0], p[1], p[2], p[3]);
  Capture([&] { Medit_WriteDual(m, longPrefix.c_str(), 1.4); });
  EXPECT_EQ(Test_ReadFile(longPrefix + "p.bb"), "3 1 4 2\n0\n0\n0\n0\n");
}

TEST_F(Medit, WriteGridOfReadGrid) {
  // Points in file order, tetrahedra from the last record to the first;
  // the boundary triangles of the grid do not enter the triangle set.
  const std::string grid =
      "5 2 1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n4 3 2 1\n2 5 3 4\n1 2 3 7\n";
  FILE *g = OpenText(dir, "a.grid", grid);
  tMesh *mesh = nullptr;
  Capture([&] { mesh = Mesh_Read(g, nullptr); });
  fclose(g);
  ASSERT_NE(mesh, nullptr);
  std::string path = dir + "/a.mesh";
  FILE *f = fopen(path.c_str(), "w");
  std::string out = Capture([&] { Medit_WriteGrid(mesh, f); });
  fclose(f);
  EXPECT_EQ(out, passes);
  EXPECT_EQ(Test_ReadFile(path),
            gridHeader +
                "5\n0  0  0   0\n1  0  0   0\n0  1  0   0\n0  0  1   0\n1  1  1   0\n"
                "\n# Set of Triangles\nTriangles\n7\n"
                "    4      1      2   508\n    3      4      1   508\n"
                "    2      3      4   508\n    1      2      3   508\n"
                "    5      2      3   508\n    4      5      2   508\n"
                "    3      4      5   508\n"
                "\n# Set of Tetrahedra\nTetrahedra\n2\n"
                "    2      3      4      5  0\n    1      2      3      4  0\n" +
                Corners(5));
  f = fopen(path.c_str(), "w");
  out = Capture([&] {
    Medit_WriteGrid(nullptr, f);
    Medit_WriteGrid(mesh, nullptr);
  });
  fclose(f);
  EXPECT_EQ(out, "");
  EXPECT_EQ(Test_ReadFile(path), "");
  Mesh_Free(mesh);
}

// ---- the triangle set against the literal list walk ----

// Literal: walk the tetrahedra newest first pushing four triangles at the
// front each, then for each triangle A from the front remove every B behind
// it whose three numbers are all among A's.
std::vector<Tri> LiteralTriangles(const std::vector<std::array<int, 4>> &newestFirst) {
  std::list<Tri> list;
  for (const auto &t : newestFirst) {
    list.push_front({t[0], t[1], t[2]});
    list.push_front({t[1], t[2], t[3]});
    list.push_front({t[2], t[3], t[0]});
    list.push_front({t[3], t[0], t[1]});
  }
  auto in = [](const Tri &a, int v) { return a[0] == v || a[1] == v || a[2] == v; };
  for (auto a = list.begin(); a != list.end(); ++a) {
    for (auto b = std::next(a); b != list.end();) {
      if (in(*a, (*b)[0]) && in(*a, (*b)[1]) && in(*a, (*b)[2])) b = list.erase(b);
      else ++b;
    }
  }
  return std::vector<Tri>(list.begin(), list.end());
}

// The corners of the dual elements as 0-based numbers in rank order.
std::vector<std::array<int, 4>> Numbered(const tDualMesh *m) {
  std::vector<uint32_t> ranks;
  for (const tDualPoint *p = m->points; p; p = p->next) ranks.push_back(p->rank);
  std::sort(ranks.begin(), ranks.end());
  std::vector<std::array<int, 4>> v;
  for (const tDualElem *e = m->elems; e; e = e->next) {
    std::array<int, 4> t;
    for (int c = 0; c < 4; c++)
      t[c] = int(std::lower_bound(ranks.begin(), ranks.end(), e->corner[c]->rank) - ranks.begin());
    v.push_back(t);
  }
  return v;
}

// The Triangles section of a written .mesh file, 0-based.
std::vector<Tri> WrittenTriangles(const std::string &text) {
  std::vector<Tri> v;
  size_t at = text.find("\nTriangles\n");
  if (at == std::string::npos) return v;
  std::istringstream in(text.substr(at + 11));
  long count;
  in >> count;
  for (long i = 0; i < count; i++) {
    Tri t;
    int ref;
    in >> t[0] >> t[1] >> t[2] >> ref;
    EXPECT_EQ(ref, 508);
    v.push_back({t[0] - 1, t[1] - 1, t[2] - 1});
  }
  return v;
}

struct Builder {
  tDualMesh *m;
  std::vector<tDualPoint *> p;
  std::mt19937 rng;
  tDualPoint *Pick() { return p[rng() % p.size()]; }
  // A random element over distinct points (repeats allowed when asked).
  void Random(bool repeats) {
    tDualPoint *c[4];
    for (int i = 0; i < 4; i++) {
      do c[i] = Pick();
      while (!repeats && std::find(c, c + i, c[i]) != c + i);
    }
    DualMesh_AddElem(m, c[0], c[1], c[2], c[3]);
  }
};

void ExpectSameAsLiteral(tDualMesh *m, const std::string &prefix, const char *what) {
  Capture([&] { Medit_WriteDualMesh(m, prefix.c_str()); });
  std::vector<Tri> fast = WrittenTriangles(Test_ReadFile(prefix + ".mesh"));
  std::vector<Tri> literal = LiteralTriangles(Numbered(m));
  EXPECT_EQ(fast.size(), literal.size()) << what;
  EXPECT_TRUE(fast == literal) << what;
}

TEST_F(Medit, TriangleSetMatchesLiteralWalkOnRandomMeshes) {
  // Few points and many elements: nearly every face is doubled, many
  // elements are listed twice.
  for (int seed = 1; seed <= 6; seed++) {
    DualMesh_Free(m);
    m = DualMesh_Create();
    Builder b{m, {}, std::mt19937(seed)};
    for (int i = 0; i < 5 + seed * 3; i++) b.p.push_back(Add(i, i * i % 7, i % 3));
    for (int i = 0; i < 150 * seed; i++) b.Random(false);
    ExpectSameAsLiteral(m, prefix, ("random seed " + std::to_string(seed)).c_str());
  }
}

TEST_F(Medit, TriangleSetMatchesLiteralWalkWithRepeatedCorners) {
  // Elements with a corner two, three or four times give triangles with
  // one or two distinct numbers, which any kept triangle holding those
  // numbers removes, and which themselves remove their equals.
  for (int seed = 1; seed <= 8; seed++) {
    DualMesh_Free(m);
    m = DualMesh_Create();
    Builder b{m, {}, std::mt19937(100 + seed)};
    for (int i = 0; i < 6; i++) b.p.push_back(Add(i, 0, i % 2));
    for (int i = 0; i < 40 * seed; i++) b.Random(seed % 2 == 0 || i % 3 == 0);
    ExpectSameAsLiteral(m, prefix, ("repeated corners seed " + std::to_string(seed)).c_str());
  }
  // Degenerate triangles first, their covering triangle later: they stay.
  DualMesh_Free(m);
  m = DualMesh_Create();
  tDualPoint *q[4] = {Add(0, 0, 0), Add(1, 0, 0), Add(0, 1, 0), Add(0, 0, 1)};
  DualMesh_AddElem(m, q[0], q[1], q[2], q[3]);  // oldest: its faces come first
  DualMesh_AddElem(m, q[0], q[0], q[1], q[1]);
  DualMesh_AddElem(m, q[2], q[2], q[2], q[2]);
  ExpectSameAsLiteral(m, prefix, "hand-made degenerate");
}

TEST_F(Medit, TriangleSetMatchesLiteralWalkOnLatticeWithDuplicates) {
  // A lattice cut into six tetrahedra per cube (every inner face shared),
  // some elements added twice, and points removed before numbering.
  const int n = 4;
  Builder b{m, {}, std::mt19937(5)};
  std::vector<tDualPoint *> spare;
  for (int i = 0; i < (n + 1) * (n + 1) * (n + 1); i++) {
    if (i % 9 == 4) spare.push_back(Add(-1, -1, -1));
    b.p.push_back(Add(i % (n + 1), i / (n + 1) % (n + 1), i / ((n + 1) * (n + 1))));
  }
  for (tDualPoint *s : spare) DualMesh_RemovePoint(m, s);
  auto at = [&](int x, int y, int z) { return b.p[x + (n + 1) * (y + (n + 1) * z)]; };
  const int path[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int z = 0; z < n; z++)
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++)
        for (const auto &axes : path) {
          int c[3] = {x, y, z};
          tDualPoint *v[4];
          v[0] = at(c[0], c[1], c[2]);
          for (int k = 0; k < 3; k++) {
            c[axes[k]]++;
            v[k + 1] = at(c[0], c[1], c[2]);
          }
          DualMesh_AddElem(m, v[0], v[1], v[2], v[3]);
          if (b.rng() % 7 == 0) DualMesh_AddElem(m, v[3], v[2], v[1], v[0]);
        }
  ExpectSameAsLiteral(m, prefix, "lattice");
  // Every distinct face once: 4 per tetrahedron, shared inner faces once.
  std::vector<Tri> fast = WrittenTriangles(File(0));
  EXPECT_EQ(fast.size(), size_t(6 * 4 * n * n * n - (6 * 4 * n * n * n - 12 * n * n) / 2));
}

TEST_F(Medit, GmshReadsTheWrittenFile) {
  // An outside reader of the format: gmsh converts our .mesh and keeps every
  // vertex, triangle (reference 508) and tetrahedron.
  Builder b{m, {}, std::mt19937(3)};
  for (int i = 0; i < 30; i++) b.p.push_back(Add(i % 3, i / 3 % 5, i / 15 + 0.25 * (i % 2)));
  for (int i = 0; i < 60; i++) b.Random(false);
  Capture([&] { Medit_WriteDualMesh(m, prefix.c_str()); });
  size_t triangles = WrittenTriangles(File(0)).size();
  tRunResult r = Test_Run("/usr/bin/gmsh", {"-0", prefix + ".mesh", "-o", dir + "/g.msh",
                                            "-format", "msh22"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::istringstream in(Test_ReadFile(dir + "/g.msh"));
  std::string word;
  while (in >> word && word != "$Nodes") {}
  size_t nodes = 0, elems = 0, tri = 0, tet = 0;
  in >> nodes;
  while (in >> word && word != "$Elements") {}
  in >> elems;
  std::string line;
  std::getline(in, line);
  for (size_t i = 0; i < elems && std::getline(in, line); i++) {
    std::istringstream l(line);
    int number, type, tags, physical, reference;  // gmsh keeps Medit's reference as elementary tag
    l >> number >> type >> tags >> physical >> reference;
    tri += type == 2;
    tet += type == 4;
    EXPECT_EQ(reference, type == 2 ? 508 : 0) << line;
  }
  EXPECT_EQ(nodes, 30u);
  EXPECT_EQ(tri, triangles);
  EXPECT_EQ(tet, 60u);
  EXPECT_EQ(elems, tri + tet);
}

TEST_F(Medit, PoolRefusingAtEachArenaWritesTheWholeFileOrNone) {
  // Without the point array or the triangle tables nothing is written and
  // the previous file stays; otherwise the file is the full one.
  Builder b{m, {}, std::mt19937(9)};
  for (int i = 0; i < 3000; i++) b.p.push_back(Add(i, i % 13, i % 17));
  for (int i = 0; i < 6000; i++) b.Random(false);
  Capture([&] { Medit_WriteDualMesh(m, prefix.c_str()); });
  const std::string full = File(0);
  int k = 0;
  for (;; k++) {
    std::string out;
    Test_WriteFile(prefix + ".mesh", "previous");
    int failed = -1;
    {
      RefuseArenas refuse(k);
      out = Capture([&] { failed = Medit_WriteDualMesh(m, prefix.c_str()); });
    }
    std::string text = File(0);
    if (failed == 0) {
      EXPECT_EQ(text, full) << k;
      break;
    }
    EXPECT_NE(out.find("Error (Memory_Get): Not enough memory\n"), std::string::npos) << k;
    // The file and the cause are named, and the code tells the cause.
    EXPECT_NE(out.find("Error: Not enough memory to write the Medit file '" + prefix + ".mesh'\n"),
              std::string::npos) << k << out;
    EXPECT_EQ(failed, MEDIT_NO_MEMORY) << k;
    EXPECT_EQ(text, "previous") << k;
    ASSERT_LT(k, 100);
  }
  EXPECT_GE(k, 2);  // the triangle array and the hash table were refused
}

// A full disk part way through the set keeps the previous set whole.
TEST_F(Medit, AFullDiskKeepsThePreviousSet) {
  TinyDisk disk(64);
  if (!disk.Usable()) GTEST_SKIP() << disk.Why();
  Builder b{m, {}, std::mt19937(4)};
  for (int i = 0; i < 400; i++) b.p.push_back(Add(i, i % 7, i % 11));
  for (int i = 0; i < 600; i++) b.Random(false);
  std::string small = disk.Path("s");
  for (int i = 0; i < 6; i++) Test_WriteFile(small + endings[i], "previous");
  int failed = 0;
  std::string out = Capture([&] { failed = Medit_WriteDual(m, small.c_str(), 1.4); });
  EXPECT_EQ(failed, 1);
  EXPECT_NE(out.find("Error: Can't write file '" + small), std::string::npos) << out;
  for (int i = 0; i < 6; i++) EXPECT_EQ(Test_ReadFile(small + endings[i]), "previous") << endings[i];
  for (const auto &e : std::filesystem::directory_iterator(disk.Dir()))
    EXPECT_FALSE(OutFile_IsTemporary(e.path().filename().c_str())) << e.path();
}

}  // namespace
