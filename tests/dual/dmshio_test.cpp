// .dmsh reading and writing: exact console and file bytes, element order and
// corner order on a round trip, the count message, and every kind of bad
// file (with the pool refusing at each arena as well).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dualmesh.h"
#include "memory.h"
#include "dualtest.h"

namespace {

class Dmsh : public ::testing::Test {
 protected:
  std::string dir = Test_TempDir("dmsh");
  ~Dmsh() override { RemoveDir(dir); }

  // Reads text as a .dmsh file; the console output goes to *out.
  tDualMesh *Read(const std::string &text, std::string *out) {
    FILE *f = OpenText(dir, "in.dmsh", text);
    tDualMesh *m = nullptr;
    *out = Capture([&] { m = DualMesh_Read(f); });
    fclose(f);
    return m;
  }

  // Writes m; the file's bytes, the console output to *out.
  std::string Write(tDualMesh *m, std::string *out) {
    std::string path = dir + "/out.dmsh";
    FILE *f = fopen(path.c_str(), "w");
    *out = Capture([&] { DualMesh_Write(m, f); });
    fclose(f);
    return Test_ReadFile(path);
  }
};

TEST_F(Dmsh, RoundTripReversesElementsAndSortsEachLine) {
  // Comments, extra blanks, descending and mixed corner orders, a 12-digit
  // coordinate.
  const std::string in =
      "5 * points\n3\n"
      "0 0 0\n1 0 0\n0  1 0\n0 0 1\n0.123456789012 -2.5e-7 1e20\n"
      "4 3 2 1\n5 2 4 3 * mixed\n1 2 3 5\n";
  std::string out;
  tDualMesh *m = Read(in, &out);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(out, "Dual mesh: 5 points, 3 volume elements \n" + Pass("Reading mesh"));
  EXPECT_EQ(m->nPoints, 5u);
  EXPECT_EQ(m->nElems, 3);
  std::string written = Write(m, &out);
  EXPECT_EQ(written,
            "5\n3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n0.123456789 -2.5e-07 1e+20\n"
            "1 2 3 5\n2 3 4 5\n1 2 3 4\n");
  EXPECT_EQ(out, Pass("Sorting points") + Pass("Writing dmesh"));
  DualMesh_Free(m);
}

TEST_F(Dmsh, ListsRunFromTheLastRecordToTheFirst) {
  std::string out;
  tDualMesh *m = Read("4\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n4 2 3 1\n", &out);
  ASSERT_NE(m, nullptr);
  std::vector<double> xs;
  for (tDualPoint *p = m->points; p; p = p->next) xs.push_back(p->x + 2 * p->y + 3 * p->z);
  EXPECT_EQ(xs, (std::vector<double>{3, 2, 1, 0}));
  // Same four numbers in two orders: identical corner arrays.
  tDualElem *second = m->elems, *first = second->next;
  for (int c = 0; c < 4; c++) EXPECT_EQ(first->corner[c], second->corner[c]);
  EXPECT_EQ(first->corner[0]->rank, 0u);
  EXPECT_EQ(first->corner[3]->rank, 3u);
  DualMesh_Free(m);
}

TEST_F(Dmsh, CountMessageSingularForNoneAndOneElement) {
  struct Case {
    std::string elems;
    int m;
    std::string message;
  } cases[] = {
      {"", 0, "Dual mesh: 4 points, 0 volume element \n"},
      {"1 2 3 4\n", 1, "Dual mesh: 4 points, 1 volume element \n"},
      {"1 2 3 4\n1 2 3 4\n", 2, "Dual mesh: 4 points, 2 volume elements \n"},
  };
  for (const Case &c : cases) {
    std::string out;
    tDualMesh *m = Read("4\n" + std::to_string(c.m) + "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n" + c.elems,
                        &out);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(out, c.message + Pass("Reading mesh"));
    EXPECT_EQ(m->nPoints, 4u);
    EXPECT_EQ(m->nElems, c.m);
    DualMesh_Free(m);
  }
}

TEST_F(Dmsh, WriteOfBuiltMeshNumbersByRank) {
  // Points removed and added later: numbers follow rank, not creation slot.
  tDualMesh *m = DualMesh_Create();
  tDualPoint *p[6];
  for (int i = 0; i < 6; i++) p[i] = DualMesh_AddPoint(m, i, 0.5 * i, 0);
  DualMesh_RemovePoint(m, p[1]);
  DualMesh_AddElem(m, p[5], p[0], p[3], p[2]);
  DualMesh_AddElem(m, p[4], p[5], p[3], p[2]);
  std::string out;
  EXPECT_EQ(Write(m, &out),
            "5\n2\n0 0 0\n2 1 0\n3 1.5 0\n4 2 0\n5 2.5 0\n2 3 4 5\n1 2 3 5\n");
  DualMesh_Free(m);
}

TEST_F(Dmsh, WriteWithoutMeshFileOrPointsWritesNothing) {
  std::string out;
  EXPECT_EQ(Write(nullptr, &out), "");
  EXPECT_EQ(out, "");
  tDualMesh *m = DualMesh_Create();
  EXPECT_EQ(Write(m, &out), "");
  DualMesh_Write(m, nullptr);
  DualMesh_Free(m);
}

TEST_F(Dmsh, BadFilesGiveTheErrorLineAndNoMesh) {
  const std::string pad(80, '0');  // long numbers pass the byte-count check
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "The number of points is missing"},
      {"* only a comment\n", "The number of points is missing"},
      {"0\n0\n", "The file declares 0 points: expected at least 1"},
      {"-3\n1\n0 0 0\n", "The file declares -3 points: expected at least 1"},
      {"2\n", "The number of elements is missing"},
      {"2\n-1\n0 0 0\n1 1 1\n", "The file declares -1 elements: expected 0 or more"},
      {"1000000\n1\n0 0 0\n1 2 3 4\n",
       "The file declares 1000000 points and 1 elements but only 14 bytes follow the counts"},
      {"2147483647\n2147483647\n0 0 0\n",
       "The file declares 2147483647 points and 2147483647 elements "
       "but only 6 bytes follow the counts"},
      {"3\n0\n" + pad + " 0 0\n" + pad + " 0 0\n0 0\n",
       "Point record 3 of 3 is incomplete: the file ends early"},
      {"4\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 * " + pad + "\n",
       "Element record 1 of 1 is incomplete: the file ends early"},
      {"4\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n2 3 4 5\n",
       "Point number 5 out of range 1..4 in element 2"},
      {"4\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n0 1 2 3\n",
       "Point number 0 out of range 1..4 in element 1"},
      {"4\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 -2 3 4\n",
       "Point number -2 out of range 1..4 in element 1"},
  };
  for (const Case &c : cases) {
    std::string out;
    tDualMesh *m = Read(c.text, &out);
    EXPECT_EQ(m, nullptr) << c.text;
    std::string line = "Error (DualMesh_Read): " + c.error + "\n";
    ASSERT_GE(out.size(), line.size()) << out;
    EXPECT_EQ(out.substr(out.size() - line.size()), line) << c.text;
    EXPECT_EQ(out.find("Error", 0), out.rfind("Error")) << "one error line only: " << out;
    DualMesh_Free(m);
  }
}

