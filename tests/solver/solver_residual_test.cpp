// Solver_Residual: the face loop against a cell-by-cell sum, the ghost
// states of inlets and outlets, and the slip wall.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "solvertest.h"

namespace {

tSolver *Build(tMesh *m, tBoundSide *sides) {
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, sides, 0.85, Solver_StepEuler); });
  return s;
}

void ClearResid(tSolver *s) {
  for (uint32_t k = 0; k < s->nElems; k++) {
    for (int i = 0; i < 5; i++) s->elems[k].resid[i] = 0;
  }
}

// A flux that carries nothing, to isolate the wall faces.
void ZeroFlux(const tSolver *, const double *, const double *, const double *, double *F) {
  for (int i = 0; i < 5; i++) F[i] = 0;
}

}  // namespace

// The face loop (each face once, applied to both cells) against the sum
// over the four faces of every cell, with fixed and physical inlets and
// outlets and walls.
TEST(ResidualTest, FaceLoopMatchesTheSumOverEachCell) {
  struct {
    int fixedInlet, fixedOutlet;
  } configs[] = {{1, 0}, {0, 1}, {0, 0}};
  for (const auto &cfg : configs) {
    tMesh *m = Box(4, 1.4);
    tBoundSide *sides = Sides_Create(m);
    Sides_SetInlet(sides, 1, 1.0, 1.5, 0.2, 0, 1.0, cfg.fixedInlet, 1.4);
    Sides_SetOutlet(sides, 2, 0.8, 0.5, 0, -0.3, 0.7, cfg.fixedOutlet, 1.4);
    tSolver *s = Build(m, sides);
    ASSERT_NE(s, nullptr);
    RandomStates(s, 7 + cfg.fixedInlet);
    ClearResid(s);
    Solver_Residual(s);
    auto expect = CellResidual(s);
    for (uint32_t k = 0; k < s->nElems; k++) {
      double scale = 0;
      for (int i = 0; i < 5; i++) scale = std::fmax(scale, std::fabs(expect[k][i]));
      for (int i = 0; i < 5; i++) {
        EXPECT_NEAR(s->elems[k].resid[i], expect[k][i], 1e-11 * (1 + scale))
            << "tetrahedron " << k << " component " << i << " inlet fixed " << cfg.fixedInlet;
      }
    }
    Mesh_Free(m);
  }
}

// The four ghost states of a "physical" side, and a "fixed" inlet that
// keeps its state where the flow leaves: one tetrahedron, side 1 on face 0
// (outward normal (0,0,-1)), walls elsewhere. The expected ghost is written
// from primitive values.
TEST(ResidualTest, GhostStatesFollowTheFlowAtTheFace) {
  const double kappa = 1.4;
  const tPrim side = {0.6, 0.1, 0.2, -0.3, 0.5};
  // Owner sound speed sqrt(1.4) = 1.18; normal velocity is -v3.
  struct {
    const char *name;
    int fixed;
    tPrim owner;
    tPrim ghost;
  } cases[] = {
      {"supersonic outflow", 0, {1, 0.2, 0.1, -2.0, 1}, {1, 0.2, 0.1, -2.0, 1}},
      {"subsonic outflow", 0, {1, 0.2, 0.1, -0.5, 1}, {1, 0.2, 0.1, -0.5, side.p}},
      {"supersonic inflow", 0, {1, 0.2, 0.1, 2.0, 1}, side},
      {"subsonic inflow", 0, {1, 0.2, 0.1, 0.5, 1}, {side.rho, side.v1, side.v2, side.v3, 1}},
      {"at rest counts as inflow", 0, {1, 0, 0, 0, 1}, {side.rho, side.v1, side.v2, side.v3, 1}},
      {"fixed under supersonic outflow", 1, {1, 0.2, 0.1, -2.0, 1}, side},
  };
  for (const auto &c : cases) {
    const int32_t sidesOfFaces[4] = {1, 2, 2, 2};
    tMesh *m = OneTet(sidesOfFaces, c.owner, kappa);
    tBoundSide *sides = Sides_Create(m);
    Sides_SetInlet(sides, 1, side.rho, side.v1, side.v2, side.v3, side.p, c.fixed, kappa);
    tSolver *s = Build(m, sides);
    ASSERT_NE(s, nullptr);
    Solver_Residual(s);
    double q[5], g[5];
    Conserved(c.owner, kappa, q);
    Conserved(c.ghost, kappa, g);
    double expect[5] = {0, 0, 0, 0, 0}, p = c.owner.p;
    for (int j = 0; j < 4; j++) {
      const tFace &f = s->faces[j];
      double F[5] = {0, p * f.normal[0], p * f.normal[1], p * f.normal[2], 0};
      if (f.side == 1) {
        EXPECT_DOUBLE_EQ(f.normal[2], -1.0);
        Solver_Flux(s, q, g, f.normal, F);
      }
      for (int i = 0; i < 5; i++) expect[i] += F[i] * f.area * 6;
    }
    for (int i = 0; i < 5; i++) {
      EXPECT_NEAR(s->elems[0].resid[i], expect[i], 1e-12 * (1 + std::fabs(expect[i])))
          << c.name << " component " << i;
    }
    Mesh_Free(m);
  }
}

