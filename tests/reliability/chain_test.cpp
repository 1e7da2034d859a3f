// The tool chain end to end on a small case, on the programs of this build
// (in the sanitizer build every program runs under AddressSanitizer and
// UndefinedBehaviorSanitizer, whose reports go to standard error and end
// the program): boxgrid, facetout, TetGen's .poly route, tetimport, dualtrim
// with its report, flowrun with viscosity, outer-tetrahedra removal,
// snapshots and Medit output, then zonedump, zonedumpraw, bbdump, cellview
// and axisprobe. Every stage must end with its status and write nothing to
// standard error, and the files must agree with each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "runprog.h"

namespace {

const char kConfig[] =
    "ch.grid      * solver mesh\n"
    "1            * remove the outer tetrahedra after coupling\n"
    "ch.dmsh\n"
    "0 ch0.sol    * initial state: the two states of a shock tube\n"
    "0.001 0.002  * rmi, heat.cond\n"
    "ch.sol ch.conv ch.stat\n"
    "- 0.2 0.1    * stop at t = 0.2, snapshots every 0.1\n"
    "ec\n"
    "2\n"
    "1 inlet fixed 1 0 0 0 1\n"
    "2 outlet physical 0.125 0 0 0 0.1\n";

struct tStage {
  std::vector<std::string> args;  // program first; "tetgen" is /usr/bin/tetgen
  int status;
  std::vector<std::string> writes;
};

// The first two integers of a file (the counts of a .dmsh).
std::pair<int, int> Counts(const std::string &path) {
  std::istringstream in(Test_ReadFile(path));
  int n = -1, m = -1;
  in >> n >> m;
  return {n, m};
}

TEST(Chain, EveryProgramRunsCleanOnASmallChannel) {
  std::string dir = Test_TempDir("chain");
  Test_WriteFile(dir + "/ch.ini", kConfig);
  const tStage stages[] = {
      {{"boxgrid", "ch.grid", "9", "4", "-sol", "ch0.sol", "1", "0", "1", "0.125", "0", "0.1",
        "1.4", "0"},
       0,
       {"ch.grid", "ch0.sol"}},
      {{"facetout", "ch.grid", "ch.poly", "-n"}, 1, {"ch.poly"}},
      {{"tetgen", "-pYQ", "ch.poly"}, 0, {"ch.1.node", "ch.1.ele"}},
      {{"tetimport", "ch.1.node", "ch.1.ele", "ch.raw.dmsh", "-n"}, 1, {"ch.raw.dmsh"}},
      {{"dualtrim", "ch.grid", "ch.raw.dmsh", "ch.dmsh", "-o", "-n"},
       1,
       {"ch.dmsh", "Removed tetrahedrons.tmp"}},
      {{"flowrun", "ch.ini", "-o"},
       0,
       {"ch.sol", "ch.sol0", "ch.sol0.1", "ch.sol0.2", "ch.conv", "ch.stat", "ch.ini.mesh"}},
      {{"zonedump", "ch.ini", "ch.plt"}, 0, {"ch.plt"}},
      {{"zonedumpraw", "ch.ini", "chraw.plt"}, 0, {"chraw.plt"}},
      {{"bbdump", "ch.ini"},
       0,
       {"ch.ini.mesh", "ch.inirho.bb", "ch.iniv1.bb", "ch.iniv2.bb", "ch.iniv3.bb", "ch.inip.bb"}},
      {{"cellview", "ch.grid", "ch.mesh", "-n"}, 1, {"ch.mesh"}},
      {{"axisprobe", "ch.grid", "ch.sol", "ch.mpl", "9", "4"},
       0,
       {"ch.mpl", "chlines.mpl", "chcentreline.mpl"}},
  };
  for (const tStage &s : stages) {
    SCOPED_TRACE(s.args[0]);
    std::string program = s.args[0] == "tetgen" ? "/usr/bin/tetgen" : Test_Program(s.args[0]);
    std::vector<std::string> args(s.args.begin() + 1, s.args.end());
    tRunResult r = Test_Run(program, args, dir, "\n\n", 300);
    ASSERT_FALSE(r.signalled) << r.out << r.err;
    ASSERT_EQ(r.status, s.status) << r.out << r.err;
    if (s.args[0] != "tetgen") {
      EXPECT_EQ(r.err, "");
    }
    for (const std::string &f : s.writes) {
      EXPECT_FALSE(Test_ReadFile(dir + "/" + f).empty()) << f;
    }
  }
  // The files agree: the Tecplot zones and the Medit files are the trimmed
  // dual mesh; the run reached its stopping time.
  auto [points, elems] = Counts(dir + "/ch.dmsh");
  EXPECT_EQ(Counts(dir + "/ch.raw.dmsh").first, points);
  std::string zone = "ZONE N=" + std::to_string(points) + ",E=" + std::to_string(elems) + ",";
  for (const char *plt : {"/ch.plt", "/chraw.plt"}) {
    EXPECT_NE(Test_ReadFile(dir + plt).find(zone), std::string::npos) << plt;
  }
  EXPECT_NE(Test_ReadFile(dir + "/ch.ini.mesh").find("Vertices\n" + std::to_string(points) + "\n"),
            std::string::npos);
  EXPECT_EQ(Test_ReadFile(dir + "/ch.inirho.bb").rfind("3 1 " + std::to_string(points) + " 2\n", 0),
            0u);
  EXPECT_NE(Test_ReadFile(dir + "/ch.stat").find("Physical time: 0.2 s\n"), std::string::npos);
  if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace
