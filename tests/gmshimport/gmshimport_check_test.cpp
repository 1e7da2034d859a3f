// The mesh checks of gmshimport. The sorted-key merge of meshcheck.cpp
// against the literal definition (count every face of every tetrahedron in
// a map, look up every triangle) on adversarial meshes: random tetrahedra
// over a few nodes with repeated corners, duplicate and stray triangles,
// coplanar corners; and a lattice with faults planted. Then the program on
// faulty .msh files: each fault is counted on the console, the .grid is
// still written and the exit status is 4.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gmshmesh.h"
#include "meshcheck.h"
#include "geom.h"
#include "lattice.h"
#include "mshcase.h"

namespace {

typedef std::array<uint32_t, 3> tKey;

tKey sortedKey(uint32_t a, uint32_t b, uint32_t c) {
  tKey k{a, b, c};
  std::sort(k.begin(), k.end());
  return k;
}

struct tOracle {
  uint64_t uncovered = 0, doubled = 0, stray = 0, crowded = 0, flat = 0;
  tKey firstUncovered{}, firstDoubled{}, firstStray{}, firstCrowded{};
  std::array<uint32_t, 4> firstFlat{};
};

// Plain volume test: six times the volume against the longest edge cubed.
bool flatTet(const tGmshMesh *m, const uint32_t *t) {
  auto p = [&](int k) { return m->xyz + 3 * t[k]; };
  double l = 0;
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) {
      double s = 0;
      for (int a = 0; a < 3; a++) s += (p(j)[a] - p(i)[a]) * (p(j)[a] - p(i)[a]);
      l = std::max(l, std::sqrt(s));
    }
  double six = 6 * Geom_TetraVolume(p(0), p(1), p(2), p(3));
  return std::fabs(six) <= 1e-10 * l * l * l;
}

tOracle literal(const tGmshMesh *m) {
  tOracle o;
  std::map<tKey, int> faces, tris;
  for (uint32_t i = 0; i < m->nTets; i++) {
    const uint32_t *t = m->tet + 4 * i;
    for (int f = 0; f < 4; f++) {
      const int *s = Mesh_FaceSlots[f];
      faces[sortedKey(t[s[0]], t[s[1]], t[s[2]])]++;
    }
    if (flatTet(m, t) && o.flat++ == 0) std::copy(t, t + 4, o.firstFlat.begin());
  }
  for (uint32_t i = 0; i < m->nTris; i++) {
    const uint32_t *t = m->tri + 3 * i;
    tris[sortedKey(t[0], t[1], t[2])]++;
  }
  // Maps walk in ascending key order, so the first fault noted is the
  // smallest key, as the contract says.
  for (const auto &f : faces) {
    auto t = tris.find(f.first);
    int cover = t == tris.end() ? 0 : t->second;
    if (f.second >= 3 && o.crowded++ == 0) o.firstCrowded = f.first;
    if (f.second == 1 && cover == 0 && o.uncovered++ == 0) o.firstUncovered = f.first;
    if (f.second == 1 && cover >= 2 && o.doubled++ == 0) o.firstDoubled = f.first;
  }
  for (const auto &t : tris) {
    auto f = faces.find(t.first);
    if (f != faces.end() && f->second == 1) continue;
    if (o.stray == 0) o.firstStray = t.first;
    o.stray += t.second;
  }
  return o;
}

tKey firstOf(const tFault &f) { return {f.first[0], f.first[1], f.first[2]}; }

void expectSame(const tGmshMesh *m) {
  tMeshCheck c;
  ASSERT_TRUE(MeshCheck_Run(m, &c));
  tOracle o = literal(m);
  EXPECT_EQ(c.uncovered.count, o.uncovered);
  EXPECT_EQ(c.doubled.count, o.doubled);
  EXPECT_EQ(c.stray.count, o.stray);
  EXPECT_EQ(c.crowded.count, o.crowded);
  EXPECT_EQ(c.flat.count, o.flat);
  if (o.uncovered) {
    EXPECT_EQ(firstOf(c.uncovered), o.firstUncovered);
  }
  if (o.doubled) {
    EXPECT_EQ(firstOf(c.doubled), o.firstDoubled);
  }
  if (o.stray) {
    EXPECT_EQ(firstOf(c.stray), o.firstStray);
  }
  if (o.crowded) {
    EXPECT_EQ(firstOf(c.crowded), o.firstCrowded);
  }
  if (o.flat) {
    EXPECT_TRUE(std::equal(o.firstFlat.begin(), o.firstFlat.end(), c.flat.first));
  }
  EXPECT_EQ(MeshCheck_Total(&c), o.uncovered + o.doubled + o.stray + o.crowded + o.flat);
}