// A slip wall passes the owner's pressure and nothing else: gas flowing
// into the walls of a closed tetrahedron changes no density or energy, and
// one wall face alone (the other faces carrying a zero flux) adds
// p n area / volume to the momentum.
TEST(ResidualTest, WallPassesOnlyThePressure) {
  const int32_t walls[4] = {1, 1, 1, 1};
  tPrim gas = {1.3, 0.7, -0.4, 0.9, 2.2};
  tMesh *m = OneTet(walls, gas, 1.4);
  tSolver *s = Build(m, Sides_Create(m));
  ASSERT_NE(s, nullptr);
  Solver_Residual(s);
  EXPECT_EQ(s->elems[0].resid[0], 0.0);
  EXPECT_EQ(s->elems[0].resid[4], 0.0);
  for (int i = 1; i < 4; i++) EXPECT_NEAR(s->elems[0].resid[i], 0.0, 1e-14);
  Mesh_Free(m);

  const int32_t oneWall[4] = {1, 1, 1, 2};  // face 3 is the slanted one
  m = OneTet(oneWall, gas, 1.4);
  tBoundSide *sides = Sides_Create(m);
  Sides_SetInlet(sides, 1, 1, 0, 0, 0, 1, 1, 1.4);
  s = Build(m, sides);
  ASSERT_NE(s, nullptr);
  s->flux = ZeroFlux;
  Solver_Residual(s);
  double pa = 2.2 * (std::sqrt(3.0) / 2) * 6, n = 1 / std::sqrt(3.0);
  EXPECT_EQ(s->elems[0].resid[0], 0.0);
  EXPECT_EQ(s->elems[0].resid[4], 0.0);
  for (int i = 1; i < 4; i++) EXPECT_NEAR(s->elems[0].resid[i], pa * n, 1e-13);
  // A symmetry side is the same slip wall in the flux.
  double wall[5];
  for (int i = 0; i < 5; i++) wall[i] = s->elems[0].resid[i], s->elems[0].resid[i] = 0;
  Sides_SetSymmetry(sides, 2);
  Solver_Residual(s);
  for (int i = 0; i < 5; i++) EXPECT_EQ(s->elems[0].resid[i], wall[i]) << i;
  Mesh_Free(m);
}

// Interior faces move exactly what one cell loses into the other: with all
// walls, the volume-weighted sums of mass and energy residuals vanish.
TEST(ResidualTest, InteriorFluxesCancelInTheSums) {
  tMesh *m = Box(5, 1.4);
  tSolver *s = Build(m, Sides_Create(m));
  ASSERT_NE(s, nullptr);
  RandomStates(s, 99);
  Solver_Residual(s);
  double mass = 0, energy = 0, scale = 0;
  for (uint32_t k = 0; k < s->nElems; k++) {
    mass += s->elems[k].resid[0] / s->elems[k].invVol;
    energy += s->elems[k].resid[4] / s->elems[k].invVol;
    scale = std::fmax(scale, std::fabs(s->elems[k].resid[4] / s->elems[k].invVol));
  }
  EXPECT_NEAR(mass, 0.0, 1e-13 * scale);
  EXPECT_NEAR(energy, 0.0, 1e-13 * scale);
  Mesh_Free(m);
}
