// cellview run as a program: the exact .mesh of a one-tetrahedron grid, its
// three command-line forms, the closing text and wait, and its failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "dualside_fixture.h"
#include "runprog.h"

namespace {

// Runs the converter as a separate process and compares its exit status, console text, use of
// standard input and output file with fixed expectations. SetUp puts the grid below into the
// test's directory as a.grid; run hands the program relative names, and the checks look for the
// same names under dir. The exit status alone does not tell success: 1 comes both from a
// conversion ended by "-n" and from a grid that cannot be opened. The tests therefore pair it with
// the stdin flags, the text and the file contents.
const char *const kOneTet =
    "4\n1\n4\n"
    "0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
    "4 3 2 1\n"
    "1 2 3 1\n1 2 4 1\n1 3 4 1\n2 3 4 1\n";

// Corners 1 to 4: the faces (4 1 2), (3 4 1), (2 3 4), (1 2 3) from the
// front of the triangle list.
const char *const kOneTetMesh =
    "MeshVersionFormatted 1\n"
    "Dimension\n3\n\n"
    "# Mesh was generated from grid file\n"
    "#           ..this file is viewable by.. \n"
    "#   MEDIT (https://www.ljll.fr/frey/software.html)\n"
    "\n# Set of mesh vertices \nVertices\n4\n"
    "0  0  0   0\n"
    "1  0  0   0\n"
    "0  1  0   0\n"
    "0  0  1   0\n"
    "\n# Set of Triangles\nTriangles\n4\n"
    "    4      1      2   508\n"
    "    3      4      1   508\n"
    "    2      3      4   508\n"
    "    1      2      3   508\n"
    "\n# Set of Tetrahedra\nTetrahedra\n1\n"
    "    1      2      3      4  0\n"
    "\nCorners\n4\n   1\n   2\n   3\n   4\n"
    "\nEnd\n";

// Expected at the very end of the output after a conversion and also after a rejected grid, with
// or without "-n".
const char *const kClosing =
    "\n           ..mesh file is viewable by.. "
    "\n   MEDIT (https://www.ljll.fr/frey/software.html)\n"
    "\n.............Press Enter to Exit ..................\n";

class CellView : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Test_TempDir("cellview");
    Test_WriteFile(dir + "/a.grid", kOneTet);
  }
  // The probe run adds stdinRead and stdinLeft to the result, which is how a test sees whether the
  // program waited for Enter.
  tProbeRun run(const std::vector<std::string> &args) {
    return Fixture_RunProbe(Test_Program("cellview"), args, dir);
  }
  // The size test must come first: for a text shorter than end the unsigned subtraction would wrap
  // around.
  static bool endsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
  std::string dir;
};

TEST_F(CellView, UsageWaitsAndExitsZero) {
  const std::string usage =
      "\n Syntax: cellview file.grid  file.mesh "
      "\n\n  file.grid....input file containing mesh info"
      "\n  file.mesh....output file containing mesh info "
      "\n           ..output file is viewable by.. "
      "\n  MEDIT (https://www.ljll.fr/frey/software.html)"
      "\n\nPress any key to Exit..";
  // No argument, and one more than the three accepted. The second list names an existing grid, so
  // only the count can have kept b.mesh from being written.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, std::vector<std::string>{"a.grid", "b.mesh", "-n", "x"}}) {
    tProbeRun r = run(args);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.out, usage);
    EXPECT_TRUE(r.stdinRead);
    EXPECT_FALSE(Test_FileExists(dir + "/b.mesh"));
  }
}

