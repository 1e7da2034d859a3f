// Coupling of a real lattice with the dual mesh TetGen makes of it: every
// solver tetrahedron finds its centroid, every boundary vertex gets its side
// code and record, the dual volumes add up to the box, the indexed coupling
// agrees with the literal walks, and a viscous step runs clean on it.
#include <cmath>
#include <map>

#include "coupletest.h"
#include "viscous.h"

namespace {

TEST(CoupleLattice, EveryCentroidAndEveryBoundaryVertexIsFound) {
  tLatticeCase c;
  ASSERT_NE(c.solver, nullptr);
  ASSERT_NE(c.dmsh, "");
  tDualMesh *dual = c.read();
  ASSERT_NE(dual, nullptr);
  std::string out = Capture([&] { DualMesh_Connect(c.solver, c.mesh, dual, SIDE_WALL); });
  EXPECT_EQ(CouplingMessages(out), "");
  std::vector<int> links(c.solver->nElems, 0);
  std::map<int32_t, int> codes;
  for (tDualPoint *p = dual->points; p; p = p->next) {
    if (p->solverElem >= 0) links[p->solverElem]++;
    else codes[p->solverElem]++;
    EXPECT_GT(p->dualV, 0.0);
  }
  for (uint32_t i = 0; i < c.solver->nElems; i++) EXPECT_EQ(links[i], 1) << "element " << i;
  // 5 x 4 x 4 lattice: 80 points, 3 * 2 * 2 inside, so 68 on the boundary.
  EXPECT_EQ(dual->nAvgInfos, 68);
  EXPECT_EQ(codes.count(-1), 0u);
  EXPECT_EQ(codes[-10], 2 * 2);  // inside the x min face
  EXPECT_EQ(codes[-20], 2 * 2);
  EXPECT_EQ(codes[-30], 4 * 3 * 2 + 4 * 3);  // inside the four side-3 faces and their edges
  int edges = 0;
  for (const auto &kv : codes) {
    EXPECT_TRUE(kv.first == -10 || kv.first == -20 || kv.first == -30 || kv.first == -130 ||
                kv.first == -310 || kv.first == -230 || kv.first == -320)
        << kv.first;
    if (kv.first < -99) edges += kv.second;
  }
  EXPECT_EQ(edges, 2 * 12);  // the rims of the two x faces
  for (tAvgInfo *r = dual->avgInfos; r; r = r->next) {
    EXPECT_EQ(r->bcSide, r->nSides > 1 ? 3u : (uint32_t)(-r->point->solverElem / 10));
    EXPECT_FALSE(AverageList(r).empty());
  }
  double sum = 0;
  for (tDualPoint *p = dual->points; p; p = p->next) sum += p->dualV;
  EXPECT_NEAR(sum, 4 * 2.0 * 1.5 * 1.5, 1e-9);
  DualMesh_Free(dual);
}

TEST(CoupleLattice, IndexedCouplingAgreesWithTheLiteralWalks) {
  tLatticeCase c;
  ASSERT_NE(c.solver, nullptr);
  tDualMesh *fast = c.read(), *plain = c.read();
  ASSERT_TRUE(fast && plain);
  std::string out = Capture([&] { DualMesh_Connect(c.solver, c.mesh, fast, SIDE_WALL); });
  std::string log;
  lit::Connect(c.solver, c.mesh, plain, SIDE_WALL, log);
  ExpectSameCoupling(fast, plain);
  EXPECT_EQ(CouplingMessages(out), log);
  lit::Release(plain);
  DualMesh_Free(fast);
  DualMesh_Free(plain);
}

TEST(CoupleLattice, ViscousStepsKeepAUniformStateAndStayFinite) {
  tLatticeCase c;
  ASSERT_NE(c.solver, nullptr);
  tDualMesh *dual = c.read();
  ASSERT_NE(dual, nullptr);
  Capture([&] { DualMesh_Connect(c.solver, c.mesh, dual, SIDE_WALL); });
  // Uniform state at rest: walls hold zero velocity, nothing moves.
  for (uint32_t i = 0; i < c.solver->nElems; i++) {
    double *s = c.solver->elems[i].state;
    s[0] = 1.0, s[1] = s[2] = s[3] = 0.0, s[4] = 2.5;
  }
  for (uint32_t k = 1; k <= c.solver->maxSide; k++) c.sides[k - 1].kind = SIDE_WALL;
  std::string out = Capture([&] {
    DualMesh_FromSolver(dual, c.solver);
    Viscous_Step(dual, c.solver, 0.01, 0.02, 1e-3);
    DualMesh_ToSolver(dual, c.solver);
  });
  EXPECT_EQ(out, "");
  for (uint32_t i = 0; i < c.solver->nElems; i++) {
    const double *s = c.solver->elems[i].state;
    EXPECT_NEAR(s[1], 0.0, 1e-13);
    EXPECT_NEAR(s[4], 2.5, 1e-12);
  }
  // A sheared state runs ten steps and stays finite.
  for (uint32_t i = 0; i < c.solver->nElems; i++) {
    double *s = c.solver->elems[i].state;
    s[1] = std::sin((double)i);
  }
  out = Capture([&] {
    for (int step = 0; step < 10; step++) {
      DualMesh_FromSolver(dual, c.solver);
      Viscous_Step(dual, c.solver, 0.01, 0.02, 1e-3);
      DualMesh_ToSolver(dual, c.solver);
    }
  });
  EXPECT_EQ(out, "");
  for (uint32_t i = 0; i < c.solver->nElems; i++)
    for (int k = 0; k < 5; k++) ASSERT_TRUE(std::isfinite(c.solver->elems[i].state[k]));
  DualMesh_Free(dual);
}

}  // namespace
