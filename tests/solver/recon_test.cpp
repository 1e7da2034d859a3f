// The least-squares reconstruction at the cells of a lattice: linear fields
// kept inside and, near the boundary, the fields its ghosts describe (zero
// on a wall, mirror-symmetric at a symmetry side), the scatter as the exact
// transpose of the gather that keeps sums where every ghost is an outlet,
// the grid-scale pattern of alternating tetrahedra damped, and no
// reconstruction without a solver.
#include "recon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "lattice.h"
#include "solvertest.h"

namespace {

// Sides: 1 x min, 2 x max, 3 the rest, of the kinds given.
struct tLatticeSolver {
  tMesh *mesh = nullptr;
  tSolver *solver = nullptr;
  tRecon *recon = nullptr;
  std::vector<std::array<double, 3>> centre;

  // A moving side's velocity: wallVelocity.
  tLatticeSolver(uint8_t xMin, uint8_t xMax, uint8_t other, const double *wallVelocity = nullptr) {
    // Uneven spacings, so that no fit is symmetric by accident.
    tLatticeBox box = {6, 4, 5, 0.0, 1.0, -0.5, 0.7, 0.0, 0.45, 1, 2, 3};
    mesh = Lattice_Build(&box);
    tBoundSide *sides = Sides_Create(mesh);
    const uint8_t kinds[3] = {xMin, xMax, other};
    for (int s = 0; s < 3; s++) {
      if (kinds[s] == SIDE_OUTLET) Sides_SetOutlet(sides, s + 1, 1, 0, 0, 0, 1, 0, 1.4);
      if (kinds[s] == SIDE_INLET) Sides_SetInlet(sides, s + 1, 1, 0, 0, 0, 1, 0, 1.4);
      if (kinds[s] == SIDE_SYMMETRY) Sides_SetSymmetry(sides, s + 1);
      if (kinds[s] == SIDE_ISOTHERMAL) Sides_SetIsothermal(sides, s + 1, 1.0);
      if (kinds[s] == SIDE_MOVING)
        Sides_SetMoving(sides, s + 1, wallVelocity[0], wallVelocity[1], wallVelocity[2], 0.0);
    }
    Capture([&] { solver = Solver_Create(mesh, sides, 0.85, nullptr); });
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
  uint32_t n() const { return solver->nElems; }
  // 1 when a face of cell k lies on a side of the given number.
  bool touches(uint32_t k, int32_t side) const {
    for (int32_t j = 0; j < solver->nFaces; j++)
      if (solver->faces[j].owner == k && solver->faces[j].side == side) return true;
    return false;
  }
  std::vector<double> gather(const std::vector<double> &in) const {
    std::vector<double> out(in.size());
    Recon_Gather(recon, in.data(), out.data());
    return out;
  }
};

TEST(Recon, LinearFieldsAndTheFieldsOfTheGhostsStayExact) {
  // A wall at x = 0, an outlet at x = 1, symmetry all round: u = (2 x, 0, 0)
  // is zero on the wall and even across every symmetry plane.
  tLatticeSolver c(SIDE_WALL, SIDE_OUTLET, SIDE_SYMMETRY);
  ASSERT_NE(c.recon, nullptr);
  std::vector<double> linear(3 * c.n()), ghostly(3 * c.n(), 0.0);
  for (uint32_t k = 0; k < c.n(); k++) {
    const double *x = c.centre[k].data();
    linear[3 * k] = 1 + 2 * x[0] - x[1] + 0.5 * x[2];
    linear[3 * k + 1] = -3 * x[2];
    linear[3 * k + 2] = 7;
    ghostly[3 * k] = 2 * x[0];
  }
  std::vector<double> a = c.gather(linear), b = c.gather(ghostly);
  uint32_t inside = 0, checked = 0;
  for (uint32_t k = 0; k < c.n(); k++) {
    bool boundary = false;
    for (int j = 0; j < 4; j++) boundary |= c.recon->nb[k][j] < 0;
    if (!boundary) {
      inside++;
      for (int q = 0; q < 3; q++) EXPECT_NEAR(a[3 * k + q], linear[3 * k + q], 1e-13) << k;
    }
    if (c.touches(k, 2)) continue;  // an outlet ghost holds the cell's own value
    checked++;
    for (int q = 0; q < 3; q++) EXPECT_NEAR(b[3 * k + q], ghostly[3 * k + q], 1e-13) << k;
  }
  EXPECT_GT(inside, 0u);
  EXPECT_GT(checked, inside);
}

// A moving wall's ghost holds 2 v_w - v: the gather of a field that takes
// the wall's velocity on the wall gives it back with the cells' biases
// (Recon_AddBias), and its linear part alone without them; walls at rest
// with a temperature are no-slip walls as a wall is. No bias is kept
// without a moving side.
TEST(Recon, AMovingWallsGhostsHoldItsVelocityOnTheFace) {
  const double vw[3] = {0.3, 0.0, 0.0};  // the reconstruction holds a normal part too
  tLatticeSolver moving(SIDE_MOVING, SIDE_OUTLET, SIDE_SYMMETRY, vw);
  tLatticeSolver hot(SIDE_ISOTHERMAL, SIDE_OUTLET, SIDE_SYMMETRY);
  ASSERT_NE(moving.recon, nullptr);
  ASSERT_NE(hot.recon, nullptr);
  EXPECT_GT(moving.recon->nBias, 0u);
  EXPECT_EQ(hot.recon->nBias, 0u);
  EXPECT_EQ(hot.recon->biasCell, nullptr);
  // Zero normal velocity across the symmetry planes y and z, u_x even in
  // them and the wall's on the wall x = 0.
  std::vector<double> field(3 * moving.n(), 0.0), rest(3 * moving.n(), 0.0);
  for (uint32_t k = 0; k < moving.n(); k++) {
    const double *x = moving.centre[k].data();
    field[3 * k] = vw[0] + 2 * x[0];
    rest[3 * k] = 2 * x[0];
  }
  std::vector<double> a = moving.gather(field), b = hot.gather(rest), linear = a;
  Recon_AddBias(moving.recon, a.data());
  uint32_t beside = 0;
  for (uint32_t k = 0; k < moving.n(); k++) {
    if (moving.touches(k, 2)) continue;  // the outlet's ghosts hold the cell's own value
    beside += moving.touches(k, 1);
    for (int q = 0; q < 3; q++) {
      EXPECT_NEAR(a[3 * k + q], field[3 * k + q], 1e-13) << k;
      EXPECT_NEAR(b[3 * k + q], rest[3 * k + q], 1e-13) << k;
    }
    if (moving.touches(k, 1)) {
      EXPECT_GT(std::fabs(linear[3 * k] - field[3 * k]), 1e-3) << k;
    }
  }
  EXPECT_EQ(beside, moving.recon->nBias);
}

TEST(Recon, ScatterIsTheTransposeOfGatherAndKeepsSumsAtOutlets) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  for (uint8_t kind : {SIDE_WALL, SIDE_SYMMETRY, SIDE_OUTLET}) {
    SCOPED_TRACE(kind);
    tLatticeSolver c(kind, kind, kind);
    std::vector<double> a(3 * c.n()), b(3 * c.n()), sb(3 * c.n(), 0.0);
    for (double &v : a) v = u(rng);
    for (double &v : b) v = u(rng);
    std::vector<double> ga = c.gather(a);
    Recon_Scatter(c.recon, b.data(), sb.data());
    double left = 0, right = 0, sum[3] = {0, 0, 0}, kept[3] = {0, 0, 0};
    for (uint32_t i = 0; i < 3 * c.n(); i++) {
      left += ga[i] * b[i];
      right += a[i] * sb[i];
      sum[i % 3] += b[i];
      kept[i % 3] += sb[i];
    }
    EXPECT_NEAR(left, right, 1e-12 * std::fabs(left));
    if (kind == SIDE_OUTLET) {
      for (int q = 0; q < 3; q++) EXPECT_NEAR(kept[q], sum[q], 1e-12 * c.n()) << q;
    }
  }
}

TEST(Recon, AlternatingPatternIsDamped) {
  // Each lattice cube holds six tetrahedra in a fixed order: a pattern of
  // +1 and -1 on alternate ones is as grid-scale as a field gets.
  tLatticeSolver c(SIDE_OUTLET, SIDE_OUTLET, SIDE_OUTLET);
  std::vector<double> in(3 * c.n());
  for (uint32_t k = 0; k < c.n(); k++) in[3 * k] = in[3 * k + 1] = in[3 * k + 2] = k % 2 ? 1 : -1;
  std::vector<double> out = c.gather(in);
  double before = 0, after = 0;
  for (uint32_t k = 0; k < 3 * c.n(); k++) before += in[k] * in[k], after += out[k] * out[k];
  EXPECT_LT(after, 0.5 * before);
  for (uint32_t k = 0; k < c.n(); k++) EXPECT_GE(Recon_AbsWeight(c.recon, k), 1.0 - 1e-12);
}

TEST(Recon, NoSolverGivesNone) {
  EXPECT_EQ(Recon_Create(nullptr), nullptr);
  Recon_Free(nullptr);
}

}  // namespace