TEST_F(Dmsh, ShortPipeIsCaughtRecordByRecord) {
  // A pipe cannot be measured: the missing records are found while reading.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"1000\n0\n0 0 0\n1 1 1\n", "Point record 3 of 1000 is incomplete: the file ends early"},
      {"4\n9\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n",
       "Element record 2 of 9 is incomplete: the file ends early"},
  };
  for (const Case &c : cases) {
    FILE *f = OpenPipe(c.text);
    ASSERT_NE(f, nullptr);
    tDualMesh *m = nullptr;
    std::string out = Capture([&] { m = DualMesh_Read(f); });
    fclose(f);
    EXPECT_EQ(m, nullptr);
    std::string line = "\nError (DualMesh_Read): " + c.error + "\n";
    ASSERT_GE(out.size(), line.size());
    EXPECT_EQ(out.substr(out.size() - line.size()), line);  // after the unfinished bar
  }
  EXPECT_EQ(DualMesh_Read(nullptr), nullptr);
}

TEST_F(Dmsh, HugeCountOnAPipeReservesNothing) {
  // Two billion points declared, two given: the reader must find the end
  // without first reserving a table for the declared count.
  size_t peak = Memory_PeakBytes(), used = Memory_UsedBytes();
  FILE *f = OpenPipe("2000000000\n0\n0 0 0\n1 1 1\n");
  ASSERT_NE(f, nullptr);
  tDualMesh *m = nullptr;
  std::string out = Capture([&] { m = DualMesh_Read(f); });
  fclose(f);
  EXPECT_EQ(m, nullptr);
  EXPECT_NE(out.find("Point record 3 of 2000000000 is incomplete"), std::string::npos) << out;
  EXPECT_LT(Memory_PeakBytes(), std::max(peak, used + (size_t(1) << 24)));
}

TEST_F(Dmsh, PoolRefusingAtEachArenaGivesNoneOrWholeMesh) {
  // 3000 points and elements need a few dozen arenas; refusing the k-th one
  // must give none (after the pool's error line) or a complete mesh.
  std::string text = "3000\n2997\n";
  for (int i = 0; i < 3000; i++)
    text += std::to_string(i) + " " + std::to_string(i % 5) + " " + std::to_string(i % 3) + "\n";
  for (int i = 1; i <= 2997; i++)
    text += std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + " " +
            std::to_string(i + 3) + "\n";
  int failures = 0;
  for (int k = 0;; k++) {
    std::string out;
    tDualMesh *m;
    {
      RefuseArenas refuse(k);
      m = Read(text, &out);
    }
    if (m) {
      EXPECT_EQ(m->nPoints, 3000u);
      EXPECT_EQ(m->nElems, 2997);
      DualMesh_Free(m);
      break;
    }
    failures++;
    EXPECT_NE(out.find("Error (Memory_Get): Not enough memory\n"), std::string::npos) << k;
    ASSERT_LT(k, 1000);
  }
  EXPECT_GT(failures, 5);
}

}  // namespace
