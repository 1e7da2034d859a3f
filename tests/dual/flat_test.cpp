// Flat dual tetrahedra: the threshold against elements on both sides of it
// (exactly coplanar corners, coplanar centroids written with 10 digits near
// and far from the origin, thin but real slivers, repeated and non-finite
// corners), the count over a mesh and its console line.
#include "dualmesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dualtest.h"
#include "geom.h"

namespace {

typedef std::array<double, 3> tXyz;

// A coordinate as the chain's files hold it ("%0.10g").
double TenDigits(double v) {
  char text[64];
  snprintf(text, sizeof text, "%0.10g", v);
  return strtod(text, nullptr);
}

// Four coplanar centroids of a lattice of spacing 1/12: the corners of a
// flat element TetGen made in a 12^3 cube, as seedout wrote them (10
// digits), shifted by `offset` along every axis and written with 10 digits
// again.
std::array<tXyz, 4> CoplanarCentroids(double offset) {
  const double file[4][3] = {{0.3541666667, 0.625, 0.3958333334},
                             {0.375, 0.6458333333, 0.3541666667},
                             {0.3958333334, 0.6041666666, 0.375},
                             {0.3958333334, 0.625, 0.3541666667}};
  std::array<tXyz, 4> out;
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 3; k++) out[i][k] = TenDigits(offset + file[i][k]);
  return out;
}

struct tShape {
  const char *name;
  std::array<tXyz, 4> corner;
  bool flat;
};

std::vector<tShape> Shapes() {
  const double nan = std::nan("");
  return {
      {"regular corner tetrahedron", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, false},
      {"sliver 1e-3 high", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 1e-3}}}, false},
      // Volume h / 6 against the threshold 1e-9 * sqrt(2) * 2 = 2.8e-9.
      {"sliver 1e-7 high", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 1e-7}}}, false},
      {"sliver 1e-8 high", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 1e-8}}}, true},
      {"four corners of a square", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, true},
      {"coplanar centroids, 10 digits", CoplanarCentroids(0.0), true},
      {"coplanar centroids, 10 digits, 1000 away", CoplanarCentroids(1000.0), true},
      {"a corner twice", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}}, true},
      {"one point four times", {{{2, 3, 4}, {2, 3, 4}, {2, 3, 4}, {2, 3, 4}}}, true},
      {"a NaN coordinate", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, nan, 1}}}, true},
  };
}

TEST(FlatElements, TheThresholdSeparatesFlatFromRealElements) {
  tDualMesh *mesh = DualMesh_Create();
  ASSERT_NE(mesh, nullptr);
  uint32_t flat = 0;
  for (const tShape &s : Shapes()) {
    SCOPED_TRACE(s.name);
    tDualPoint *p[4];
    for (int i = 0; i < 4; i++)
      p[i] = DualMesh_AddPoint(mesh, s.corner[i][0], s.corner[i][1], s.corner[i][2]);
    tDualElem *e = DualMesh_AddElem(mesh, p[0], p[1], p[2], p[3]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(DualElem_IsFlat(e) != 0, s.flat) << "volume " << e->volume;
    flat += s.flat;
  }
  // The coplanar centroids are not exactly coplanar in their files: their
  // volume is rounding, yet above 1e-10 L^3; the element holds it as 0.
  std::array<tXyz, 4> c = CoplanarCentroids(0.0);
  tDualPoint *q[4];
  for (int i = 0; i < 4; i++) q[i] = DualMesh_AddPoint(mesh, c[i][0], c[i][1], c[i][2]);
  tDualElem *e = DualMesh_AddElem(mesh, q[0], q[1], q[2], q[3]);
  double longest = 0;
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) {
      double d2 = 0;
      for (int k = 0; k < 3; k++) d2 += (c[i][k] - c[j][k]) * (c[i][k] - c[j][k]);
      longest = std::max(longest, d2);
    }
  double V = Geom_TetraVolume(&q[0]->x, &q[1]->x, &q[2]->x, &q[3]->x);
  EXPECT_GT(V, 1e-10 * longest * std::sqrt(longest));
  EXPECT_EQ(e->volume, 0.0);
  flat++;
  EXPECT_EQ(DualMesh_CountFlat(mesh), flat);
  EXPECT_EQ(Capture([&] { DualMesh_ReportFlat(mesh); }),
            "Flat tetrahedra (left out of the viscous step): " + std::to_string(flat) + "\n");
  DualMesh_Free(mesh);
}

TEST(FlatElements, NoMeshAndNoElementsCountNone) {
  EXPECT_EQ(DualMesh_CountFlat(nullptr), 0u);
  tDualMesh *mesh = DualMesh_Create();
  DualMesh_AddPoint(mesh, 0, 0, 0);
  EXPECT_EQ(DualMesh_CountFlat(mesh), 0u);
  EXPECT_EQ(Capture([&] { DualMesh_ReportFlat(mesh); }),
            "Flat tetrahedra (left out of the viscous step): 0\n");
  DualMesh_Free(mesh);
}

}  // namespace
