// Mesh records: list orders, storage ranks, corner sorting and the
// incidence rings under adds and removes (also from the middle of rings),
// degenerate elements, absent arguments and a refusing pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "memory.h"
#include "mesh_checks.h"

namespace {

// Builds small meshes by hand and checks two things after each change: the exact links the change
// should leave, and the whole structure through CheckMesh, which returns an empty string when all
// is consistent. Each test gets its own mesh from SetUp, and TearDown releases whatever is still
// linked into it. Tests name points by their index in pts, which equals the storage rank as long
// as addPoints is the first to add points. The last test puts a refusing allocator under the pool
// and has to take it off again before it ends.
struct MeshModel : ::testing::Test {
  tMesh *mesh = nullptr;
  std::vector<tPoint *> pts;
  void SetUp() override {
    mesh = Mesh_Create();
    // A fatal failure here makes the framework skip the test body, so no test goes on to use a
    // null mesh.
    ASSERT_NE(mesh, nullptr);
  }
  void TearDown() override { Mesh_Free(mesh); }
  // Point i gets coordinates (i, 2i, -i), so pts[2] has y = 4. Entries stay in pts after
  // Mesh_RemovePoint, so a test must not use the index of a point it has removed.
  void addPoints(int n) {
    for (int i = 0; i < n; i++) pts.push_back(Mesh_AddPoint(mesh, i, 2.0 * i, -i));
  }
};

TEST_F(MeshModel, CreateGivesAnEmptyMesh) {
  EXPECT_EQ(mesh->firstPoint, nullptr);
  EXPECT_EQ(mesh->firstVol, nullptr);
  EXPECT_EQ(mesh->lastVol, nullptr);
  EXPECT_EQ(mesh->firstSurf, nullptr);
  // The sum alone could hide counts that cancel out, but CheckMesh below compares each count with
  // its own list.
  EXPECT_EQ(mesh->nPoints + mesh->nVol + mesh->nSurf, 0);
  EXPECT_EQ(mesh->kappa, 0.0);
  EXPECT_EQ(mesh->neighboursDone, 0);
  EXPECT_EQ(CheckMesh(mesh), "");
}

TEST_F(MeshModel, ListsRunNewestFirstAndRanksGrow) {
  addPoints(4);
  EXPECT_EQ(mesh->firstPoint, pts[3]);
  EXPECT_EQ(pts[3]->next, pts[2]);
  EXPECT_EQ(pts[0]->prev, pts[1]);
  for (int i = 0; i < 4; i++) EXPECT_EQ(pts[i]->rank, (uint32_t)i);
  EXPECT_EQ(pts[2]->y, 4.0);
  tVolElem *a = Mesh_AddVolElem(mesh, pts[0], pts[1], pts[2], pts[3], 1, 2, 3, 4, 5);
  tVolElem *b = Mesh_AddVolElem(mesh, pts[0], pts[1], pts[2], pts[3], 0, 0, 0, 0, 0);
  EXPECT_EQ(mesh->firstVol, b);
  EXPECT_EQ(mesh->lastVol, a);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->prev, b);
  EXPECT_LT(a->rank, b->rank);
  EXPECT_EQ(a->rho, 1);
  EXPECT_EQ(a->v1, 2);
  EXPECT_EQ(a->v2, 3);
  EXPECT_EQ(a->v3, 4);
  EXPECT_EQ(a->p, 5);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(a->neighbour[i], nullptr);
    EXPECT_EQ(a->boundary[i], nullptr);
  }
  tSurfElem *s = Mesh_AddSurfElem(mesh, pts[0], pts[1], pts[2], 7);
  tSurfElem *t = Mesh_AddSurfElem(mesh, pts[1], pts[2], pts[3], 8);
  EXPECT_EQ(mesh->firstSurf, t);
  EXPECT_EQ(t->next, s);
  EXPECT_EQ(s->prev, t);
  EXPECT_EQ(s->side, 7);
  EXPECT_EQ(CheckMesh(mesh), "");
  // Ranks are never reused after a removal.
  Mesh_RemoveVolElem(mesh, b);
  tVolElem *c = Mesh_AddVolElem(mesh, pts[0], pts[1], pts[2], pts[3], 0, 0, 0, 0, 0);
  // Ranks 0 and 1 went to a and b. Removing b does not give 1 back, so the counter stands at 2.
  EXPECT_EQ(c->rank, 2u);
  EXPECT_EQ(CheckMesh(mesh), "");
}