TEST_F(CellView, OneTetrahedronInEveryForm) {
  struct tCase {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  // One argument derives the output name, two give it. Only "-n" in third place skips the wait,
  // and it turns the status into 1; any other third word, such as "x", changes nothing.
  const tCase cases[] = {
      {{"a.grid"}, "a.grid.mesh", 0},
      {{"a.grid", "b.mesh"}, "b.mesh", 0},
      {{"a.grid", "c.mesh", "-n"}, "c.mesh", 1},
      {{"a.grid", "d.mesh", "x"}, "d.mesh", 0},
  };
  for (const tCase &c : cases) {
    SCOPED_TRACE(c.out);
    tProbeRun r = run(c.args);
    EXPECT_EQ(r.run.status, c.status);
    EXPECT_EQ(r.stdinRead, c.status == 0);
    EXPECT_EQ(r.stdinLeft, c.status == 1);
    // A backward search that starts at offset 0 can match only there, so this tests that the
    // output begins with the line.
    EXPECT_EQ(r.run.out.rfind("Output file: " + c.out + "\n", 0), 0u) << r.run.out;
    EXPECT_TRUE(Fixture_InOrder(r.run.out, {"4 points, 1 volume element, 4 surface elements\n"}));
    EXPECT_TRUE(endsWith(r.run.out, kClosing)) << r.run.out;
    EXPECT_EQ(Test_ReadFile(dir + "/" + c.out), kOneTetMesh);
  }
  // The derived name appends ".mesh" to the whole grid name, giving a.grid.mesh; replacing the
  // extension would have left a.mesh here.
  EXPECT_FALSE(Test_FileExists(dir + "/a.mesh"));
}

// A lattice grid: the counts of the .mesh match the grid (every distinct
// face once), so the whole grid went through.
TEST_F(CellView, LatticeGridCounts) {
  tMesh *mesh = Fixture_Lattice(3, 3, 2, 1, 2, 3);
  ASSERT_TRUE(Fixture_WriteGrid(mesh, dir + "/l.grid"));
  // Faces of a closed mesh: 2 nVol + nSurf / 2.
  int faces = 2 * mesh->nVol + mesh->nSurf / 2;
  // Each tetrahedron has 4 faces, an inner face is shared by two of them and a boundary face
  // belongs to one, which gives the formula above. For the single tetrahedron it yields 2 + 4 / 2
  // = 4, the triangle count in kOneTetMesh. The newline after each number keeps a count from
  // matching the first digits of a longer one.
  std::string counts = "Vertices\n" + std::to_string(mesh->nPoints) + "\n";
  std::string tris = "Triangles\n" + std::to_string(faces) + "\n";
  std::string tets = "Tetrahedra\n" + std::to_string(mesh->nVol) + "\n";
  Mesh_Free(mesh);
  tProbeRun r = run({"l.grid", "l.mesh", "-n"});
  EXPECT_EQ(r.run.status, 1);
  EXPECT_TRUE(Fixture_InOrder(Test_ReadFile(dir + "/l.mesh"), {counts, tris, tets, "\nEnd\n"}));
}

// A grid that cannot be opened replaces nothing: a missing output stays
// missing and a previous one stays as it was.
TEST_F(CellView, MissingGridKeepsThePreviousOutputAndExitsOne) {
  // Known content shows whether the failed run truncated or rewrote the file.
  Test_WriteFile(dir + "/n.mesh", "previous");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"none.grid"}, std::vector<std::string>{"none.grid", "n.mesh"}}) {
    tProbeRun r = run(args);
    std::string out = args.size() == 1 ? "none.grid.mesh" : "n.mesh";
    EXPECT_EQ(r.run.status, 1);
    EXPECT_TRUE(r.stdinLeft);
    EXPECT_EQ(r.run.out, "Output file: " + out + "\nCan`t open file none.grid!\n");
  }
  EXPECT_FALSE(Test_FileExists(dir + "/none.grid.mesh"));
  EXPECT_EQ(Test_ReadFile(dir + "/n.mesh"), "previous");
}

TEST_F(CellView, OutputThatCannotBeCreatedExitsZeroWithoutWaiting) {
  // A directory under the derived output name makes creating that file fail.
  mkdir((dir + "/a.grid.mesh").c_str(), 0755);
  struct tCase {
    std::vector<std::string> args;
    std::string out;
  };
  // The last case has a missing grid as well, yet the message is about the output, so an output
  // that cannot be created is reported ahead of the grid. No "Output file:" line comes before the
  // message.
  const tCase cases[] = {{{"a.grid"}, "Can`t create file a.grid.mesh !\n"},
                         {{"a.grid", "nodir/x.mesh"}, "Can`t create file nodir/x.mesh !\n"},
                         {{"none.grid", "nodir/x.mesh", "-n"}, "Can`t create file nodir/x.mesh !\n"}};
  for (const tCase &c : cases) {
    tProbeRun r = run(c.args);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_TRUE(r.stdinLeft);
    EXPECT_EQ(r.run.out, c.out);
  }
}

// A grid that Mesh_Read rejects: its error line, ours, the closing text and
// the usual wait, then status 3 with the output left empty.
TEST_F(CellView, GridThatGivesNoMeshEndsWithStatusThree) {
  struct tCase {
    const char *name;
    std::string grid;
  };
  // The third grid has 4 points but a corner numbered 9; the last one stops inside its third
  // point, after two coordinates.
  const tCase cases[] = {
      {"no points", "0\n0\n0\n"},
      {"empty file", ""},
      {"corner out of range", "4\n1\n0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 9\n"},
      {"truncated", "4\n1\n4\n0 0 0\n1 0 0\n0 1"},
  };
  for (const tCase &c : cases) {
    SCOPED_TRACE(c.name);
    Test_WriteFile(dir + "/bad.grid", c.grid);
    for (bool noWait : {false, true}) {
      std::vector<std::string> args = {"bad.grid", "bad.mesh"};
      if (noWait) args.push_back("-n");
      tProbeRun r = run(args);
      // A rejected grid gives 3 in both rounds; "-n" only decides whether standard input is read.
      EXPECT_EQ(r.run.status, 3);
      EXPECT_EQ(r.stdinRead, !noWait);
      EXPECT_TRUE(Fixture_InOrder(
          r.run.out, {"Output file: bad.mesh\n", "Error: Can't read the grid from file 'bad.grid'\n",
                      kClosing}));
      // The ordered search above accepts text after the closing lines; this check does not.
      EXPECT_TRUE(endsWith(r.run.out, kClosing));
      EXPECT_EQ(Test_ReadFile(dir + "/bad.mesh"), "");
    }
  }
}

TEST_F(CellView, LongPathsWork) {
  // 25 levels of 11 characters make 275 characters before the file name, more than a 256-byte path
  // buffer could hold. mkdir creates one level per call, so the path grows step by step.
  std::string longDir;
  for (int i = 0; i < 25; i++) {
    longDir += "abcdefghij/";
    mkdir((dir + "/" + longDir).c_str(), 0755);
  }
  Test_WriteFile(dir + "/" + longDir + "g.grid", kOneTet);
  tProbeRun r = run({longDir + "g.grid"});
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.run.out.rfind("Output file: " + longDir + "g.grid.mesh\n", 0), 0u);
  EXPECT_EQ(Test_ReadFile(dir + "/" + longDir + "g.grid.mesh"), kOneTetMesh);
}

}  // namespace
