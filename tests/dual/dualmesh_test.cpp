// Dual mesh records in the basic build: list orders, ranks, corner sorting,
// volume and shape-function gradients, unlinking and removal, averaging
// records.
#include "dualmesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dualtest.h"
#include "memory.h"

namespace {

// Collects the points by following next and checks at each step that prev names the point just
// visited, starting from null at the head. Comparing its result with an expected list therefore
// tests both link directions.
std::vector<tDualPoint *> PointList(const tDualMesh *m) {
  std::vector<tDualPoint *> v;
  const tDualPoint *prev = nullptr;
  for (tDualPoint *p = m->points; p; p = p->next) {
    EXPECT_EQ(p->prev, prev);
    prev = p;
    v.push_back(p);
  }
  return v;
}

// The same walk for elements. A removal that repaired only the forward links would give the right
// vector here but fail the prev check.
std::vector<tDualElem *> ElemList(const tDualMesh *m) {
  std::vector<tDualElem *> v;
  const tDualElem *prev = nullptr;
  for (tDualElem *e = m->elems; e; e = e->next) {
    EXPECT_EQ(e->prev, prev);
    prev = e;
    v.push_back(e);
  }
  return v;
}

// The triple product a . (b x c). For the three edges leaving one corner of a tetrahedron it is
// six times the signed volume, negative when the edges are left-handed.
double Det(const double *a, const double *b, const double *c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// Checks grad against its definition: grad_i . (P_j - P_k) = delta_ij - delta_ik.
void ExpectShapeGradients(const tDualElem *e, double tol) {
  // The shape function of corner i is 1 there and 0 at the other three, and linear between, so its
  // gradient along an edge gives the difference of the end values. For i=1, j=1, k=0 that is 1 - 0
  // = 1; for j == k both sides are 0.
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) {
      for (int k = 0; k < 4; k++) {
        const tDualPoint *pj = e->corner[j], *pk = e->corner[k];
        double d = e->grad[i][0] * (pj->x - pk->x) + e->grad[i][1] * (pj->y - pk->y) +
                   e->grad[i][2] * (pj->z - pk->z);
        EXPECT_NEAR(d, (i == j) - (i == k), tol) << "i=" << i << " j=" << j << " k=" << k;
      }
    }
  }
  // The four shape functions sum to 1 everywhere, so their gradients must cancel in each
  // component.
  for (int c = 0; c < 3; c++)
    EXPECT_NEAR(e->grad[0][c] + e->grad[1][c] + e->grad[2][c] + e->grad[3][c], 0.0, tol);
}

TEST(DualMeshRecords, CreateGivesEmptyMesh) {
  tDualMesh *m = DualMesh_Create();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->points, nullptr);
  EXPECT_EQ(m->elems, nullptr);
  EXPECT_EQ(m->avgInfos, nullptr);
  EXPECT_EQ(m->nPoints, 0u);
  EXPECT_EQ(m->nElems, 0);
  EXPECT_EQ(m->nAvgInfos, 0);
  DualMesh_Free(m);
}

TEST(DualMeshRecords, PointsStartUnlinkedAndListNewestFirst) {
  tDualMesh *m = DualMesh_Create();
  tDualPoint *p[3];
  for (int i = 0; i < 3; i++) p[i] = DualMesh_AddPoint(m, i, 2.0 * i, -1.5 * i);
  EXPECT_EQ(m->nPoints, 3u);
  EXPECT_EQ(PointList(m), (std::vector<tDualPoint *>{p[2], p[1], p[0]}));
  for (int i = 0; i < 3; i++) {
    // Ranks count up from 0 in creation order while the list runs newest first, so ranks fall
    // along the list.
    EXPECT_EQ(p[i]->rank, (uint32_t)i);
    EXPECT_EQ(p[i]->solverElem, -1);
    EXPECT_EQ(p[i]->x, (double)i);
    EXPECT_EQ(p[i]->y, 2.0 * i);
    EXPECT_EQ(p[i]->z, -1.5 * i);
    EXPECT_EQ(p[i]->q[0], -1.0);
    for (int k = 1; k < 5; k++) EXPECT_EQ(p[i]->q[k], 0.0);
    for (int k = 0; k < 4; k++) EXPECT_EQ(p[i]->viscAcc[k], 0.0);
    EXPECT_EQ(p[i]->muExtra, 0.0);
    EXPECT_EQ(p[i]->dualV, 0.0);
  }
  DualMesh_Free(m);
}