// Random meshes over few nodes, so that faces meet often: shared, crowded,
// repeated corners, triangles on faces and off them, coplanar nodes.
TEST(MeshCheck, AgreesWithTheLiteralCountOnRandomMeshes) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; round++) {
    tGmshMesh *m = GmshMesh_Create();
    ASSERT_TRUE(m);
    int nodes = 4 + round % 7;
    for (int i = 0; i < nodes; i++) {
      // Small integer coordinates: determinants are exact, many are zero.
      GmshMesh_AddNode(m, i + 1, (double)(rng() % 3), (double)(rng() % 3), (double)(rng() % 2));
    }
    auto node = [&] { return (uint32_t)(rng() % nodes); };
    int tets = 1 + (int)(rng() % 12), tris = (int)(rng() % 16);
    std::vector<std::array<uint32_t, 4>> made;
    for (int i = 0; i < tets; i++) {
      std::array<uint32_t, 4> t{node(), node(), node(), node()};
      if (round % 3 && i > 0 && rng() % 3 == 0) t = made[rng() % made.size()];  // a duplicate
      made.push_back(t);
      ASSERT_TRUE(GmshMesh_AddTet(m, t.data()));
    }
    for (int i = 0; i < tris; i++) {
      uint32_t t[3] = {node(), node(), node()};
      if (rng() % 2) {  // a face of a tetrahedron, in some order
        const auto &e = made[rng() % made.size()];
        const int *s = Mesh_FaceSlots[rng() % 4];
        t[0] = e[s[2]], t[1] = e[s[0]], t[2] = e[s[1]];
      }
      ASSERT_TRUE(GmshMesh_AddTri(m, t, 1));
    }
    SCOPED_TRACE(round);
    expectSame(m);
    GmshMesh_Free(m);
  }
}

// A lattice copied into the import's arrays: clean, then with faults.
tGmshMesh *fromLattice(int n) {
  tLatticeBox box{n, n, n, 0, 1, 0, 1, 0, 1, 1, 2, 3};
  tMesh *lattice = Lattice_Build(&box);
  tGmshMesh *m = GmshMesh_Create();
  std::map<const tPoint *, uint32_t> index;
  std::vector<const tPoint *> points;
  for (const tPoint *p = lattice->firstPoint; p; p = p->next) points.insert(points.begin(), p);
  int64_t tag = 1;
  for (const tPoint *p : points) index[p] = (uint32_t)GmshMesh_AddNode(m, tag++, p->x, p->y, p->z);
  for (const tVolElem *e = lattice->lastVol; e; e = e->prev) {
    uint32_t t[4];
    for (int k = 0; k < 4; k++) t[k] = index[e->vertex[k]];
    GmshMesh_AddTet(m, t);
  }
  for (const tSurfElem *s = lattice->firstSurf; s; s = s->next) {
    uint32_t t[3];
    for (int k = 0; k < 3; k++) t[k] = index[s->vertex[k]];
    GmshMesh_AddTri(m, t, s->side);
  }
  Mesh_Free(lattice);
  return m;
}

TEST(MeshCheck, LatticeIsCleanAndPlantedFaultsAreCounted) {
  tGmshMesh *m = fromLattice(4);
  tMeshCheck c;
  ASSERT_TRUE(MeshCheck_Run(m, &c));
  EXPECT_EQ(MeshCheck_Total(&c), 0u);
  expectSame(m);
  // Drop the last two triangles, double one, put one on an inner face,
  // repeat a tetrahedron (its faces are met three or two times) and flatten
  // one corner onto another.
  m->nTris -= 2;
  uint32_t again[3] = {m->tri[0], m->tri[1], m->tri[2]};
  GmshMesh_AddTri(m, again, 5);
  uint32_t inner[4];
  std::copy(m->tet + 4 * 40, m->tet + 4 * 41, inner);
  uint32_t innerFace[3] = {inner[0], inner[1], inner[2]};
  GmshMesh_AddTri(m, innerFace, 3);
  GmshMesh_AddTet(m, inner);
  m->tet[4 * 7 + 3] = m->tet[4 * 7 + 2];
  ASSERT_TRUE(MeshCheck_Run(m, &c));
  EXPECT_GE(c.uncovered.count, 2u);
  EXPECT_EQ(c.doubled.count, 1u);
  EXPECT_GE(c.stray.count, 1u);
  EXPECT_GE(c.crowded.count, 1u);
  EXPECT_EQ(c.flat.count, 1u);
  expectSame(m);
  GmshMesh_Free(m);
}

