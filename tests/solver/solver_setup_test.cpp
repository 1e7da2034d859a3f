// Solver_Create: fields, element order, faces with owners, neighbours and
// outward normals, metrics, and the meshes that do not fit their face count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "console.h"
#include "memory.h"
#include "solvertest.h"
#include "topology.h"

namespace {

const int32_t kAllFour[4] = {1, 2, 3, 4};
const tPrim kGas = {1.2, 0.3, -0.4, 0.5, 2.0};

double Dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Sub(const double *a, const double *b, double *d) {
  for (int i = 0; i < 3; i++) d[i] = a[i] - b[i];
}

tSolver *Create(tMesh *m, tSolver_Integrator integrator = Solver_StepEuler,
                std::string *out = nullptr) {
  tBoundSide *sides = Sides_Create(m);
  tSolver *s = nullptr;
  std::string text = Capture([&] { s = Solver_Create(m, sides, 0.85, integrator); });
  if (out) *out = text;
  return s;
}

}  // namespace

TEST(SetupTest, SingleTetrahedronHasFourOutwardBoundaryFaces) {
  tMesh *m = OneTet(kAllFour, kGas, 1.4);
  std::string out;
  tSolver *s = Create(m, Solver_StepRK4, &out);
  ASSERT_NE(s, nullptr) << out;
  EXPECT_EQ(out,
            Pass("Looking up neighbours") + Pass("Sorting elements") + Pass("Looking up faces"));
  EXPECT_EQ(s->mesh, m);
  EXPECT_EQ(s->nElems, 1u);
  EXPECT_EQ(s->nBoundTri, 4u);
  EXPECT_EQ(s->maxSide, 4u);
  EXPECT_EQ(s->nFaces, 4);
  EXPECT_EQ(s->cfl, 0.85);
  EXPECT_EQ(s->kappa, 1.4);
  EXPECT_EQ(s->kappaTerm, 1.4 * (1.4 - 1));
  EXPECT_EQ(s->flux, &Solver_Flux);
  EXPECT_EQ(s->integrate, &Solver_StepRK4);
  EXPECT_EQ(s->time, 0.0);
  EXPECT_EQ(s->target, 1e20);
  EXPECT_EQ(s->lInf, 1e20);
  EXPECT_EQ(s->dtLimit, 0.0);

  const tSolverElem &e = s->elems[0];
  EXPECT_EQ(e.elem, m->firstVol);
  double q[5];
  Conserved(kGas, 1.4, q);
  for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(e.state[i], q[i]) << i;
  EXPECT_DOUBLE_EQ(e.invVol, 6.0);
  EXPECT_DOUBLE_EQ(e.waveScale, 3 * std::sqrt(3.0));

  double centre[3];
  Centroid(e.elem, centre);
  std::set<int32_t> sides;
  for (int j = 0; j < 4; j++) {
    const tFace &f = s->faces[j];
    EXPECT_EQ(f.owner, 0u);
    sides.insert(f.side);
    EXPECT_NEAR(Dot(f.normal, f.normal), 1.0, 1e-15);
    // Every face plane of this tetrahedron passes through (1,0,0) or the
    // origin; the normal points away from the centroid.
    const double *on = f.side == 4 ? &e.elem->vertex[1]->x : &e.elem->vertex[0]->x;
    double d[3];
    Sub(on, centre, d);
    EXPECT_GT(Dot(f.normal, d), 0) << "face " << j;
    EXPECT_DOUBLE_EQ(f.area, f.side == 4 ? std::sqrt(3.0) / 2 : 0.5);
  }
  EXPECT_EQ(sides, (std::set<int32_t>{1, 2, 3, 4}));
  // The face-sum scale: (three faces of 1/2 and one of sqrt(3)/2) / (2 / 6).
  Solver_UseFaceSumScale(s);
  EXPECT_DOUBLE_EQ(s->elems[0].waveScale, 3 * (1.5 + std::sqrt(3.0) / 2));
  Solver_UseFaceSumScale(nullptr);
  Mesh_Free(m);
}

