// The limited linear reconstruction: gradients exact for linear fields,
// face offsets that reach the face centroids, every face state within the
// range of its cell and the face neighbours on random states, the fallback
// at a neighbour of negative pressure, and the second-order face loop
// against a literal one (reconstruction written out per cell from the
// mesh's own topology, the flux face by face).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "linrecon.h"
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
        ASSERT_GE(r->slot[k][slot], 0);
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