// The program on faulty meshes built from the two-tetrahedron file.
const char *const kHead =
    "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n"
    "$Nodes\n7\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n5 1 1 1\n6 0.25 0.25 0.25\n7 1 1 "
    "0\n$EndNodes\n";

std::string elements(const std::vector<std::string> &lines) {
  std::string text = "$Elements\n" + std::to_string(lines.size()) + "\n";
  int tag = 1;
  for (const std::string &l : lines) text += std::to_string(tag++) + " " + l + "\n";
  return text + "$EndElements\n";
}

const std::vector<std::string> kGood = {"2 2 1 10 1 2 3",  "2 2 2 11 1 2 4", "2 2 2 11 1 3 4",
                                        "2 2 3 12 2 3 5",  "2 2 3 12 2 4 5", "2 2 3 12 3 4 5",
                                        "4 2 9 1 1 2 3 4", "4 2 9 1 2 3 4 5"};

std::vector<std::string> with(std::vector<std::string> lines, const std::vector<std::string> &more,
                              int drop = -1) {
  if (drop >= 0) lines.erase(lines.begin() + drop);
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

TEST_F(GmshImportTest, FaultyMeshesAreWrittenAndReported) {
  struct tCase {
    const char *name;
    std::vector<std::string> lines;
    std::vector<std::string> faults;  // expected fault lines, in order
  } cases[] = {
      {"missing triangle",
       with(kGood, {}, 0),
       {"Fault: outer faces without a boundary triangle: 1 (first: nodes 1 2 3)"}},
      {"doubled triangle",
       with(kGood, {"2 2 4 12 3 2 1"}),
       {"Fault: outer faces under two or more boundary triangles: 1 (first: nodes 1 2 3)"}},
      {"inner triangle",
       with(kGood, {"2 2 3 12 4 3 2"}),
       {"Fault: boundary triangles on no outer face of the tetrahedra: 1 (first: nodes 2 3 4)"}},
      {"loose triangle",
       with(kGood, {"2 2 3 12 1 5 7"}),
       {"Fault: boundary triangles on no outer face of the tetrahedra: 1 (first: nodes 1 5 7)"}},
      {"three on a face",
       with(kGood, {"4 2 9 1 6 2 3 4"}),
       {"Fault: outer faces without a boundary triangle: 3 (first: nodes 2 3 6)",
        "Fault: faces shared by three or more tetrahedra: 1 (first: nodes 2 3 4)"}},
      {"flat tetrahedron",
       with(kGood, {"4 2 9 1 1 2 7 3"}),
       {"Fault: outer faces without a boundary triangle: 3 (first: nodes 1 2 7)",
        "Fault: boundary triangles on no outer face of the tetrahedra: 1 (first: nodes 1 2 3)",
        "Fault: flat tetrahedra: 1 (first: nodes 1 2 7 3)"}},
  };
  for (const tCase &c : cases) {
    SCOPED_TRACE(c.name);
    write("f.msh", std::string(kHead) + elements(c.lines));
    tRunResult r = import({"f.msh", "f.grid"});
    EXPECT_EQ(r.status, 4) << r.out;
    size_t at = 0;
    for (const std::string &f : c.faults) {
      size_t found = r.out.find(f, at);
      EXPECT_NE(found, std::string::npos) << f << "\n" << r.out;
      if (found != std::string::npos) at = found;
    }
    size_t faults = 0;
    for (size_t p = r.out.find("Fault:"); p != std::string::npos; p = r.out.find("Fault:", p + 1))
      faults++;
    EXPECT_EQ(faults, c.faults.size()) << r.out;
    EXPECT_EQ(r.out.find("Checks passed"), std::string::npos);
    EXPECT_NE(r.out.find("'f.grid' was written, but the solver needs a closed, conforming mesh"),
              std::string::npos)
        << r.out;
    // Written all the same, with every element of the file.
    tGridText g = Grid_Parse(read("f.grid"));
    ASSERT_TRUE(g.complete);
    int tets = 0, tris = 0;
    for (const std::string &l : c.lines) (l[0] == '4' ? tets : tris)++;
    EXPECT_EQ(g.nP, 7);
    EXPECT_EQ(g.nV, tets);
    EXPECT_EQ(g.nS, tris);
  }
}

}  // namespace