TEST(DualMeshRecords, RemovePointKeepsListAndRanks) {
  // Remove the middle, the front and the back point in turn; a point added
  // afterwards still ranks above all.
  tDualMesh *m = DualMesh_Create();
  tDualPoint *p[5];
  for (int i = 0; i < 5; i++) p[i] = DualMesh_AddPoint(m, i, 0, 0);
  // The list is p4 p3 p2 p1 p0, so this takes a middle point. The next two calls take the front,
  // where m->points itself must move, and the back, which has no successor to relink.
  DualMesh_RemovePoint(m, p[2]);
  EXPECT_EQ(PointList(m), (std::vector<tDualPoint *>{p[4], p[3], p[1], p[0]}));
  DualMesh_RemovePoint(m, p[4]);
  DualMesh_RemovePoint(m, p[0]);
  EXPECT_EQ(PointList(m), (std::vector<tDualPoint *>{p[3], p[1]}));
  EXPECT_EQ(m->nPoints, 2u);
  tDualPoint *q = DualMesh_AddPoint(m, 9, 9, 9);
  // Neither the number of points left (2) nor the front point's rank plus one (4) would give 5.
  // Removal does not hand ranks back, so a new point cannot share a rank with a living one and
  // corner sorting stays unambiguous.
  EXPECT_EQ(q->rank, 5u);
  EXPECT_EQ(PointList(m), (std::vector<tDualPoint *>{q, p[3], p[1]}));
  DualMesh_Free(m);
}

TEST(DualMeshRecords, CornersSortedByRankForEveryArgumentOrder) {
  tDualMesh *m = DualMesh_Create();
  tDualPoint *p[4] = {DualMesh_AddPoint(m, 0, 0, 0), DualMesh_AddPoint(m, 1, 0, 0),
                      DualMesh_AddPoint(m, 0, 1, 0), DualMesh_AddPoint(m, 0, 0, 1)};
  // Must start in ascending order: next_permutation returns false when it wraps round to the
  // sorted order, so only this start visits all 4! = 24 orders.
  int order[4] = {0, 1, 2, 3};
  int count = 0;
  do {
    tDualElem *e = DualMesh_AddElem(m, p[order[0]], p[order[1]], p[order[2]], p[order[3]]);
    ASSERT_NE(e, nullptr);
    for (int c = 0; c < 4; c++) EXPECT_EQ(e->corner[c], p[c]);
    EXPECT_DOUBLE_EQ(e->volume, 1.0 / 6.0);
    count++;
  } while (std::next_permutation(order, order + 4));
  EXPECT_EQ(m->nElems, 24);
  EXPECT_EQ(count, 24);
  DualMesh_Free(m);
}

