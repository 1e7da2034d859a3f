// Element lists of dual points (extended build) past 80 entries: an element
// that lists a corner more than once enters that corner's list once per
// listing, also where the list spills over its first 80 entries or its
// spill-over array must grow; and a .dmsh read with long lists gives none
// and keeps nothing when the pool refuses any arena on the way.
#include <gtest/gtest.h>

#include <string>

#include "dualmesh.h"
#include "refuse.h"

namespace {

// A point with n elements, each with three fresh corners.
struct tBall {
  tDualMesh *mesh;
  tDualPoint *centre;
};

tBall BallOf(uint32_t n) {
  tBall b = {DualMesh_Create(), nullptr};
  b.centre = DualMesh_AddPoint(b.mesh, 0, 0, 0);
  CaptureConsole([&] {
    for (uint32_t i = 0; i < n; i++) {
      tDualPoint *p = DualMesh_AddPoint(b.mesh, i + 1, 0, 0);
      tDualPoint *q = DualMesh_AddPoint(b.mesh, 0, i + 1, 0);
      tDualPoint *r = DualMesh_AddPoint(b.mesh, 0, 0, i + 1);
      DualMesh_AddElem(b.mesh, b.centre, p, q, r);
    }
  });
  return b;
}

TEST(DualBall, RepeatedCornersEnterTheListOncePerListing) {
  struct {
    uint32_t before;  // elements at the point already
    int uses;         // how often the new element lists it
  } cases[] = {
      {79, 2},  // entry 80 is the first of the spill-over array
      {78, 4},
      {95, 2},  // the spill-over array of 16 is full after the first
      {94, 4},
      {80 + 31, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " + " << c.uses);
    tBall b = BallOf(c.before);
    tDualPoint *other[3] = {DualMesh_AddPoint(b.mesh, 5, 5, 5), DualMesh_AddPoint(b.mesh, 6, 5, 5),
                            DualMesh_AddPoint(b.mesh, 5, 6, 5)};
    tDualPoint *corner[4];
    for (int k = 0; k < 4; k++) corner[k] = k < c.uses ? b.centre : other[k - c.uses];
    tDualElem *e = nullptr;
    std::string out = CaptureConsole(
        [&] { e = DualMesh_AddElem(b.mesh, corner[0], corner[1], corner[2], corner[3]); });
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(b.centre->VolBallNum, c.before + c.uses);
    for (uint32_t i = 0; i < c.before; i++) EXPECT_NE(DualPoint_BallElem(b.centre, i), e);
    for (int k = 0; k < c.uses; k++) EXPECT_EQ(DualPoint_BallElem(b.centre, c.before + k), e);
    EXPECT_EQ(DualPoint_BallElem(b.centre, c.before + c.uses), nullptr);
    // One message for each entry beyond the 80th.
    uint32_t over = 0;
    for (int k = 1; k <= c.uses; k++) over += c.before + k > DUAL_VOLBALL;
    std::string expected;
    for (uint32_t k = 0; k < over; k++) expected += "Error-VolBallNum> 80";
    EXPECT_EQ(out, expected);
    DualMesh_Free(b.mesh);
  }
}

// 90 points, 200 elements at point 1, some listing it twice.
std::string LongBallDmsh() {
  std::string text = "90\n200\n";
  for (int i = 0; i < 90; i++)
    text += std::to_string(i) + " " + std::to_string(i * i % 13) + " " + std::to_string(i % 5) + "\n";
  for (int j = 0; j < 200; j++) {
    int a = 2 + j % 88, b = 2 + (j + 1) % 88;
    text += "1 " + std::to_string(a) + " " + std::to_string(b) + " " +
            (j % 9 == 0 ? std::string("1") : std::to_string(2 + (j + 2) % 88)) + "\n";
  }
  return text;
}

tDualMesh *Read(const std::string &text) {
  FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
  tDualMesh *d = DualMesh_Read(f);
  fclose(f);
  return d;
}

TEST(DualBall, RefusedArenaWhileReadingLongListsKeepsNothing) {
  const std::string text = LongBallDmsh();
  tDualMesh *plain;
  CaptureConsole([&] { plain = Read(text); });
  ASSERT_NE(plain, nullptr);
  tDualPoint *first = plain->points;
  while (first->next) first = first->next;
  EXPECT_EQ(first->VolBallNum, 200u + 23u);  // 23 elements list it twice
  DualMesh_Free(plain);
  int refusals = 0;
  for (int k = 0;; k++) {
    SCOPED_TRACE(k);
    ASSERT_LT(k, 20);
    PoolDrain drain;  // the spill-over arrays need arenas too
    size_t before = Memory_UsedBytes();
    tDualMesh *d = nullptr;
    int refused;
    std::string out = CaptureConsole([&] {
      ArenaRefusal refusal(k, true);
      d = Read(text);
      refused = refusal.refused();
    });
    EXPECT_EQ(Memory_Check(), 1);
    if (refused == 0) {
      ASSERT_NE(d, nullptr);
      DualMesh_Free(d);
      break;
    }
    refusals++;
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(Memory_UsedBytes(), before);
    EXPECT_NE(out.find("Error (Memory_Get): Not enough memory\n"), std::string::npos);
  }
  EXPECT_GE(refusals, 2);
}

}  // namespace
