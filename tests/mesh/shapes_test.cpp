// Shape check: lattices pass at any scale, a point moved across its
// neighbours and a tetrahedron listed twice are folds, a nearly flat
// tetrahedron is flat, and many faults end in a summary.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geom.h"
#include "lattice.h"
#include "mesh.h"
#include "runprog.h"
#include "shapes.h"

namespace {

template <class F>
std::string Captured(F f) {
  return Test_CaptureStdout([](void *p) { (*static_cast<F *>(p))(); }, &f);
}

// The point at (x, y, z), or none.
tPoint *PointAt(tMesh *m, double x, double y, double z) {
  for (tPoint *p = m->firstPoint; p; p = p->next)
    if (std::fabs(p->x - x) < 1e-12 && std::fabs(p->y - y) < 1e-12 && std::fabs(p->z - z) < 1e-12)
      return p;
  return nullptr;
}

TEST(Shapes, LatticesPassAtEveryScale) {
  for (double scale : {1e-90, 1e-6, 1.0, 1e90}) {
    SCOPED_TRACE(scale);
    tLatticeBox box = {5, 3, 4, 0, 2 * scale, 0, scale, -scale, 0, 1, 2, 3};
    tMesh *m = Lattice_Build(&box);
    ASSERT_NE(m, nullptr);
    int64_t faults = -1;
    std::string out = Captured([&] { faults = Shapes_Check(m); });
    EXPECT_EQ(faults, 0) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    Mesh_Free(m);
  }
  EXPECT_EQ(Shapes_Check(nullptr), 0);
}

// The interior point (0, 0.05, 0.05) of a 5 x 3 channel: moved inside its
// star nothing is wrong, moved past its neighbour at x = 1.5 the mesh folds.
TEST(Shapes, APointMovedAcrossItsNeighboursIsATangle) {
  for (double x : {0.5, 2.0}) {
    SCOPED_TRACE(x);
    tLatticeBox box = Lattice_Channel(5, 3);
    tMesh *m = Lattice_Build(&box);
    tPoint *p = PointAt(m, 0, 0.05, 0.05);
    ASSERT_NE(p, nullptr);
    p->x = x;
    int64_t faults = -1;
    std::string out = Captured([&] { faults = Shapes_Check(m); });
    if (x < 1.5) {
      EXPECT_EQ(faults, 0) << out;
    } else {
      EXPECT_GT(faults, 0);
      EXPECT_NE(out.find("lie on the same side of their common face"), std::string::npos) << out;
      EXPECT_NE(out.find("the mesh is tangled"), std::string::npos) << out;
    }
    Mesh_Free(m);
  }
}

TEST(Shapes, ATetrahedronListedTwiceIsAFold) {
  tMesh *m = Mesh_Create();
  tPoint *a = Mesh_AddPoint(m, 0, 0, 0), *b = Mesh_AddPoint(m, 1, 0, 0),
         *c = Mesh_AddPoint(m, 0, 1, 0), *d = Mesh_AddPoint(m, 0, 0, 1);
  Mesh_AddVolElem(m, a, b, c, d, 1, 0, 0, 0, 1);
  Mesh_AddVolElem(m, a, b, c, d, 1, 0, 0, 0, 1);
  int64_t faults = 0;
  std::string out = Captured([&] { faults = Shapes_Check(m); });
  EXPECT_GT(faults, 0);
  EXPECT_NE(out.find("Error (Shapes_Check): tetrahedra 1 and 2 lie on the same side"),
            std::string::npos) << out;
  Mesh_Free(m);
}

// Flat is relative to the longest edge: a height of 1e-9 of the edge is
// flat, 1e-6 is not, whatever the size of the tetrahedron.
TEST(Shapes, FlatIsMeasuredAgainstTheLongestEdge) {
  for (double size : {1e-50, 1.0, 1e50}) {
    for (double height : {1e-9, 1e-6}) {
      SCOPED_TRACE(testing::Message() << size << " " << height);
      tMesh *m = Mesh_Create();
      tPoint *a = Mesh_AddPoint(m, 0, 0, 0), *b = Mesh_AddPoint(m, size, 0, 0),
             *c = Mesh_AddPoint(m, 0, size, 0), *d = Mesh_AddPoint(m, 0.3 * size, 0.3 * size, height * size);
      Mesh_AddVolElem(m, a, b, c, d, 1, 0, 0, 0, 1);
      int64_t faults = -1;
      std::string out = Captured([&] { faults = Shapes_Check(m); });
      EXPECT_EQ(faults, height < 1e-8 ? 1 : 0) << out;
      if (faults > 0) {
        EXPECT_NE(out.find("tetrahedron 1 (points 1 2 3 4) is flat: volume"), std::string::npos)
            << out;
      }
      Mesh_Free(m);
    }
  }
}

TEST(Shapes, ManyFaultsEndInASummary) {
  tMesh *m = Mesh_Create();
  for (int i = 0; i < 8; i++) {
    tPoint *a = Mesh_AddPoint(m, 10 * i, 0, 0), *b = Mesh_AddPoint(m, 10 * i + 1, 0, 0),
           *c = Mesh_AddPoint(m, 10 * i, 1, 0);
    Mesh_AddVolElem(m, a, a, b, c, 1, 0, 0, 0, 1);
  }
  int64_t faults = 0;
  std::string out = Captured([&] { faults = Shapes_Check(m); });
  EXPECT_EQ(faults, 8);
  size_t named = 0;
  for (size_t at = 0; (at = out.find("is flat", at)) != std::string::npos; at++) named++;
  EXPECT_EQ(named, (size_t)SHAPES_REPORTED);
  EXPECT_NE(out.find("8 tetrahedra or faces fail the shape check, 5 named above"), std::string::npos)
      << out;
  Mesh_Free(m);
}

TEST(Geom, OrientIsSignedAndAntisymmetric) {
  const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
  EXPECT_DOUBLE_EQ(Geom_Orient(O, X, Y, Z), 1.0 / 6.0);
  EXPECT_DOUBLE_EQ(Geom_Orient(O, Y, X, Z), -1.0 / 6.0);
  EXPECT_EQ(Geom_Orient(O, X, Y, nullptr), 0.0);
  EXPECT_EQ(Geom_Orient(O, X, X, Z), 0.0);
}

}  // namespace
