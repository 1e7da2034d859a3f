// Area-weighted boundary normals of the dual points of a box lattice: the
// values of a face point, an edge point and a corner for every kind and for
// one kind, the closed surface's normals summing to zero, and the cases
// without a solver or dual mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "coupletest.h"
#include "lattice.h"
#include "normals.h"

namespace {

// A lattice of 3 x 3 x 3 points on [0, 2]^3 (sides 1 x min, 2 x max, 3 the
// rest) and a dual mesh of its boundary vertices and centroids alone: the
// coupling gives every boundary vertex its record.
struct tBoxCase {
  tMesh *mesh = nullptr;
  tBoundSide *sides = nullptr;
  tSolver *solver = nullptr;
  tDualMesh *dual = DualMesh_Create();

  tBoxCase() {
    tLatticeBox box = {3, 3, 3, 0.0, 2.0, 0.0, 2.0, 0.0, 2.0, 1, 2, 3};
    mesh = Lattice_Build(&box);
    sides = Sides_Create(mesh);
    Capture([&] { solver = Solver_Create(mesh, sides, 0.85, nullptr); });
    for (tPoint *p = mesh->firstPoint; p; p = p->next)
      if (p->x == 0 || p->x == 2 || p->y == 0 || p->y == 2 || p->z == 0 || p->z == 2)
        DualMesh_AddPoint(dual, p->x, p->y, p->z);
    for (uint32_t k = 0; k < solver->nElems; k++) {
      tXyz c = CentroidOf(solver->elems[k].elem);
      DualMesh_AddPoint(dual, c[0], c[1], c[2]);
    }
    Capture([&] { DualMesh_Connect(solver, mesh, dual, SIDE_WALL); });
  }
  ~tBoxCase() {
    DualMesh_Free(dual);
    Mesh_Free(mesh);
  }
  // Normals by the position of their record's point.
  std::map<tXyz, tXyz> normals(uint32_t kinds, int32_t side = 0) const {
    std::vector<double> n(3 * (size_t)dual->nAvgInfos, 7.0);
    EXPECT_EQ(DualMesh_BoundaryNormals(solver, dual, kinds, side, n.data()), 1);
    std::map<tXyz, tXyz> out;
    size_t k = 0;
    for (const tAvgInfo *r = dual->avgInfos; r; r = r->next, k++)
      out[{r->point->x, r->point->y, r->point->z}] = {n[3 * k], n[3 * k + 1], n[3 * k + 2]};
    return out;
  }
};

const uint32_t kAll = NORMALS_KIND(SIDE_INLET) | NORMALS_KIND(SIDE_OUTLET) |
                      NORMALS_KIND(SIDE_WALL) | NORMALS_KIND(SIDE_SYMMETRY);

void ExpectXyz(const tXyz &got, const tXyz &want) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 1e-14) << k;
}

TEST(BoundaryNormals, FaceEdgeAndCornerPointsOfEveryKind) {
  tBoxCase c;
  ASSERT_EQ(c.dual->nAvgInfos, 26);
  std::map<tXyz, tXyz> n = c.normals(kAll);
  ASSERT_EQ(n.size(), 26u);
  // Each unit square is cut along its diagonal from the low to the high
  // corner: the middle of a face lies on 6 of the 8 triangles around it,
  // each of area 1/2.
  ExpectXyz(n[{0, 1, 1}], {-3, 0, 0});
  ExpectXyz(n[{1, 2, 1}], {0, 3, 0});
  // The edge x = 0, y = 0 at z = 1: 3 triangles on each face (the
  // diagonals of x = 0 and y = 0 squares meet at (0, 0, 0) and (0, 2, 2)).
  tXyz edge = n[{0, 0, 1}];
  EXPECT_LT(edge[0], 0.0);
  EXPECT_LT(edge[1], 0.0);
  EXPECT_NEAR(edge[2], 0.0, 1e-14);
  // A closed surface: every triangle gives 3 times its area vector, and
  // those sum to zero.
  tXyz sum{0, 0, 0};
  double total = 0;
  for (const auto &kv : n)
    for (int k = 0; k < 3; k++) sum[k] += kv.second[k], total += std::fabs(kv.second[k]);
  ExpectXyz(sum, {0, 0, 0});
  EXPECT_NEAR(total, 3 * 6 * 4.0, 1e-12);  // 3 vertices x 6 faces of area 4
}

TEST(BoundaryNormals, OnlyTheChosenKindsCount) {
  tBoxCase c;
  Sides_SetSymmetry(c.sides, 1);
  std::map<tXyz, tXyz> sym = c.normals(NORMALS_KIND(SIDE_SYMMETRY));
  std::map<tXyz, tXyz> all = c.normals(kAll);
  for (const auto &kv : sym) {
    const tXyz &x = kv.first;
    if (x[0] == 0) {
      EXPECT_LT(kv.second[0], 0.0);  // on the symmetry face: along -x only
      EXPECT_EQ(kv.second[1], 0.0);
      EXPECT_EQ(kv.second[2], 0.0);
    } else {
      ExpectXyz(kv.second, {0, 0, 0});
    }
  }
  ExpectXyz(sym[{0, 1, 1}], all[{0, 1, 1}]);
  // Walls alone: side 2 and side 3 (the face x = 0 is no wall now).
  std::map<tXyz, tXyz> walls = c.normals(NORMALS_KIND(SIDE_WALL));
  ExpectXyz(walls[{0, 1, 1}], {0, 0, 0});
  tXyz edge = walls[{0, 0, 1}];
  EXPECT_EQ(edge[0], 0.0);
  EXPECT_LT(edge[1], 0.0);
  const tXyz symEdge = sym[{0, 0, 1}], allEdge = all[{0, 0, 1}];
  for (int k = 0; k < 3; k++) EXPECT_NEAR(edge[k] + symEdge[k], allEdge[k], 1e-14);
  // One side of the chosen kinds: side 3 alone is all walls but x max.
  std::map<tXyz, tXyz> side3 = c.normals(kAll, 3), side2 = c.normals(kAll, 2);
  ExpectXyz(side3[{2, 1, 1}], {0, 0, 0});
  ExpectXyz(side2[{2, 1, 1}], {3, 0, 0});
  const tXyz wallEdge = walls[{2, 0, 1}], e3 = side3[{2, 0, 1}], e2 = side2[{2, 0, 1}];
  for (int k = 0; k < 3; k++) EXPECT_NEAR(e3[k] + e2[k], wallEdge[k], 1e-14);
}

TEST(BoundaryNormals, NoSolverOrNoDualMeshDoNothing) {
  tBoxCase c;
  double n[3] = {5, 5, 5};
  EXPECT_EQ(DualMesh_BoundaryNormals(nullptr, c.dual, kAll, 0, n), 0);
  EXPECT_EQ(DualMesh_BoundaryNormals(c.solver, nullptr, kAll, 0, n), 0);
  EXPECT_EQ(n[0], 5.0);
  tDualMesh *empty = DualMesh_Create();
  EXPECT_EQ(DualMesh_BoundaryNormals(c.solver, empty, kAll, 0, n), 1);
  EXPECT_EQ(n[0], 5.0);
  DualMesh_Free(empty);
}

}  // namespace
