// Removal of outer tetrahedra: the chained side test on corner pairs 0-1,
// 1-2, 2-3, the list after removal, and the bytes of the report file.
#include <unistd.h>

#include <sys/stat.h>

#include "coupletest.h"
#include "outer.h"

namespace {

const char *const kReport = "Removed tetrahedrons.tmp";
const std::string kHeader =
    "These are tetrahedrons removed from dual mesh:\n"
    "Point (x,y,z) SolverElement\n"
    "--------------------------------------------------\n";
const std::string kDashes = "--------------------------------------------------\n";

// Runs the removal in a fresh directory (the report goes to the current
// one) and keeps what it printed and wrote.
struct tInTempDir {
  std::string dir, previous;
  tInTempDir() {
    char here[4096];
    previous = getcwd(here, sizeof here) ? here : ".";
    dir = Test_TempDir("outer");
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~tInTempDir() { EXPECT_EQ(chdir(previous.c_str()), 0); }
  std::string report() const { return Test_ReadFile(dir + "/" + kReport); }
  bool hasReport() const { return Test_FileExists(dir + "/" + kReport); }
};

// Points with the given codes, created in order (so an element over
// indices in ascending order has them as corners 0..3).
static tDualMesh *codedMesh(const std::vector<tXyz> &xyz, const std::vector<int32_t> &codes,
                            const std::vector<std::array<int, 4>> &elems,
                            std::vector<tDualPoint *> &p) {
  tDualMesh *dual = BuildDual(xyz, elems, &p);
  for (size_t i = 0; i < codes.size(); i++) p[i]->solverElem = codes[i];
  return dual;
}

static std::vector<const tDualElem *> elemList(const tDualMesh *dual) {
  std::vector<const tDualElem *> out;
  for (const tDualElem *e = dual->elems; e; e = e->next) out.push_back(e);
  return out;
}

TEST(RemoveOuter, ChainedSidesAreOuterAndTheReportListsThemInRemovalOrder) {
  std::vector<tXyz> xyz = {{0, 0, 0},      {1, 0, 0}, {0, 1, 0},  {0, 0, 1},   {1.5, 2.25, -3},
                           {0.1, 0.1, 0.1}, {5, 0, 0}, {5, 1, 0},  {5, 0, 1},   {6, 1, 1},
                           {0.2, 0.3, 0.1}};
  std::vector<int32_t> codes = {-30, -30, -530, -50, -30, 3, -30, -50, -530, -50, -1};
  std::vector<std::array<int, 4>> elems = {
      {0, 1, 2, 3},   // A: -30 -30 -530 -50: outer
      {0, 2, 3, 4},   // C: -30 -530 -50 -30: pair 2-3 shares nothing
      {4, 2, 1, 0},   // B: corners 0 1 2 4: -30 -30 -530 -30: outer
      {0, 1, 2, 5},   // D: a linked corner
      {6, 7, 8, 9},   // E: -30 -50 -530 -50: pair 0-1 shares nothing
      {0, 1, 2, 10},  // F: an unlinked corner
  };
  std::vector<tDualPoint *> p;
  tDualMesh *dual = codedMesh(xyz, codes, elems, p);
  std::vector<const tDualElem *> before = elemList(dual);  // F E D B C A
  tInTempDir in;
  std::string out = Capture([&] { DualMesh_RemoveOuter(dual, 1); });
  EXPECT_EQ(out.find("Removing tetrahedrons ["), 0u);
  EXPECT_EQ(dual->nElems, 4);
  EXPECT_EQ(elemList(dual),
            (std::vector<const tDualElem *>{before[0], before[1], before[2], before[4]}));
  EXPECT_EQ(dual->nPoints, 11u);
  EXPECT_EQ(in.report(), kHeader +
                             "-#1-------------------------------------------------\n"
                             " 0 0 0 -30\n 1 0 0 -30\n 0 1 0 -530\n 1.5 2.25 -3 -30\n" +
                             kDashes +
                             "-#2-------------------------------------------------\n"
                             " 0 0 0 -30\n 1 0 0 -30\n 0 1 0 -530\n 0 0 1 -50\n" + kDashes);
  DualMesh_Free(dual);
}

TEST(RemoveOuter, NoOuterElementGivesTheHeaderAlone) {
  std::vector<tDualPoint *> p;
  tDualMesh *dual = codedMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {-30, -30, 2, -30},
                              {{0, 1, 2, 3}}, p);
  tInTempDir in;
  Capture([&] { DualMesh_RemoveOuter(dual, 1); });
  EXPECT_EQ(in.report(), kHeader);
  EXPECT_EQ(dual->nElems, 1);
  DualMesh_Free(dual);
}

TEST(RemoveOuter, RemovingEveryElementLeavesAnEmptyListAndNoFileWithoutReport) {
  std::vector<tDualPoint *> p;
  std::vector<tXyz> xyz = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  tDualMesh *dual = codedMesh(xyz, {-30, -30, -30, -30, -30},
                              {{0, 1, 2, 3}, {1, 2, 3, 4}, {0, 2, 3, 4}}, p);
  tInTempDir in;
  Capture([&] { DualMesh_RemoveOuter(dual, 0); });
  EXPECT_FALSE(in.hasReport());
  EXPECT_EQ(dual->nElems, 0);
  EXPECT_EQ(dual->elems, nullptr);
  EXPECT_EQ(dual->nPoints, 5u);
  // The empty list stays usable.
  EXPECT_NE(DualMesh_AddElem(dual, p[0], p[1], p[2], p[3]), nullptr);
  EXPECT_EQ(dual->nElems, 1);
  EXPECT_EQ(dual->elems->prev, nullptr);
  DualMesh_Free(dual);
}

TEST(RemoveOuter, AReportThatCannotBeCreatedIsReportedAndRemovalGoesOn) {
  std::vector<tDualPoint *> p;
  tDualMesh *dual = codedMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {-30, -30, -30, -30},
                              {{0, 1, 2, 3}}, p);
  tInTempDir in;
  ASSERT_EQ(mkdir(kReport, 0755), 0);  // a directory of that name cannot be opened for writing
  std::string out = Capture([&] { DualMesh_RemoveOuter(dual, 1); });
  EXPECT_EQ(out.find("Error: Can't create file 'Removed tetrahedrons.tmp'\nRemoving tetrahedrons ["),
            0u);
  EXPECT_EQ(dual->nElems, 0);
  rmdir(kReport);
  DualMesh_Free(dual);
}

}  // namespace
