// Tetrahedron geometry: volumes, areas, oriented normals, quality and
// vertex stiffness, with absent and degenerate arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geom.h"

namespace {

const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
const double ZNeg[3] = {0, 0, -1};

TEST(Geom, UnitTetrahedronVolumeIgnoresCornerOrder) {
  EXPECT_DOUBLE_EQ(Geom_TetraVolume(O, X, Y, Z), 1.0 / 6.0);
  EXPECT_DOUBLE_EQ(Geom_TetraVolume(O, Y, X, Z), 1.0 / 6.0);  // swapped: still positive
  EXPECT_DOUBLE_EQ(Geom_TetraVolume(Z, Y, X, O), 1.0 / 6.0);
  EXPECT_EQ(Geom_TetraVolume(O, X, Y, Z), 1.0 * (1.0 / 6.0));  // |triple| times one sixth
}

// Every corner order of random tetrahedra gives the same unsigned volume,
// equal to the determinant formula computed independently.
TEST(Geom, VolumeMatchesDeterminantForRandomTetrahedra) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-2, 2);
  for (int n = 0; n < 200; n++) {
    double p[4][3];
    for (auto &q : p)
      for (double &c : q) c = u(rng);
    double a[3], b[3], c[3];
    for (int i = 0; i < 3; i++) {
      a[i] = p[1][i] - p[0][i];
      b[i] = p[2][i] - p[0][i];
      c[i] = p[3][i] - p[0][i];
    }
    double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                 a[2] * (b[0] * c[1] - b[1] * c[0]);
    double v = Geom_TetraVolume(p[0], p[1], p[2], p[3]);
    EXPECT_NEAR(v, std::fabs(det) / 6, 1e-12);
    EXPECT_NEAR(Geom_TetraVolume(p[3], p[1], p[2], p[0]), v, 1e-12);
    EXPECT_NEAR(Geom_TetraVolume(p[1], p[0], p[3], p[2]), v, 1e-12);
  }
}

TEST(Geom, TriangleArea) {
  EXPECT_DOUBLE_EQ(Geom_TriangleArea(O, X, Y), 0.5);
  EXPECT_DOUBLE_EQ(Geom_TriangleArea(X, Y, Z), std::sqrt(3.0) / 2);
  const double far[3] = {3, 0, 0};
  EXPECT_EQ(Geom_TriangleArea(O, X, far), 0.0);  // collinear
}

TEST(Geom, FaceNormalPointsAwayFromTheFourthPoint) {
  double n[3];
  Geom_FaceNormal(O, X, Y, Z, n);
  EXPECT_EQ(n[0], 0.0);
  EXPECT_EQ(n[1], 0.0);
  EXPECT_EQ(n[2], -1.0);
  Geom_FaceNormal(O, X, Y, ZNeg, n);
  EXPECT_EQ(n[2], 1.0);
  Geom_FaceNormal(Y, X, O, Z, n);  // reversed face order, same outward result
  EXPECT_EQ(n[2], -1.0);
  // D in the plane keeps the orientation of (B - A) x (C - A).
  const double inPlane[3] = {2, 3, 0};
  Geom_FaceNormal(O, X, Y, inPlane, n);
  EXPECT_EQ(n[2], 1.0);
  Geom_FaceNormal(O, Y, X, inPlane, n);
  EXPECT_EQ(n[2], -1.0);
}

// The four outward normals of a tetrahedron, weighted by face area, sum
// to zero, and each points away from the opposite corner.
TEST(Geom, OutwardNormalsOfRandomTetrahedraClose) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  const int faces[4][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 3, 1}, {1, 2, 3, 0}};
  for (int t = 0; t < 200; t++) {
    double p[4][3];
    for (auto &q : p)
      for (double &c : q) c = u(rng);
    double sum[3] = {0, 0, 0};
    for (const auto &f : faces) {
      double n[3];
      Geom_FaceNormal(p[f[0]], p[f[1]], p[f[2]], p[f[3]], n);
      EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-12);
      double dot = 0;
      for (int i = 0; i < 3; i++) dot += n[i] * (p[f[3]][i] - p[f[0]][i]);
      EXPECT_LE(dot, 0.0);
      double area = Geom_TriangleArea(p[f[0]], p[f[1]], p[f[2]]);
      for (int i = 0; i < 3; i++) sum[i] += area * n[i];
    }
    for (double s : sum) EXPECT_NEAR(s, 0.0, 1e-12);
  }
}

