// The force sums (forces.h) against exact values on a lattice box: a gas at
// rest pushes on the closed boundary with p A n, which sums to zero over
// it and to p times the face's area on one face; a velocity growing
// linearly from the wall y = 0, u = a y (Couette flow), drags that wall
// with the shear mu a over its area, exactly, whatever the cells' shapes
// (the one-sided difference u / d is exact for a linear profile); the
// moments are r x F about the point.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "forces.h"
#include "lattice.h"
#include "sides.h"
#include "solvertest.h"

namespace {

TEST(Forces, PressureAndCouetteShearAreExact) {
  // x 0..2, y 0..1, z 0..0.5; sides 1 (x min), 2 (x max), 3 (the rest).
  tLatticeBox box = {5, 4, 3, 0.0, 2.0, 0.0, 1.0, 0.0, 0.5, 1, 2, 3};
  tMesh *mesh = Lattice_Build(&box);
  ASSERT_NE(mesh, nullptr);
  mesh->kappa = 1.4;
  const double p = 2.5, a = 0.75, mu = 0.01;
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    double y = 0.25 * (e->vertex[0]->y + e->vertex[1]->y + e->vertex[2]->y + e->vertex[3]->y);
    e->rho = 1.2, e->v1 = a * y, e->v2 = e->v3 = 0, e->p = p;
  }
  tBoundSide *sides = Sides_Create(mesh);
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(mesh, sides, 0.85, Solver_StepEuler); });
  ASSERT_NE(s, nullptr);
  tForceFaces *all = Forces_Faces(s, nullptr, 0);
  ASSERT_NE(all, nullptr);
  tForceSum sum;
  const double origin[3] = {0, 0, 0};
  Forces_Sum(all, s, 0.0, nullptr, origin, &sum);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(sum.pressure[k], 0.0, 1e-12) << "closed surface, axis " << k;
  uint8_t outlet[3] = {0, 0, 1};  // side 2: x = 2, area 0.5
  tForceFaces *two = Forces_Faces(s, outlet, 2);
  Forces_Sum(two, s, 0.0, nullptr, origin, &sum);
  EXPECT_NEAR(sum.pressure[0], p * 0.5, 1e-12);
  // r x F with F along x: M_y = p int z dA, M_z = -p int y dA over the
  // face (its centroid at y 0.5, z 0.25).
  EXPECT_NEAR(sum.moment[1], p * 0.5 * 0.25, 1e-12);
  EXPECT_NEAR(sum.moment[2], -p * 0.5 * 0.5, 1e-12);
  // The floor y = 0 alone (side 3 holds every wall face but the ends).
  std::vector<uint32_t> keep;
  for (uint32_t i = 0; i < all->n; i++) {
    const tForceFace &f = all->faces[i];
    if (f.side == 3 && f.area[1] < 0 && std::fabs(f.centre[1]) < 1e-12) keep.push_back(i);
  }
  tForceFaces floor = {nullptr, 0, 3};
  std::vector<tForceFace> faces;
  for (uint32_t i : keep) faces.push_back(all->faces[i]);
  floor.faces = faces.data();
  floor.n = (uint32_t)faces.size();
  Forces_Sum(&floor, s, mu, nullptr, origin, &sum);
  EXPECT_NEAR(sum.viscous[0], mu * a * 2.0 * 0.5, 1e-12) << "tau = mu a over the floor's 1 m^2";
  EXPECT_NEAR(sum.viscous[1], 0.0, 1e-15);
  EXPECT_NEAR(sum.pressure[1], -p * 2.0 * 0.5, 1e-12);
  Forces_FreeFaces(all);
  Forces_FreeFaces(two);
}


// Every no-slip wall drags as a wall at rest does, a moving wall by the
// gas's velocity relative to its own: u = a y + w over a wall moving at w
// gives the shear mu a of u = a y over a wall at rest (a heat-flux or
// isothermal wall is no slip wall either). Under Sutherland's law mu is the
// law's at the wall's held temperature, or at the cell's p / rho where it
// holds none: mu_ref (T / T_ref)^(3/2) (T_ref + S) / (T + S) (White,
// Viscous Fluid Flow, eq. 1-36), written out here apart from gaslaw.h.
TEST(Forces, EveryNoSlipWallDragsByTheVelocityRelativeToIt) {
  const double a = 0.75, mu = 0.01, w = 0.3;
  const tGasLaw law = {GAS_SUTHERLAND, 2e-3, 0.9, 0.35, 0.0};
  auto sutherland = [&](double T) { return 2e-3 * pow(T / 0.9, 1.5) * (0.9 + 0.35) / (T + 0.35); };
  struct {
    uint8_t kind;
    double shift;  // the gas's velocity at the wall, the wall's own
    const tGasLaw *law;
    double mu;     // the viscosity the shear must take
  } const rows[] = {{SIDE_WALL, 0.0, nullptr, mu},
                    {SIDE_ISOTHERMAL, 0.0, nullptr, mu},
                    {SIDE_HEATFLUX, 0.0, nullptr, mu},
                    {SIDE_MOVING, w, nullptr, mu},
                    {SIDE_ISOTHERMAL, 0.0, &law, sutherland(0.8)},
                    {SIDE_WALL, 0.0, &law, sutherland(1 / 1.2)},
                    {SIDE_MOVING, w, &law, sutherland(1 / 1.2)}};
  for (const auto &row : rows) {
    tLatticeBox box = {5, 4, 3, 0.0, 2.0, 0.0, 1.0, 0.0, 0.5, 1, 2, 3};
    tMesh *mesh = Lattice_Build(&box);
    ASSERT_NE(mesh, nullptr);
    mesh->kappa = 1.4;
    for (tVolElem *e = mesh->firstVol; e; e = e->next) {
      double y = 0.25 * (e->vertex[0]->y + e->vertex[1]->y + e->vertex[2]->y + e->vertex[3]->y);
      e->rho = 1.2, e->v1 = a * y + row.shift, e->v2 = e->v3 = 0, e->p = 1;
    }
    tBoundSide *sides = Sides_Create(mesh);
    if (row.kind == SIDE_ISOTHERMAL) Sides_SetIsothermal(sides, 3, 0.8);
    if (row.kind == SIDE_HEATFLUX) Sides_SetHeatFlux(sides, 3, 2.0);
    if (row.kind == SIDE_MOVING) Sides_SetMoving(sides, 3, w, 0, 0, 0);
    tSolver *s = nullptr;
    Capture([&] { s = Solver_Create(mesh, sides, 0.85, Solver_StepEuler); });
    ASSERT_NE(s, nullptr);
    tForceFaces *all = Forces_Faces(s, nullptr, 0);
    ASSERT_NE(all, nullptr);
    std::vector<tForceFace> faces;
    for (uint32_t i = 0; i < all->n; i++) {
      const tForceFace &f = all->faces[i];
      if (f.side == 3 && f.area[1] < 0 && std::fabs(f.centre[1]) < 1e-12) faces.push_back(f);
    }
    tForceFaces floor = {faces.data(), (uint32_t)faces.size(), 3};
    tForceSum sum;
    const double origin[3] = {0, 0, 0};
    // A case under the law gives no constant viscosity.
    Forces_Sum(&floor, s, row.law ? 0.0 : mu, row.law, origin, &sum);
    EXPECT_NEAR(sum.viscous[0], row.mu * a * 2.0 * 0.5, 1e-12 * row.mu / mu)
        << (int)row.kind << (row.law ? " under Sutherland's law" : "");
    Forces_FreeFaces(all);
  }
}

}  // namespace
