// dualtrim run as a program: its one- to five-argument forms with their
// derived names, the report switch and "-n", the cleaned .dmsh and the
// report it writes, and every failure path with its status.
//
// The fixture is a 3 x 3 x 3 lattice over the unit cube (sides 1 at x min,
// 2 at x max, 3 elsewhere) and a hand-made dual mesh on its 27 lattice
// points and 48 centroids with five elements: two outer (all corners on
// the boundary, chained along common sides), one whose boundary corners
// break the chain, one with a centroid corner, one with the unlinked
// lattice centre as a corner.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "couple.h"
#include "dualmesh.h"
#include "dualside_fixture.h"
#include "runprog.h"
#include "sides.h"
#include "solver.h"

namespace {

// Runs the trimming program on a grid and a dual mesh whose outer elements are known in advance,
// and compares its files, console text, status and use of standard input. pointLines and kElems
// build the input through dmshText, and expectedOut joins the same point lines with the elements
// that must stay. The report is checked differently: couple repeats the coupling through the
// library to obtain the corner codes, and sidesOf compares their side digits with the geometry.
// Element numbers refer to positions in pointLines, so the order of the points, the lattice
// arguments and kElems must change together.
const char *const kClosing = "\n...........Done. Press Enter to Exit...........\n";
// A fixed name in the working directory, whatever the input files are called.
const char *const kReport = "Removed tetrahedrons.tmp";
const char *const kReportLine =
    "Creating file Removed tetrahedrons.tmp containing removed tetrahedrons.\n";
// Rule line of the report, used under its header and after each element.
const std::string kDashes(50, '-');

// Element lines of the input: A outer, B chain broken (sides 3 3 1 2),
// C centroid corner, D unlinked corner, E outer (written descending).
const char *const kElems[] = {"1 3 7 19", "5 11 13 15", "1 3 7 28", "1 3 7 14", "27 25 21 9"};
// What stays, newest first.
const char *const kKept = "1 3 7 14\n1 3 7 28\n5 11 13 15\n";

// Point i, j, k of the lattice gets number 1 + i + 3j + 9k, so 14 is the centre (0.5, 0.5, 0.5)
// and 19 is (0, 0, 1). The centroids follow as 28 to 75 in the order of the volume list. The text
// is built on the first call and reused afterwards.
std::string pointLines(void) {
  static std::string lines;
  if (!lines.empty()) return lines;
  char text[96];
  for (int k = 0; k < 3; k++)
    for (int j = 0; j < 3; j++)
      for (int i = 0; i < 3; i++) {
        // The format drops trailing zeros, so 1.0 becomes "1". The same lines are expected back in
        // the output file, so the format has to agree with what the program writes.
        snprintf(text, sizeof text, "%0.10g %0.10g %0.10g\n", i * 0.5, j * 0.5, k * 0.5);
        lines += text;
      }
  // Must have the same arguments as the lattice in fresh, or the centroids would not belong to the
  // grid under test.
  tMesh *mesh = Fixture_Lattice(3, 3, 3, 1, 2, 3);
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    double c[3];
    for (int a = 0; a < 3; a++) {
      const double *v[4];
      // Points at x and reads y and z as the next two doubles, which relies on the three lying
      // side by side in the point.
      for (int s = 0; s < 4; s++) v[s] = &e->vertex[s]->x;
      c[a] = (v[0][a] + v[1][a] + v[2][a] + v[3][a]) * 0.25;
    }
    snprintf(text, sizeof text, "%0.10g %0.10g %0.10g\n", c[0], c[1], c[2]);
    lines += text;
  }
  Mesh_Free(mesh);
  return lines;
}

std::string dmshText(const std::vector<const char *> &elems) {
  // The header holds the point count, 27 + 48 = 75, and then the element count.
  std::string text = "75\n" + std::to_string(elems.size()) + "\n" + pointLines();
  for (const char *e : elems) text += std::string(e) + "\n";
  return text;
}

std::string allElems(void) {
  return dmshText(std::vector<const char *>(std::begin(kElems), std::end(kElems)));
}

// The elements come back in reverse input order: A B C D E without A and E is written as D C B,
// the order of kKept.
std::string expectedOut(void) { return "75\n3\n" + pointLines() + kKept; }