TEST(SetupTest, TwoTetrahedraShareOneInteriorFaceBuiltByTheLaterOne) {
  tPrim a = {1, 0, 0, 0, 1}, b = {0.5, 1, 2, 3, 4};
  tMesh *m = TwoTets(a, b, 1.4);
  tSolver *s = Create(m);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->nFaces, 7);
  // Ascending storage rank: the first tetrahedron added comes first.
  EXPECT_EQ(s->elems[0].elem, m->lastVol);
  EXPECT_EQ(s->elems[1].elem, m->firstVol);
  EXPECT_DOUBLE_EQ(s->elems[1].state[3], 0.5 * 3);
  int interior = 0;
  for (int j = 0; j < 7; j++) {
    const tFace &f = s->faces[j];
    if (f.side != 0) {
      EXPECT_EQ(f.side, 1);
      continue;
    }
    interior++;
    EXPECT_EQ(f.owner, 1u);
    EXPECT_EQ(f.neighbour, 0);
    double co[3], cn[3], d[3];
    Centroid(s->elems[1].elem, co);
    Centroid(s->elems[0].elem, cn);
    Sub(cn, co, d);
    EXPECT_GT(Dot(f.normal, d), 0) << "interior normal points into the neighbour";
    EXPECT_DOUBLE_EQ(f.area, std::sqrt(3.0) / 2);
  }
  EXPECT_EQ(interior, 1);
  Mesh_Free(m);
}

// On a lattice every face slot of every tetrahedron is covered exactly once,
// interior faces belong to the higher-ranked tetrahedron and point into the
// lower, boundary faces point out of the box and carry the side of their
// box face, and the faces of every tetrahedron close.
TEST(SetupTest, LatticeFacesCoverEveryTetrahedronOnce) {
  tMesh *m = Box(4, 1.4);
  ASSERT_NE(m, nullptr);
  int32_t nSurf = m->nSurf;
  tSolver *s = Create(m);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->nElems, 162u);
  EXPECT_EQ(s->nFaces, 2 * 162 + nSurf / 2);
  for (uint32_t k = 1; k < s->nElems; k++)
    EXPECT_LT(s->elems[k - 1].elem->rank, s->elems[k].elem->rank);
  std::vector<int> count(s->nElems, 0);
  std::vector<std::vector<double>> closure(s->nElems, std::vector<double>(3, 0.0));
  for (int32_t j = 0; j < s->nFaces; j++) {
    const tFace &f = s->faces[j];
    ASSERT_LT(f.owner, s->nElems);
    double co[3];
    Centroid(s->elems[f.owner].elem, co);
    count[f.owner]++;
    for (int i = 0; i < 3; i++) closure[f.owner][i] += f.area * f.normal[i];
    if (f.side == 0) {
      ASSERT_GE(f.neighbour, 0);
      ASSERT_LT(static_cast<uint32_t>(f.neighbour), f.owner);
      const tVolElem *own = s->elems[f.owner].elem, *nb = s->elems[f.neighbour].elem;
      EXPECT_TRUE(own->neighbour[0] == nb || own->neighbour[1] == nb || own->neighbour[2] == nb ||
                  own->neighbour[3] == nb);
      count[f.neighbour]++;
      for (int i = 0; i < 3; i++) closure[f.neighbour][i] -= f.area * f.normal[i];
      double cn[3], d[3];
      Centroid(nb, cn);
      Sub(cn, co, d);
      EXPECT_GT(Dot(f.normal, d), 0) << "face " << j;
    } else {
      int axis = std::fabs(f.normal[0]) > 0.5 ? 0 : std::fabs(f.normal[1]) > 0.5 ? 1 : 2;
      EXPECT_NEAR(std::fabs(f.normal[axis]), 1.0, 1e-15);
      EXPECT_GT(f.normal[axis] * (co[axis] - 0.5), 0) << "face " << j;
      int32_t expect = axis != 0 ? 3 : f.normal[0] < 0 ? 1 : 2;
      EXPECT_EQ(f.side, expect) << "face " << j;
    }
  }
  for (uint32_t k = 0; k < s->nElems; k++) {
    EXPECT_EQ(count[k], 4) << "tetrahedron " << k;
    for (int i = 0; i < 3; i++) EXPECT_NEAR(closure[k][i], 0.0, 1e-15);
  }
  Mesh_Free(m);
}

TEST(SetupTest, AbsentArgumentsAndEmptyMeshGiveNoSolver) {
  tMesh *m = OneTet(kAllFour, kGas, 1.4);
  tBoundSide *sides = Sides_Create(m);
  EXPECT_EQ(Solver_Create(nullptr, sides, 0.85, nullptr), nullptr);
  EXPECT_EQ(Solver_Create(m, nullptr, 0.85, nullptr), nullptr);
  Mesh_Free(m);
  // Triangles without tetrahedra: a side table, but no elements to build.
  tMesh *flat = Mesh_Create();
  tPoint *a = Mesh_AddPoint(flat, 0, 0, 0), *b = Mesh_AddPoint(flat, 1, 0, 0),
         *c = Mesh_AddPoint(flat, 0, 1, 0);
  Mesh_AddSurfElem(flat, a, b, c, 1);
  EXPECT_EQ(Create(flat), nullptr);
  Mesh_Free(flat);
}

