// The least-squares reconstruction at the cells of a lattice: weights that
// sum to one, linear fields kept exactly, boundary cells left as they are,
// the scatter as the exact transpose of the gather, the grid-scale pattern
// of alternating tetrahedra damped, and no reconstruction without a solver.
#include "recon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "lattice.h"
#include "solvertest.h"

namespace {

struct tLatticeSolver {
  tMesh *mesh = nullptr;
  tSolver *solver = nullptr;
  tRecon *recon = nullptr;
  std::vector<std::array<double, 3>> centre;

  tLatticeSolver() {
    // Uneven spacings, so that no fit is symmetric by accident.
    tLatticeBox box = {5, 4, 4, 0.0, 1.0, -0.5, 0.7, 0.0, 0.45, 1, 2, 3};
    mesh = Lattice_Build(&box);
    Capture([&] { solver = Solver_Create(mesh, Sides_Create(mesh), 0.85, nullptr); });
    recon = Recon_Create(solver);
    for (uint32_t k = 0; k < solver->nElems; k++) {
      double c[3];
      Centroid(solver->elems[k].elem, c);
      centre.push_back({c[0], c[1], c[2]});
    }
  }
  ~tLatticeSolver() {
    Recon_Free(recon);
    Mesh_Free(mesh);
  }
  bool interior(uint32_t k) const { return recon->nb[k][3] >= 0; }
};

TEST(Recon, WeightsSumToOneAndLinearFieldsStayExact) {
  tLatticeSolver c;
  ASSERT_NE(c.recon, nullptr);
  uint32_t n = c.solver->nElems, interior = 0;
  std::vector<double> in(3 * n), out(3 * n);
  for (uint32_t k = 0; k < n; k++) {
    const double *x = c.centre[k].data();
    in[3 * k] = 1 + 2 * x[0] - x[1] + 0.5 * x[2];
    in[3 * k + 1] = -3 * x[2];
    in[3 * k + 2] = 7;
  }
  Recon_Gather(c.recon, in.data(), out.data());
  for (uint32_t k = 0; k < n; k++) {
    double sum = 0;
    for (double w : c.recon->w[k]) sum += w;
    EXPECT_NEAR(sum, 1.0, 1e-13) << k;
    for (int a = 0; a < 3; a++) EXPECT_NEAR(out[3 * k + a], in[3 * k + a], 1e-13) << k;
    if (c.interior(k)) {
      interior++;
      EXPECT_LT(c.recon->w[k][0], 1.0) << k;
    } else {
      // Fewer than five points: the fit passes through the cell's value.
      EXPECT_EQ(c.recon->w[k][0], 1.0) << k;
      for (int j = 1; j < 5; j++) EXPECT_EQ(c.recon->w[k][j], 0.0) << k;
    }
  }
  EXPECT_GT(interior, 0u);
}

TEST(Recon, ScatterIsTheTransposeOfGather) {
  tLatticeSolver c;
  uint32_t n = c.solver->nElems;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> a(3 * n), b(3 * n), ga(3 * n), sb(3 * n, 0.0);
  for (double &v : a) v = u(rng);
  for (double &v : b) v = u(rng);
  Recon_Gather(c.recon, a.data(), ga.data());
  Recon_Scatter(c.recon, b.data(), sb.data());
  double left = 0, right = 0, sumB = 0, sumSb = 0;
  for (uint32_t i = 0; i < 3 * n; i++) {
    left += ga[i] * b[i];
    right += a[i] * sb[i];
    sumB += b[i];
    sumSb += sb[i];
  }
  EXPECT_NEAR(left, right, 1e-12 * std::fabs(left));
  // The scatter keeps each sum (the weights of a cell sum to one).
  EXPECT_NEAR(sumSb, sumB, 1e-12 * n);
}

TEST(Recon, AlternatingPatternIsDamped) {
  // Each lattice cube holds six tetrahedra in a fixed order: a pattern of
  // +1 and -1 on alternate ones is as grid-scale as a field gets.
  tLatticeSolver c;
  uint32_t n = c.solver->nElems;
  std::vector<double> in(3 * n), out(3 * n);
  for (uint32_t k = 0; k < n; k++) in[3 * k] = in[3 * k + 1] = in[3 * k + 2] = k % 2 ? 1 : -1;
  Recon_Gather(c.recon, in.data(), out.data());
  double before = 0, after = 0;
  for (uint32_t k = 0; k < n; k++)
    if (c.interior(k)) before += in[3 * k] * in[3 * k], after += out[3 * k] * out[3 * k];
  EXPECT_LT(after, 0.5 * before);
}

TEST(Recon, NoSolverGivesNone) {
  EXPECT_EQ(Recon_Create(nullptr), nullptr);
  Recon_Free(nullptr);
}

}  // namespace
