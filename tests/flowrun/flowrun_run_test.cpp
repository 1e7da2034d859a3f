// flowrun runs from start to end on a small lattice with its TetGen dual
// mesh: snapshot names, convergence and statistics files, the stop rules,
// Medit output, start-up refusals and how result files are replaced.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "flowcase.h"

namespace {

class FlowrunRun : public Case_BumpSuite {};

// text is prefix, one or more decimal digits, suffix.
bool wholeNumberLine(const std::string &text, const std::string &prefix, const std::string &suffix) {
  if (text.size() <= prefix.size() + suffix.size()) return false;
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  if (text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  std::string digits = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST_F(FlowrunRun, SnapshotsConvergenceAndStatistics) {
  tCaseConfig c = Case_Config(*bump, true);
  c.time = "1";
  c.snap = "0.3";
  c.integrator = "rk4";
  tRunResult r = Case_Run(dir, c);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> expected = {"res.sol",    "res.sol0",   "res.sol0.3",
                                             "res.sol0.6", "res.sol0.9", "res.sol1"};
  EXPECT_EQ(Case_List(dir, "res.sol"), expected);
  EXPECT_EQ(Test_ReadFile(dir + "/res.sol0"), Test_ReadFile(bump->sol));
  EXPECT_EQ(Test_ReadFile(dir + "/res.sol"), Test_ReadFile(dir + "/res.sol1"));
  EXPECT_NE(Test_ReadFile(dir + "/res.sol1"), Test_ReadFile(dir + "/res.sol0.9"));
  EXPECT_EQ(Case_ReadSol(dir + "/res.sol0.6").size(), bump->volume.size());

  // One convergence line per step, landing on every snapshot time.
  std::vector<std::string> conv = Case_Lines(Test_ReadFile(dir + "/conv.txt"));
  ASSERT_GT(conv.size(), 5u);
  EXPECT_EQ(count(r.out, "Timestep "), conv.size());
  std::vector<std::string> times;
  for (const std::string &l : conv) times.push_back(l.substr(0, l.find(' ')));
  for (const char *t : {"0.3", "0.6", "0.9"})
    EXPECT_NE(std::find(times.begin(), times.end(), t), times.end()) << t;
  EXPECT_EQ(times.back(), "1");

  std::vector<std::string> stat = Case_Lines(Test_ReadFile(dir + "/stat.txt"));
  ASSERT_EQ(stat.size(), 5u);
  EXPECT_EQ(stat[0], "Iterations: " + std::to_string(conv.size()));
  EXPECT_TRUE(wholeNumberLine(stat[1], "Time: ", " s")) << stat[1];
  EXPECT_TRUE(wholeNumberLine(stat[2], "Memory used: ", " KB")) << stat[2];
  EXPECT_NE(stat[2], "Memory used: 0 KB");
  EXPECT_EQ(stat[3], "Physical time: 1 s");
  EXPECT_EQ(stat[4], "L^infty: " + conv.back().substr(conv.back().find(' ') + 1));
  EXPECT_EQ(Case_List(dir, "").size(), 9u) << "run.ini, conv, stat and six solutions only";
}

TEST_F(FlowrunRun, StartUpMessagesInOrder) {
  tCaseConfig c = Case_Config(*bump, false);
  c.time = "0.05";
  tRunResult r = Case_Run(dir, c);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> order = {
      "Initial condition:\n rho 1, v 0,0,0, p 1, kappa 1.4, rmi 0, heat.cond 0\n",
      "Integrate using Euler formula\nInlet/outlet sides: 0\n",
      "Reading Dual mesh...Dual mesh: ",
      "Done.\n",
      "Solver to dual mesh volume points connected\n",
      "Dual Volumes counted for all points in dualmesh.\n",
      "Structures mesh and dualmesh are connected via pointers\nSolving:\n",
      "Timestep "};
  size_t at = 0;
  for (const std::string &m : order) {
    size_t found = r.out.find(m, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << m << "\n" << r.out;
    at = found + m.size();
  }
  EXPECT_EQ(r.out.find("Removing tetrahedrons"), std::string::npos);
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  // The inline state is uniform, so the mesh holds it at the end too.
  std::vector<tPrim> end = Case_ReadSol(dir + "/res.sol");
  ASSERT_EQ(end.size(), bump->volume.size());
  for (const tPrim &w : end) EXPECT_NEAR(w[4], 1.0, 1e-9);

  c.removeOuter = "1";
  r = Case_Run(dir, c);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(Case_Progress("Removing tetrahedrons")), std::string::npos);
  EXPECT_FALSE(Test_FileExists(dir + "/Removed tetrahedrons.tmp"));
}

TEST_F(FlowrunRun, DashPathsCreateNothing) {
  tCaseConfig c = Case_Config(*bump, true);
  c.conv = c.stat = "-";
  c.time = "0.2";
  tRunResult r = Case_Run(dir, c);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Case_List(dir), (std::vector<std::string>{"res.sol", "run.ini"}));
  EXPECT_EQ(r.out.find("Convergence file"), std::string::npos);
  EXPECT_EQ(r.out.find("Statistics file"), std::string::npos);
}

// The run ends at the first step whose norm is at or below the criterion,
// after a save; the time criterion given as well does not hold yet.
TEST_F(FlowrunRun, StopByLInfinityNorm) {
  tCaseConfig c = Case_Config(*bump, true);
  c.time = "0.6";
  ASSERT_EQ(Case_Run(dir, c).status, 0);
  std::vector<std::string> ref = Case_Lines(Test_ReadFile(dir + "/conv.txt"));
  ASSERT_GT(ref.size(), 8u);
  auto norm = [](const std::string &l) { return strtod(l.c_str() + l.find(' '), nullptr); };
  // A threshold that step 7 meets (just above its printed norm); the run
  // must stop at the first step that meets it.
  const double threshold = norm(ref[6]) * (1 + 1e-8);
  size_t first = 0;
  while (norm(ref[first]) > threshold) first++;
  char text[32];
  snprintf(text, sizeof text, "%.17g", threshold);
  c.lInf = text;
  tRunResult r = Case_Run(dir, c);
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> conv = Case_Lines(Test_ReadFile(dir + "/conv.txt"));
  EXPECT_EQ(conv, std::vector<std::string>(ref.begin(), ref.begin() + first + 1));
  EXPECT_EQ(Case_Lines(Test_ReadFile(dir + "/stat.txt"))[0],
            "Iterations: " + std::to_string(first + 1));

  // Gas at rest in a closed box: the norm is exactly 0 from the first step,
  // which the criterion 0 accepts.
  c = Case_Config(*bump, false);
  c.lInf = "0";
  r = Case_Run(dir, c);
  ASSERT_EQ(r.status, 0) << r.out;
  conv = Case_Lines(Test_ReadFile(dir + "/conv.txt"));
  ASSERT_EQ(conv.size(), 1u);
  EXPECT_EQ(conv[0].substr(conv[0].find(' ')), " 0");
  EXPECT_EQ(Case_Lines(Test_ReadFile(dir + "/stat.txt"))[4], "L^infty: 0");
}

TEST_F(FlowrunRun, MeditFilesWithDashO) {
  tCaseConfig c = Case_Config(*bump, true);
  c.time = "0.2";
  c.snap = "0.1";
  tRunResult r = Case_Run(dir, c, {"-o"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> medit = {"run.ini.mesh", "run.inip.bb",  "run.inirho.bb",
                                          "run.iniv1.bb", "run.iniv2.bb", "run.iniv3.bb"};
  EXPECT_EQ(Case_List(dir, "run.ini"), (std::vector<std::string>{
                                           "run.ini", "run.ini.mesh", "run.inip.bb", "run.inirho.bb",
                                           "run.iniv1.bb", "run.iniv2.bb", "run.iniv3.bb"}));
  // Time 0 gets its Medit files once the dual mesh is coupled; then the
  // saves at 0.1 and 0.2 write them for the output and the snapshot each.
  size_t solving = r.out.find("Solving:\n");
  size_t first = r.out.find("Creating output MESH file");
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, solving);
  EXPECT_GT(r.out.find("Structures mesh and dualmesh"), first);
  EXPECT_EQ(count(r.out, "Creating output BBp file"), 5u);
  std::string dmsh = Test_ReadFile(bump->dmsh);
  std::string points = dmsh.substr(0, dmsh.find('\n'));
  for (const std::string &name : medit) {
    if (name == "run.ini.mesh") continue;
    std::vector<std::string> lines = Case_Lines(Test_ReadFile(dir + "/" + name));
    ASSERT_FALSE(lines.empty()) << name;
    EXPECT_EQ(lines[0], "3 1 " + points + " 2") << name;
    EXPECT_EQ(lines.size(), 1 + strtoul(points.c_str(), nullptr, 10)) << name;
  }
  EXPECT_NE(Test_ReadFile(dir + "/run.ini.mesh").find("\nEnd\n"), std::string::npos);

  // Any other second word that is no option runs without Medit files.
  tCaseDir otherDir("flowrun-run-nomedit");
  const std::string &other = otherDir.path;
  r = Case_Run(other, c, {"x"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("Creating output"), std::string::npos);
  EXPECT_EQ(Case_List(other, "run.ini"), std::vector<std::string>{"run.ini"});
  // Writing Medit files changes nothing in the run itself.
  EXPECT_EQ(Test_ReadFile(other + "/res.sol"), Test_ReadFile(dir + "/res.sol"));
  EXPECT_EQ(Test_ReadFile(other + "/conv.txt"), Test_ReadFile(dir + "/conv.txt"));
}

TEST_F(FlowrunRun, SidesOutsideTheMeshAreRefused) {
  struct tCase {
    std::string side;
    std::string message;
  };
  const std::vector<tCase> cases = {
      {"0 inlet fixed 1 0 0 0 1", "Error: Side 0 is not a side of the mesh: its sides are 1 to 3\n"},
      {"4 outlet physical 1 0 0 0 1",
       "Error: Side 4 is not a side of the mesh: its sides are 1 to 3\n"},
      {"-2 outlet physical 1 0 0 0 1",
       "Error: Side -2 is not a side of the mesh: its sides are 1 to 3\n"},
  };
  for (const tCase &t : cases) {
    tCaseConfig c = Case_Config(*bump, true);
    c.time = "1";
    c.sides = {"1 inlet physical 1 0.1 0 0 1", t.side};
    tRunResult r = Case_Run(dir, c);
    EXPECT_EQ(r.status, 3) << t.side;
    size_t at = r.out.find("Inlet/outlet sides: 2\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - t.message.size()), t.message) << r.out;
    EXPECT_EQ(Case_List(dir), std::vector<std::string>{"run.ini"});
  }
}

TEST_F(FlowrunRun, MeshesThatCannotStartARun) {
  // One tetrahedron and no boundary triangles: no side table, no solver.
  Test_WriteFile(dir + "/bare.grid", "4\n1\n0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n");
  tCaseConfig c = Case_Config(*bump, false);
  c.grid = "bare.grid";
  c.time = "1";
  tRunResult r = Case_Run(dir, c);
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.out.find("Error: The mesh has no boundary triangles, so no solver can be set up\n"),
            std::string::npos)
      << r.out;
  c.sides = {"1 inlet fixed 1 0 0 0 1"};
  r = Case_Run(dir, c);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("Error: Side 1 is not a side of the mesh: it has no boundary triangles\n"),
            std::string::npos);

  // A dual mesh without points cannot be read.
  Test_WriteFile(dir + "/empty.dmsh", "0\n0\n");
  c = Case_Config(*bump, false);
  c.dmsh = "empty.dmsh";
  c.time = "1";
  r = Case_Run(dir, c);
  EXPECT_EQ(r.status, 4);
  size_t reading = r.out.find("Reading Dual mesh...");
  ASSERT_NE(reading, std::string::npos);
  EXPECT_NE(r.out.find("Error: Can't read the dual mesh\n", reading), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Solving:"), std::string::npos);
}

TEST_F(FlowrunRun, FilesThatCannotBeCreated) {
  struct tCase {
    const char *what;
    std::string message;
  };
  const std::vector<tCase> cases = {
      {"conv", "Error: Can't create file 'nodir/conv.txt'\n"},
      {"stat", "Error: Can't create file 'nodir/stat.txt'\n"},
      {"out", "Error: Can't create file 'nodir/res.sol'\n"},
      {"snap", "Error: Can't create file 'nodir/res.sol0'\n"},
  };
  for (const tCase &t : cases) {
    tCaseConfig c = Case_Config(*bump, true);
    c.time = "0.1";
    std::string what = t.what;
    if (what == "conv") c.conv = "nodir/conv.txt";
    if (what == "stat") c.stat = "nodir/stat.txt";
    if (what == "out" || what == "snap") c.out = "nodir/res.sol";
    if (what == "snap") c.snap = "0.05";
    tRunResult r = Case_Run(dir, c);
    EXPECT_EQ(r.status, 2) << what;
    size_t at = r.out.find(t.message);
    ASSERT_NE(at, std::string::npos) << what << "\n" << r.out;
    EXPECT_EQ(r.out.find("Timestep", at), std::string::npos) << what << ": the run goes on";
    if (what == "conv" || what == "snap") {
      EXPECT_EQ(r.out.find("Solving:"), std::string::npos) << what;
    }
  }
}

// Saves replace their files whole through a temporary file that is renamed
// over the old one; nothing temporary is left behind.
TEST_F(FlowrunRun, SavesReplaceFilesWhole) {
  Test_WriteFile(dir + "/res.sol", "old\n");
  Test_WriteFile(dir + "/stat.txt", "old\n");
  tCaseConfig c = Case_Config(*bump, true);
  c.time = "0.1";
  c.snap = "0.05";
  tRunResult r = Case_Run(dir, c, {"-o"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(Case_ReadSol(dir + "/res.sol").size(), bump->volume.size());
  EXPECT_EQ(Case_Lines(Test_ReadFile(dir + "/stat.txt")).size(), 5u);
  for (const std::string &n : Case_List(dir)) EXPECT_EQ(n.find('~'), std::string::npos) << n;

  // An output path that a plain open would refuse (a directory) is not
  // replaced either: the run ends at the first save, leaving no temporary.
  tCaseDir otherDir("flowrun-run-replace");
  const std::string &other = otherDir.path;
  ASSERT_EQ(mkdir((other + "/res.sol").c_str(), 0755), 0);
  c.snap = "-";
  r = Case_Run(other, c);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("Error: Can't create file 'res.sol'\n"), std::string::npos) << r.out;
  EXPECT_EQ(Case_List(other), (std::vector<std::string>{"conv.txt", "res.sol", "run.ini",
                                                        "stat.txt"}));
}

// A FIFO named as a result file is refused at start-up, at once, whichever
// result it is: opening one that no one reads would wait for ever (and the
// first SIGTERM would not end that wait). Nothing is created, the FIFO
// stays; a device such as /dev/null stays a fine place for a result.
TEST_F(FlowrunRun, AFifoResultIsRefusedAtStartUp) {
  std::string fifo = dir + "/res.pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  tCaseConfig c = Case_Config(*bump, true);
  c.time = "0.05";
  c.snap = "0.01";
  for (int which = 0; which < 3; which++) {  // output solution, convergence, statistics
    tCaseConfig with = c;
    (which == 0 ? with.out : which == 1 ? with.conv : with.stat) = "res.pipe";
    SCOPED_TRACE(with.text());
    tRunResult r = Case_Run(dir, with, {}, 10);
    EXPECT_FALSE(r.signalled) << "still waiting on the FIFO";
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("Error: The result file 'res.pipe' is a FIFO: a result goes to a regular "
                         "file, a terminal or a device such as /dev/null\n"),
              std::string::npos) << r.out;
    EXPECT_EQ(Case_List(dir), (std::vector<std::string>{"res.pipe", "run.ini"}));
  }
  // A snapshot name that is a FIFO, refused before the run as well.
  ASSERT_EQ(mkfifo((dir + "/res.sol0.02").c_str(), 0600), 0);
  tRunResult r = Case_Run(dir, c, {}, 10);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("Error: The result file 'res.sol0.02' is a FIFO"), std::string::npos) << r.out;
  EXPECT_FALSE(Test_FileExists(dir + "/res.sol0"));
  struct stat after;
  ASSERT_EQ(stat(fifo.c_str(), &after), 0);
  EXPECT_TRUE(S_ISFIFO(after.st_mode)) << "the FIFO was replaced by a plain file";
  c.stat = "/dev/null";
  ASSERT_EQ(unlink((dir + "/res.sol0.02").c_str()), 0);
  r = Case_Run(dir, c);
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace

// A run refused for an input read after the mesh (its dual mesh: unreadable,
// of another grid, or beyond the memory the coupling may take) creates,
// truncates and replaces nothing: the previous convergence file, time-0
// snapshot, output solution, statistics and Medit set stay as they were.
TEST_F(FlowrunRun, ARefusedRunLeavesEveryEarlierFileAsItWas) {
  Test_WriteFile(dir + "/empty.dmsh", "0\n0\n");
  // A dual mesh of another lattice: its centroids are not this one's.
  tCaseDir other("flowrun-other");
  tLatticeBox box{5, 3, 3, 0.0, 1.0, 0.0, 0.5, 0.0, 0.5, 1, 2, 3};
  tCaseMesh foreign = Case_MakeMesh(box, other.path, "other", 1.4,
                                    [](const tXyz &) { return tPrim{1, 0, 0, 0, 1}; });
  ASSERT_FALSE(foreign.dmsh.empty());
  const std::vector<std::string> earlier = {"conv.txt",       "res.sol0",        "res.sol",
                                            "stat.txt",       "run.ini.mesh",    "run.inirho.bb",
                                            "run.iniv1.bb",   "run.iniv2.bb",    "run.iniv3.bb",
                                            "run.inip.bb"};
  for (const std::string &dmsh : {std::string("empty.dmsh"), foreign.dmsh}) {
    SCOPED_TRACE(dmsh);
    for (const std::string &f : earlier) Test_WriteFile(dir + "/" + f, "previous");
    tCaseConfig c = Case_Config(*bump, true);
    c.dmsh = dmsh;
    c.time = "1";
    c.snap = "0.5";
    tRunResult r = Case_Run(dir, c, {"-o"});
    EXPECT_EQ(r.status, 4) << r.out;
    for (const std::string &f : earlier) EXPECT_EQ(Test_ReadFile(dir + "/" + f), "previous") << f;
    EXPECT_EQ(Case_List(dir, "").size(), earlier.size() + 2) << "run.ini and empty.dmsh besides";
  }
}