// dualtrim's arguments: no CFL number and no integrator.
TEST(SetupTest, SetUpWithoutIntegratorSucceeds) {
  tMesh *m = Box(3, 1.4);
  tBoundSide *sides = Sides_Create(m);
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, sides, 0.0, nullptr); });
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->integrate, nullptr);
  EXPECT_EQ(s->cfl, 0.0);
  // Stepping such a solver is refused instead of calling nothing.
  double before = s->elems[0].state[0];
  std::string out = Capture([&] { Solver_Step(s); });
  EXPECT_EQ(out, "Error (Solver_Step): the solver was set up without an integrator\n");
  EXPECT_EQ(s->elems[0].state[0], before);
  EXPECT_EQ(s->time, 0.0);
  Mesh_Free(m);
}

// Solver_LoadMesh after new states and kappa in the mesh gives the very
// states (and kappa terms) of a solver set up afresh on that mesh.
TEST(SetupTest, LoadMeshGivesTheStatesOfAFreshSetUp) {
  tMesh *m = Box(3, 1.4);
  tBoundSide *sides = Sides_Create(m);
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, sides, 0.85, nullptr); });
  ASSERT_NE(s, nullptr);
  int i = 0;
  for (tVolElem *e = m->firstVol; e; e = e->next, i++) {
    e->rho = 1.0 + 0.1 * i, e->v1 = 0.3 - 0.01 * i, e->v2 = 0.2, e->v3 = -0.1 * i;
    e->p = 2.0 + 0.05 * i;
  }
  m->kappa = 1.3;
  Solver_LoadMesh(s);
  tSolver *fresh = nullptr;
  Capture([&] { fresh = Solver_Create(m, sides, 0.85, nullptr); });
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(s->kappa, 1.3);
  EXPECT_EQ(s->kappaTerm, fresh->kappaTerm);
  for (uint32_t k = 0; k < s->nElems; k++)
    for (int j = 0; j < 5; j++) EXPECT_EQ(s->elems[k].state[j], fresh->elems[k].state[j]) << k;
  Solver_LoadMesh(nullptr);
  Mesh_Free(m);
}

// Meshes whose faces do not match the counts: each is refused at its first
// offending tetrahedron (index in rank order) and face slot, before any
// face is written out of place.
TEST(SetupTest, MeshesThatDoNotFitAreRefusedWithTheOffendingFace) {
  // An outer face without a triangle.
  const int32_t missing[4] = {1, 0, 1, 1};
  tMesh *m = OneTet(missing, kGas, 1.4);
  std::string out;
  EXPECT_EQ(Create(m, Solver_StepEuler, &out), nullptr);
  EXPECT_NE(out.find("Error (Solver_Create): tetrahedron 0 face 1 has neither a neighbour nor a "
                     "boundary triangle\n"),
            std::string::npos)
      << out;
  Mesh_Free(m);

  // A boundary triangle with side number 0 (the mark of interior faces).
  const int32_t three[4] = {2, 2, 2, 0};
  m = OneTet(three, kGas, 1.4);
  tVolElem *e = m->firstVol;
  Mesh_AddSurfElem(m, e->vertex[1], e->vertex[2], e->vertex[3], 0);
  EXPECT_EQ(Create(m, Solver_StepEuler, &out), nullptr);
  EXPECT_NE(out.find("Error (Solver_Create): tetrahedron 0 face 3 lies on a triangle of side 0: "
                     "expected 1 or more\n"),
            std::string::npos)
      << out;
  Mesh_Free(m);

  // A degenerate tetrahedron (a, a, b, c): refused as flat, before its four
  // faces could all find the one triangle abc.
  m = Mesh_Create();
  tPoint *a = Mesh_AddPoint(m, 0, 0, 0), *b = Mesh_AddPoint(m, 1, 0, 0),
         *c = Mesh_AddPoint(m, 0, 1, 0);
  Mesh_AddVolElem(m, a, a, b, c, 1, 0, 0, 0, 1);
  Mesh_AddSurfElem(m, a, b, c, 1);
  m->kappa = 1.4;
  EXPECT_EQ(Create(m, Solver_StepEuler, &out), nullptr);
  EXPECT_NE(out.find("Error (Shapes_Check): tetrahedron 1 (points 1 1 2 3) is flat: volume 0, "
                     "longest edge 1.41421; expected a volume above 1e-08 times the cube of the "
                     "longest edge\n"),
            std::string::npos)
      << out;
  Mesh_Free(m);

  // Three tetrahedra on one triangle: two of them lie on the same side of
  // it, a fold (the face would otherwise never be built: the first sees a
  // neighbour that does not see it back).
  m = Mesh_Create();
  tPoint *x = Mesh_AddPoint(m, 1, 0, 0), *y = Mesh_AddPoint(m, 0, 1, 0),
         *z = Mesh_AddPoint(m, 0, 0, 1);
  tPoint *apex[3] = {Mesh_AddPoint(m, 0, 0, 0), Mesh_AddPoint(m, 1, 1, 1),
                     Mesh_AddPoint(m, 2, 2, 2)};
  for (tPoint *p : apex) {
    Mesh_AddVolElem(m, x, y, z, p, 1, 0, 0, 0, 1);
    Mesh_AddSurfElem(m, p, x, y, 1);
    Mesh_AddSurfElem(m, p, x, z, 1);
    Mesh_AddSurfElem(m, p, y, z, 1);
  }
  m->kappa = 1.4;
  EXPECT_EQ(Create(m, Solver_StepEuler, &out), nullptr);
  EXPECT_NE(out.find("Error (Shapes_Check): tetrahedra 2 and 3 lie on the same side of their "
                     "common face (points 1 2 3): the mesh is tangled; expected them on opposite "
                     "sides\n"),
            std::string::npos)
      << out;
  Mesh_Free(m);
}

