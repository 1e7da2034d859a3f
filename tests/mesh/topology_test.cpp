// Neighbour lookup: shared faces, boundary triangles, duplicates (newest
// wins), the once-only rule, the ring walk against a brute-force search
// over the element lists on adversarial random meshes, and the lookup
// shared among teams of workers against the serial one.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lattice.h"
#include "mesh_checks.h"
#include "topology.h"

namespace {

struct Topology : ::testing::Test {
  tMesh *mesh = nullptr;
  std::vector<tPoint *> p;
  void SetUp() override {
    mesh = Mesh_Create();
    const double c[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (auto &q : c) p.push_back(Mesh_AddPoint(mesh, q[0], q[1], q[2]));
  }
  void TearDown() override { Mesh_Free(mesh); }
  tVolElem *tet(int a, int b, int c, int d) {
    return Mesh_AddVolElem(mesh, p[a], p[b], p[c], p[d], 0, 0, 0, 0, 0);
  }
  tSurfElem *tri(int a, int b, int c, int side) {
    return Mesh_AddSurfElem(mesh, p[a], p[b], p[c], side);
  }
};

// A (0 1 2 3) and B (1 2 3 4) share face 1 2 3: face 3 of A, face 0 of B.
TEST_F(Topology, TwoTetrahedraPointAtEachOtherThroughTheirOwnSlots) {
  tVolElem *a = tet(3, 2, 1, 0);
  tVolElem *b = tet(4, 1, 2, 3);
  tSurfElem *s012 = tri(0, 1, 2, 5);
  tSurfElem *s124 = tri(1, 2, 4, 6);
  std::string out = Captured([&] { Mesh_FindNeighbours(mesh); });
  EXPECT_EQ(out, ProgressBytes("Looking up neighbours"));
  EXPECT_EQ(mesh->neighboursDone, 1);
  EXPECT_EQ(a->neighbour[3], b);
  EXPECT_EQ(b->neighbour[0], a);
  for (int i : {0, 1, 2}) EXPECT_EQ(a->neighbour[i], nullptr) << i;
  for (int i : {1, 2, 3}) EXPECT_EQ(b->neighbour[i], nullptr) << i;
  EXPECT_EQ(a->boundary[0], s012);  // slots 0 1 2 = points 0 1 2
  EXPECT_EQ(a->boundary[1], nullptr);  // uncovered outer face: neither
  EXPECT_EQ(a->boundary[3], nullptr);  // inner face without triangle
  EXPECT_EQ(b->boundary[1], s124);  // slots 0 1 3 = points 1 2 4
  EXPECT_EQ(b->boundary[0], nullptr);
}

TEST_F(Topology, SecondCallDoesNothingAndLaterElementsStayUnknown) {
  tVolElem *a = tet(0, 1, 2, 3);
  Mesh_FindNeighbours(mesh);
  tVolElem *b = tet(1, 2, 3, 4);
  tSurfElem *s = tri(0, 1, 2, 1);
  std::string out = Captured([&] { Mesh_FindNeighbours(mesh); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(a->neighbour[3], nullptr);
  EXPECT_EQ(a->boundary[0], nullptr);
  EXPECT_EQ(b->neighbour[0], nullptr);
  VolElem_FindNeighbours(a);  // the single-element form still works
  EXPECT_EQ(a->neighbour[3], b);
  EXPECT_EQ(a->boundary[0], s);
  Mesh_FindNeighbours(nullptr);
  VolElem_FindNeighbours(nullptr);
}

TEST_F(Topology, IdenticalTetrahedraAreNeighboursAcrossAllFaces) {
  tVolElem *a = tet(0, 1, 2, 3);
  tVolElem *b = tet(3, 1, 0, 2);
  Mesh_FindNeighbours(mesh);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(a->neighbour[i], b) << i;
    EXPECT_EQ(b->neighbour[i], a) << i;
  }
}

// A face shared by two others takes the one added last; duplicate
// triangles likewise; an inner face can have both slots set.
TEST_F(Topology, NewestMatchWins) {
  tVolElem *a = tet(0, 1, 2, 3);
  tVolElem *older = tet(1, 2, 3, 4);
  tVolElem *newer = tet(1, 2, 3, 4);
  tri(0, 1, 2, 1);
  tSurfElem *newest = tri(2, 0, 1, 2);
  tSurfElem *inner = tri(1, 2, 3, 3);
  Mesh_FindNeighbours(mesh);
  EXPECT_EQ(a->neighbour[3], newer);
  EXPECT_EQ(older->neighbour[0], newer);
  EXPECT_EQ(newer->neighbour[0], older);
  EXPECT_EQ(a->boundary[0], newest);
  EXPECT_EQ(a->boundary[3], inner);
  EXPECT_EQ(newer->boundary[0], inner);
}

// ---- differential check against a plain search ----

// Brute force: the newest element (list order) other than e holding the
// face's three corners.
static tVolElem *plainNeighbour(tMesh *m, tVolElem *e, int face) {
  tPoint *a = e->vertex[Mesh_FaceSlots[face][0]], *b = e->vertex[Mesh_FaceSlots[face][1]],
         *c = e->vertex[Mesh_FaceSlots[face][2]];
  for (tVolElem *s = m->firstVol; s; s = s->next) {
    if (s != e && HasCorner(s->vertex, 4, a) && HasCorner(s->vertex, 4, b) &&
        HasCorner(s->vertex, 4, c))
      return s;
  }
  return nullptr;
}

static tSurfElem *plainBoundary(tMesh *m, tVolElem *e, int face) {
  tPoint *a = e->vertex[Mesh_FaceSlots[face][0]], *b = e->vertex[Mesh_FaceSlots[face][1]],
         *c = e->vertex[Mesh_FaceSlots[face][2]];
  for (tSurfElem *s = m->firstSurf; s; s = s->next) {
    if (HasCorner(s->vertex, 3, a) && HasCorner(s->vertex, 3, b) && HasCorner(s->vertex, 3, c))
      return s;
  }
  return nullptr;
}

static void expectPlainResult(tMesh *m) {
  for (tVolElem *e = m->firstVol; e; e = e->next) {
    for (int i = 0; i < 4; i++) {
      ASSERT_EQ(e->neighbour[i], plainNeighbour(m, e, i)) << "face " << i;
      ASSERT_EQ(e->boundary[i], plainBoundary(m, e, i)) << "face " << i;
    }
  }
}

// Few points, many random elements (duplicates, degenerate ones) and random
// removals from the middle of the rings.
TEST(TopologyOracle, RandomMeshesMatchThePlainSearch) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 30; round++) {
    tMesh *m = Mesh_Create();
    std::vector<tPoint *> pts;
    int np = 5 + round % 4;
    for (int i = 0; i < np; i++) pts.push_back(Mesh_AddPoint(m, i, 0, 0));
    std::vector<tVolElem *> vols;
    std::vector<tSurfElem *> surfs;
    auto pick = [&] { return pts[rng() % pts.size()]; };
    for (int i = 0; i < 60; i++) vols.push_back(Mesh_AddVolElem(m, pick(), pick(), pick(), pick(), 0, 0, 0, 0, 0));
    for (int i = 0; i < 30; i++) surfs.push_back(Mesh_AddSurfElem(m, pick(), pick(), pick(), i));
    for (int i = 0; i < 15; i++) {
      size_t k = rng() % vols.size();
      Mesh_RemoveVolElem(m, vols[k]);
      vols.erase(vols.begin() + k);
      k = rng() % surfs.size();
      if (i % 2) {
        Mesh_RemoveSurfElem(m, surfs[k]);
        surfs.erase(surfs.begin() + k);
      }
    }
    Mesh_FindNeighbours(m);
    expectPlainResult(m);
    Mesh_Free(m);
  }
}

TEST(TopologyOracle, LatticeMatchesThePlainSearch) {
  tLatticeBox box = {4, 3, 3, 0, 1, 0, 1, 0, 1, 1, 2, 3};
  tMesh *m = Lattice_Build(&box);
  ASSERT_NE(m, nullptr);
  Mesh_FindNeighbours(m);
  expectPlainResult(m);
  Mesh_Free(m);
}

}  // namespace