TEST(DualMeshRecords, UnitTetrahedronGradients) {
  tDualMesh *m = DualMesh_Create();
  tDualPoint *a = DualMesh_AddPoint(m, 0, 0, 0), *b = DualMesh_AddPoint(m, 1, 0, 0),
             *c = DualMesh_AddPoint(m, 0, 1, 0), *d = DualMesh_AddPoint(m, 0, 0, 1);
  tDualElem *e = DualMesh_AddElem(m, d, b, a, c);
  // Rows follow the corners in rank order a, b, c, d, not the argument order d, b, a, c. They are
  // the gradients of 1-x-y-z, x, y and z.
  const double expect[4][3] = {{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Adding 0.0 turns a negative zero into a positive one and changes no other value.
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(e->grad[i][k] + 0.0, expect[i][k]);
  DualMesh_Free(m);
}

TEST(DualMeshRecords, RandomTetrahedraVolumeAndGradients) {
  // Both orientations occur: the gradients must not depend on the sign of
  // the determinant, the volume is its absolute value over 6.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-3.0, 5.0);
  tDualMesh *m = DualMesh_Create();
  int negative = 0;
  for (int t = 0; t < 200; t++) {
    tDualPoint *p[4];
    // The language leaves open in which order the three draws are made, so the coordinates are
    // read back from the points below instead of being assumed.
    for (int i = 0; i < 4; i++) p[i] = DualMesh_AddPoint(m, u(rng), u(rng), u(rng));
    tDualElem *e = DualMesh_AddElem(m, p[3], p[0], p[2], p[1]);
    // Edge vectors from p[0]. The four points were created in index order, so p[0] to p[3] is also
    // the element's corner order, whatever order the call above used.
    double d[3][3];
    for (int j = 0; j < 3; j++) {
      d[j][0] = p[j + 1]->x - p[0]->x;
      d[j][1] = p[j + 1]->y - p[0]->y;
      d[j][2] = p[j + 1]->z - p[0]->z;
    }
    double det = Det(d[0], d[1], d[2]);
    if (std::fabs(det) < 1e-3) continue;  // nearly flat: tolerance meaningless
    negative += det < 0;
    EXPECT_NEAR(e->volume, std::fabs(det) / 6.0, 1e-12 * (1 + std::fabs(det)));
    // The gradients come from a division by the determinant, so their error grows as it shrinks.
    // The tolerance follows: about 1.1e-7 for a determinant of 10, about 1e-3 at the cut-off of
    // 1e-3.
    ExpectShapeGradients(e, 1e-8 * (1 + 100 / std::fabs(det)));
  }
  // Makes sure the sample really held left-handed tetrahedra; without them the independence from
  // the sign would go untested.
  EXPECT_GT(negative, 20);
  DualMesh_Free(m);
}

TEST(DualMeshRecords, ElementListOrderUnlinkAndRemove) {
  tDualMesh *m = DualMesh_Create();
  tDualPoint *p[4];
  // The comparisons yield 0 or 1: the origin for i = 0, then the unit points on the x, y and z
  // axes.
  for (int i = 0; i < 4; i++) p[i] = DualMesh_AddPoint(m, i == 1, i == 2, i == 3);
  tDualElem *e[4];
  for (int i = 0; i < 4; i++) e[i] = DualMesh_AddElem(m, p[0], p[1], p[2], p[3]);
  EXPECT_EQ(ElemList(m), (std::vector<tDualElem *>{e[3], e[2], e[1], e[0]}));

  DualMesh_UnlinkElem(m, e[2]);  // middle: the record stays usable
  EXPECT_EQ(m->nElems, 3);
  EXPECT_EQ(ElemList(m), (std::vector<tDualElem *>{e[3], e[1], e[0]}));
  EXPECT_EQ(e[2]->corner[3], p[3]);
  DualMesh_UnlinkElem(m, e[2]);  // already out: nothing changes
  EXPECT_EQ(m->nElems, 3);
  EXPECT_EQ(ElemList(m), (std::vector<tDualElem *>{e[3], e[1], e[0]}));
  // Unlinking leaves the record with the caller, who has to free it, and only after the second
  // unlink above has read it. The elements given to DualMesh_RemoveElem below need no such call.
  Memory_Free(e[2]);

  DualMesh_RemoveElem(m, e[3]);  // front
  DualMesh_RemoveElem(m, e[0]);  // back
  EXPECT_EQ(ElemList(m), (std::vector<tDualElem *>{e[1]}));
  DualMesh_RemoveElem(m, e[1]);
  EXPECT_EQ(m->elems, nullptr);
  EXPECT_EQ(m->nElems, 0);
  // Adding to a list that has been emptied must start it afresh, with no link to a removed
  // element.
  tDualElem *again = DualMesh_AddElem(m, p[0], p[1], p[2], p[3]);
  EXPECT_EQ(ElemList(m), (std::vector<tDualElem *>{again}));
  DualMesh_Free(m);
}

TEST(DualMeshRecords, TwoRecordsOfSamePointsGiveIdenticalCorners) {
  tDualMesh *m = DualMesh_Create();
  tDualPoint *p[4];
  for (int i = 0; i < 4; i++) p[i] = DualMesh_AddPoint(m, i == 1, i == 2, i == 3);
  tDualElem *a = DualMesh_AddElem(m, p[2], p[0], p[3], p[1]);
  tDualElem *b = DualMesh_AddElem(m, p[1], p[3], p[2], p[0]);
  for (int c = 0; c < 4; c++) EXPECT_EQ(a->corner[c], b->corner[c]);
  // Exact equality is meant: with the corners in the same order the same arithmetic runs on the
  // same numbers, so not even rounding may differ.
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 3; k++) EXPECT_EQ(a->grad[i][k], b->grad[i][k]);
  DualMesh_Free(m);
}

TEST(DualMeshRecords, FlatElementIsCreatedWithZeroVolume) {
  tDualMesh *m = DualMesh_Create();
  tDualPoint *p[4];
  // All four points lie on the x axis, so the element has neither volume nor face area. It must
  // still be created and counted.
  for (int i = 0; i < 4; i++) p[i] = DualMesh_AddPoint(m, i, 0, 0);
  tDualElem *e = DualMesh_AddElem(m, p[0], p[1], p[2], p[3]);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->volume, 0.0);
  EXPECT_EQ(m->nElems, 1);
  DualMesh_Free(m);
}

