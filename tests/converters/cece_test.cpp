// Grid consistency structure: entry and side-number operations, the hashed
// lookup against the plain front-to-back walk, the two builders the TetGen
// writers use, the operations no program calls, and running out of memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "cece.h"
#include "gridfixture.h"
#include "memory.h"
#include "mesh.h"

namespace {

// Each test drives the structure through its CE_ calls and then reads the linked lists directly to
// judge the result. Entries hang from ce->first through next, and each entry's side numbers hang
// from CSN through older, so both orders are newest first and many expected values rest on that.
// The two walks serve as the reference for the hashed lookups, and ExpectConsistent checks the
// links after changes. Console output is captured by Quietly and compared with the line below,
// which counts removals. The memory tests swap the system allocator, so they must build their
// meshes before draining the pool and put the allocator back afterwards.
const char *kRemoved = "Smazal jsem mu vsechny surfnr\n";

// The literal lookups: walk from the front, exact == on x, y and z.
tCE_Item *WalkFind(tCE_CE *ce, double x, double y, double z) {
  // Starting at the front makes the newest of several equal positions win, which is the answer
  // CE_FindItem has to give too. The comparison with == lets -0.0 match 0.0 and lets a NaN match
  // nothing.
  for (tCE_Item *e = ce->first; e; e = e->next)
    if (e->x == x && e->y == y && e->z == z) return e;
  return nullptr;
}

uint32_t WalkPosition(tCE_CE *ce, double x, double y, double z) {
  // Positions count from 1, which leaves 0 free to mean that nothing was found.
  uint32_t k = 1;
  for (tCE_Item *e = ce->first; e; e = e->next, k++)
    if (e->x == x && e->y == y && e->z == z) return k;
  return 0;
}

std::vector<int32_t> Sides(const tCE_Item *e) {
  std::vector<int32_t> s;
  // CSN points at the newest side number and older leads to earlier ones, so adding 7, 9 and 7 in
  // turn gives {7, 9, 7} read from the last addition back.
  for (const tCE_Surf *n = e->CSN; n; n = n->older) s.push_back(n->surfnr);
  return s;
}

// Checks the list links and the count.
void ExpectConsistent(const tCE_CE *ce) {
  uint32_t n = 0;
  // Starting from null also checks that the first entry has no predecessor; the inner loop does
  // the same for the newest side number.
  const tCE_Item *before = nullptr;
  for (const tCE_Item *e = ce->first; e; e = e->next, n++) {
    EXPECT_EQ(e->prev, before);
    before = e;
    const tCE_Surf *newer = nullptr;
    for (const tCE_Surf *s = e->CSN; s; s = s->older) {
      EXPECT_EQ(s->newer, newer);
      newer = s;
    }
  }
  // n has counted the entries really linked, so an addition or removal that forgets to update
  // count shows up here.
  EXPECT_EQ(n, ce->count);
}

struct tPos {
  double x, y, z;
};

// A mesh of the given points and triangles (point numbers from 0).
tMesh *SurfMesh(const std::vector<tPos> &points, const std::vector<std::vector<int>> &tris) {
  tMesh *mesh = Mesh_Create();
  std::vector<tPoint *> p;
  for (const tPos &q : points) p.push_back(Mesh_AddPoint(mesh, q.x, q.y, q.z));
  // The first three numbers of a triangle index p and the fourth is its side number. The points
  // must all be added before this loop, and the caller frees the mesh.
  for (const auto &t : tris) Mesh_AddSurfElem(mesh, p[t[0]], p[t[1]], p[t[2]], t[3]);
  return mesh;
}

// Gives each test an empty structure of its own. A test that frees the structure itself must set
// ce to null, because TearDown frees whatever ce still holds and a null argument is accepted.
class CETest : public ::testing::Test {
 protected:
  tCE_CE *ce = nullptr;
  void SetUp() override { ce = CE_Create(); }
  void TearDown() override { Quietly([&] { CE_Free(ce); }); }
};

TEST_F(CETest, EntriesAndSideNumbersGoToTheFront) {
  ASSERT_NE(ce, nullptr);
  EXPECT_EQ(ce->first, nullptr);
  EXPECT_EQ(ce->cursor, nullptr);
  EXPECT_EQ(ce->count, 0u);
  // The last argument is the entry's first side number, so a new entry starts with a list of one.
  tCE_Item *a = CE_AddItem(ce, 1, 2, 3, 7);
  tCE_Item *b = CE_AddItem(ce, 4, 5, 6, 8);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(ce->first, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->prev, b);
  EXPECT_EQ(ce->count, 2u);
  EXPECT_EQ(Sides(a), std::vector<int32_t>({7}));
  CE_AddSurf(a, 9);
  CE_AddSurf(a, 7);  // no test for a number already present
  EXPECT_EQ(Sides(a), std::vector<int32_t>({7, 9, 7}));
  // With 7 stored twice the search has to stop at the newest one, which is the node CSN points at.
  EXPECT_EQ(CE_FindSurf(a, 7), a->CSN);
  EXPECT_EQ(CE_FindSurf(a, 9), a->CSN->older);
  EXPECT_EQ(CE_FindSurf(a, 5), nullptr);
  // Taking the 9 out of {7, 9, 7} has to join its two neighbours in both directions.
  CE_RemoveSurf(a, a->CSN->older);  // the middle node
  EXPECT_EQ(Sides(a), std::vector<int32_t>({7, 7}));
  CE_RemoveSurf(a, a->CSN);  // the newest: CSN moves on
  EXPECT_EQ(Sides(a), std::vector<int32_t>({7}));
  // Removing the only number left leaves the entry in the structure with an empty list, a state
  // the filters and searches further down must cope with.
  CE_RemoveSurf(a, a->CSN);
  EXPECT_EQ(a->CSN, nullptr);
  ExpectConsistent(ce);
}

TEST_F(CETest, RemovingAnEntryPrintsTheCzechLineAndRelinks) {
  tCE_Item *items[3];
  for (int k = 0; k < 3; k++) items[k] = CE_AddItem(ce, k, 0, 0, k);
  // The middle entry now owns two side numbers, yet its removal must still print the line just
  // once.
  CE_AddSurf(items[1], 5);
  // Middle, then last, then first.
  EXPECT_EQ(Quietly([&] { CE_RemoveItem(ce, items[1]); }), kRemoved);
  // The list runs 2, 1, 0 from the front, so without the middle entry 2 and 0 become neighbours.
  EXPECT_EQ(items[2]->next, items[0]);
  EXPECT_EQ(items[0]->prev, items[2]);
  // Entry 0 was added first and is therefore the last in the list; its removal must clear the next
  // pointer of entry 2.
  EXPECT_EQ(Quietly([&] { CE_RemoveItem(ce, items[0]); }), kRemoved);
  EXPECT_EQ(items[2]->next, nullptr);
  EXPECT_EQ(Quietly([&] { CE_RemoveItem(ce, items[2]); }), kRemoved);
  EXPECT_EQ(ce->first, nullptr);
  EXPECT_EQ(ce->count, 0u);
  // The lookup goes through the hash table, so this also shows that a removed entry is gone from
  // there and not just from the list.
  EXPECT_EQ(CE_FindItem(ce, 0, 0, 0), nullptr);
}

TEST_F(CETest, FreePrintsTheLineForEveryEntry) {
  for (int k = 0; k < 3; k++) CE_AddItem(ce, k, 0, 0, 1);
  std::string out = Quietly([&] { CE_Free(ce); });
  // Keeps TearDown from freeing the same structure a second time.
  ce = nullptr;
  EXPECT_EQ(out, std::string(kRemoved) + kRemoved + kRemoved);
}

TEST_F(CETest, AbsentArgumentsDoNothing) {
  EXPECT_EQ(CE_AddItem(nullptr, 0, 0, 0, 1), nullptr);
  EXPECT_EQ(CE_AddSurf(nullptr, 1), nullptr);
  EXPECT_EQ(CE_FindItem(nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(CE_FindSurf(nullptr, 1), nullptr);
  EXPECT_EQ(CE_FindPosition(nullptr, 0, 0, 0), 0u);
  EXPECT_EQ(CE_FromSurfVertices(nullptr), nullptr);
  EXPECT_EQ(CE_FromCentroids(nullptr), nullptr);
  EXPECT_EQ(CE_FromSurfEdges(nullptr), nullptr);
  EXPECT_EQ(CE_LargestSide(nullptr), 0u);
  EXPECT_EQ(CE_CountShared(nullptr), 0u);
  tCE_Item *a = CE_AddItem(ce, 0, 0, 0, 1);
  // All five calls share one capture. Since a real removal prints a line, the empty text shows
  // that none took place, and the count and side list checked afterwards confirm it.
  EXPECT_EQ(Quietly([&] {
              CE_RemoveItem(ce, nullptr);
              CE_RemoveItem(nullptr, a);
              CE_RemoveSurf(a, nullptr);
              CE_RemoveSurf(nullptr, a->CSN);
              CE_Free(nullptr);
            }),
            "");
  EXPECT_EQ(ce->count, 1u);
  EXPECT_EQ(Sides(a), std::vector<int32_t>({1}));
}

TEST_F(CETest, PositionsAreMatchedExactly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  tCE_Item *zero = CE_AddItem(ce, 0.0, 0.0, 0.0, 1);
  tCE_Item *one = CE_AddItem(ce, 1.0, 1.0, 1.0, 1);
  // An entry with a NaN coordinate is stored and takes a place in the list although no lookup can
  // return it. It therefore still counts in the positions checked below.
  tCE_Item *withNan = CE_AddItem(ce, nan, 1.0, 1.0, 1);
  EXPECT_EQ(CE_FindItem(ce, -0.0, 0.0, -0.0), zero);  // -0.0 == 0.0
  // nextafter gives the closest double above 1.0, so even a difference in the last bit must not
  // match.
  EXPECT_EQ(CE_FindItem(ce, 1.0, 1.0, std::nextafter(1.0, 2.0)), nullptr);
  EXPECT_EQ(CE_FindItem(ce, 1.0, 1.0, 1.0), one);
  EXPECT_EQ(CE_FindItem(ce, nan, 1.0, 1.0), nullptr);  // NaN equals nothing
  ASSERT_NE(withNan, nullptr);
  // From the front the list is now again, withNan, one, zero, which puts the newest entry at
  // position 1.
  tCE_Item *again = CE_AddItem(ce, 1.0, 1.0, 1.0, 2);
  EXPECT_EQ(CE_FindItem(ce, 1.0, 1.0, 1.0), again);  // the newest of two
  EXPECT_EQ(CE_FindPosition(ce, 1.0, 1.0, 1.0), 1u);
  Quietly([&] { CE_RemoveItem(ce, again); });
  // Once the newer duplicate is gone, the older entry at the same position must become visible
  // again.
  EXPECT_EQ(CE_FindItem(ce, 1.0, 1.0, 1.0), one);
  // The list is now withNan, one, zero: the NaN entry holds position 1, so one is at 2 and zero at
  // 3.
  EXPECT_EQ(CE_FindPosition(ce, 1.0, 1.0, 1.0), 2u);
  EXPECT_EQ(CE_FindPosition(ce, -0.0, -0.0, 0.0), 3u);
  EXPECT_EQ(CE_FindPosition(ce, 5.0, 0.0, 0.0), 0u);
}

// The hashed lookup against the walk over a long random life of the
// structure: many duplicate positions, signed zeros, NaN, removals at random
// places, and the table doubling many times.
TEST_F(CETest, HashedLookupMatchesTheWalk) {
  // The fixed seed makes a failing step come back on the next run.
  std::mt19937 rng(12345);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Eight values per axis give at most 512 combinations, so thousands of additions must collide.
  // The set mixes values that are equal with different bits (0.0 and -0.0), values one bit apart
  // (1.0 and its neighbour), and NaN.
  const double small[] = {0.0, -0.0, 1.0, std::nextafter(1.0, 2.0), -1.0, nan, 1e-300, 0.5};
  auto pick = [&](bool fresh) {
    if (fresh) {
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      return tPos{u(rng), u(rng), u(rng)};
    }
    return tPos{small[rng() % 8], small[rng() % 8], small[rng() % 8]};
  };
  std::vector<tPos> asked;
  std::string out = Quietly([&] {
    for (int step = 0; step < 12000; step++) {
      unsigned op = rng() % 100;
      // Of 100 steps about 55 add, 15 remove and 30 look up, so the structure grows by roughly 40.
      // A removal drawn while the structure is empty becomes a lookup instead.
      if (op < 55) {
        tPos p = pick(rng() % 3 == 0);
        CE_AddItem(ce, p.x, p.y, p.z, (int32_t)(rng() % 5));
        asked.push_back(p);
      } else if (op < 70 && ce->count > 0) {
        tCE_Item *e = ce->first;
        // count is above zero here, so the remainder is defined and r stays below count; the walk
        // therefore ends on an entry and not past the last one.
        for (uint32_t r = rng() % ce->count; r > 0; r--) e = e->next;
        CE_RemoveItem(ce, e);
      } else {
        // About half of the lookups repeat a position added earlier, which may have been removed
        // since. The test for an empty list comes first because the remainder by asked.size()
        // would otherwise divide by zero.
        tPos p = rng() % 2 || asked.empty() ? pick(false) : asked[rng() % asked.size()];
        // A fatal failure inside the lambda leaves only the lambda; the checks after it still run.
        // The step number in the message tells where the two lookups parted.
        ASSERT_EQ(CE_FindItem(ce, p.x, p.y, p.z), WalkFind(ce, p.x, p.y, p.z)) << step;
        ASSERT_EQ(CE_FindPosition(ce, p.x, p.y, p.z), WalkPosition(ce, p.x, p.y, p.z)) << step;
      }
    }
  });
  ExpectConsistent(ce);
  // About 0.4 x 12000 = 4800 entries are expected, so 1000 is a wide margin that still proves the
  // structure grew large.
  EXPECT_GT(ce->count, 1000u);
  // The table must have grown along with the list, to no more than about two entries per bucket on
  // average.
  EXPECT_GE(ce->nBuckets, ce->count / 2);
  // Asks again for every position ever added, including those whose entries were removed.
  for (const tPos &p : asked) {
    ASSERT_EQ(CE_FindItem(ce, p.x, p.y, p.z), WalkFind(ce, p.x, p.y, p.z));
    ASSERT_EQ(CE_FindPosition(ce, p.x, p.y, p.z), WalkPosition(ce, p.x, p.y, p.z));
  }
}

TEST(CEBuild, BoundaryVerticesCollectTheirSides) {
  // Triangles a (side 1) and b (side 2) share the edge of points 1 and 2;
  // c, d and e (side 5) meet at point 4; point 8 has point 3's coordinates
  // and is used by b, point 3 by f (side 5).
  std::vector<tPos> pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5},
                           {6, 5, 5}, {5, 6, 5}, {5, 5, 6}, {1, 1, 0}};
  // The numbers are three point indexes and a side number, in the order a to f. The order matters
  // because the expected lists and the ends of the entry list follow from it.
  tMesh *mesh = SurfMesh(pts, {{0, 1, 2, 1}, {1, 2, 8, 2}, {4, 5, 6, 5}, {4, 6, 7, 5},
                               {4, 5, 7, 5}, {3, 5, 6, 5}});
  tCE_CE *ce = CE_FromSurfVertices(mesh);
  ASSERT_NE(ce, nullptr);
  ExpectConsistent(ce);
  // Nine points are used by the triangles, and two of them share coordinates, so 9 - 1 = 8.
  // Vertices are matched by coordinates and not by point.
  EXPECT_EQ(ce->count, 8u);  // points 3 and 8 are one entry
  // Keyed by coordinates so that the side lists can be checked without relying on the order of the
  // entries.
  std::map<std::tuple<double, double, double>, std::vector<int32_t>> got;
  for (tCE_Item *e = ce->first; e; e = e->next) got[{e->x, e->y, e->z}] = Sides(e);
  // The walk is newest first (f, e, d, c, b, a); lists are newest first.
  EXPECT_EQ(got[std::make_tuple(1.0, 0.0, 0.0)], std::vector<int32_t>({1, 2}));
  // Triangle b is walked before a, so side 2 goes in first and side 1 lands in front of it.
  EXPECT_EQ(got[std::make_tuple(0.0, 1.0, 0.0)], std::vector<int32_t>({1, 2}));
  EXPECT_EQ(got[std::make_tuple(0.0, 0.0, 0.0)], std::vector<int32_t>({1}));
  // f brings side 5 through point 3, then b brings side 2 through point 8, and both land in the
  // one entry.
  EXPECT_EQ(got[std::make_tuple(1.0, 1.0, 0.0)], std::vector<int32_t>({2, 5}));
  // Three triangles of side 5 meet here, yet the number is listed once: the builder checks for it
  // before adding, which CE_AddSurf does not do.
  EXPECT_EQ(got[std::make_tuple(5.0, 5.0, 5.0)], std::vector<int32_t>({5}));
  // Newest entry first: a's first vertex; the oldest is f's first vertex.
  EXPECT_EQ(std::make_tuple(ce->first->x, ce->first->y), std::make_tuple(0.0, 0.0));
  tCE_Item *last = ce->first;
  while (last->next) last = last->next;
  EXPECT_EQ(std::make_tuple(last->x, last->y, last->z), std::make_tuple(1.0, 1.0, 0.0));
  Quietly([&] { CE_Free(ce); });
  Mesh_Free(mesh);
}

TEST(CEBuild, NoTrianglesGiveAnEmptyStructure) {
  tMesh *mesh = Mesh_Create();
  // A point that no triangle uses must not produce an entry.
  Mesh_AddPoint(mesh, 0, 0, 0);
  tCE_CE *ce = CE_FromSurfVertices(mesh);
  ASSERT_NE(ce, nullptr);
  EXPECT_EQ(ce->count, 0u);
  EXPECT_EQ(ce->first, nullptr);
  // Needs no capture, since freeing prints one line per entry and there are none.
  CE_Free(ce);
  Mesh_Free(mesh);
}

TEST(CEBuild, CentroidsReportATetrahedronListedTwice) {
  tMesh *mesh = Mesh_Create();
  tPoint *p[5];
  // Coordinates of 0 and 1 add up exactly in any order, so the centroid of the reversed
  // tetrahedron equals that of the original to the last bit.
  const double c[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  for (int k = 0; k < 5; k++) p[k] = Mesh_AddPoint(mesh, c[k][0], c[k][1], c[k][2]);
  Mesh_AddVolElem(mesh, p[0], p[1], p[2], p[3], 1, 0, 0, 0, 1);
  Mesh_AddVolElem(mesh, p[1], p[2], p[3], p[4], 1, 0, 0, 0, 1);
  // The corners come in reverse order, so the match has to come from the centroid and not from
  // comparing corners one by one.
  Mesh_AddVolElem(mesh, p[3], p[2], p[1], p[0], 1, 0, 0, 0, 1);  // the first again
  tCE_CE *ce = nullptr;
  std::string out = Quietly([&] { ce = CE_FromCentroids(mesh); });
  EXPECT_EQ(out,
            "Error!!- tetrahedron :"
            "          0           0           0 \n\t\t\t"
            "          1           0           0 \n\t\t\t"
            "          0           1           0 \n\t\t\t"
            "          0           0           1 \n\t\t\t"
            "\t\tis 2x in the grid!!!\nGridfile is not valid.\n");
  ASSERT_NE(ce, nullptr);
  // Three tetrahedra give two entries, because the one reported as a repeat adds none.
  EXPECT_EQ(ce->count, 2u);
  // The walk meets the repeated line first (it is the newest), so the report
  // names the original; entries are newest first: the second tetrahedron's
  // centroid, then the repeat's.
  EXPECT_EQ(ce->first->x, 0.25 * (1 + 0 + 0 + 1));
  // The x values of points 0 to 3 are 0, 1, 0 and 0, and 0.25 times their sum is 0.25.
  EXPECT_EQ(ce->first->next->x, 0.25);
  // Entries made from centroids carry the single side number 0.
  EXPECT_EQ(Sides(ce->first), std::vector<int32_t>({0}));
  Quietly([&] { CE_Free(ce); });
  Mesh_Free(mesh);
}

TEST(CEBuild, EdgeMidpointsCollectTheirSides) {
  // Coordinates of 0 and 2 make each midpoint a whole number, so the exact lookups below can name
  // them.
  std::vector<tPos> pts = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
  tMesh *mesh = SurfMesh(pts, {{0, 1, 2, 1}, {1, 2, 3, 2}});
  tCE_CE *ce = CE_FromSurfEdges(mesh);
  ASSERT_NE(ce, nullptr);
  // Two triangles have six edges, and the edge between points 1 and 2 belongs to both: 6 - 1 = 5
  // midpoints.
  EXPECT_EQ(ce->count, 5u);
  tCE_Item *shared = CE_FindItem(ce, 1, 1, 0);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(Sides(shared), std::vector<int32_t>({1, 2}));
  EXPECT_EQ(Sides(CE_FindItem(ce, 1, 0, 0)), std::vector<int32_t>({1}));
  EXPECT_EQ(Sides(CE_FindItem(ce, 2, 1, 0)), std::vector<int32_t>({2}));
  // The newest triangle (side 2) is walked first: its edge 0-1 midpoint is
  // the oldest entry, the midpoint of the older triangle's edge 2-0 the newest.
  tCE_Item *last = ce->first;
  while (last->next) last = last->next;
  EXPECT_EQ(std::make_tuple(last->x, last->y, last->z), std::make_tuple(1.0, 1.0, 0.0));
  // The midpoint of points 2 (0, 2, 0) and 0 (0, 0, 0) is (0, 1, 0).
  EXPECT_EQ(std::make_tuple(ce->first->x, ce->first->y), std::make_tuple(0.0, 1.0));
  Quietly([&] { CE_Free(ce); });
  Mesh_Free(mesh);
}

// A structure whose entries hold these side lists (front first, each list
// newest first).
tCE_CE *WithSides(const std::vector<std::vector<int32_t>> &lists) {
  tCE_CE *ce = CE_Create();
  // Runs from the last list to the first because each addition goes to the front. k is tested
  // before it is decremented, so the unsigned counter ends cleanly at 0 and an empty set of lists
  // gives an empty structure.
  for (size_t k = lists.size(); k-- > 0;) {
    // CE_AddItem requires a side number, so a 0 goes in and is taken out again; that is the way to
    // get an entry with no sides. Using k as x keeps the positions distinct.
    tCE_Item *e = CE_AddItem(ce, (double)k, 0, 0, 0);
    CE_RemoveSurf(e, e->CSN);
    for (size_t s = lists[k].size(); s-- > 0;) CE_AddSurf(e, lists[k][s]);
  }
  return ce;
}

std::vector<std::vector<int32_t>> AllSides(const tCE_CE *ce) {
  std::vector<std::vector<int32_t>> v;
  for (const tCE_Item *e = ce->first; e; e = e->next) v.push_back(Sides(e));
  return v;
}

TEST(CEFilter, KeepAndDropBySideCount) {
  // The lists hold 1, 2, 3, 1, 4 and 0 side numbers, which covers both limits used by the filters
  // and the empty list. CE_KeepShared drops entries with exactly one number, so the empty one
  // survives; CE_KeepCorners needs at least three and drops it.
  const std::vector<std::vector<int32_t>> lists = {{1}, {1, 2}, {1, 2, 3}, {4}, {2, 3, 4, 5}, {}};
  struct {
    void (*filter)(tCE_CE *);
    std::vector<std::vector<int32_t>> left;
    int removed;
  } cases[] = {
      {CE_KeepShared, {{1, 2}, {1, 2, 3}, {2, 3, 4, 5}, {}}, 2},
      {CE_KeepCorners, {{1, 2, 3}, {2, 3, 4, 5}}, 4},
      {CE_DropCorners, {{1}, {1, 2}, {4}, {}}, 2},
  };
  for (const auto &c : cases) {
    // The filters change the structure, so each case starts from a new one.
    tCE_CE *ce = WithSides(lists);
    std::string out = Quietly([&] { c.filter(ce); });
    EXPECT_EQ(AllSides(ce), c.left);
    EXPECT_EQ(ce->count, c.left.size());
    std::string expected;
    // The expected text has one line per removed entry, which ties the output to the number of
    // removals.
    for (int k = 0; k < c.removed; k++) expected += kRemoved;
    EXPECT_EQ(out, expected);
    ExpectConsistent(ce);
    Quietly([&] { CE_Free(ce); });
  }
}

TEST(CEFilter, CountsOfSharedEntriesAndSides) {
  // The last list holds the same number twice, which separates counting entries from counting side
  // numbers.
  tCE_CE *ce = WithSides({{1}, {1, 2}, {1, 2, 3}, {4}, {2, 3, 4, 5}, {}, {2, 2}});
  // Two or more numbers make an entry shared, even two equal ones: {1, 2}, {1, 2, 3}, {2, 3, 4, 5}
  // and {2, 2}.
  EXPECT_EQ(CE_CountShared(ce), 4u);
  EXPECT_EQ(CE_CountSide(ce, 1), 3u);
  // Occurrences are counted, not entries: one each in three lists and two in {2, 2} make 5.
  EXPECT_EQ(CE_CountSide(ce, 2), 5u);
  EXPECT_EQ(CE_CountSide(ce, 9), 0u);
  EXPECT_EQ(CE_CountSideShared(ce, 1), 2u);
  // Side 4 occurs in {4} and in {2, 3, 4, 5}, but the entry with a single number does not count
  // here.
  EXPECT_EQ(CE_CountSideShared(ce, 4), 1u);
  EXPECT_EQ(CE_CountSideShared(ce, 2), 5u);
  Quietly([&] { CE_Free(ce); });
}

TEST(CEFilter, LargestSideComparesUnsigned) {
  std::vector<tPos> pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The 17 stands between smaller numbers, so neither the first nor the last triangle gives the
  // answer. The -1 becomes 0xffffffff when read as unsigned and beats 3. Without triangles the
  // result is 0.
  struct {
    std::vector<std::vector<int>> tris;
    uint32_t largest;
  } cases[] = {
      {{}, 0u},
      {{{0, 1, 2, 3}, {0, 1, 2, 17}, {0, 1, 2, 5}}, 17u},
      {{{0, 1, 2, 3}, {0, 1, 2, -1}}, 0xffffffffu},
  };
  for (const auto &c : cases) {
    tMesh *mesh = SurfMesh(pts, c.tris);
    EXPECT_EQ(CE_LargestSide(mesh), c.largest);
    Mesh_Free(mesh);
  }
}

TEST(CEFilter, FindNextWithSideWalksOnFromTheCursor) {
  // Entries 0..6 from the front; entry 4 has no side numbers.
  tCE_CE *ce = WithSides({{1}, {2, 3}, {3}, {2, 4}, {}, {3, 5}, {1}});
  // Keeps the entries by their place from the front, so that the cursor can be set and compared
  // directly.
  std::vector<tCE_Item *> at;
  for (tCE_Item *e = ce->first; e; e = e->next) at.push_back(e);
  // Without a cursor the base value comes back unchanged, the same answer as when no entry is
  // left.
  EXPECT_EQ(CE_FindNextWithSide(ce, 3, 10), 10u);  // no cursor yet
  ce->cursor = at[0];
  // The search begins behind the cursor's entry and returns the base plus the steps taken, here 10
  // + 1.
  EXPECT_EQ(CE_FindNextWithSide(ce, 3, 10), 11u);  // entry 1, one step
  EXPECT_EQ(ce->cursor, at[1]);
  EXPECT_EQ(CE_FindNextWithSide(ce, 3, 10), 11u);  // entry 2
  std::string out;
  uint32_t r = 0;
  // From entry 2 it takes three steps to reach entry 5, hence 10 + 3. Entry 4 has no side numbers
  // on the way; it triggers the printed line but does not stop the search.
  out = Quietly([&] { r = CE_FindNextWithSide(ce, 3, 10); });  // passes 3, 4 to 5
  EXPECT_EQ(r, 13u);
  EXPECT_EQ(ce->cursor, at[5]);
  EXPECT_EQ(out, "CSN ukazuje na null-chyba ve strukture!!\n");
  // Only entry 6 with side 1 lies ahead, so the search runs off the end, returns the base and
  // clears the cursor.
  EXPECT_EQ(CE_FindNextWithSide(ce, 3, 10), 10u);  // none left
  EXPECT_EQ(ce->cursor, nullptr);
  // Second variant: one plus the passed entries with two or more sides.
  ce->cursor = at[0];
  out = Quietly([&] { r = CE_FindNextWithSideShared(ce, 5, 20); });  // passes 1, 2, 3, 4
  // Of the passed entries 1 to 4, only {2, 3} and {2, 4} hold two or more numbers, so the result
  // is 20 + 1 + 2 = 23.
  EXPECT_EQ(r, 20u + 1 + 2);
  EXPECT_EQ(ce->cursor, at[5]);
  EXPECT_EQ(out, "CSN ukazuje na null-chyba ve strukture!!\n");
  ce->cursor = at[0];
  // Entry 1 matches at once and nothing is passed, which leaves the base plus one.
  EXPECT_EQ(CE_FindNextWithSideShared(ce, 2, 20), 21u);
  out = Quietly([&] { r = CE_FindNextWithSideShared(ce, 9, 20); });
  EXPECT_EQ(r, 20u);
  EXPECT_EQ(ce->cursor, nullptr);
  // Removing the cursor's entry leaves no dangling cursor.
  ce->cursor = at[2];
  Quietly([&] { CE_RemoveItem(ce, at[2]); });
  EXPECT_EQ(ce->cursor, nullptr);
  EXPECT_EQ(CE_FindNextWithSide(ce, 1, 7), 7u);
  Quietly([&] { CE_Free(ce); });
}

// Out of memory: the pool is drained, then the system grants a fixed number
// of arenas (or only arenas of the normal size).
size_t gArenasLeft = 0;
// Refuses each request, so Memory_Get can only serve from space the pool already has.
void *Refuse(size_t) { return nullptr; }
// Grants as many requests as gArenasLeft says and refuses the rest, which moves the point of
// failure along as the test raises the number.
void *Limited(size_t size) {
  if (gArenasLeft == 0) return nullptr;
  gArenasLeft--;
  return malloc(size);
}
// Arenas for requests of up to 64 KiB only (the bookkeeping adds less than 64 KiB).
void *NormalOnly(size_t size) { return size >= 131072 ? nullptr : malloc(size); }

// Holds the drained blocks for the length of a test so that the pool stays full. A test calls
// drain itself, after building what it needs, and TearDown gives everything back even when an
// assertion ended the test early.
class CEMemoryTest : public ::testing::Test {
 protected:
  std::vector<void *> taken;
  void drain() {
    // Must come before the loop; with a system that still granted memory the loop would keep
    // receiving blocks instead of emptying the pool.
    Memory_SetSystem(Refuse, free);
    Quietly([&] {
      // Goes from 64 MiB down to 16 bytes by halves and takes each size until it is refused, so
      // large gaps go first and the small remains are picked up later.
      for (size_t size = (size_t)1 << 26; size >= 16; size /= 2)
        while (void *p = Memory_Get(size)) taken.push_back(p);
    });
  }
  void TearDown() override {
    // The allocator is put back before the blocks are released, so later tests do not run with the
    // refusing one.
    Memory_SetSystem(nullptr, nullptr);
    for (void *p : taken) Memory_Free(p);
  }
};

TEST_F(CEMemoryTest, BuilderKeepsASoundSubsetWhenMemoryRunsOut) {
  tMesh *mesh = BoxLattice(16, 16, 16);
  ASSERT_NE(mesh, nullptr);
  tCE_CE *full = CE_FromSurfVertices(mesh);
  ASSERT_NE(full, nullptr);
  // Maps each position to its full set of sides, taken from a build with enough memory; the builds
  // below may hold less than this but nothing else.
  std::map<std::tuple<double, double, double>, std::set<int32_t>> truth;
  for (tCE_Item *e = full->first; e; e = e->next) {
    std::vector<int32_t> s = Sides(e);
    truth[{e->x, e->y, e->z}] = std::set<int32_t>(s.begin(), s.end());
  }
  drain();
  bool sawNone = false, sawPartial = false;
  for (size_t allow = 0; allow <= 8; allow++) {
    gArenasLeft = allow;
    // Applies only to the build; the refusing allocator returns right after it, so the checks
    // cannot draw on the remaining grants.
    Memory_SetSystem(Limited, free);
    tCE_CE *ce = nullptr;
    Quietly([&] { ce = CE_FromSurfVertices(mesh); });
    Memory_SetSystem(Refuse, free);
    // Getting no structure at all is an accepted outcome, and there is nothing further to check.
    if (!ce) {
      sawNone = true;
      continue;
    }
    ExpectConsistent(ce);
    if (ce->count < full->count) sawPartial = true;
    std::set<std::tuple<double, double, double>> seen;
    for (tCE_Item *e = ce->first; e; e = e->next) {
      auto key = std::make_tuple(e->x, e->y, e->z);
      // The key must be known before truth[key] is used below, since indexing a map with an
      // unknown key would insert an empty set.
      ASSERT_TRUE(truth.count(key));
      EXPECT_TRUE(seen.insert(key).second) << "position listed twice";
      std::vector<int32_t> s = Sides(e);
      std::set<int32_t> unique(s.begin(), s.end());
      // Equal sizes mean that no side number was listed twice for the entry.
      EXPECT_EQ(unique.size(), s.size());
      for (int32_t side : s) EXPECT_TRUE(truth[key].count(side));
      EXPECT_EQ(CE_FindItem(ce, e->x, e->y, e->z), WalkFind(ce, e->x, e->y, e->z));
    }
    Quietly([&] { CE_Free(ce); });
  }
  // Both outcomes have to turn up between 0 and 8 grants; otherwise the loop would pass without
  // having tested a build cut short.
  EXPECT_TRUE(sawNone);
  EXPECT_TRUE(sawPartial);
  Memory_SetSystem(nullptr, nullptr);
  Quietly([&] { CE_Free(full); });
  Mesh_Free(mesh);
}

TEST_F(CEMemoryTest, LookupsStayRightWithoutRoomForTheTables) {
  drain();
  // Only normal arenas: the table stops growing at 8192 buckets and the
  // position index cannot be had.
  Memory_SetSystem(NormalOnly, free);
  tCE_CE *ce = CE_Create();
  ASSERT_NE(ce, nullptr);
  std::mt19937 rng(7);
  std::vector<tPos> asked;
  Quietly([&] {
    for (int k = 0; k < 40000; k++) {
      // There are 100 x 100 x 8 = 80000 possible positions for 40000 additions, so many entries
      // share one and the newest must still be found.
      tPos p{(double)(rng() % 100), (double)(rng() % 100), (double)(rng() % 8)};
      CE_AddItem(ce, p.x, p.y, p.z, 1);
      asked.push_back(p);
    }
  });
  // Failing to enlarge the table must not cost an entry.
  EXPECT_EQ(ce->count, 40000u);
  EXPECT_LE(ce->nBuckets, 8192u);
  // Each comparison may walk the whole list of 40000 entries, so only every 97th position is
  // checked, 413 in all.
  for (size_t k = 0; k < asked.size(); k += 97) {
    const tPos &p = asked[k];
    ASSERT_EQ(CE_FindItem(ce, p.x, p.y, p.z), WalkFind(ce, p.x, p.y, p.z));
    uint32_t position = 0;
    Quietly([&] { position = CE_FindPosition(ce, p.x, p.y, p.z); });
    ASSERT_EQ(position, WalkPosition(ce, p.x, p.y, p.z));
  }
  Memory_SetSystem(nullptr, nullptr);
  Quietly([&] { CE_Free(ce); });
}

TEST_F(CEMemoryTest, WithoutAnyTableTheListIsWalked) {
  // Reserved before draining and released afterwards, so that the pool has one small gap of known
  // size while everything else is taken.
  void *room = Memory_Get(448);
  drain();
  Memory_Free(room);  // the only free space: too small for a table of 64 buckets
  tCE_CE *ce = nullptr;
  Quietly([&] {
    ce = CE_Create();
    // The four additions use x = 0, 1, 0, 1 and so repeat both positions. Some may fail in so
    // little space, which is why only one entry is demanded below.
    for (int k = 0; k < 4; k++) CE_AddItem(ce, k % 2, 0, 0, k);
  });
  ASSERT_NE(ce, nullptr);
  EXPECT_EQ(ce->buckets, nullptr);
  ASSERT_GE(ce->count, 1u);
  // x = 2 is not among the added positions, so the loop also covers a lookup that finds nothing.
  for (int k = 0; k < 3; k++)
    EXPECT_EQ(CE_FindItem(ce, k, 0, 0), WalkFind(ce, k, 0, 0));
  EXPECT_EQ(CE_FindItem(ce, ce->first->x, 0, 0), ce->first);
  Memory_SetSystem(nullptr, nullptr);
  Quietly([&] { CE_Free(ce); });
}

TEST_F(CEMemoryTest, NoStructureWhenCreateFails) {
  // Built before drain, because the mesh needs memory of its own.
  tMesh *mesh = BoxLattice(2, 2, 2);
  drain();
  tCE_CE *a = nullptr, *b = nullptr;
  std::string out = Quietly([&] {
    a = CE_FromSurfVertices(mesh);
    b = CE_FromCentroids(mesh);
  });
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  // Searches for the message instead of comparing the whole text, so the test does not depend on
  // how often it is printed.
  EXPECT_NE(out.find("Error (Memory_Get): Not enough memory"), std::string::npos);
  Memory_SetSystem(nullptr, nullptr);
  Mesh_Free(mesh);
}

}  // namespace
