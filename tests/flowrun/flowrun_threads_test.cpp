// flowrun -j N: every output byte-identical for 1, 2, 3 and 8 threads (and
// without -j), inviscid and viscous in both physics, first and second order,
// with inlets, outlets, walls, a symmetry side, heat conduction and
// snapshots; the viscous step skipped where it changes nothing gives the
// bits of the full step; bad thread counts are refused like other argument
// errors.
#include <gtest/gtest.h>

#include <map>

#include "flowcase.h"

namespace {

// Every file a run left in dir (the configuration and the inputs aside),
// with the statistics' wall-clock line blanked.
std::map<std::string, std::string> Outputs(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const std::string &name : Case_List(dir)) {
    if (name == "run.ini") continue;
    std::string text = Test_ReadFile(dir + "/" + name);
    if (name == "stat.txt") {
      size_t at = text.find("Time: "), end = text.find('\n', at);
      if (at != std::string::npos) text.replace(at, end - at, "Time: -");
    }
    files[name] = text;
  }
  return files;
}

class FlowrunThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    meshDir = new std::string(Test_TempDir("flowrun-threads-mesh"));
    // Dyadic spacings (1/4 across, 1/4 along x): TetGen makes no flat
    // slivers, so the viscous step is sound. A shock tube in x with a
    // transverse swirl, so that every face carries a real Riemann problem.
    tLatticeBox box{17, 3, 3, 0.0, 4.0, 0.0, 0.5, 0.0, 0.5, 1, 2, 3};
    auto init = [](const tXyz &c) {
      bool left = c[0] < 2.0;
      return tPrim{left ? 1.0 : 0.125, 0.1, 0.2 * (c[2] - 0.25), -0.2 * (c[1] - 0.25),
                   left ? 1.0 : 0.1};
    };
    tube = new tCaseMesh(Case_MakeMesh(box, *meshDir, "tube", 1.4, init));
    // The same tube with its z faces as side 4 (a symmetry side in the sound
    // physics), its y faces side 3 (walls).
    slab = new tCaseMesh(Case_MakeMesh(box, *meshDir, "slab", 1.4, init, [](tMesh *mesh) {
      for (tSurfElem *t = mesh->firstSurf; t; t = t->next) {
        double z = t->vertex[0]->z;
        if ((z == 0.0 || z == 0.5) && t->vertex[1]->z == z && t->vertex[2]->z == z) t->side = 4;
      }
    }));
  }
  static void TearDownTestSuite() { Case_RemoveDir(*meshDir); }
  void SetUp() override {
    ASSERT_FALSE(tube->dmsh.empty()) << "no dual mesh";
    ASSERT_FALSE(slab->dmsh.empty()) << "no dual mesh";
  }

  // Runs c in a fresh directory with the extra arguments; its console
  // output and files.
  std::map<std::string, std::string> RunIn(const tCaseConfig &c,
                                           const std::vector<std::string> &extra, int *status) {
    tCaseDir d("flowrun-threads");
    tRunResult r = Case_Run(d.path, c, extra);
    *status = r.status;
    std::map<std::string, std::string> files = Outputs(d.path);
    files["(console)"] = r.out;
    return files;
  }
  static std::string *meshDir;
  static tCaseMesh *tube, *slab;
};
std::string *FlowrunThreads::meshDir;
tCaseMesh *FlowrunThreads::tube;
tCaseMesh *FlowrunThreads::slab;

struct tThreadCase {
  const char *name;
  const char *rmi, *heatCond, *integrator;
  std::vector<std::string> sides;
  std::vector<std::string> extra;  // before -j
  std::vector<std::string> options;  // after the sides
  bool slab;                         // the mesh with side 4
};

}  // namespace