TEST(Geom, Quality) {
  const double r0[3] = {1, 1, 1}, r1[3] = {1, -1, -1}, r2[3] = {-1, 1, -1}, r3[3] = {-1, -1, 1};
  EXPECT_NEAR(Geom_TetraQuality(r0, r1, r2, r3), 1.0, 1e-12);
  EXPECT_NEAR(Geom_TetraQuality(O, X, Y, Z), 1.5774, 1e-4);
  // (3 (1/2)^3 + (sqrt 3 / 2)^3) * c / (1/6)^2
  double a3 = std::pow(std::sqrt(3.0) / 2, 3);
  EXPECT_NEAR(Geom_TetraQuality(O, X, Y, Z), (3 * 0.125 + a3) * 0.042766686606638946 * 36, 1e-12);
  const double flatter[3] = {0.3, 0.3, 0.05};
  EXPECT_GT(Geom_TetraQuality(O, X, Y, flatter), Geom_TetraQuality(O, X, Y, Z));
}

TEST(Geom, VertexStiffness) {
  EXPECT_NEAR(Geom_VertexStiffness(O, X, Y, Z), 0.5, 1e-15);
  EXPECT_NEAR(Geom_VertexStiffness(X, O, Y, Z), 1.0 / 6.0, 1e-15);
  EXPECT_NEAR(Geom_VertexStiffness(Z, Y, O, X), 1.0 / 6.0, 1e-15);
  EXPECT_NEAR(Geom_VertexStiffness(O, Z, X, Y), 0.5, 1e-15);  // only the first point matters
  const double O2[3] = {0, 0, 0}, X2[3] = {2, 0, 0}, Y2[3] = {0, 2, 0}, Z2[3] = {0, 0, 2};
  EXPECT_NEAR(Geom_VertexStiffness(O2, X2, Y2, Z2), 1.0, 1e-15);
}

TEST(Geom, AbsentPoints) {
  EXPECT_EQ(Geom_TetraVolume(nullptr, X, Y, Z), -1.0);
  EXPECT_EQ(Geom_TetraVolume(O, X, Y, nullptr), -1.0);
  EXPECT_EQ(Geom_TriangleArea(O, nullptr, Y), -1.0);
  EXPECT_EQ(Geom_VertexStiffness(O, X, nullptr, Z), -1.0);
  EXPECT_EQ(Geom_TetraQuality(O, X, Y, nullptr), -1.0);
  double n[3] = {7, 8, 9};
  Geom_FaceNormal(O, X, Y, nullptr, n);
  Geom_FaceNormal(nullptr, X, Y, Z, n);
  EXPECT_EQ(n[0], 7);
  EXPECT_EQ(n[1], 8);
  EXPECT_EQ(n[2], 9);
  Geom_FaceNormal(O, X, Y, Z, nullptr);  // nowhere to write: nothing happens
}

// Degenerate input never yields NaN: zero normal, infinite quality and
// stiffness.
TEST(Geom, DegenerateShapes) {
  double n[3] = {7, 8, 9};
  const double far[3] = {3, 0, 0};
  Geom_FaceNormal(O, X, far, Z, n);
  EXPECT_EQ(n[0], 0.0);
  EXPECT_EQ(n[1], 0.0);
  EXPECT_EQ(n[2], 0.0);
  const double flat[3] = {1, 1, 0};
  EXPECT_EQ(Geom_TetraVolume(O, X, Y, flat), 0.0);
  EXPECT_TRUE(std::isinf(Geom_TetraQuality(O, X, Y, flat)));
  EXPECT_TRUE(std::isinf(Geom_VertexStiffness(O, X, Y, flat)));
  EXPECT_TRUE(std::isinf(Geom_TetraQuality(O, O, O, O)));
  EXPECT_TRUE(std::isinf(Geom_VertexStiffness(O, O, O, O)));
}

}  // namespace
