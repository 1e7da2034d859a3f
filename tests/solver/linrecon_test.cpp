// The limited linear reconstruction: gradients exact for linear fields,
// face offsets that reach the face centroids, every face state within the
// range of its cell and the face neighbours on random states, the fallback
// at a neighbour of negative pressure, and the second-order face loop
// against a literal one (reconstruction written out per cell from the
// mesh's own topology, the flux face by face); the pool refusing at each of
// its allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "linrecon.h"
#include "memory.h"
#include "solvertest.h"

namespace {

const double kKappa = 1.4;

// A box lattice [0,1]^3 of n points a side, every vertex moved by up to
// jitter of the spacing (0: the plain lattice), walls all round.
tMesh *JitteredBox(int n, double jitter, uint64_t seed) {
  tMesh *m = Box(n, kKappa);
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  double h = jitter / (n - 1);
  for (tPoint *p = m->firstPoint; p; p = p->next) {
    double *x = &p->x;
    for (int a = 0; a < 3; a++)
      if (x[a] > 0 && x[a] < 1) x[a] += h * u(gen);
  }
  return m;
}

tSolver *Second(tMesh *m) {
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, Sides_Create(m), 0.85, Solver_StepEulerCauchy); });
  if (s && !LinRecon_Attach(s)) return nullptr;
  return s;
}

void Primitive(const double *q, double *w) {
  w[0] = q[0];
  for (int a = 0; a < 3; a++) w[a + 1] = q[a + 1] / q[0];
  w[4] = PressureOf(q, kKappa);
}

// Index of every tetrahedron in elems.
std::map<const tVolElem *, uint32_t> Indices(const tSolver *s) {
  std::map<const tVolElem *, uint32_t> index;
  for (uint32_t k = 0; k < s->nElems; k++) index[s->elems[k].elem] = k;
  return index;
}

