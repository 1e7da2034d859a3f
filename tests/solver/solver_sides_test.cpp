// The side table: its size, its default walls, and inlet/outlet settings.
#include <gtest/gtest.h>

#include "console.h"
#include "memory.h"
#include "solvertest.h"

namespace {

// A mesh of one point triple with triangles of the given side numbers.
tMesh *Triangles(std::initializer_list<int32_t> sides) {
  tMesh *m = Mesh_Create();
  tPoint *a = Mesh_AddPoint(m, 0, 0, 0), *b = Mesh_AddPoint(m, 1, 0, 0),
         *c = Mesh_AddPoint(m, 0, 1, 0);
  for (int32_t s : sides) Mesh_AddSurfElem(m, a, b, c, s);
  return m;
}

}  // namespace

TEST(SidesTest, TableCoversTheLargestSideAndStartsAsWalls) {
  tMesh *m = Triangles({2, 7, 3});
  EXPECT_EQ(Sides_MaxSide(m), 7u);
  tBoundSide *t = Sides_Create(m);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 7; i++) EXPECT_EQ(t[i].kind, SIDE_WALL) << "side " << i + 1;
  Memory_Free(t);
  Mesh_Free(m);
}

TEST(SidesTest, NoMeshOrNoTrianglesGiveNoTable) {
  EXPECT_EQ(Sides_MaxSide(nullptr), 0u);
  EXPECT_EQ(Sides_Create(nullptr), nullptr);
  tMesh *m = Triangles({});
  EXPECT_EQ(Sides_MaxSide(m), 0u);
  EXPECT_EQ(Sides_Create(m), nullptr);
  Mesh_Free(m);
}

// Side numbers are compared as unsigned: a negative one asks for a table of
// about four billion records, which the pool refuses with its error line.
TEST(SidesTest, NegativeSideNumberCountsAsHuge) {
  tMesh *m = Triangles({3, -1});
  EXPECT_EQ(Sides_MaxSide(m), 0xFFFFFFFFu);
  std::string out = Capture([&] { EXPECT_EQ(Sides_Create(m), nullptr); });
  EXPECT_NE(out.find("Error (Memory_Get): Not enough memory\n"), std::string::npos) << out;
  Mesh_Free(m);
}

TEST(SidesTest, InletAndOutletStoreTheConservedState) {
  tMesh *m = Triangles({1, 2, 3});
  tBoundSide *t = Sides_Create(m);
  ASSERT_NE(t, nullptr);
  Sides_SetInlet(t, 1, 1, 1, 0, 0, 1, 1, 1.4);
  EXPECT_EQ(t[0].kind, SIDE_INLET);
  EXPECT_EQ(t[0].fixed, 1);
  const double inlet[5] = {1, 1, 0, 0, 3};
  for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(t[0].state[i], inlet[i]) << i;

  Sides_SetOutlet(t, 3, 2, 0.5, -1, 2, 0.8, 0, 1.4);
  EXPECT_EQ(t[2].kind, SIDE_OUTLET);
  EXPECT_EQ(t[2].fixed, 0);
  const double outlet[5] = {2, 1, -2, 4, 0.8 / 0.4 + 0.5 * 2 * (0.25 + 1 + 4)};
  for (int i = 0; i < 5; i++) EXPECT_NEAR(t[2].state[i], outlet[i], 1e-14) << i;
  EXPECT_EQ(t[1].kind, SIDE_WALL);  // never mentioned

  // Configured twice: the second definition replaces the first whole.
  Sides_SetOutlet(t, 1, 0.5, 0, 0, 0, 2, 0, 5.0 / 3.0);
  EXPECT_EQ(t[0].kind, SIDE_OUTLET);
  EXPECT_EQ(t[0].fixed, 0);
  EXPECT_DOUBLE_EQ(t[0].state[0], 0.5);
  EXPECT_DOUBLE_EQ(t[0].state[1], 0.0);
  EXPECT_DOUBLE_EQ(t[0].state[4], 3.0);
  Memory_Free(t);
  Mesh_Free(m);
}

TEST(SidesTest, SymmetryOverwritesTheRecordWhole) {
  tMesh *m = Triangles({1, 2});
  tBoundSide *t = Sides_Create(m);
  ASSERT_NE(t, nullptr);
  Sides_SetInlet(t, 2, 1, 1, 0, 0, 1, 1, 1.4);
  Sides_SetSymmetry(t, 2);
  EXPECT_EQ(t[1].kind, SIDE_SYMMETRY);
  EXPECT_EQ(t[1].fixed, 0);
  for (int i = 0; i < 5; i++) EXPECT_EQ(t[1].state[i], 0.0) << i;
  EXPECT_EQ(t[0].kind, SIDE_WALL);
  Sides_SetSymmetry(t, 0);
  Sides_SetSymmetry(nullptr, 1);
  EXPECT_EQ(t[0].kind, SIDE_WALL);
  Memory_Free(t);
  Mesh_Free(m);
}

// Side numbers below 1 have no record; setting them changes nothing, and an
// absent table is ignored.
TEST(SidesTest, SettingsWithoutARecordAreIgnored) {
  tMesh *m = Triangles({1, 2});
  tBoundSide *t = Sides_Create(m);
  ASSERT_NE(t, nullptr);
  Sides_SetInlet(t, 0, 1, 1, 1, 1, 1, 1, 1.4);
  Sides_SetOutlet(t, -3, 1, 1, 1, 1, 1, 1, 1.4);
  Sides_SetInlet(nullptr, 1, 1, 1, 1, 1, 1, 1, 1.4);
  EXPECT_EQ(t[0].kind, SIDE_WALL);
  EXPECT_EQ(t[1].kind, SIDE_WALL);
  Memory_Free(t);
  Mesh_Free(m);
}