class DualTrim : public ::testing::Test {
 protected:
  void SetUp() override { dir = fresh(); }
  // A new directory holding the grid as case.grid and a.grid and the dual
  // mesh as case.dmsh, mine.dmsh and b.dmsh.
  std::string fresh(void) {
    std::string d = Test_TempDir("dualtrim");
    tMesh *mesh = Fixture_Lattice(3, 3, 3, 1, 2, 3);
    EXPECT_TRUE(Fixture_WriteGrid(mesh, d + "/case.grid"));
    EXPECT_TRUE(Fixture_WriteGrid(mesh, d + "/a.grid"));
    Mesh_Free(mesh);
    for (const char *name : {"case.dmsh", "mine.dmsh", "b.dmsh"})
      Test_WriteFile(d + "/" + name, allElems());
    return d;
  }
  tProbeRun run(const std::vector<std::string> &args, const std::string &in = "") {
    // Without a second argument the program runs in the fixture's own directory; ArgumentForms
    // passes a new one for each case.
    return Fixture_RunProbe(Test_Program("dualtrim"), args, in.empty() ? dir : in);
  }
  std::string dir;
};

// The program's status -1 arrives as 255, because only the low eight bits of an exit status are
// passed on. The argument counts tried are none and six, one above the limit.
TEST_F(DualTrim, UsageWaitsAndExitsMinusOne) {
  const std::string usage =
      "Syntax: dualtrim gridfile dmshfile newdmshfile [-o]"
      "\n\n  file.grid...input file containing mesh info"
      "\n  file.dmsh...input file containing dualmesh info"
      "\n  newfile.dmsh...output file containing dualmesh info"
      "\n  -o ...creates another file containing removed tetrahedrons"
      "\n\nPress Enter to Exit..";
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{},
        std::vector<std::string>{"a.grid", "b.dmsh", "c.dmsh", "-o", "-n", "x"}}) {
    tProbeRun r = run(args);
    EXPECT_EQ(r.run.status, 255);
    EXPECT_EQ(r.run.out, usage);
    EXPECT_TRUE(r.stdinRead);
    EXPECT_FALSE(Test_FileExists(dir + "/c.dmsh"));
  }
}

