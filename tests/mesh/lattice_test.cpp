// Box lattice: counts, creation order and exact coordinates, closure (every
// face matched by a neighbour or exactly one triangle), side numbers,
// outward normals, volume and the Euler characteristic.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "geom.h"
#include "lattice.h"
#include "mesh_checks.h"
#include "topology.h"

namespace {

struct tCase {
  int nx, ny, nz;
};

const tCase kCases[] = {{2, 2, 2}, {3, 2, 2}, {2, 4, 3}, {4, 3, 5}, {5, 5, 5}};

static tLatticeBox boxOf(const tCase &c) {
  return tLatticeBox{c.nx, c.ny, c.nz, -1.0, 2.0, 0.5, 0.8, -0.3, 0.0, 11, 12, 13};
}

// Points by storage rank (the order in which they were created).
static std::vector<tPoint *> byRank(tMesh *m) {
  std::vector<tPoint *> v(m->nPoints);
  for (tPoint *p = m->firstPoint; p; p = p->next) v[p->rank] = p;
  return v;
}

TEST(Lattice, CountsOrderAndExactCoordinates) {
  for (const tCase &c : kCases) {
    tLatticeBox box = boxOf(c);
    tMesh *m = Lattice_Build(&box);
    ASSERT_NE(m, nullptr);
    int cx = c.nx - 1, cy = c.ny - 1, cz = c.nz - 1;
    EXPECT_EQ(m->nPoints, c.nx * c.ny * c.nz);
    EXPECT_EQ(m->nVol, 6 * cx * cy * cz);
    EXPECT_EQ(m->nSurf, 4 * (cx * cy + cy * cz + cx * cz));
    EXPECT_EQ(m->kappa, 0.0);
    EXPECT_EQ(CheckMesh(m), "");
    std::vector<tPoint *> pts = byRank(m);
    for (int k = 0, r = 0; k < c.nz; k++)
      for (int j = 0; j < c.ny; j++)
        for (int i = 0; i < c.nx; i++, r++) {
          ASSERT_EQ(pts[r]->x, box.x0 + i * (box.x1 - box.x0) / (c.nx - 1));
          ASSERT_EQ(pts[r]->y, box.y0 + j * (box.y1 - box.y0) / (c.ny - 1));
          ASSERT_EQ(pts[r]->z, box.z0 + k * (box.z1 - box.z0) / (c.nz - 1));
        }
    for (tVolElem *e = m->firstVol; e; e = e->next) {
      EXPECT_EQ(e->rho + e->v1 + e->v2 + e->v3 + e->p, 0.0);
    }
    // The first tetrahedron lies in the first cube: corners 0, 1, 1 + nx, last.
    tVolElem *first = m->lastVol;
    EXPECT_EQ(first->vertex[0], pts[0]);
    EXPECT_EQ(first->vertex[1], pts[1]);
    EXPECT_EQ(first->vertex[2], pts[1 + c.nx]);
    EXPECT_EQ(first->vertex[3], pts[1 + c.nx + c.nx * c.ny]);
    Mesh_Free(m);
  }
}

// Each face of each tetrahedron has a neighbour (which points back) or
// exactly one triangle of the mesh; the face count is 2 nVol + nSurf / 2.
TEST(Lattice, EveryFaceIsMatched) {
  for (const tCase &c : kCases) {
    tLatticeBox box = boxOf(c);
    tMesh *m = Lattice_Build(&box);
    Mesh_FindNeighbours(m);
    std::map<std::set<const tPoint *>, int> triangles;
    for (tSurfElem *s = m->firstSurf; s; s = s->next)
      triangles[{s->vertex[0], s->vertex[1], s->vertex[2]}]++;
    long inner = 0, outer = 0;
    std::map<const tSurfElem *, int> used;
    for (tVolElem *e = m->firstVol; e; e = e->next) {
      for (int i = 0; i < 4; i++) {
        std::set<const tPoint *> face;
        for (int k = 0; k < 3; k++) face.insert(e->vertex[Mesh_FaceSlots[i][k]]);
        tVolElem *n = e->neighbour[i];
        if (n) {
          inner++;
          EXPECT_EQ(e->boundary[i], nullptr);
          EXPECT_EQ(triangles.count(face), 0u);
          int back = 0;
          for (int j = 0; j < 4; j++) back += n->neighbour[j] == e;
          EXPECT_EQ(back, 1);
        } else {
          outer++;
          ASSERT_NE(e->boundary[i], nullptr);
          EXPECT_EQ(triangles[face], 1);
          used[e->boundary[i]]++;
        }
      }
    }
    EXPECT_EQ(inner % 2, 0);
    EXPECT_EQ(outer, m->nSurf);
    EXPECT_EQ((long)used.size(), (long)m->nSurf);  // each triangle covers one face
    EXPECT_EQ(inner / 2 + outer, 2L * m->nVol + m->nSurf / 2);
    Mesh_Free(m);
  }
}

// Per tetrahedron the area-weighted outward normals cancel; on the box
// faces they point out of the box and the side number names the face; the
// volumes add up to the box.
TEST(Lattice, GeometryAndSides) {
  for (const tCase &c : kCases) {
    tLatticeBox box = boxOf(c);
    tMesh *m = Lattice_Build(&box);
    Mesh_FindNeighbours(m);
    double volume = 0;
    const double boxVolume = (box.x1 - box.x0) * (box.y1 - box.y0) * (box.z1 - box.z0);
    const double cellVolume = boxVolume / ((c.nx - 1) * (c.ny - 1) * (c.nz - 1));
    for (tVolElem *e = m->firstVol; e; e = e->next) {
      double v = Geom_TetraVolume(&e->vertex[0]->x, &e->vertex[1]->x, &e->vertex[2]->x, &e->vertex[3]->x);
      EXPECT_NEAR(v, cellVolume / 6, 1e-12);
      volume += v;
      double sum[3] = {0, 0, 0};
      for (int i = 0; i < 4; i++) {
        const int *f = Mesh_FaceSlots[i];
        double n[3];
        const double *a = &e->vertex[f[0]]->x, *b = &e->vertex[f[1]]->x, *cc = &e->vertex[f[2]]->x;
        Geom_FaceNormal(a, b, cc, &e->vertex[3 - i]->x, n);
        double area = Geom_TriangleArea(a, b, cc);
        for (int d = 0; d < 3; d++) sum[d] += area * n[d];
        tSurfElem *s = e->boundary[i];
        if (!s) continue;
        // Which box face: the coordinate all three corners share at a bound.
        double lo[3] = {box.x0, box.y0, box.z0}, hi[3] = {box.x1, box.y1, box.z1};
        int hits = 0;
        for (int d = 0; d < 3; d++) {
          const double *q[3] = {a, b, cc};
          for (int side = 0; side < 2; side++) {
            double bound = side ? hi[d] : lo[d];
            if (q[0][d] == bound && q[1][d] == bound && q[2][d] == bound) {
              hits++;
              EXPECT_NEAR(n[d], side ? 1.0 : -1.0, 1e-12);
              int32_t want = d == 0 ? (side ? box.sideXMax : box.sideXMin) : box.sideOther;
              EXPECT_EQ(s->side, want);
            }
          }
        }
        EXPECT_EQ(hits, 1);
      }
      for (double s : sum) EXPECT_NEAR(s, 0.0, 1e-14);
    }
    EXPECT_NEAR(volume, boxVolume, 1e-12 * boxVolume);
    Mesh_Free(m);
  }
}

// A closed ball: points - edges + faces - tetrahedra = 1.
TEST(Lattice, EulerCharacteristicOfABall) {
  for (const tCase &c : kCases) {
    tLatticeBox box = boxOf(c);
    tMesh *m = Lattice_Build(&box);
    std::set<std::array<const tPoint *, 2>> edges;
    std::set<std::array<const tPoint *, 3>> faces;
    for (tVolElem *e = m->firstVol; e; e = e->next) {
      for (int a = 0; a < 4; a++)
        for (int b = a + 1; b < 4; b++) edges.insert({e->vertex[a], e->vertex[b]});
      for (int i = 0; i < 4; i++)
        faces.insert({e->vertex[Mesh_FaceSlots[i][0]], e->vertex[Mesh_FaceSlots[i][1]],
                      e->vertex[Mesh_FaceSlots[i][2]]});
    }
    long chi = (long)m->nPoints - (long)edges.size() + (long)faces.size() - m->nVol;
    EXPECT_EQ(chi, 1);
    EXPECT_EQ((long)faces.size(), 2L * m->nVol + m->nSurf / 2);
    // The boundary surface is a sphere: V - E + F = 2 over the triangles.
    std::set<const tPoint *> bpts;
    std::set<std::array<const tPoint *, 2>> bedges;
    for (tSurfElem *s = m->firstSurf; s; s = s->next) {
      for (int a = 0; a < 3; a++) {
        bpts.insert(s->vertex[a]);
        for (int b = a + 1; b < 3; b++) bedges.insert({s->vertex[a], s->vertex[b]});
      }
    }
    EXPECT_EQ((long)bpts.size() - (long)bedges.size() + m->nSurf, 2);
    Mesh_Free(m);
  }
}

TEST(Lattice, ChannelAndRefusedCounts) {
  tLatticeBox ch = Lattice_Channel(31, 4);
  EXPECT_EQ(ch.nx, 31);
  EXPECT_EQ(ch.ny, 4);
  EXPECT_EQ(ch.nz, 4);
  EXPECT_EQ(ch.x0, -3.0);
  EXPECT_EQ(ch.x1, 3.0);
  EXPECT_EQ(ch.y0, 0.0);
  EXPECT_EQ(ch.y1, 0.1);
  EXPECT_EQ(ch.z0, 0.0);
  EXPECT_EQ(ch.z1, 0.1);
  EXPECT_EQ(ch.sideXMin, 1);
  EXPECT_EQ(ch.sideXMax, 2);
  EXPECT_EQ(ch.sideOther, 3);
  tMesh *m = Lattice_Build(&ch);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nVol, 6 * 30 * 9);
  Mesh_Free(m);
  EXPECT_EQ(Lattice_Build(nullptr), nullptr);
  for (tCase bad : {tCase{1, 3, 3}, tCase{3, 0, 3}, tCase{3, 3, -2}}) {
    tLatticeBox b = boxOf(bad);
    EXPECT_EQ(Lattice_Build(&b), nullptr);
  }
  tLatticeBox huge = boxOf({2000, 2000, 2000});
  std::string out;
  out = Captured([&] { EXPECT_EQ(Lattice_Build(&huge), nullptr); });
  EXPECT_EQ(out, "Error (Lattice_Build): lattice of 2000 x 2000 x 2000 points is too large\n");
}

}  // namespace
