// Tetrahedron and triangle measures on coordinate triples.
//
// Pure functions in double precision, evaluated in the order of operations
// written below so that every caller (solver set-up, dual volumes) gets
// bit-identical results. Volumes are unsigned; orientation comes only from
// Geom_FaceNormal, which points away from the given off-face point.
// Degenerate input is answered without dividing by zero: a zero-area face
// gets the zero normal, a flat tetrahedron an infinite quality and stiffness
// (the limit of ever flatter ones).
#include "geom.h"

#include <cmath>

static const double kSixth = 1.0 / 6.0;
static const double kQualityScale = 0.042766686606638946;  // 2 / (27 sqrt 3)

double Geom_TetraVolume(const double *p0, const double *p1, const double *p2, const double *p3) {
  if (!p0 || !p1 || !p2 || !p3) return -1.0;
  double ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
  double bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
  double cx = p3[0] - p0[0], cy = p3[1] - p0[1], cz = p3[2] - p0[2];
  double triple = ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx);
  return std::fabs(triple) * kSixth;
}

double Geom_Orient(const double *p0, const double *p1, const double *p2, const double *p3) {
  if (!p0 || !p1 || !p2 || !p3) return 0.0;
  double ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
  double bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
  double cx = p3[0] - p0[0], cy = p3[1] - p0[1], cz = p3[2] - p0[2];
  return (ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx)) * kSixth;
}

double Geom_TriangleArea(const double *a, const double *b, const double *c) {
  if (!a || !b || !c) return -1.0;
  double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  return 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
}

void Geom_FaceNormal(const double *a, const double *b, const double *c, const double *d,
                     double *normal) {
  if (!a || !b || !c || !d || !normal) return;
  double nx = (b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]);
  double ny = (b[2] - a[2]) * (c[0] - a[0]) - (c[2] - a[2]) * (b[0] - a[0]);
  double nz = (c[1] - a[1]) * (b[0] - a[0]) - (b[1] - a[1]) * (c[0] - a[0]);
  double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (len == 0.0) {
    normal[0] = normal[1] = normal[2] = 0.0;
    return;
  }
  double dot = nx * (d[0] - a[0]) + ny * (d[1] - a[1]) + nz * (d[2] - a[2]);
  double scale = dot > 0 ? -1.0 / len : 1.0 / len;
  normal[0] = nx * scale;
  normal[1] = ny * scale;
  normal[2] = nz * scale;
}

double Geom_TetraQuality(const double *p0, const double *p1, const double *p2, const double *p3) {
  if (!p0 || !p1 || !p2 || !p3) return -1.0;
  double v = Geom_TetraVolume(p0, p1, p2, p3);
  if (v == 0.0) return HUGE_VAL;
  double a1 = Geom_TriangleArea(p0, p1, p2);
  double a2 = Geom_TriangleArea(p0, p1, p3);
  double a3 = Geom_TriangleArea(p0, p2, p3);
  double a4 = Geom_TriangleArea(p1, p2, p3);
  double cubes = a1 * a1 * a1 + a2 * a2 * a2 + a3 * a3 * a3 + a4 * a4 * a4;
  return cubes * kQualityScale / (v * v);
}

double Geom_VertexStiffness(const double *p0, const double *p1, const double *p2,
                            const double *p3) {
  if (!p0 || !p1 || !p2 || !p3) return -1.0;
  double v = Geom_TetraVolume(p0, p1, p2, p3);
  if (v == 0.0) return HUGE_VAL;
  double a0 = Geom_TriangleArea(p1, p2, p3);
  return a0 * a0 / (9.0 * v);
}

void Geom_Centroid(const double *p0, const double *p1, const double *p2, const double *p3,
                   double *c) {
  const double *corner[4] = {p0, p1, p2, p3};
  c[0] = c[1] = c[2] = 0.0;
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < 3; i++) c[i] += corner[k][i] * 0.25;
}
