// Dual mesh records in the extended build: output numbering fields, the
// per-point element ball beyond its 80 inline entries with its message, and
// the extended reader's progress label.
#include "dualmesh.h"

#include <gtest/gtest.h>

#include <vector>

#include "dualtest.h"

namespace {

static_assert(MESHCORE_DUAL_EXTENDED == 1, "this test needs the extended build");

struct Tetra {
  tDualMesh *m = DualMesh_Create();
  tDualPoint *p[4];
  Tetra() {
    for (int i = 0; i < 4; i++) p[i] = DualMesh_AddPoint(m, i == 1, i == 2, i == 3);
  }
  ~Tetra() { DualMesh_Free(m); }
};

TEST(DualMeshExtended, NewPointHasNoNumberAndEmptyBall) {
  Tetra t;
  for (tDualPoint *p : t.p) {
    EXPECT_EQ(p->outNum, 0);
    EXPECT_EQ(p->outDone, 0);
    EXPECT_EQ(p->VolBallNum, 0u);
    EXPECT_EQ(DualPoint_BallElem(p, 0), nullptr);
  }
}

TEST(DualMeshExtended, BallMessageFromThe81stElementOn) {
  // Elements 1..80 print nothing; each further element prints the message
  // once per corner that it crowds (here all four).
  Tetra t;
  std::string quiet = Capture([&] {
    for (int i = 0; i < 80; i++) DualMesh_AddElem(t.m, t.p[0], t.p[1], t.p[2], t.p[3]);
  });
  EXPECT_EQ(quiet, "");
  std::string one = Capture([&] { DualMesh_AddElem(t.m, t.p[3], t.p[1], t.p[0], t.p[2]); });
  std::string msg = "Error-VolBallNum> 80";
  EXPECT_EQ(one, msg + msg + msg + msg);
  std::string two = Capture([&] { DualMesh_AddElem(t.m, t.p[0], t.p[1], t.p[2], t.p[3]); });
  EXPECT_EQ(two, msg + msg + msg + msg);
  EXPECT_EQ(t.m->nElems, 82);
  for (tDualPoint *p : t.p) EXPECT_EQ(p->VolBallNum, 82u);
}

TEST(DualMeshExtended, BallKeepsEveryElementInCreationOrder) {
  // A point shared by 300 elements (beyond several doublings of the
  // overflow array); the other corners differ so only p[0] is crowded.
  Tetra t;
  std::vector<tDualElem *> made;
  std::string out = Capture([&] {
    for (int i = 0; i < 300; i++) {
      tDualPoint *a = DualMesh_AddPoint(t.m, i, 1, 0), *b = DualMesh_AddPoint(t.m, i, 0, 1),
                 *c = DualMesh_AddPoint(t.m, i, 1, 1);
      made.push_back(DualMesh_AddElem(t.m, c, t.p[0], b, a));
    }
  });
  EXPECT_EQ(out.size(), 220 * std::string("Error-VolBallNum> 80").size());
  ASSERT_EQ(t.p[0]->VolBallNum, 300u);
  for (uint32_t i = 0; i < 300; i++) EXPECT_EQ(DualPoint_BallElem(t.p[0], i), made[i]) << i;
  EXPECT_EQ(DualPoint_BallElem(t.p[0], 300), nullptr);
  EXPECT_EQ(DualPoint_BallElem(nullptr, 0), nullptr);
  for (tDualElem *e : made) {
    for (int c = 1; c < 4; c++) {
      EXPECT_EQ(e->corner[c]->VolBallNum, 1u);
      EXPECT_EQ(DualPoint_BallElem(e->corner[c], 0), e);
    }
  }
}

TEST(DualMeshExtended, RemovalLeavesTheBallAsItWas) {
  Tetra t;
  tDualElem *a = DualMesh_AddElem(t.m, t.p[0], t.p[1], t.p[2], t.p[3]);
  tDualElem *b = DualMesh_AddElem(t.m, t.p[0], t.p[1], t.p[2], t.p[3]);
  DualMesh_UnlinkElem(t.m, a);
  EXPECT_EQ(t.p[2]->VolBallNum, 2u);
  EXPECT_EQ(DualPoint_BallElem(t.p[2], 0), a);
  EXPECT_EQ(DualPoint_BallElem(t.p[2], 1), b);
  DualMesh_RemoveElem(t.m, b);
  EXPECT_EQ(t.p[2]->VolBallNum, 2u);
  Memory_Free(a);
}

TEST(DualMeshExtended, ReaderLabelIsReadingDmesh) {
  std::string dir = Test_TempDir("dualext");
  FILE *f = OpenText(dir, "a.dmsh", "4\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n4 3 2 1\n");
  tDualMesh *m = nullptr;
  std::string out = Capture([&] { m = DualMesh_Read(f); });
  fclose(f);
  RemoveDir(dir);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(out, "Dual mesh: 4 points, 1 volume element \n" + Pass("Reading dmesh"));
  for (tDualPoint *p = m->points; p; p = p->next) {
    EXPECT_EQ(p->VolBallNum, 1u);
    EXPECT_EQ(DualPoint_BallElem(p, 0), m->elems);
  }
  DualMesh_Free(m);
}

}  // namespace