// A tetrahedron unlinked after the neighbour lookup is still named by its
// former neighbour; the face it shared would otherwise never be built.
TEST(SetupTest, NeighbourOutsideTheListIsRefused) {
  tPrim rest = {1, 0, 0, 0, 1};
  tMesh *m = TwoTets(rest, rest, 1.4);
  Capture([&] { Mesh_FindNeighbours(m); });
  tVolElem *later = m->firstVol;
  Mesh_UnlinkVolElem(m, later);
  std::string out;
  EXPECT_EQ(Create(m, Solver_StepEuler, &out), nullptr);
  EXPECT_NE(
      out.find(
          "Error (Solver_Create): tetrahedron 0 face 3 has a neighbour that is not in the mesh\n"),
      std::string::npos)
      << out;
  Mesh_Free(m);
  Memory_Free(later);
}

// Triangles inside the mesh (here the shared face listed twice) make the
// count too large; the faces actually built are kept, and the solver works.
TEST(SetupTest, TrianglesInsideLeaveTheFacesActuallyBuilt) {
  tPrim rest = {1, 0, 0, 0, 1};
  tMesh *m = TwoTets(rest, rest, 1.4);
  tVolElem *e = m->firstVol;
  for (int copy = 0; copy < 2; copy++)
    Mesh_AddSurfElem(m, e->vertex[0], e->vertex[1], e->vertex[2], 1);
  ASSERT_EQ(m->nSurf, 8);
  tSolver *s = Create(m);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nBoundTri, 8u);
  EXPECT_EQ(s->nFaces, 7);
  int interior = 0;
  for (int j = 0; j < s->nFaces; j++) interior += s->faces[j].side == 0;
  EXPECT_EQ(interior, 1);
  Solver_Residual(s);
  for (uint32_t k = 0; k < 2; k++) {
    EXPECT_EQ(s->elems[k].resid[0], 0.0);
    EXPECT_EQ(s->elems[k].resid[4], 0.0);
  }
  Mesh_Free(m);
}

// The pool refusing at every point of the set-up: no solver, no crash, the
// pool stays sound; with enough arenas the set-up succeeds. Each round
// first takes every free byte of the pool, so that each allocation of the
// set-up needs an arena of its own or shares one the set-up made itself.
TEST(SetupTest, RefusedMemoryAtEachAllocationGivesNoSolver) {
  tMesh *m = Box(8, 1.4);
  ASSERT_NE(m, nullptr);
  tBoundSide *sides = Sides_Create(m);
  Capture([&] { Mesh_FindNeighbours(m); });
  tSolver *s = nullptr;
  int refusals = ArenaSweep(
      [&] { return (s = Solver_Create(m, sides, 0.85, Solver_StepEuler)) != nullptr; },
      [&](bool made, const std::string &out) {
        if (!made) {
          EXPECT_NE(out.find("Error (Memory_Get): Not enough memory\n"), std::string::npos) << out;
        }
        EXPECT_EQ(Memory_Check(), 1);
      });
  EXPECT_GE(refusals, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nElems, 6u * 343u);
  Mesh_Free(m);
}