TEST_F(FlowrunThreads, OutputsAreByteIdenticalForEveryThreadCount) {
  const tThreadCase cases[] = {
      {"inviscid rk4, physical inlet and outlet",
       "0",
       "0",
       "rk4",
       {"1 inlet physical 1 0.1 0 0 1", "2 outlet physical 0.125 0 0 0 0.1"},
       {},
       {},
       false},
      {"inviscid euler, fixed supersonic inlet", "0", "0", "euler",
       {"1 inlet fixed 1 2 0.1 0 1"}, {}, {}, false},
      {"viscous ec with heat conduction and Medit files",
       "0.01",
       "0.02",
       "ec",
       {"1 inlet physical 1 0.1 0 0 1", "2 outlet fixed 0.125 0 0 0 0.1"},
       {"-o"},
       {},
       false},
      {"viscous rk4, walls only", "0.02", "0", "rk4", {}, {}, {}, false},
      {"viscous legacy euler, heat conduction, inlet, outlet and walls",
       "0.01",
       "0.02",
       "euler",
       {"1 inlet physical 1 0.1 0 0 1", "2 outlet physical 0.125 0 0 0 0.1"},
       {},
       {},
       true},
      {"sound rk4, heat conduction, inlet, outlet, walls and a symmetry side",
       "0.01",
       "0.02",
       "rk4",
       {"1 inlet physical 1 0.1 0 0 1", "2 outlet physical 0.125 0 0 0 0.1", "4 symmetry"},
       {},
       {"physics sound"},
       true},
      {"sound ec with Medit files, fixed inlet, walls and a symmetry side",
       "0.02",
       "0.01",
       "ec",
       {"1 inlet fixed 1 0.1 0 0 1", "4 symmetry"},
       {"-o"},
       {"physics sound"},
       true},
  };
  for (const tThreadCase &tc : cases) {
    tCaseConfig c = Case_Config(tc.slab ? *slab : *tube, true);
    c.options = tc.options;
    c.rmi = tc.rmi;
    c.heatCond = tc.heatCond;
    c.integrator = tc.integrator;
    c.time = "0.4";
    c.snap = "0.1";
    c.sides = tc.sides;
    int status;
    std::vector<std::string> args = tc.extra;
    args.insert(args.end(), {"-j", "1"});
    std::map<std::string, std::string> serial = RunIn(c, args, &status);
    ASSERT_EQ(status, 0) << tc.name << "\n" << serial["(console)"];
    ASSERT_GT(serial.count("res.sol0.3"), 0u) << tc.name;
    for (const char *threads : {"2", "3", "8", ""}) {
      std::vector<std::string> more = tc.extra;
      if (*threads) more.insert(more.end(), {"-j", threads});
      std::map<std::string, std::string> other = RunIn(c, more, &status);
      EXPECT_EQ(status, 0) << tc.name << ", -j " << threads;
      for (const auto &f : serial)
        EXPECT_TRUE(other.count(f.first) && other[f.first] == f.second)
            << tc.name << ", -j " << threads << ": " << f.first << " differs";
      EXPECT_EQ(other.size(), serial.size()) << tc.name << ", -j " << threads;
    }
  }
}

// Second order in the sound physics, viscous with heat conduction: the same
// bytes for every thread count, the statistics with the fallback line that
// a first-order run does not write.
TEST_F(FlowrunThreads, SecondOrderOutputsAreByteIdenticalForEveryThreadCount) {
  tCaseConfig c = Case_Config(*tube, true);
  c.rmi = "0.01";
  c.heatCond = "0.02";
  c.integrator = "rk4";
  c.time = "0.4";
  c.snap = "0.1";
  c.sides = {"1 inlet physical 1 0.1 0 0 1", "2 outlet physical 0.125 0 0 0 0.1"};
  c.options = {"physics sound"};
  int status;
  std::map<std::string, std::string> first = RunIn(c, {"-j", "1"}, &status);
  ASSERT_EQ(status, 0) << first["(console)"];
  EXPECT_EQ(first["stat.txt"].find("Positivity fallbacks"), std::string::npos);
  c.options.push_back("order 2");
  std::map<std::string, std::string> serial = RunIn(c, {"-j", "1"}, &status);
  ASSERT_EQ(status, 0) << serial["(console)"];
  EXPECT_NE(serial["stat.txt"].find("\nPositivity fallbacks: 0 face states\n"), std::string::npos)
      << serial["stat.txt"];
  EXPECT_NE(serial["res.sol"], first["res.sol"]);
  EXPECT_NE(serial["(console)"].find("Physics: sound\nOrder: 2\n"), std::string::npos);
  for (const char *threads : {"2", "3", "8"}) {
    std::map<std::string, std::string> other = RunIn(c, {"-j", threads}, &status);
    EXPECT_EQ(status, 0) << "-j " << threads;
    for (const auto &f : serial)
      EXPECT_TRUE(other.count(f.first) && other[f.first] == f.second)
          << "-j " << threads << ": " << f.first << " differs";
    EXPECT_EQ(other.size(), serial.size()) << "-j " << threads;
  }
}