// Every order of the arguments ends up in ascending storage rank.
TEST_F(MeshModel, CornersAreSortedByRankWhateverTheOrder) {
  addPoints(4);
  // next_permutation visits all 4! = 24 orders only when it starts from the ascending one. The 24
  // tetrahedra all have the same corners, so this also fills the rings with duplicates.
  std::vector<int> perm = {0, 1, 2, 3};
  int count = 0;
  do {
    tVolElem *e = Mesh_AddVolElem(mesh, pts[perm[0]], pts[perm[1]], pts[perm[2]], pts[perm[3]],
                                  0, 0, 0, 0, 0);
    for (int k = 0; k < 4; k++) EXPECT_EQ(e->vertex[k], pts[k]) << "permutation " << count;
    count++;
  } while (std::next_permutation(perm.begin(), perm.end()));
  EXPECT_EQ(count, 24);
  std::vector<int> tri = {1, 2, 3};
  do {
    tSurfElem *s = Mesh_AddSurfElem(mesh, pts[tri[0]], pts[tri[1]], pts[tri[2]], 0);
    // The triangles use points 1 to 3 only, so slot k must hold the point of rank k + 1.
    for (int k = 0; k < 3; k++) EXPECT_EQ(s->vertex[k], pts[k + 1]);
  } while (std::next_permutation(tri.begin(), tri.end()));
  EXPECT_EQ(CheckMesh(mesh), "");
}

// Rank, not creation address or coordinates, decides the order.
TEST_F(MeshModel, SortUsesRankOfLaterPoints) {
  addPoints(6);
  // The ranks go in as 5, 1, 4, 2 and have to come out as 1, 2, 4, 5.
  tVolElem *e = Mesh_AddVolElem(mesh, pts[5], pts[1], pts[4], pts[2], 0, 0, 0, 0, 0);
  EXPECT_EQ(e->vertex[0], pts[1]);
  EXPECT_EQ(e->vertex[1], pts[2]);
  EXPECT_EQ(e->vertex[2], pts[4]);
  EXPECT_EQ(e->vertex[3], pts[5]);
}

TEST_F(MeshModel, RingsPutNewElementsFirst) {
  addPoints(5);
  tVolElem *a = Mesh_AddVolElem(mesh, pts[0], pts[1], pts[2], pts[3], 0, 0, 0, 0, 0);
  tVolElem *b = Mesh_AddVolElem(mesh, pts[1], pts[2], pts[3], pts[4], 0, 0, 0, 0, 0);
  EXPECT_EQ(pts[0]->firstVol, a);
  EXPECT_EQ(pts[1]->firstVol, b);
  // In b point 1 is slot 0, in a it is slot 1.
  EXPECT_EQ(b->ringNext[0], a);
  // Links are kept per corner slot, so the index to use changes from element to element along one
  // ring: slot 0 in b leads to a, where the way back is in slot 1.
  EXPECT_EQ(a->ringPrev[1], b);
  EXPECT_EQ(a->ringNext[1], nullptr);
  EXPECT_EQ(b->ringPrev[0], nullptr);
  EXPECT_EQ(pts[4]->firstVol, b);
  // Point 4 is a corner of b alone, so its ring ends at once.
  EXPECT_EQ(b->ringNext[3], nullptr);
  EXPECT_EQ(CheckMesh(mesh), "");
}

// Removing the first, a middle and the last member of a ring.
TEST_F(MeshModel, RemovingFromEveryPlaceOfARingKeepsItConsistent) {
  // Point 0 has the lowest rank and so takes slot 0 in all five tetrahedra; its ring runs ring[4],
  // ring[3], down to ring[0]. The last tetrahedron reaches index 3 + 4 = 7, hence eight points.
  addPoints(8);
  std::vector<tVolElem *> ring;
  for (int i = 0; i < 5; i++)
    ring.push_back(Mesh_AddVolElem(mesh, pts[0], pts[1 + i], pts[2 + i], pts[3 + i], i, 0, 0, 0, 0));
  ASSERT_EQ(CheckMesh(mesh), "");
  Mesh_RemoveVolElem(mesh, ring[2]);  // middle
  EXPECT_EQ(CheckMesh(mesh), "");
  // With ring[2] gone, its two neighbours in the ring must point at each other in both directions.
  EXPECT_EQ(ring[3]->ringNext[0], ring[1]);
  EXPECT_EQ(ring[1]->ringPrev[0], ring[3]);
  Mesh_RemoveVolElem(mesh, ring[4]);  // first of the ring of point 0
  EXPECT_EQ(pts[0]->firstVol, ring[3]);
  EXPECT_EQ(ring[3]->ringPrev[0], nullptr);
  EXPECT_EQ(CheckMesh(mesh), "");
  // The oldest tetrahedron ends both the ring of point 0 and the mesh list, so its removal has to
  // move lastVol as well.
  Mesh_RemoveVolElem(mesh, ring[0]);  // last, and lastVol
  EXPECT_EQ(mesh->lastVol, ring[1]);
  EXPECT_EQ(ring[1]->ringNext[0], nullptr);
  EXPECT_EQ(CheckMesh(mesh), "");
  EXPECT_EQ(mesh->nVol, 2);

  std::vector<tSurfElem *> tri;
  for (int i = 0; i < 4; i++) tri.push_back(Mesh_AddSurfElem(mesh, pts[0], pts[i + 1], pts[i + 2], i));
  Mesh_RemoveSurfElem(mesh, tri[1]);
  // The ring of point 0 ran tri[3], tri[2], tri[1], tri[0], so taking out tri[1] joins tri[2] and
  // tri[0].
  EXPECT_EQ(tri[2]->ringNext[0], tri[0]);
  EXPECT_EQ(tri[0]->ringPrev[0], tri[2]);
  EXPECT_EQ(CheckMesh(mesh), "");
  Mesh_RemoveSurfElem(mesh, tri[3]);
  // tri[3] was the head of the triangle list and of the ring of point 0, and both heads must move
  // on.
  EXPECT_EQ(mesh->firstSurf, tri[2]);
  EXPECT_EQ(pts[0]->firstSurf, tri[2]);
  Mesh_RemoveSurfElem(mesh, tri[0]);
  EXPECT_EQ(CheckMesh(mesh), "");
  EXPECT_EQ(mesh->nSurf, 1);
}

TEST_F(MeshModel, UnlinkKeepsTheRecordButTakesItOut) {
  addPoints(5);
  tVolElem *a = Mesh_AddVolElem(mesh, pts[0], pts[1], pts[2], pts[3], 3, 0, 0, 0, 0);
  tVolElem *b = Mesh_AddVolElem(mesh, pts[1], pts[2], pts[3], pts[4], 0, 0, 0, 0, 0);
  Mesh_UnlinkVolElem(mesh, b);
  EXPECT_EQ(mesh->nVol, 1);
  EXPECT_EQ(mesh->firstVol, a);
  EXPECT_EQ(mesh->lastVol, a);
  EXPECT_EQ(pts[1]->firstVol, a);
  EXPECT_EQ(pts[4]->firstVol, nullptr);
  EXPECT_EQ(b->vertex[3], pts[4]);  // still readable
  EXPECT_EQ(CheckMesh(mesh), "");
  // Once unlinked, the record can no longer be reached from the mesh, so the caller owns it and
  // must release it itself.
  Memory_Free(b);
  // This was the only tetrahedron left, so both ends of the list have to become null.
  Mesh_UnlinkVolElem(mesh, a);
  EXPECT_EQ(mesh->firstVol, nullptr);
  EXPECT_EQ(mesh->lastVol, nullptr);
  EXPECT_EQ(a->rho, 3);
  Memory_Free(a);
}

TEST_F(MeshModel, PointRemovalUnlinksAndRefusesCorners) {
  addPoints(5);
  tSurfElem *s = Mesh_AddSurfElem(mesh, pts[0], pts[1], pts[2], 1);
  Mesh_RemovePoint(mesh, pts[3]);  // middle of the list
  EXPECT_EQ(pts[4]->next, pts[2]);
  EXPECT_EQ(pts[2]->prev, pts[4]);
  Mesh_RemovePoint(mesh, pts[4]);  // head
  EXPECT_EQ(mesh->firstPoint, pts[2]);
  EXPECT_EQ(mesh->nPoints, 3);
  // The triangle s still uses ranks 0 to 2, so the call is refused and the count stays at 5 - 2 =
  // 3.
  Mesh_RemovePoint(mesh, pts[1]);  // still a corner: kept
  EXPECT_EQ(mesh->nPoints, 3);
  EXPECT_EQ(CheckMesh(mesh), "");
  // The triangle has to go first; only then can one of its corners be removed.
  Mesh_RemoveSurfElem(mesh, s);
  Mesh_RemovePoint(mesh, pts[0]);  // tail
  EXPECT_EQ(pts[1]->next, nullptr);
  EXPECT_EQ(mesh->nPoints, 2);
  EXPECT_EQ(CheckMesh(mesh), "");
}

