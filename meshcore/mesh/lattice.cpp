// Box lattice: a conforming tetrahedral mesh of a box for tests, benchmarks
// and the channel computations.
//
// Every cube of the lattice is split into the 6 tetrahedra around its main
// diagonal from corner (0,0,0) to corner (1,1,1): tetrahedron (a, b, c) for
// each order of the axes is c000, c000 + e_a, c000 + e_a + e_b, c111. The
// split is the same in every cube, so each square between two cubes is cut
// along the same diagonal from both sides and the faces match. On the six
// box faces each square is cut along the diagonal from its low to its high
// corner, into the two triangles that are faces of the adjacent tetrahedra.
//
// Creation order (so ranks are predictable): points with x fastest, then y,
// then z; tetrahedra per cube in the same order, 6 per cube in the axis
// orders xyz, xzy, yxz, yzx, zxy, zyx; triangles by box face (x min, x max,
// y min, y max, z min, z max), squares with the lower in-plane axis fastest,
// two triangles per square. Counts: nx ny nz points, 6 (nx-1)(ny-1)(nz-1)
// tetrahedra, 4 ((nx-1)(ny-1) + (ny-1)(nz-1) + (nx-1)(nz-1)) triangles, and
// a closed lattice has 2 nVol + nSurf / 2 faces.
#include "lattice.h"

#include <climits>

#include "console.h"
#include "memory.h"

namespace {

struct tGrid {
  const tLatticeBox *box;
  tMesh *mesh;
  tPoint **points;  // by index i + nx (j + ny k)
  int n[3];         // points per axis
};

}  // namespace

static const int kAxisOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                      {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

tLatticeBox Lattice_Channel(int nx, int nyz) {
  tLatticeBox box;
  box.nx = nx;
  box.ny = nyz;
  box.nz = nyz;
  box.x0 = -3.0;
  box.x1 = 3.0;
  box.y0 = 0.0;
  box.y1 = 0.1;
  box.z0 = 0.0;
  box.z1 = 0.1;
  box.sideXMin = 1;
  box.sideXMax = 2;
  box.sideOther = 3;
  return box;
}

// Coordinate of index i of n points from a0 to a1, computed afresh.
static double coord(double a0, double a1, int i, int n) {
  return a0 + i * (a1 - a0) / (n - 1);
}

static tPoint *at(const tGrid *g, const int *idx) {
  return g->points[idx[0] + static_cast<int64_t>(g->n[0]) * (idx[1] + static_cast<int64_t>(g->n[1]) * idx[2])];
}

static bool addPoints(tGrid *g) {
  const tLatticeBox *b = g->box;
  int64_t index = 0;
  for (int k = 0; k < b->nz; k++) {
    for (int j = 0; j < b->ny; j++) {
      for (int i = 0; i < b->nx; i++) {
        tPoint *p = Mesh_AddPoint(g->mesh, coord(b->x0, b->x1, i, b->nx),
                                  coord(b->y0, b->y1, j, b->ny), coord(b->z0, b->z1, k, b->nz));
        if (!p) return false;
        g->points[index++] = p;
      }
    }
  }
  return true;
}

// The 6 tetrahedra of the cube whose lowest corner has index base.
static bool addCube(tGrid *g, const int *base) {
  for (int t = 0; t < 6; t++) {
    int idx[3] = {base[0], base[1], base[2]};
    tPoint *c[4];
    c[0] = at(g, idx);
    for (int s = 0; s < 3; s++) {
      idx[kAxisOrders[t][s]]++;
      c[s + 1] = at(g, idx);
    }
    if (!Mesh_AddVolElem(g->mesh, c[0], c[1], c[2], c[3], 0, 0, 0, 0, 0)) return false;
  }
  return true;
}

static bool addCubes(tGrid *g) {
  int base[3];
  for (base[2] = 0; base[2] < g->n[2] - 1; base[2]++) {
    for (base[1] = 0; base[1] < g->n[1] - 1; base[1]++) {
      for (base[0] = 0; base[0] < g->n[0] - 1; base[0]++) {
        if (!addCube(g, base)) return false;
      }
    }
  }
  return true;
}

// The two triangles of the boundary square with lowest corner base, in the
// plane normal to axis d with in-plane axes u < v.
static bool addSquare(tGrid *g, const int *base, int u, int v, int32_t side) {
  int low[3] = {base[0], base[1], base[2]};
  int high[3] = {base[0], base[1], base[2]};
  high[u]++;
  high[v]++;
  const int through[2] = {u, v};
  for (int w : through) {
    int mid[3] = {base[0], base[1], base[2]};
    mid[w]++;
    if (!Mesh_AddSurfElem(g->mesh, at(g, low), at(g, mid), at(g, high), side)) return false;
  }
  return true;
}

// All squares of the box face normal to axis d at index level (0 or n-1).
static bool addFace(tGrid *g, int d, int level, int32_t side) {
  int u = d == 0 ? 1 : 0, v = d == 2 ? 1 : 2;
  int base[3];
  base[d] = level;
  for (base[v] = 0; base[v] < g->n[v] - 1; base[v]++) {
    for (base[u] = 0; base[u] < g->n[u] - 1; base[u]++) {
      if (!addSquare(g, base, u, v, side)) return false;
    }
  }
  return true;
}

static bool addBoundary(tGrid *g) {
  const tLatticeBox *b = g->box;
  for (int d = 0; d < 3; d++) {
    int32_t sideLow = d == 0 ? b->sideXMin : b->sideOther;
    int32_t sideHigh = d == 0 ? b->sideXMax : b->sideOther;
    if (!addFace(g, d, 0, sideLow) || !addFace(g, d, g->n[d] - 1, sideHigh)) return false;
  }
  return true;
}

// Whether the counts of the lattice fit the mesh's 32-bit counters.
static bool fitsCounters(const tLatticeBox *b) {
  int64_t nx = b->nx, ny = b->ny, nz = b->nz;
  int64_t points = nx * ny * nz;
  int64_t vols = 6 * (nx - 1) * (ny - 1) * (nz - 1);
  int64_t surfs = 4 * ((nx - 1) * (ny - 1) + (ny - 1) * (nz - 1) + (nx - 1) * (nz - 1));
  return points <= INT32_MAX && vols <= INT32_MAX && surfs <= INT32_MAX;
}

tMesh *Lattice_Build(const tLatticeBox *box) {
  if (!box || box->nx < 2 || box->ny < 2 || box->nz < 2) return nullptr;
  if (!fitsCounters(box)) {
    Console_Error("Lattice_Build", "lattice of %i x %i x %i points is too large", box->nx,
                  box->ny, box->nz);
    return nullptr;
  }
  tMesh *mesh = Mesh_Create();
  if (!mesh) return nullptr;
  int64_t nPoints = static_cast<int64_t>(box->nx) * box->ny * box->nz;
  tGrid g = {box, mesh, nullptr, {box->nx, box->ny, box->nz}};
  g.points = static_cast<tPoint **>(Memory_Get(static_cast<size_t>(nPoints) * sizeof(tPoint *)));
  bool ok = g.points && addPoints(&g) && addCubes(&g) && addBoundary(&g);
  Memory_Free(g.points);
  if (ok) return mesh;
  Mesh_Free(mesh);
  return nullptr;
}
