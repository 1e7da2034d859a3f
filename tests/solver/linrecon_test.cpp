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
// conserved state at the centroid of each of its four faces (by the mesh's
// face slots).
struct tLiteral {
  std::vector<std::array<std::array<double, 5>, 4>> face;
};

void FaceCentroid(const tVolElem *e, int l, double *f) {
  for (int a = 0; a < 3; a++) f[a] = 0;
  for (int v = 0; v < 3; v++)
    for (int a = 0; a < 3; a++) f[a] += (&e->vertex[Mesh_FaceSlots[l][v]]->x)[a] / 3;
}

void OutwardNormal(const tVolElem *e, int l, double *n) {
  const int *q = Mesh_FaceSlots[l];
  Geom_FaceNormal(&e->vertex[q[0]]->x, &e->vertex[q[1]]->x, &e->vertex[q[2]]->x,
                  &e->vertex[3 - l]->x, n);
}

// Barth-Jespersen: the largest phi <= 1 with w + phi d in [lo, hi] for
// every change d.
double BarthFactor(double w, double lo, double hi, const std::vector<double> &d) {
  double phi = 1;
  for (double x : d) {
    if (x > 0) phi = std::min(phi, (hi - w) / x);
    if (x < 0) phi = std::min(phi, (lo - w) / x);
  }
  return phi;
}

// The largest t in [0, 1] (by bisection) with density and pressure of c +
// t d at least share times the cell's: the set of such t runs from 0.
double Admissible(const double *c, const double *d, double share) {
  auto fits = [&](double t) {
    double q[5];
    for (int v = 0; v < 5; v++) q[v] = c[v] + t * d[v];
    return q[0] >= share * c[0] && PressureOf(q, kKappa) >= share * PressureOf(c, kKappa);
  };
  if (fits(1)) return 1;
  double lo = 0, hi = 1;
  for (int i = 0; i < 200; i++) {
    double mid = 0.5 * (lo + hi);
    (fits(mid) ? lo : hi) = mid;
  }
  return lo;
}