// A point in two slots is threaded once; removing it restores the rings.
TEST_F(MeshModel, DegenerateElementsAreKeptAndRemovable) {
  addPoints(4);
  tVolElem *a = Mesh_AddVolElem(mesh, pts[0], pts[1], pts[2], pts[3], 0, 0, 0, 0, 0);
  // Arguments 2, 0, 2, 0 are sorted to 0, 0, 2, 2. The rings use the first slot of each repeated
  // point, 0 and 2 here, and CheckRing rejects any link in the other slots.
  tVolElem *d = Mesh_AddVolElem(mesh, pts[2], pts[0], pts[2], pts[0], 0, 0, 0, 0, 0);
  tVolElem *b = Mesh_AddVolElem(mesh, pts[1], pts[2], pts[3], pts[3], 0, 0, 0, 0, 0);
  // Three equal corners count as one distinct corner, so CheckMesh expects exactly one visit to
  // this triangle, in the ring of point 1.
  tSurfElem *s = Mesh_AddSurfElem(mesh, pts[1], pts[1], pts[1], 4);
  tSurfElem *t = Mesh_AddSurfElem(mesh, pts[1], pts[2], pts[3], 5);
  EXPECT_EQ(d->vertex[0], pts[0]);
  EXPECT_EQ(d->vertex[1], pts[0]);
  EXPECT_EQ(d->vertex[2], pts[2]);
  EXPECT_EQ(d->vertex[3], pts[2]);
  EXPECT_EQ(s->vertex[2], pts[1]);
  EXPECT_EQ(CheckMesh(mesh), "");
  Mesh_RemoveVolElem(mesh, d);
  EXPECT_EQ(CheckMesh(mesh), "");
  // d was the head of this ring, so the head falls back to a.
  EXPECT_EQ(pts[0]->firstVol, a);
  Mesh_RemoveSurfElem(mesh, s);
  EXPECT_EQ(pts[1]->firstSurf, t);
  Mesh_RemoveVolElem(mesh, b);
  EXPECT_EQ(CheckMesh(mesh), "");
  EXPECT_EQ(pts[3]->firstVol, a);
}

// Random adds and removes on few points (many shared rings, duplicates and
// degenerate elements): the whole structure stays consistent throughout.
TEST_F(MeshModel, RandomAddsAndRemovesKeepEveryInvariant) {
  // The fixed seed gives the same number sequence on each run. Which corner gets which number is
  // still up to the compiler, because the order in which the pick() arguments are evaluated is not
  // fixed.
  std::mt19937 rng(12345);
  addPoints(7);
  std::vector<tVolElem *> vols;
  std::vector<tSurfElem *> surfs;
  for (int step = 0; step < 600; step++) {
    int what = rng() % 5;
    // With seven points, four picks are all different in only 840 of 2401 cases, so about two
    // thirds of the tetrahedra have a repeated corner.
    auto pick = [&] { return pts[rng() % pts.size()]; };
    if (what <= 1) {
      vols.push_back(Mesh_AddVolElem(mesh, pick(), pick(), pick(), pick(), step, 0, 0, 0, 0));
    } else if (what == 2) {
      surfs.push_back(Mesh_AddSurfElem(mesh, pick(), pick(), pick(), step));
    } else if (what == 3 && !vols.empty()) {
      size_t i = rng() % vols.size();
      Mesh_RemoveVolElem(mesh, vols[i]);
      // The vector must forget the element together with the mesh, or a later step could remove a
      // freed record again.
      vols.erase(vols.begin() + i);
    } else if (!surfs.empty()) {
      size_t i = rng() % surfs.size();
      Mesh_RemoveSurfElem(mesh, surfs[i]);
      surfs.erase(surfs.begin() + i);
    }
    // Checking after each step, and stopping at the first failure, names the very step that broke
    // the structure.
    ASSERT_EQ(CheckMesh(mesh), "") << "after step " << step;
  }
  EXPECT_EQ(mesh->nVol, (int)vols.size());
  EXPECT_EQ(mesh->nSurf, (int)surfs.size());
}

TEST_F(MeshModel, InitialStateReplacesStateAndKappaOnly) {
  addPoints(5);
  tVolElem *a = Mesh_AddVolElem(mesh, pts[0], pts[1], pts[2], pts[3], 9, 9, 9, 9, 9);
  tVolElem *b = Mesh_AddVolElem(mesh, pts[1], pts[2], pts[3], pts[4], 8, 8, 8, 8, 8);
  // Set to a value other than the 1.4 passed below, so that the check proves kappa was replaced.
  mesh->kappa = 1.67;
  Mesh_SetInitialState(mesh, 1.2, 0.1, 0.2, 0.3, 1e5, 1.4);
  EXPECT_EQ(mesh->kappa, 1.4);
  for (tVolElem *e : {a, b}) {
    EXPECT_EQ(e->rho, 1.2);
    EXPECT_EQ(e->v1, 0.1);
    EXPECT_EQ(e->v2, 0.2);
    EXPECT_EQ(e->v3, 0.3);
    EXPECT_EQ(e->p, 1e5);
  }
  EXPECT_EQ(a->vertex[0], pts[0]);
  EXPECT_EQ(mesh->nPoints, 5);
  EXPECT_EQ(CheckMesh(mesh), "");
  Mesh_SetInitialState(nullptr, 1, 1, 1, 1, 1, 1);
}