// Solves the 4 x 4 system m x = b by Gauss-Jordan with partial pivoting.
void Solve4(std::array<std::array<double, 4>, 4> m, std::array<double, 4> &b) {
  for (int c = 0; c < 4; c++) {
    int p = c;
    for (int r = c + 1; r < 4; r++)
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    std::swap(m[c], m[p]);
    std::swap(b[c], b[p]);
    for (int r = 0; r < 4; r++) {
      if (r == c) continue;
      double f = m[r][c] / m[c][c];
      for (int k = 0; k < 4; k++) m[r][k] -= f * m[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int c = 0; c < 4; c++) b[c] /= m[c][c];
}

// The reconstruction written out per cell from the mesh's topology: the
// primitives, their limited slopes and the cell's centroid, so that the
// face value at x is w + slope (x - centre).
struct tLiteral {
  std::vector<std::array<double, 5>> w;
  std::vector<std::array<std::array<double, 3>, 5>> slope;
  std::vector<std::array<double, 3>> centre;
  std::vector<std::array<double, 5>> at(uint32_t k, const double *x) const {
    std::array<double, 5> u;
    for (int v = 0; v < 5; v++) {
      u[v] = w[k][v];
      for (int a = 0; a < 3; a++) u[v] += slope[k][v][a] * (x[a] - centre[k][a]);
    }
    return {u};
  }
};

void FaceCentroid(const tVolElem *e, int l, double *f) {
  for (int a = 0; a < 3; a++) f[a] = 0;
  for (int v = 0; v < 3; v++)
    for (int a = 0; a < 3; a++) f[a] += (&e->vertex[Mesh_FaceSlots[l][v]]->x)[a] / 3;
}

// Least squares over the cell and the points behind its faces (the
// neighbours' centroids, or the centroid mirrored in a boundary face with
// the cell's own value), then Barth-Jespersen over the face centroids.
tLiteral LiteralRecon(const tSolver *s) {
  tLiteral r;
  auto index = Indices(s);
  uint32_t n = s->nElems;
  r.w.resize(n), r.slope.resize(n), r.centre.resize(n);
  for (uint32_t k = 0; k < n; k++) {
    Primitive(s->elems[k].state, r.w[k].data());
    Centroid(s->elems[k].elem, r.centre[k].data());
  }
  for (uint32_t k = 0; k < n; k++) {
    const tVolElem *e = s->elems[k].elem;
    const double *c = r.centre[k].data();
    std::vector<std::array<double, 3>> at = {{c[0], c[1], c[2]}};
    std::vector<uint32_t> who = {k};
    for (int l = 0; l < 4; l++) {
      std::array<double, 3> p;
      if (e->neighbour[l]) {
        who.push_back(index.at(e->neighbour[l]));
        p = r.centre[who.back()];
      } else {
        double f[3], nrm[3], d = 0;
        FaceCentroid(e, l, f);
        const int *q = Mesh_FaceSlots[l];
        Geom_FaceNormal(&e->vertex[q[0]]->x, &e->vertex[q[1]]->x, &e->vertex[q[2]]->x,
                        &e->vertex[3 - l]->x, nrm);
        for (int a = 0; a < 3; a++) d += (f[a] - c[a]) * nrm[a];
        for (int a = 0; a < 3; a++) p[a] = c[a] + 2 * d * nrm[a];
        who.push_back(k);
      }
      at.push_back(p);
    }
    for (int v = 0; v < 5; v++) {
      std::array<std::array<double, 4>, 4> m{};
      std::array<double, 4> b{};
      double lo = r.w[k][v], hi = lo;
      for (size_t i = 0; i < at.size(); i++) {
        double row[4] = {1, at[i][0] - c[0], at[i][1] - c[1], at[i][2] - c[2]};
        double u = r.w[who[i]][v];
        lo = std::min(lo, u), hi = std::max(hi, u);
        for (int a = 0; a < 4; a++) {
          b[a] += row[a] * u;
          for (int q = 0; q < 4; q++) m[a][q] += row[a] * row[q];
        }
      }
      Solve4(m, b);
      double phi = 1;
      for (int l = 0; l < 4; l++) {
        double f[3], d = 0;
        FaceCentroid(e, l, f);
        for (int a = 0; a < 3; a++) d += b[a + 1] * (f[a] - c[a]);
        if (d > 0) phi = std::min(phi, (hi - r.w[k][v]) / d);
        if (d < 0) phi = std::min(phi, (lo - r.w[k][v]) / d);
      }
      for (int a = 0; a < 3; a++) r.slope[k][v][a] = phi * b[a + 1];
    }
  }
  return r;
}

// The conserved state of primitives u, or the cell's own when u's density
// or pressure is not positive.
void FaceState(const std::array<double, 5> &u, const double *cell, double *q) {
  if (!(u[0] > 0 && u[4] > 0)) {
    for (int i = 0; i < 5; i++) q[i] = cell[i];
    return;
  }
  tPrim p = {u[0], u[1], u[2], u[3], u[4]};
  Conserved(p, kKappa, q);
}

// The second-order residual cell by cell: every face's flux between the two
// reconstructions at its centroid (or the owner's and the boundary rule).
std::vector<std::vector<double>> LiteralResidual(const tSolver *s) {
  tLiteral r = LiteralRecon(s);
  auto index = Indices(s);
  std::vector<std::vector<double>> out(s->nElems, std::vector<double>(5, 0.0));
  for (uint32_t k = 0; k < s->nElems; k++) {
    const tVolElem *e = s->elems[k].elem;
    for (int l = 0; l < 4; l++) {
      const int *c = Mesh_FaceSlots[l];
      const double *a = &e->vertex[c[0]]->x, *b = &e->vertex[c[1]]->x, *d = &e->vertex[c[2]]->x;
      double n[3], F[5], f[3], q[5];
      Geom_FaceNormal(a, b, d, &e->vertex[3 - l]->x, n);
      FaceCentroid(e, l, f);
      FaceState(r.at(k, f)[0], s->elems[k].state, q);
      if (e->neighbour[l]) {
        uint32_t j = index.at(e->neighbour[l]);
        double qn[5];
        FaceState(r.at(j, f)[0], s->elems[j].state, qn);
        s->flux(s, q, qn, n, F);
      } else {
        const tBoundSide &side = s->sides[e->boundary[l]->side - 1];
        if (side.kind == SIDE_WALL) {
          F[0] = F[4] = 0;
          for (int i = 0; i < 3; i++) F[i + 1] = PressureOf(q, kKappa) * n[i];
        } else {
          double g[5];
          ReferenceGhost(side, q, n, kKappa, g);
          s->flux(s, q, g, n, F);
        }
      }
      for (int i = 0; i < 5; i++) out[k][i] += F[i] * Geom_TriangleArea(a, b, d);
    }
    for (int i = 0; i < 5; i++) out[k][i] /= Volume(e);
  }
  return out;
}

}  // namespace

// A linear field: interior cells' gradients exact; every cell's offsets
// lead from its centroid to the centroids of its four faces.
TEST(LinReconTest, GradientsOfLinearFieldsAndFaceOffsetsAreExact) {
  for (double jitter : {0.0, 0.3}) {
    tMesh *m = JitteredBox(5, jitter, 3);
    tSolver *s = Second(m);
    ASSERT_NE(s, nullptr);
    const double g[3] = {0.7, -0.4, 0.25};
    std::vector<double> u(s->nElems);
    std::vector<std::array<double, 3>> c(s->nElems);
    for (uint32_t k = 0; k < s->nElems; k++) {
      Centroid(s->elems[k].elem, c[k].data());
      u[k] = 2 + g[0] * c[k][0] + g[1] * c[k][1] + g[2] * c[k][2];
    }
    const tLinRecon *r = s->linear;
    int interior = 0;
    for (uint32_t k = 0; k < s->nElems; k++) {
      const tVolElem *e = s->elems[k].elem;
      bool inside = true;
      for (int l = 0; l < 4; l++) inside = inside && e->neighbour[l];
      // The face centroids, from the mesh's face slots.
      std::vector<std::array<double, 3>> faces;
      for (int l = 0; l < 4; l++) {
        std::array<double, 3> f = {0, 0, 0};
        for (int v = 0; v < 3; v++)
          for (int a = 0; a < 3; a++) f[a] += (&e->vertex[Mesh_FaceSlots[l][v]]->x)[a] / 3;
        faces.push_back(f);
      }
      for (int slot = 0; slot < 4; slot++) {
        ASSERT_EQ(r->slots[k], 4);
        double best = 1e9;
        for (const auto &f : faces) {
          double d = 0;
          for (int a = 0; a < 3; a++) d += std::fabs(c[k][a] + r->offset[k][slot][a] - f[a]);
          best = std::min(best, d);
        }
        EXPECT_LT(best, 1e-12) << "cell " << k << " slot " << slot;
      }
      if (!inside) continue;
      interior++;
      const tReconGradient *w = r->gradient;
      for (int a = 0; a < 3; a++) {
        double grad = w->self[k][a] * u[k];
        for (int l = 0; l < 4; l++) grad += w->w[k][l][a] * u[w->nb[k][l]];
        EXPECT_NEAR(grad, g[a], 1e-10) << "cell " << k << " jitter " << jitter;
      }
    }
    EXPECT_GT(interior, 0);
    Mesh_Free(m);
  }
}

// Random states (limiter active almost everywhere) and a smooth field
// (mostly inactive) on a jittered box with physical and fixed inlets and
// outlets and walls: the face loop's residual is the literal one up to the
// rounding of the two orders of operations (the same flux function).
TEST(LinReconTest, SecondOrderResidualIsTheLiteralOne) {
  struct {
    const char *name;
    bool smooth;
    int fixedInlet;
  } const cases[] = {{"random, physical inlet", false, 0}, {"smooth, fixed inlet", true, 1}};
  for (const auto &c : cases) {
    tMesh *m = JitteredBox(5, 0.3, 7);
    tBoundSide *sides = Sides_Create(m);
    Sides_SetInlet(sides, 1, 1.0, 1.5, 0.2, 0, 1.0, c.fixedInlet, kKappa);
    Sides_SetOutlet(sides, 2, 0.8, 0.5, 0, -0.3, 0.7, 1 - c.fixedInlet, kKappa);
    tSolver *s = nullptr;
    Capture([&] { s = Solver_Create(m, sides, 0.85, Solver_StepEulerCauchy); });
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(LinRecon_Attach(s), 1);
    if (c.smooth) {
      for (uint32_t k = 0; k < s->nElems; k++) {
        double x[3];
        Centroid(s->elems[k].elem, x);
        tPrim w = {1 + 0.3 * std::sin(2 * x[0] + x[1]), 0.4 + 0.2 * x[2], -0.1 * x[0], 0.3 * x[1],
                   1 + 0.2 * std::cos(x[0] - 2 * x[2])};
        Conserved(w, kKappa, s->elems[k].state);
      }
    } else {
      RandomStates(s, 13, 0.3);
    }
    auto expect = LiteralResidual(s);
    for (uint32_t k = 0; k < s->nElems; k++)
      for (int i = 0; i < 5; i++) s->elems[k].resid[i] = 0;
    Solver_Residual(s);
    double worst = 0;
    for (uint32_t k = 0; k < s->nElems; k++)
      worst = std::max(worst, FluxDifference(s->elems[k].resid, expect[k].data()));
    EXPECT_LT(worst, 1e-8) << c.name;
    EXPECT_EQ(LinRecon_Fallbacks(s), 0u) << c.name;
    Mesh_Free(m);
  }
}

// Every face state of random states lies within the range of its cell and
// the cell's face neighbours, variable by variable.
TEST(LinReconTest, FaceStatesKeepWithinTheRangeOfTheNeighbours) {
  tMesh *m = JitteredBox(6, 0.3, 21);
  tSolver *s = Second(m);
  ASSERT_NE(s, nullptr);
  RandomStates(s, 5, 0.3);
  LinRecon_Update(s, nullptr);
  const tLinRecon *r = s->linear;
  int limited = 0;
  for (uint32_t k = 0; k < s->nElems; k++) {
    double lo[5], hi[5], w[5];
    Primitive(s->elems[k].state, w);
    for (int v = 0; v < 5; v++) lo[v] = hi[v] = w[v];
    for (int l = 0; l < 4; l++) {
      int32_t j = r->gradient->nb[k][l];
      if (j < 0) continue;
      double u[5];
      Primitive(s->elems[j].state, u);
      for (int v = 0; v < 5; v++) lo[v] = std::min(lo[v], u[v]), hi[v] = std::max(hi[v], u[v]);
    }
    for (int slot = 0; slot < 4; slot++) {
      double u[5];
      Primitive(r->face[k][slot], u);
      for (int v = 0; v < 5; v++) {
        double tol = 1e-12 * (std::fabs(hi[v]) + std::fabs(lo[v]) + 1);
        EXPECT_GE(u[v], lo[v] - tol) << "cell " << k << " variable " << v;
        EXPECT_LE(u[v], hi[v] + tol) << "cell " << k << " variable " << v;
        limited += std::fabs(u[v] - hi[v]) < tol || std::fabs(u[v] - lo[v]) < tol;
      }
    }
  }
  EXPECT_GT(limited, (int)s->nElems);  // the limiter is at work, not idle
  Mesh_Free(m);
}

// A neighbour with negative pressure (a state on its way to a blow-up)
// lets the slope reach below zero: those faces take the cell's own state,
// and are counted in every pass.
TEST(LinReconTest, NonPositiveFaceStatesFallBackToTheCellAndAreCounted) {
  tMesh *m = JitteredBox(4, 0.0, 1);
  tSolver *s = Second(m);
  ASSERT_NE(s, nullptr);
  for (uint32_t k = 0; k < s->nElems; k++) {
    double x[3];
    Centroid(s->elems[k].elem, x);
    tPrim w = {1, 0, 0, 0, 0.1 + x[0]};
    Conserved(w, kKappa, s->elems[k].state);
  }
  uint32_t bad = 0;
  for (int l = 0; l < 4; l++)  // the neighbours of cell 0
    if (s->linear->gradient->nb[0][l] >= 0) bad = s->linear->gradient->nb[0][l];
  tPrim negative = {1, 0, 0, 0, -0.5};
  Conserved(negative, kKappa, s->elems[bad].state);
  LinRecon_Update(s, nullptr);
  uint64_t once = LinRecon_Fallbacks(s);
  EXPECT_GT(once, 0u);
  const tLinRecon *r = s->linear;
  for (uint32_t k = 0; k < s->nElems; k++) {
    if (k == bad) continue;
    for (int slot = 0; slot < 4; slot++) {
      const double *q = r->face[k][slot];
      EXPECT_GT(q[0], 0) << k;
      EXPECT_GT(PressureOf(q, kKappa), 0) << k;
    }
  }
  LinRecon_Update(s, nullptr);
  EXPECT_EQ(LinRecon_Fallbacks(s), 2 * once);
  // Parts of a run count their own cells alone: two complementary masks
  // share the count between them, whichever cell holds the fallbacks.
  std::vector<uint8_t> mask(s->nElems);
  auto countWith = [&](auto own) {
    for (uint32_t k = 0; k < s->nElems; k++) mask[k] = own(k);
    s->linear->counted = mask.data();
    s->linear->fallbacks = 0;
    LinRecon_Update(s, nullptr);
    return LinRecon_Fallbacks(s);
  };
  uint64_t even = countWith([](uint32_t k) { return k % 2 == 0; });
  uint64_t odd = countWith([](uint32_t k) { return k % 2 == 1; });
  EXPECT_EQ(even + odd, once);
  EXPECT_EQ(countWith([](uint32_t) { return false; }), 0u);
  s->linear->counted = nullptr;
  tSolver first = *s;
  first.linear = nullptr;
  EXPECT_EQ(LinRecon_Fallbacks(&first), 0u);
  EXPECT_EQ(LinRecon_Fallbacks(nullptr), 0u);
  Mesh_Free(m);
}

// The pool refusing at each allocation of the attachment: no second order
// (the solver stays first order, its face loop as before), the pool sound;
// with enough arenas it attaches.
TEST(LinReconTest, RefusedMemoryAtEachAllocationLeavesTheSolverFirstOrder) {
  tMesh *m = Box(6, kKappa);
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, Sides_Create(m), 0.85, Solver_StepEulerCauchy); });
  ASSERT_NE(s, nullptr);
  int attached = 0;
  int refusals = ArenaSweep([&] { return (attached = LinRecon_Attach(s)) != 0; },
                            [&](bool made, const std::string &out) {
                              if (!made) {
                                EXPECT_EQ(s->linear, nullptr);
                                EXPECT_NE(out.find("Error (Memory_Get): Not enough memory\n"),
                                          std::string::npos)
                                    << out;
                              }
                              EXPECT_EQ(Memory_Check(), 1);
                            });
  EXPECT_GE(refusals, 3);
  ASSERT_EQ(attached, 1);
  EXPECT_NE(s->linear, nullptr);
  EXPECT_EQ(LinRecon_Attach(nullptr), 0);
  Mesh_Free(m);
}