// Every argument form: which files it reads and writes, whether it reports
// and waits, and its console lines in order.
TEST_F(DualTrim, ArgumentForms) {
  struct tCase {
    std::vector<std::string> args;
    std::string out;
    bool report;
    int status;                       // 1: ended by "-n" without waiting
    std::vector<std::string> pieces;  // console lines in order
  };
  // The place of a word decides its meaning. "-o" is a switch in second, third or fourth place,
  // while "-O" is one only in fourth place and names the output file in third. "-n" counts in
  // fifth place alone: in fourth the program still waits and ends with 0.
  const tCase cases[] = {
      {{"case.grid"}, "case.new.dmsh", false, 0,
       {"Source grid file: case.grid\n", "Searching for dmsh file: case.dmsh \n",
        "Source dmsh file: case.dmsh\n", "Out dmsh file: case.new.dmsh\n",
        "Removing outher tetrahedrons..\n", kClosing}},
      {{"case.grid", "-o"}, "case.new.dmsh", true, 0,
       {kReportLine, "Source grid file: case.grid\n", "Searching for dmsh file: case.dmsh \n",
        "Source dmsh file: case.dmsh\n", "Out dmsh file: case.new.dmsh\n",
        "Removing outher tetrahedrons..\n", kClosing}},
      {{"case.grid", "mine.dmsh"}, "mine.new.dmsh", false, 0,
       {"Source grid file: case.grid\n", "Source dmsh file: mine.dmsh\n",
        "Out dmsh file: mine.new.dmsh\n", kClosing}},
      {{"a.grid", "b.dmsh", "-o"}, "b.new.dmsh", true, 0,
       {"Source grid file: a.grid\n", "Source dmsh file: b.dmsh\n",
        "Out dmsh file: b.new.dmsh\n", kReportLine, "Removing outher tetrahedrons..\n"}},
      {{"a.grid", "b.dmsh", "-O"}, "-O", false, 0,
       {"Source dmsh file: b.dmsh\n", "Out dmsh file: -O\n"}},
      {{"a.grid", "b.dmsh", "c.dmsh"}, "c.dmsh", false, 0,
       {"Source grid file: a.grid\n", "Source dmsh file: b.dmsh\n", "Out dmsh file: c.dmsh\n",
        "Removing outher tetrahedrons..\n", "Flat tetrahedra (left out of the viscous step): 0\n",
        kClosing}},
      {{"a.grid", "b.dmsh", "c.dmsh", "-O"}, "c.dmsh", true, 0,
       {"Out dmsh file: c.dmsh\n", kReportLine, "Removing outher tetrahedrons..\n"}},
      {{"a.grid", "b.dmsh", "c.dmsh", "-o"}, "c.dmsh", true, 0,
       {"Out dmsh file: c.dmsh\n", kReportLine}},
      {{"a.grid", "b.dmsh", "c.dmsh", "-n"}, "c.dmsh", false, 0, {kClosing}},
      {{"a.grid", "b.dmsh", "c.dmsh", "x", "-n"}, "c.dmsh", false, 1, {kClosing}},
      {{"a.grid", "b.dmsh", "c.dmsh", "-O", "-n"}, "c.dmsh", true, 1, {kReportLine, kClosing}},
      {{"a.grid", "b.dmsh", "c.dmsh", "-o", "x"}, "c.dmsh", true, 0, {kReportLine, kClosing}},
  };
  for (const tCase &c : cases) {
    std::string trace;
    for (const std::string &a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    // A new directory per case, so that an output or report left by an earlier case cannot satisfy
    // or spoil the checks.
    std::string d = fresh();
    tProbeRun r = run(c.args, d);
    EXPECT_EQ(r.run.status, c.status);
    EXPECT_EQ(r.stdinRead, c.status == 0);
    EXPECT_EQ(r.stdinLeft, c.status == 1);
    EXPECT_TRUE(Fixture_InOrder(r.run.out, c.pieces));
    EXPECT_EQ(r.run.out.find(kReportLine) != std::string::npos, c.report);
    // The search line belongs to the forms that derive the dual mesh name from the grid name: the
    // grid alone, or the grid followed by "-o".
    EXPECT_EQ(r.run.out.find("Searching") != std::string::npos, c.args.size() == 1 ||
                                                                     c.args[1] == "-o");
    // Stops the test here on shorter output, since the subtraction below would wrap around.
    ASSERT_GE(r.run.out.size(), strlen(kClosing));
    EXPECT_EQ(r.run.out.substr(r.run.out.size() - strlen(kClosing)), kClosing);
    EXPECT_EQ(Test_ReadFile(d + "/" + c.out), expectedOut());
    EXPECT_EQ(Test_FileExists(d + "/" + kReport), c.report);
    // The inputs are never touched.
    EXPECT_EQ(Test_ReadFile(d + "/b.dmsh"), allElems());
    EXPECT_EQ(Test_ReadFile(d + "/case.dmsh"), allElems());
  }
}

// The side codes the coupling gives the fixture's points, by position.
struct tCodes {
  std::vector<std::array<double, 3>> at;
  std::vector<int32_t> code;
  // Exact comparison works because the corners asked for have coordinates 0 and 1, which survive
  // the text form unchanged. An unknown position gives 0, which sidesOf turns into an empty set,
  // so the side check fails.
  int32_t of(double x, double y, double z) const {
    for (size_t i = 0; i < at.size(); i++)
      if (at[i][0] == x && at[i][1] == y && at[i][2] == z) return code[i];
    return 0;
  }
};

// Reads the same two input files as the program and couples them through the library, then copies
// positions and codes out of the point list.
tCodes couple(const std::string &d) {
  tCodes codes;
  tMesh *mesh = Fixture_ReadGrid(d + "/case.grid");
  FILE *file = fopen((d + "/case.dmsh").c_str(), "rb");
  tDualMesh *dual = nullptr;
  tSolver *solver = nullptr;
  Fixture_Quiet([&] {
    dual = file ? DualMesh_Read(file) : nullptr;
    solver = Solver_Create(mesh, Sides_Create(mesh), 0.0, nullptr);
    if (dual && solver) DualMesh_ConnectSides(solver, mesh, dual, SIDE_WALL);
  });
  if (file) fclose(file);
  // An empty result tells the caller that the setup failed; the report test asserts against it
  // before using a code.
  if (!dual || !solver) return codes;
  for (tDualPoint *p = dual->points; p; p = p->next) {
    codes.at.push_back({p->x, p->y, p->z});
    codes.code.push_back(p->solverElem);
  }
  return codes;
}

// The decimal digits above the units of -code, as a set.
std::set<int> sidesOf(int32_t code) {
  std::set<int> s;
  // Division by ten drops the units digit first: -231 becomes 23 and gives {2, 3}. A code of zero
  // or above gives an empty set, and repeated digits count once.
  for (int32_t x = -code / 10; x > 0; x /= 10) s.insert(x % 10);
  return s;
}

TEST_F(DualTrim, ReportListsEachRemovedElementWithItsCornerCodes) {
  tProbeRun r = run({"case.grid", "-o"});
  ASSERT_EQ(r.run.status, 0);
  // Can run after the program because the input files are left as they were and the trimmed mesh
  // goes to case.new.dmsh.
  tCodes codes = couple(dir);
  ASSERT_FALSE(codes.at.empty());
  // Removed newest first: E (corners 9 21 25 27), then A (1 3 7 19).
  struct tCorner {
    double x, y, z;
    std::set<int> sides;
  };
  // The sets follow from the position: x = 0 brings side 1, x = 1 side 2, and the y and z faces
  // side 3. Corner (1, 1, 0) therefore has {2, 3}. E is written as 27 25 21 9 in the input but
  // listed here in ascending point order.
  const std::vector<std::vector<tCorner>> removed = {
      {{1, 1, 0, {2, 3}}, {1, 0, 1, {2, 3}}, {0, 1, 1, {1, 3}}, {1, 1, 1, {2, 3}}},
      {{0, 0, 0, {1, 3}}, {1, 0, 0, {2, 3}}, {0, 1, 0, {1, 3}}, {0, 0, 1, {1, 3}}},
  };
  std::string expected = "These are tetrahedrons removed from dual mesh:\n"
                         "Point (x,y,z) SolverElement\n" + kDashes + "\n";
  for (size_t e = 0; e < removed.size(); e++) {
    expected += "-#" + std::to_string(e + 1) + std::string(49, '-') + "\n";
    for (const tCorner &c : removed[e]) {
      int32_t code = codes.of(c.x, c.y, c.z);
      // The full code is taken from the library run, so this check ties it to the geometry
      // independently of the report.
      EXPECT_EQ(sidesOf(code), c.sides) << c.x << " " << c.y << " " << c.z;
      char line[96];
      snprintf(line, sizeof line, " %0.6g %0.6g %0.6g %i\n", c.x, c.y, c.z, (int)code);
      expected += line;
    }
    expected += kDashes + "\n";
  }
  EXPECT_EQ(Test_ReadFile(dir + "/" + kReport), expected);
}

// With A and E left out of the input nothing is removed, so the output holds the same three
// elements as in the other tests, and the report has no element block.
TEST_F(DualTrim, WithoutOuterElementsTheReportHoldsItsHeaderAlone) {
  Test_WriteFile(dir + "/inner.dmsh", dmshText({kElems[1], kElems[2], kElems[3]}));
  tProbeRun r = run({"case.grid", "inner.dmsh", "inner.out", "-o", "-n"});
  EXPECT_EQ(r.run.status, 1);
  EXPECT_EQ(Test_ReadFile(dir + "/" + kReport),
            "These are tetrahedrons removed from dual mesh:\n"
            "Point (x,y,z) SolverElement\n" + kDashes + "\n");
  EXPECT_EQ(Test_ReadFile(dir + "/inner.out"), "75\n3\n" + pointLines() + kKept);
}

// Names without an extension to replace get the ending appended; a "." in
// a directory is no extension; long paths work.
TEST_F(DualTrim, DerivedNamesOfAnyForm) {
  // 25 levels of 11 characters give a 275-character directory part, so the derived names are
  // longer than a 256-byte buffer could hold.
  std::string longDir;
  for (int i = 0; i < 25; i++) {
    longDir += "abcdefghij/";
    mkdir((dir + "/" + longDir).c_str(), 0755);
  }
  mkdir((dir + "/run.d").c_str(), 0755);
  struct tCase {
    std::string grid, dmsh, out;
  };
  // In the second case the only dot is in the directory name; cutting there would give run.dmsh
  // instead of run.d/plain.dmsh.
  const tCase cases[] = {
      {"plain", "plain.dmsh", "plain.new.dmsh"},
      {"run.d/plain", "run.d/plain.dmsh", "run.d/plain.new.dmsh"},
      {"run.d/c.grid", "run.d/c.dmsh", "run.d/c.new.dmsh"},
      {longDir + "c.grid", longDir + "c.dmsh", longDir + "c.new.dmsh"},
  };
  tMesh *mesh = Fixture_Lattice(3, 3, 3, 1, 2, 3);
  for (const tCase &c : cases) {
    SCOPED_TRACE(c.grid.substr(0, 40));
    ASSERT_TRUE(Fixture_WriteGrid(mesh, dir + "/" + c.grid));
    Test_WriteFile(dir + "/" + c.dmsh, allElems());
    tProbeRun r = run({c.grid});
    EXPECT_EQ(r.run.status, 0);
    EXPECT_TRUE(Fixture_InOrder(r.run.out, {"Searching for dmsh file: " + c.dmsh + " \n",
                                            "Out dmsh file: " + c.out + "\n"}));
    EXPECT_EQ(Test_ReadFile(dir + "/" + c.out), expectedOut());
  }
  // Without an extension on the dual mesh name either.
  Test_WriteFile(dir + "/dual", allElems());
  tProbeRun r = run({"case.grid", "dual"});
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(Test_ReadFile(dir + "/dual.new.dmsh"), expectedOut());
  Mesh_Free(mesh);
}

TEST_F(DualTrim, FilesThatCannotBeOpenedEndWithStatusTwoWithoutWaiting) {
  // A directory in the place of the derived output name makes opening that file for writing fail.
  mkdir((dir + "/taken.new.dmsh").c_str(), 0755);
  Test_WriteFile(dir + "/taken.dmsh", allElems());
  struct tCase {
    std::vector<std::string> args;
    std::string out;  // console output, whole
  };
  // The files are opened in the order grid, dual mesh, output, and each name is printed before its
  // file is tried, so the text shows how far the run got. a.grid alone fails because fresh writes
  // no a.dmsh.
  const tCase cases[] = {
      {{"none.grid", "b.dmsh", "c.dmsh", "-o"},
       "Source grid file: none.grid\nError: Can't open file 'none.grid'\n"},
      {{"none.grid", "-o"}, std::string(kReportLine) +
                                "Source grid file: none.grid\nError: Can't open file 'none.grid'\n"},
      {{"a.grid"},
       "Source grid file: a.grid\nSearching for dmsh file: a.dmsh \nSource dmsh file: a.dmsh\n"
       "Error: Can't open file 'a.dmsh'\n"},
      {{"a.grid", "none.dmsh", "c.dmsh"},
       "Source grid file: a.grid\nSource dmsh file: none.dmsh\n"
       "Error: Can't open file 'none.dmsh'\n"},
      {{"a.grid", "b.dmsh", "nodir/c.dmsh", "-o"},
       "Source grid file: a.grid\nSource dmsh file: b.dmsh\nOut dmsh file: nodir/c.dmsh\n"
       "Error: Can't open file 'nodir/c.dmsh'\n"},
      {{"a.grid", "taken.dmsh"},
       "Source grid file: a.grid\nSource dmsh file: taken.dmsh\nOut dmsh file: taken.new.dmsh\n"
       "Error: Can't open file 'taken.new.dmsh'\n"},
  };
  for (const tCase &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    tProbeRun r = run(c.args);
    EXPECT_EQ(r.run.status, 2);
    EXPECT_TRUE(r.stdinLeft);
    EXPECT_EQ(r.run.out, c.out);
    // Holds even for "none.grid -o", where the line announcing the report has already been
    // printed.
    EXPECT_FALSE(Test_FileExists(dir + "/" + kReport));
  }
}

// A grid or dual mesh that gives no mesh, or a grid the solver cannot be set
// up on: a message, the usual end, status 3, and an empty output file.
TEST_F(DualTrim, InputsThatGiveNoMeshEndWithStatusThree) {
  struct tCase {
    const char *name;
    std::string grid, dmsh, message;
  };
  // One tetrahedron with a surface count of 0: the grid itself can be read, and the failure comes
  // only when the solver is set up.
  const std::string oneTet = "4\n1\n0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n";
  const tCase cases[] = {
      {"grid without points", "0\n0\n0\n", allElems(),
       "Error: Can't read the grid from file 'g.grid'\n"},
      {"dual mesh without points", Test_ReadFile(dir + "/case.grid"), "0\n0\n",
       "Error: Can't read the dual mesh from file 'g.dmsh'\n"},
      {"grid without boundary triangles", oneTet, "4\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n",
       "Error: Can't set up the solver on the grid of file 'g.grid'\n"},
  };
  for (const tCase &c : cases) {
    SCOPED_TRACE(c.name);
    Test_WriteFile(dir + "/g.grid", c.grid);
    Test_WriteFile(dir + "/g.dmsh", c.dmsh);
    for (bool noWait : {false, true}) {
      // "-o" fills the fourth place so that "-n" lands in the fifth, where it takes effect.
      std::vector<std::string> args = {"g.grid", "g.dmsh", "g.out", "-o"};
      if (noWait) args.push_back("-n");
      // Written again before each run, so the last check sees what this run did to an existing
      // output.
      Test_WriteFile(dir + "/g.out", "previous");
      tProbeRun r = run(args);
      EXPECT_EQ(r.run.status, 3);
      EXPECT_EQ(r.stdinRead, !noWait);
      EXPECT_TRUE(Fixture_InOrder(r.run.out, {c.message, kClosing}));
      // The removal message must be absent: these failures end the run before the trimming starts.
      EXPECT_EQ(r.run.out.find("Removing"), std::string::npos);
      EXPECT_EQ(Test_ReadFile(dir + "/g.out"), "previous") << "a failed run replaced its output";
    }
  }
}

}  // namespace