TEST_F(MeshModel, AbsentArgumentsDoNothing) {
  addPoints(3);
  EXPECT_EQ(Mesh_AddPoint(nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(Mesh_AddVolElem(nullptr, pts[0], pts[1], pts[2], pts[0], 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(Mesh_AddVolElem(mesh, pts[0], pts[1], nullptr, pts[2], 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(Mesh_AddSurfElem(mesh, pts[0], nullptr, pts[2], 0), nullptr);
  EXPECT_EQ(Mesh_AddSurfElem(nullptr, pts[0], pts[1], pts[2], 0), nullptr);
  Mesh_RemovePoint(mesh, nullptr);
  Mesh_RemovePoint(nullptr, pts[0]);
  Mesh_RemoveVolElem(mesh, nullptr);
  Mesh_UnlinkVolElem(nullptr, nullptr);
  Mesh_RemoveSurfElem(mesh, nullptr);
  Mesh_Free(nullptr);
  EXPECT_EQ(mesh->nPoints, 3);
  EXPECT_EQ(mesh->nVol + mesh->nSurf, 0);
  // A refused add must not use up a rank either.
  EXPECT_EQ(mesh->nextVolRank, 0u);
  EXPECT_EQ(CheckMesh(mesh), "");
}

// ---- a refusing pool ----

static int arenasLeft;  // arenas the test system allocator still grants
// The count is tested before it is lowered, so at 0 this returns null and keeps doing so as the
// count goes negative.
static void *grantingAlloc(size_t size) { return arenasLeft-- > 0 ? malloc(size) : nullptr; }

// Fills the pool's free space with the mesh's own records until an add
// fails: the failing add changes nothing and the pool reports it.
TEST_F(MeshModel, OutOfMemoryAddsChangeNothing) {
  addPoints(4);
  // The points and one tetrahedron are made while memory is still granted, so the pool already
  // holds space for the loops to use up.
  tVolElem *e = Mesh_AddVolElem(mesh, pts[0], pts[1], pts[2], pts[3], 0, 0, 0, 0, 0);
  ASSERT_NE(e, nullptr);
  arenasLeft = 0;
  Memory_SetSystem(grantingAlloc, free);
  std::string out = Captured([&] {
    bool failed = false;
    // The limit only stops the loop if the pool never refuses; the check of failed after it then
    // reports that.
    for (int i = 0; i < 100000 && !failed; i++) {
      int32_t n = mesh->nVol;
      uint32_t rank = mesh->nextVolRank;
      failed = !Mesh_AddVolElem(mesh, pts[3], pts[2], pts[1], pts[0], 0, 0, 0, 0, 0);
      if (failed) {
        EXPECT_EQ(mesh->nVol, n);
        EXPECT_EQ(mesh->nextVolRank, rank);
      }
    }
    EXPECT_TRUE(failed);
    // A record of another kind may still fit where the last one did not, so each kind gets its own
    // loop up to its own refusal.
    failed = false;
    for (int i = 0; i < 100000 && !failed; i++) {
      int32_t n = mesh->nSurf;
      failed = !Mesh_AddSurfElem(mesh, pts[0], pts[1], pts[2], 1);
      if (failed) {
        EXPECT_EQ(mesh->nSurf, n);
      }
    }
    EXPECT_TRUE(failed);
    failed = false;
    for (int i = 0; i < 100000 && !failed; i++) {
      int32_t n = mesh->nPoints;
      uint32_t rank = mesh->nextPointRank;
      failed = !Mesh_AddPoint(mesh, 1, 1, 1);
      if (failed) {
        EXPECT_EQ(mesh->nPoints, n);
        EXPECT_EQ(mesh->nextPointRank, rank);
      }
    }
    EXPECT_TRUE(failed);
  });
  Memory_SetSystem(nullptr, nullptr);
  EXPECT_NE(out.find("Error (Memory_Get): Not enough memory\n"), std::string::npos) << out;
  EXPECT_EQ(CheckMesh(mesh), "");
  // Each tetrahedron here has the same four corners, so the newest one heads both the mesh list
  // and this ring. A failed add that had linked only one of them would show up here.
  EXPECT_EQ(pts[0]->firstVol, mesh->firstVol);
}

}  // namespace