// The same inviscid run with and without Medit files: with them the full
// viscous step and transfers run, without them the skip; the results agree
// to the last bit (the memory line of the statistics aside: the Medit
// writer takes memory of its own).
TEST_F(FlowrunThreads, SkippedViscousStepGivesTheBitsOfTheFullStep) {
  tCaseConfig c = Case_Config(*tube, true);
  c.integrator = "rk4";
  c.time = "0.3";
  c.snap = "0.1";
  c.sides = {"1 inlet physical 1 0.1 0 0 1", "2 outlet physical 0.125 0 0 0 0.1"};
  for (const char *threads : {"1", "3"}) {
    int status;
    std::map<std::string, std::string> skipped = RunIn(c, {"-j", threads}, &status);
    ASSERT_EQ(status, 0);
    std::map<std::string, std::string> full = RunIn(c, {"-o", "-j", threads}, &status);
    ASSERT_EQ(status, 0);
    for (auto *run : {&skipped, &full}) {
      std::string &stat = (*run)["stat.txt"];
      size_t at = stat.find("Memory used: "), end = stat.find('\n', at);
      ASSERT_NE(at, std::string::npos);
      stat.replace(at, end - at, "Memory used: -");
    }
    for (const auto &f : skipped) {
      if (f.first == "(console)") continue;
      EXPECT_EQ(full[f.first], f.second) << f.first << ", -j " << threads;
    }
    EXPECT_GT(full.count("run.ini.mesh"), 0u);
  }
}

TEST(FlowrunThreadCount, BadCountsAreRefusedWithTheSyntaxLine) {
  const std::string syntax = "Syntax: flowrun inifile [-o] [-j N] [-t time] [-p] [-w N|Ns] [-split N]\n";
  const std::string range = "Error: -j takes a number of threads from 1 to 256, ";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"a.ini", "-j", "0"}, range + "not '0'\n" + syntax},
      {{"a.ini", "-j", "-2"}, range + "not '-2'\n" + syntax},
      {{"a.ini", "-j", "many"}, range + "not 'many'\n" + syntax},
      {{"a.ini", "-j", "257"}, range + "not '257'\n" + syntax},
      {{"a.ini", "-j", "99999999999999999999"}, range + "not '99999999999999999999'\n" + syntax},
      {{"a.ini", "-j", "4x"}, range + "not '4x'\n" + syntax},
      {{"a.ini", "-j", "+4"}, range + "not '+4'\n" + syntax},
      {{"a.ini", "-j", ""}, range + "not ''\n" + syntax},
      {{"a.ini", "-j0"}, range + "not '0'\n" + syntax},
      {{"a.ini", "-o", "-j"}, range + "and none follows\n" + syntax},
      {{"a.ini", "-j"}, range + "and none follows\n" + syntax},
      {{"a.ini", "-j", "2", "extra"}, syntax},
  };
  for (const auto &c : cases) {
    tRunResult r = Test_Run(Test_Program("flowrun"), c.args);
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
  // A good count goes on to the configuration (here: a missing file).
  for (std::vector<std::string> args : {std::vector<std::string>{"absent.ini", "-j", "256"},
                                        {"absent.ini", "-j3", "-o"}, {"absent.ini", "-o", "-j", "1"}}) {
    tRunResult r = Test_Run(Test_Program("flowrun"), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "Error: Can't open file 'absent.ini'\n");
  }
}