TEST(DualMeshRecords, BasicBuildPrintsNothingForCrowdedPoints) {
  tDualMesh *m = DualMesh_Create();
  tDualPoint *p[4];
  for (int i = 0; i < 4; i++) p[i] = DualMesh_AddPoint(m, i == 1, i == 2, i == 3);
  // Each of the four points ends up in 100 elements, past the 80 after which the extended build
  // prints a message for each crowded corner.
  std::string out = Capture([&] {
    for (int i = 0; i < 100; i++) DualMesh_AddElem(m, p[0], p[1], p[2], p[3]);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(m->nElems, 100);
  DualMesh_Free(m);
}

TEST(DualMeshRecords, AbsentArgumentsDoNothing) {
  tDualMesh *m = DualMesh_Create();
  tDualPoint *p = DualMesh_AddPoint(m, 0, 0, 0);
  EXPECT_EQ(DualMesh_AddPoint(nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(DualMesh_AddElem(nullptr, p, p, p, p), nullptr);
  // One absent corner is enough to refuse the element, and the count checked next shows that
  // nothing was linked on the way.
  EXPECT_EQ(DualMesh_AddElem(m, p, nullptr, p, p), nullptr);
  EXPECT_EQ(m->nElems, 0);
  DualMesh_RemovePoint(m, nullptr);
  // p still belongs to m and must survive this call; the point count of 1 checked further down
  // confirms it.
  DualMesh_RemovePoint(nullptr, p);
  DualMesh_UnlinkElem(m, nullptr);
  DualMesh_RemoveElem(nullptr, nullptr);
  DualMesh_RemoveAvgInfo(m, nullptr);
  EXPECT_EQ(DualMesh_FindAvgInfo(nullptr, p), nullptr);
  EXPECT_EQ(AvgInfo_AddIndex(nullptr, 3), nullptr);
  EXPECT_EQ(AvgInfo_HasIndex(nullptr, 3), 0);
  EXPECT_EQ(AvgInfo_Count(nullptr), 0);
  EXPECT_EQ(m->nPoints, 1u);
  DualMesh_Free(nullptr);
  DualMesh_Free(m);
}

// An averaging record linked at the front, as the coupling makes them.
tAvgInfo *NewAvgInfo(tDualMesh *m, tDualPoint *p) {
  // The initialiser that follows is positional and so depends on the field order of tAvgInfo. It
  // has to leave the index list empty and point next at the old front record.
  tAvgInfo *a = (tAvgInfo *)Memory_Get(sizeof(tAvgInfo));
  *a = {p, nullptr, 0, 1, nullptr, m->avgInfos};
  // The old front record gets its back link before m->avgInfos is overwritten, since that is the
  // only way to reach it here. An empty list has none to update.
  if (m->avgInfos) m->avgInfos->prev = a;
  m->avgInfos = a;
  m->nAvgInfos++;
  return a;
}

// Returns the indices in list order, which is newest first.
std::vector<int> Indices(const tAvgInfo *a) {
  std::vector<int> v;
  for (const tAvgIndex *e = a->averagepoints; e; e = e->next) v.push_back(e->index);
  return v;
}

TEST(DualMeshRecords, AveragingIndexList) {
  tDualMesh *m = DualMesh_Create();
  tAvgInfo *a = NewAvgInfo(m, DualMesh_AddPoint(m, 0, 0, 0));
  tAvgIndex *e5 = AvgInfo_AddIndex(a, 5);
  tAvgIndex *e7 = AvgInfo_AddIndex(a, 7);
  AvgInfo_AddIndex(a, 5);  // repeats are kept
  tAvgIndex *e9 = AvgInfo_AddIndex(a, 9);
  EXPECT_EQ(Indices(a), (std::vector<int>{9, 5, 7, 5}));
  EXPECT_EQ(AvgInfo_Count(a), 4);
  EXPECT_TRUE(AvgInfo_HasIndex(a, 7));
  EXPECT_FALSE(AvgInfo_HasIndex(a, 6));
  AvgInfo_RemoveIndex(a, e7);  // middle
  EXPECT_EQ(Indices(a), (std::vector<int>{9, 5, 5}));
  EXPECT_FALSE(AvgInfo_HasIndex(a, 7));
  AvgInfo_RemoveIndex(a, e9);  // front
  // Removal goes by record, not by value: e5 was added first and stands last, so the newer 5
  // remains and AvgInfo_HasIndex still finds it.
  AvgInfo_RemoveIndex(a, e5);  // back: the older of the two 5s
  EXPECT_EQ(Indices(a), (std::vector<int>{5}));
  EXPECT_TRUE(AvgInfo_HasIndex(a, 5));
  DualMesh_Free(m);  // frees the remaining index too (checked under ASan)
}

TEST(DualMeshRecords, FindAndRemoveAveragingRecords) {
  tDualMesh *m = DualMesh_Create();
  tDualPoint *p[4];
  tAvgInfo *a[3];
  // Four points but only three records, so that p[3] tests a search that finds nothing.
  for (int i = 0; i < 4; i++) p[i] = DualMesh_AddPoint(m, i, 0, 0);
  for (int i = 0; i < 3; i++) {
    a[i] = NewAvgInfo(m, p[i]);
    AvgInfo_AddIndex(a[i], i);
  }
  for (int i = 0; i < 3; i++) EXPECT_EQ(DualMesh_FindAvgInfo(m, p[i]), a[i]);
  EXPECT_EQ(DualMesh_FindAvgInfo(m, p[3]), nullptr);
  // The records stand as a2, a1, a0, so this removes the middle one, and a2 and a0 must then be
  // joined in both directions. Each record also holds one index at that time.
  DualMesh_RemoveAvgInfo(m, a[1]);
  EXPECT_EQ(m->nAvgInfos, 2);
  EXPECT_EQ(DualMesh_FindAvgInfo(m, p[1]), nullptr);
  EXPECT_EQ(m->avgInfos, a[2]);
  EXPECT_EQ(a[2]->next, a[0]);
  EXPECT_EQ(a[0]->prev, a[2]);
  DualMesh_RemoveAvgInfo(m, a[2]);
  EXPECT_EQ(m->avgInfos, a[0]);
  EXPECT_EQ(a[0]->prev, nullptr);
  EXPECT_EQ(DualMesh_FindAvgInfo(m, p[0]), a[0]);
  DualMesh_Free(m);
}

TEST(DualMeshRecords, FreeReturnsThePoolArenas) {
  // A mesh big enough to need arenas of its own gives them all back.
  tDualMesh *warm = DualMesh_Create();
  // One mesh is made and freed before the baseline is taken, so that memory the pool keeps after
  // first use is already part of it.
  DualMesh_Free(warm);
  size_t before = Memory_UsedBytes();
  tDualMesh *m = DualMesh_Create();
  std::vector<tDualPoint *> p;
  for (int i = 0; i < 4000; i++) p.push_back(DualMesh_AddPoint(m, i, i % 7, i % 11));
  // Each element takes four consecutive points, which gives 3997 elements for 4000 points.
  for (int i = 0; i + 3 < 4000; i++) DualMesh_AddElem(m, p[i], p[i + 1], p[i + 2], p[i + 3]);
  tAvgInfo *a = NewAvgInfo(m, p[0]);
  for (int i = 0; i < 50; i++) AvgInfo_AddIndex(a, i);
  // Shows that the mesh did raise the pool's use; otherwise the equality after the free would
  // prove nothing.
  EXPECT_GT(Memory_UsedBytes(), before);
  DualMesh_Free(m);
  EXPECT_EQ(Memory_UsedBytes(), before);
}

}  // namespace