namespace {

// A lattice of 28314 tetrahedra (four stretches of 8192) with copies of
// every 97th tetrahedron added last (the newest match wins, across
// stretches) and every 89th removed from the middle of its rings.
tMesh *sharedMesh() {
  tLatticeBox box = {40, 12, 12, 0, 4, 0, 1, 0, 1, 1, 2, 3};
  tMesh *m = Lattice_Build(&box);
  std::vector<tVolElem *> all;
  for (tVolElem *e = m->firstVol; e; e = e->next) all.push_back(e);
  for (size_t i = 0; i < all.size(); i += 97)
    Mesh_AddVolElem(m, all[i]->vertex[3], all[i]->vertex[1], all[i]->vertex[2], all[i]->vertex[0], 0, 0, 0, 0, 0);
  for (size_t i = 5; i < all.size(); i += 89) Mesh_RemoveVolElem(m, all[i]);
  return m;
}

// Each tetrahedron's slots as ranks (neighbours) and corner ranks (triangles).
std::vector<int64_t> slotsOf(const tMesh *m) {
  std::vector<int64_t> out;
  for (const tVolElem *e = m->firstVol; e; e = e->next)
    for (int i = 0; i < 4; i++) {
      out.push_back(e->neighbour[i] ? (int64_t)e->neighbour[i]->rank : -1);
      const tSurfElem *t = e->boundary[i];
      out.push_back(t ? (int64_t)t->vertex[0]->rank * 1000000 + t->vertex[2]->rank : -1);
    }
  return out;
}

TEST(TopologyTeams, ShareTheLookupWithTheSameSlotsAndOutput) {
  tMesh *serial = sharedMesh();
  std::string out = Captured([&] { Mesh_FindNeighbours(serial); });
  std::vector<int64_t> want = slotsOf(serial);
  for (int n : {1, 2, 3, 8}) {
    tWorkers *team = Workers_Create(n);
    tMesh *m = sharedMesh();
    EXPECT_EQ(Captured([&] { Mesh_FindNeighboursWith(m, team); }), out) << n;
    EXPECT_EQ(m->neighboursDone, 1);
    EXPECT_TRUE(slotsOf(m) == want) << n << " workers give other slots";
    Mesh_Free(m);
    Workers_Free(team);
  }
  Mesh_Free(serial);
}

}  // namespace