// Least squares over the cell and the points behind its faces (the
// neighbours' centroids, or the centroid mirrored in a boundary face with
// the cell's own value); Barth-Jespersen over the face centroids for each
// primitive; the velocity's slopes then scaled by the least factor that
// keeps each face's normal velocity within the cell's and neighbours'
// velocities along that normal; the conserved face states shifted onto the
// cell's mean and drawn towards it until every face has a thousandth of the
// cell's density and pressure.
tLiteral LiteralRecon(const tSolver *s) {
  auto index = Indices(s);
  uint32_t n = s->nElems;
  std::vector<std::array<double, 5>> w(n);
  std::vector<std::array<double, 3>> centre(n);
  for (uint32_t k = 0; k < n; k++) {
    Primitive(s->elems[k].state, w[k].data());
    Centroid(s->elems[k].elem, centre[k].data());
  }
  tLiteral r;
  r.face.resize(n);
  for (uint32_t k = 0; k < n; k++) {
    const tVolElem *e = s->elems[k].elem;
    const double *c = centre[k].data();
    std::vector<std::array<double, 3>> at = {{c[0], c[1], c[2]}};
    std::vector<uint32_t> who = {k};
    std::vector<uint32_t> cells = {k};  // the cell and its neighbours (no ghosts)
    double f[4][3], nrm[4][3];
    for (int l = 0; l < 4; l++) {
      FaceCentroid(e, l, f[l]);
      OutwardNormal(e, l, nrm[l]);
      std::array<double, 3> p;
      if (e->neighbour[l]) {
        who.push_back(index.at(e->neighbour[l]));
        cells.push_back(who.back());
        p = centre[who.back()];
      } else {
        double d = 0;
        for (int a = 0; a < 3; a++) d += (f[l][a] - c[a]) * nrm[l][a];
        for (int a = 0; a < 3; a++) p[a] = c[a] + 2 * d * nrm[l][a];
        who.push_back(k);
      }
      at.push_back(p);
    }
    double slope[5][3];
    for (int v = 0; v < 5; v++) {
      std::array<std::array<double, 4>, 4> m{};
      std::array<double, 4> b{};
      double lo = w[k][v], hi = lo;
      for (size_t i = 0; i < at.size(); i++) {
        double row[4] = {1, at[i][0] - c[0], at[i][1] - c[1], at[i][2] - c[2]};
        double u = w[who[i]][v];
        lo = std::min(lo, u), hi = std::max(hi, u);
        for (int a = 0; a < 4; a++) {
          b[a] += row[a] * u;
          for (int q = 0; q < 4; q++) m[a][q] += row[a] * row[q];
        }
      }
      Solve4(m, b);
      std::vector<double> d;
      for (int l = 0; l < 4; l++) d.push_back(b[1] * (f[l][0] - c[0]) + b[2] * (f[l][1] - c[1]) +
                                              b[3] * (f[l][2] - c[2]));
      double phi = BarthFactor(w[k][v], lo, hi, d);
      for (int a = 0; a < 3; a++) slope[v][a] = phi * b[a + 1];
    }
    double normal = 1;
    for (int l = 0; l < 4; l++) {
      auto along = [&](const double *v) { return v[0] * nrm[l][0] + v[1] * nrm[l][1] + v[2] * nrm[l][2]; };
      double lo = 1e300, hi = -1e300;
      for (uint32_t j : cells) lo = std::min(lo, along(&w[j][1])), hi = std::max(hi, along(&w[j][1]));
      double dv[3];
      for (int a = 0; a < 3; a++)
        dv[a] = slope[a + 1][0] * (f[l][0] - c[0]) + slope[a + 1][1] * (f[l][1] - c[1]) +
                slope[a + 1][2] * (f[l][2] - c[2]);
      normal = std::min(normal, BarthFactor(along(&w[k][1]), lo, hi, {along(dv)}));
    }
    for (int v = 1; v <= 3; v++)
      for (int a = 0; a < 3; a++) slope[v][a] *= normal;
    double q[4][5], mean[5] = {0, 0, 0, 0, 0};
    for (int l = 0; l < 4; l++) {
      double u[5];
      for (int v = 0; v < 5; v++) {
        u[v] = w[k][v];
        for (int a = 0; a < 3; a++) u[v] += slope[v][a] * (f[l][a] - c[a]);
      }
      tPrim p = {u[0], u[1], u[2], u[3], u[4]};
      Conserved(p, kKappa, q[l]);
      for (int v = 0; v < 5; v++) mean[v] += q[l][v] / 4;
    }
    const double *cell = s->elems[k].state;
    double d[4][5], theta = 1;
    for (int l = 0; l < 4; l++) {
      for (int v = 0; v < 5; v++) d[l][v] = q[l][v] - mean[v];
      theta = std::min(theta, Admissible(cell, d[l], 1e-3));
    }
    for (int l = 0; l < 4; l++)
      for (int v = 0; v < 5; v++) r.face[k][l][v] = cell[v] + theta * d[l][v];
  }
  return r;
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
      double n[3], F[5];
      Geom_FaceNormal(a, b, d, &e->vertex[3 - l]->x, n);
      const double *q = r.face[k][l].data();
      if (e->neighbour[l]) {
        const tVolElem *o = e->neighbour[l];
        uint32_t j = index.at(o);
        int back = 0;  // the neighbour's face slot of this face
        for (int m = 0; m < 4; m++)
          if (o->neighbour[m] == e) back = m;
        s->flux(s, q, r.face[j][back].data(), n, F);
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

// The face states of random states: their mean is the cell's state (the
// shift), every face keeps at least a thousandth of the cell's density and
// pressure (the scaling), and the scaling is at work somewhere. Before
// these rules, cells next to a near vacuum had face states with 15 times
// their energy.
TEST(LinReconTest, FaceStatesAverageToTheCellAndStayPositive) {
  tMesh *m = JitteredBox(6, 0.3, 21);
  tSolver *s = Second(m);
  ASSERT_NE(s, nullptr);
  RandomStates(s, 5, 0.01);
  LinRecon_Update(s, nullptr);
  const tLinRecon *r = s->linear;
  for (uint32_t k = 0; k < s->nElems; k++) {
    const double *c = s->elems[k].state;
    for (int v = 0; v < 5; v++) {
      double mean = 0, scale = std::fabs(c[v]) + std::fabs(c[4]);
      for (int slot = 0; slot < 4; slot++) mean += r->face[k][slot][v] / 4;
      EXPECT_NEAR(mean, c[v], 1e-12 * scale) << "cell " << k << " variable " << v;
    }
    for (int slot = 0; slot < 4; slot++) {
      const double *q = r->face[k][slot];
      EXPECT_GE(q[0], 1e-3 * c[0] * (1 - 1e-9)) << "cell " << k;
      EXPECT_GE(PressureOf(q, kKappa), 1e-3 * PressureOf(c, kKappa) * (1 - 1e-6)) << "cell " << k;
    }
  }
  EXPECT_GT(LinRecon_Fallbacks(s), 0u);  // the scaling is at work, not idle
  Mesh_Free(m);
}

// A uniform density and pressure with random velocities (the shift then
// leaves every face's velocity as the limiter made it): each velocity
// component at every face within the range of the cell and its face
// neighbours, and the normal velocity at each face within the range of
// their velocities along that face's normal, which limiting the components
// alone breaks; the normal bound at work at many faces.
TEST(LinReconTest, FaceVelocitiesKeepWithinTheNeighboursAlongEveryNormal) {
  tMesh *m = JitteredBox(6, 0.3, 21);
  tSolver *s = Second(m);
  ASSERT_NE(s, nullptr);
  RandomStates(s, 5, 0.3);
  for (uint32_t k = 0; k < s->nElems; k++) {
    double w[5];
    Primitive(s->elems[k].state, w);
    tPrim u = {1, w[1], w[2], w[3], 1};
    Conserved(u, kKappa, s->elems[k].state);
  }
  LinRecon_Update(s, nullptr);
  const tLinRecon *r = s->linear;
  auto index = Indices(s);
  int limited = 0;
  for (uint32_t k = 0; k < s->nElems; k++) {
    const tVolElem *e = s->elems[k].elem;
    std::vector<uint32_t> cells = {k};
    for (int l = 0; l < 4; l++)
      if (e->neighbour[l]) cells.push_back(index.at(e->neighbour[l]));
    for (int l = 0; l < 4; l++) {
      double f[3], n[3], x[3];
      FaceCentroid(e, l, f);
      OutwardNormal(e, l, n);
      Centroid(e, x);
      int slot = -1;  // the slot of face l: its offset leads to the face's centroid
      for (int q = 0; q < 4; q++) {
        double d = 0;
        for (int a = 0; a < 3; a++) d += std::fabs(x[a] + r->offset[k][q][a] - f[a]);
        if (d < 1e-12) slot = q;
      }
      ASSERT_GE(slot, 0);
      double v[3];
      for (int a = 0; a < 3; a++) v[a] = r->face[k][slot][a + 1] / r->face[k][slot][0];
      double un = v[0] * n[0] + v[1] * n[1] + v[2] * n[2], lo = 1e300, hi = -1e300;
      for (uint32_t j : cells) {
        const double *q = s->elems[j].state;
        double o = (q[1] * n[0] + q[2] * n[1] + q[3] * n[2]) / q[0];
        lo = std::min(lo, o), hi = std::max(hi, o);
      }
      for (int a = 0; a < 3; a++) {
        double clo = 1e300, chi = -1e300;
        for (uint32_t j : cells) {
          double u = s->elems[j].state[a + 1] / s->elems[j].state[0];
          clo = std::min(clo, u), chi = std::max(chi, u);
        }
        EXPECT_GE(v[a], clo - 1e-12) << "cell " << k << " component " << a;
        EXPECT_LE(v[a], chi + 1e-12) << "cell " << k << " component " << a;
      }
      EXPECT_GE(un, lo - 1e-12) << "cell " << k << " face " << l;
      EXPECT_LE(un, hi + 1e-12) << "cell " << k << " face " << l;
      limited += std::fabs(un - lo) < 1e-12 || std::fabs(un - hi) < 1e-12;
    }
  }
  EXPECT_GT(limited, (int)s->nElems / 4);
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
