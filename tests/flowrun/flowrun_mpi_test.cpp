// flowrun under mpirun: every output file byte-identical to the one-process
// run for 1 to 4 processes (viscosity and heat conduction on, inlet, outlet
// and walls, snapshots, each integrator, Medit files, threads inside the
// processes, a process without cells, a restart), the console of the first process
// included; a stop signal that reaches one process stops all of them
// after one save. The statistics' wall-clock line is a measurement of the
// process and is blanked. Each case runs both ways: the first process
// reading the case and sending the parts, and every process reading its
// own part file of "flowrun run.ini -split N" (there the console from the
// loop on is the one of one process: no process reads the meshes). Part
// files that do not match the case, or that are missing or cut, end every
// process with the reason and leave every result file as it was.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "flowcase.h"
#include "tinydisk.h"

namespace {

#ifdef FLOWCHAIN_MPIRUN
const char *kMpirun = FLOWCHAIN_MPIRUN;
#else
const char *kMpirun = nullptr;
#endif

void blankLine(std::string *text, const char *key) {
  size_t at = text->find(key);
  if (at == std::string::npos) return;
  size_t end = text->find('\n', at);
  text->replace(at, end - at, std::string(key) + "-");
}

// Every file a run left in dir but its configuration and part files, the
// statistics' wall-clock line blanked.
std::map<std::string, std::string> Outputs(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const std::string &name : Case_List(dir)) {
    if (name == "run.ini" || name == "run.ini.parts") continue;
    std::string text = Test_ReadFile(dir + "/" + name);
    if (name == "stat.txt") blankLine(&text, "Time: ");
    files[name] = text;
  }
  return files;
}

std::vector<std::string> MpiArgs(int np, const std::vector<std::string> &flowrun) {
  std::vector<std::string> args{"--oversubscribe", "--allow-run-as-root", "-np",
                                std::to_string(np), Test_Program("flowrun")};
  args.insert(args.end(), flowrun.begin(), flowrun.end());
  return args;
}

class FlowrunMpi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
    setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
    setenv("OMPI_MCA_rmaps_base_oversubscribe", "1", 1);
    meshDir = new std::string(Test_TempDir("flowrun-mpi-mesh"));
    // A shock tube in x with a transverse swirl (every face a real Riemann
    // problem) on dyadic spacings (no flat slivers in TetGen's dual mesh).
    tLatticeBox box{13, 3, 3, 0.0, 3.0, 0.0, 0.5, 0.0, 0.5, 1, 2, 3};
    tube = new tCaseMesh(Case_MakeMesh(box, *meshDir, "tube", 1.4, [](const tXyz &c) {
      bool left = c[0] < 1.5;
      return tPrim{left ? 1.0 : 0.125, 0.1, 0.2 * (c[2] - 0.25), -0.2 * (c[1] - 0.25),
                   left ? 1.0 : 0.1};
    }));
    // Longer than the sound physics' halo reaches, so that no process holds
    // the whole tube.
    tLatticeBox longer{41, 3, 3, 0.0, 5.0, 0.0, 0.25, 0.0, 0.25, 1, 2, 3};
    pipe = new tCaseMesh(Case_MakeMesh(longer, *meshDir, "pipe", 1.4, [](const tXyz &c) {
      bool left = c[0] < 2.5;
      return tPrim{left ? 1.0 : 0.125, 0.0, 0.1 * (c[2] - 0.125), 0.0, left ? 1.0 : 0.1};
    }));
    // The tube with its left end too hot for the viscous skip (an energy
    // above 1e30): the process that holds it refuses the skip every step.
    hot = new tCaseMesh(Case_MakeMesh(box, *meshDir, "hot", 1.4, [](const tXyz &c) {
      return tPrim{1.0, 0.0, 0.0, 0.0, c[0] < 0.5 ? 1e31 : 1.0};
    }));
  }
  static void TearDownTestSuite() { Case_RemoveDir(*meshDir); }
  void SetUp() override {
    if (!kMpirun) GTEST_SKIP() << "flowrun was built without MPI";
    ASSERT_FALSE(tube->dmsh.empty()) << "no dual mesh";
  }

  // The configuration of a viscous, heat-conducting run with snapshots.
  static tCaseConfig Viscous(const char *integrator) {
    tCaseConfig c = Case_Config(*tube, true);
    c.rmi = "0.01";
    c.heatCond = "0.02";
    c.integrator = integrator;
    c.time = "0.3";
    c.snap = "0.1";
    c.sides = {"1 inlet physical 1 0.1 0 0 1", "2 outlet fixed 0.125 0 0 0 0.1"};
    return c;
  }

  // Runs c with flowrun's extra arguments, in one process (np 0) or under
  // mpirun, after "flowrun run.ini -split np" where parts; its files and its
  // console (from the loop on where parts).
  static std::map<std::string, std::string> RunIn(const tCaseConfig &c, int np,
                                                  const std::vector<std::string> &extra,
                                                  int *status, bool parts = false,
                                                  std::string *err = nullptr) {
    tCaseDir d("flowrun-mpi");
    Test_WriteFile(d.path + "/run.ini", c.text());
    std::vector<std::string> args{"run.ini"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (parts) {
      tRunResult split = Split(d.path, np);
      if (split.status != 0) {
        *status = split.status;
        return {{"(errors)", split.out + split.err}};
      }
    }
    tRunResult r = np ? Test_Run(kMpirun, MpiArgs(np, args), d.path, "", 300)
                      : Test_Run(Test_Program("flowrun"), args, d.path, "", 300);
    *status = r.status;
    if (err) *err = r.err;
    std::map<std::string, std::string> files = Outputs(d.path);
    files["(console)"] = parts ? FromTheLoop(r.out) : r.out;
    if (parts && r.out.find("Part files: run.ini.parts\n") == std::string::npos)
      files["(console)"] = "(no part files read)\n" + r.out;
    if (r.status != 0) files["(errors)"] = r.err;
    return files;
  }

  static tRunResult Split(const std::string &dir, int np) {
    return Test_Run(Test_Program("flowrun"), {"run.ini", "-split", std::to_string(np)}, dir, "",
                    300);
  }

  // The console from the loop on, the start-up's last line included.
  static std::string FromTheLoop(const std::string &out) {
    size_t at = out.find("Structures mesh and dualmesh are connected via pointers\n");
    return at == std::string::npos ? out : out.substr(at);
  }

  // Runs c both ways under mpirun for every count and compares with serial.
  static void ExpectBothWaysLikeOne(const tCaseConfig &c, const std::vector<int> &counts,
                                    const std::vector<std::string> &extra,
                                    const std::map<std::string, std::string> &serial,
                                    const std::string &name) {
    std::map<std::string, std::string> fromLoop = serial;
    fromLoop["(console)"] = FromTheLoop(serial.at("(console)"));
    for (int np : counts)
      for (bool parts : {false, true}) {
        int status;
        std::map<std::string, std::string> other = RunIn(c, np, extra, &status, parts);
        std::string what = name + ", np " + std::to_string(np) + (parts ? ", part files" : "");
        EXPECT_EQ(status, 0) << what << "\n" << other["(errors)"];
        ExpectSame(parts ? fromLoop : serial, other, what);
      }
  }

  static void ExpectSame(const std::map<std::string, std::string> &serial,
                         std::map<std::string, std::string> other, const std::string &what) {
    for (const auto &f : serial)
      EXPECT_TRUE(other.count(f.first) && other[f.first] == f.second)
          << what << ": " << f.first << " differs\n" << other["(errors)"];
    EXPECT_EQ(other.size(), serial.size()) << what;
  }

  static std::string *meshDir;
  static tCaseMesh *tube, *pipe, *hot;
};
std::string *FlowrunMpi::meshDir;
tCaseMesh *FlowrunMpi::hot;
tCaseMesh *FlowrunMpi::tube;
tCaseMesh *FlowrunMpi::pipe;

struct tMpiCase {
  const char *name, *integrator;
  std::vector<std::string> extra;
  std::vector<int> counts;  // process counts
  const char *emptyPart;    // FLOWRUN_EMPTY_PART, or none
  std::vector<std::string> options = {};  // option lines beside the physics
};

}  // namespace

TEST_F(FlowrunMpi, OutputsAreByteIdenticalToOneProcess) {
  const tMpiCase cases[] = {
      {"euler", "euler", {}, {1, 2, 3, 4}, nullptr},
      {"ec with Medit files", "ec", {"-o"}, {2, 3}, nullptr},
      {"rk4 with two threads per process", "rk4", {"-j", "2"}, {2, 4}, nullptr},
      {"rk4, the last of three processes without cells", "rk4", {"-o"}, {3}, "2"},
      {"euler restarted at t = 0.1", "euler", {"-t", "0.1"}, {3}, nullptr},
  };
  for (const tMpiCase &tc : cases) {
    tCaseConfig c = Viscous(tc.integrator);
    int status;
    std::map<std::string, std::string> serial = RunIn(c, 0, tc.extra, &status);
    ASSERT_EQ(status, 0) << tc.name << "\n" << serial["(console)"];
    ASSERT_GT(serial.count("res.sol0.2"), 0u) << tc.name;
    if (tc.emptyPart) setenv("FLOWRUN_EMPTY_PART", tc.emptyPart, 1);
    ExpectBothWaysLikeOne(c, tc.counts, tc.extra, serial, tc.name);
    unsetenv("FLOWRUN_EMPTY_PART");
  }
}

// The sound physics: its reconstruction, boundary sweeps and time limit read
// further than a face layer (the halo is deeper); its time limit is the
// smallest over the processes.
TEST_F(FlowrunMpi, SoundPhysicsIsByteIdentical) {
  const tMpiCase cases[] = {
      {"sound rk4, walls", "rk4", {}, {2, 4}, nullptr},
      {"sound euler, symmetry sides, Medit files", "euler", {"-o"}, {3}, nullptr},
      // second order reads two face layers: gradients and limits of the
      // neighbours; its statistics count the fallbacks of every process
      {"sound ec, second order", "ec", {}, {2, 3}, nullptr, {"order 2"}},
  };
  for (const tMpiCase &tc : cases) {
    tCaseConfig c = Case_Config(*pipe, true);
    c.rmi = "0.001";
    c.heatCond = "0.002";
    c.integrator = tc.integrator;
    c.time = "0.15";
    c.snap = "0.05";
    c.sides = {"1 inlet physical 1 0.2 0 0 1", "2 outlet physical 0.125 0 0 0 0.1"};
    if (tc.extra.size()) c.sides.push_back("3 symmetry");
    c.options = {"physics sound"};
    c.options.insert(c.options.end(), tc.options.begin(), tc.options.end());
    int status;
    std::map<std::string, std::string> serial = RunIn(c, 0, tc.extra, &status);
    ASSERT_EQ(status, 0) << tc.name << "\n" << serial["(console)"];
    ASSERT_GT(serial.count("res.sol0.1"), 0u) << tc.name;
    ExpectBothWaysLikeOne(c, tc.counts, tc.extra, serial, tc.name);
  }
}

// The options of steady runs read further too: Venkatakrishnan's epsilon
// and the implicit step's diagonal the halo's volumes, the implicit sweeps
// the neighbours' increments (two face layers more), the shock switch the
// neighbours' pressures (its strong set their velocities as well); the
// residuals in the convergence file (and the drop that freezes the
// limiter) count every process's own cells.
TEST_F(FlowrunMpi, SteadyOptionsAreByteIdentical) {
  const tMpiCase cases[] = {
      {"local steps, Venkatakrishnan, shock switch", "ec", {}, {2, 3}, nullptr,
       {"order 2", "timestep local", "limiter venkatakrishnan", "flux hybrid", "converge 3"}},
      {"local steps, flux strong", "ec", {}, {2}, nullptr,
       {"order 2", "timestep local", "flux strong", "converge 3"}},
      {"implicit step, second order, threads", "ec", {"-j", "2"}, {2, 4}, nullptr,
       {"order 2", "acceleration implicit", "limiter venkatakrishnan", "freeze 2", "converge 3"}},
  };
  for (const tMpiCase &tc : cases) {
    tCaseConfig c = Case_Config(*pipe, true);
    c.integrator = tc.integrator;
    c.time = "2";
    c.snap = "1";
    c.sides = {"1 inlet physical 1 0.2 0 0 1", "2 outlet physical 0.125 0 0 0 0.1"};
    c.options = {"physics sound"};
    c.options.insert(c.options.end(), tc.options.begin(), tc.options.end());
    int status;
    std::map<std::string, std::string> serial = RunIn(c, 0, tc.extra, &status);
    ASSERT_EQ(status, 0) << tc.name << "\n" << serial["(console)"];
    for (int np : tc.counts) {
      std::map<std::string, std::string> other = RunIn(c, np, tc.extra, &status);
      EXPECT_EQ(status, 0) << tc.name << ", np " << np << "\n" << other["(errors)"];
      ExpectSame(serial, other, std::string(tc.name) + ", np " + std::to_string(np));
    }
  }
}

// The phase table's row of phase, or "" (flowrun -p on standard error).
std::string PhaseRow(const std::string &table, const std::string &phase) {
  size_t at = table.find("\n" + phase + "  ");
  if (at == std::string::npos) return "";
  return table.substr(at + 1, table.find('\n', at + 1) - at - 1);
}

// Inviscid runs (rmi = heat.cond = 0) skip the viscous step under mpirun
// too, on every process where one process does, both ways (the parts sent
// take the first process's verdict, the part files the split's): the files
// are the one process's, and the first process's phase table has no
// viscous step.
TEST_F(FlowrunMpi, InviscidRunsSkipTheViscousStep) {
  const tMpiCase cases[] = {
      {"euler", "euler", {"-p"}, {1, 2, 3}, nullptr},
      {"rk4 with two threads per process", "rk4", {"-p", "-j", "2"}, {2}, nullptr},
      {"ec, the last of three processes without cells", "ec", {"-p"}, {3}, "2"},
  };
  for (const tMpiCase &tc : cases) {
    tCaseConfig c = Viscous(tc.integrator);
    c.rmi = "0";
    c.heatCond = "0";
    int status;
    std::string err;
    std::map<std::string, std::string> serial = RunIn(c, 0, tc.extra, &status, false, &err);
    ASSERT_EQ(status, 0) << tc.name << "\n" << serial["(console)"];
    ASSERT_NE(PhaseRow(err, "viscous skip"), "") << tc.name << ":\n" << err;
    ASSERT_EQ(PhaseRow(err, "viscous step"), "") << tc.name << ": one process no longer skips";
    std::map<std::string, std::string> fromLoop = serial;
    fromLoop["(console)"] = FromTheLoop(serial.at("(console)"));
    if (tc.emptyPart) setenv("FLOWRUN_EMPTY_PART", tc.emptyPart, 1);
    for (int np : tc.counts)
      for (bool parts : {false, true}) {
        std::string what = std::string(tc.name) + ", np " + std::to_string(np) +
                           (parts ? ", part files" : "");
        std::map<std::string, std::string> other = RunIn(c, np, tc.extra, &status, parts, &err);
        EXPECT_EQ(status, 0) << what << "\n" << err;
        ExpectSame(parts ? fromLoop : serial, other, what);
        EXPECT_NE(PhaseRow(err, "viscous skip"), "") << what << ":\n" << err;
        EXPECT_EQ(PhaseRow(err, "viscous step"), "") << what << ": the full step ran";
      }
    unsetenv("FLOWRUN_EMPTY_PART");
  }
}

// Where one process's cells refuse the skip's check, every process runs the
// full step: they agree on the check before any rounds.
TEST_F(FlowrunMpi, OneRefusalRunsTheFullStepEverywhere) {
  tCaseConfig c = Case_Config(*hot, true);
  c.time = "2e-16";
  int status;
  std::string err;
  std::map<std::string, std::string> serial = RunIn(c, 0, {"-p"}, &status, false, &err);
  ASSERT_EQ(status, 0) << serial["(console)"];
  ASSERT_NE(PhaseRow(err, "viscous step"), "") << "one process skips:\n" << err;
  std::map<std::string, std::string> fromLoop = serial;
  fromLoop["(console)"] = FromTheLoop(serial.at("(console)"));
  for (int np : {2, 3})
    for (bool parts : {false, true}) {
      std::string what = "np " + std::to_string(np) + (parts ? ", part files" : "");
      std::map<std::string, std::string> other = RunIn(c, np, {"-p"}, &status, parts, &err);
      EXPECT_EQ(status, 0) << what << "\n" << err;
      ExpectSame(parts ? fromLoop : serial, other, what);
      EXPECT_NE(PhaseRow(err, "viscous step"), "") << what << ":\n" << err;
    }
}

// A floor of the legacy step's density (a gas that the viscous step drives
// to a non-positive density at some dual points; here until the run blows
// up) is computed alike by every process that holds the point, so the files
// and the exit code stay those of one process (the floor's console lines
// come from the processes that hold the point, and only the first one's
// reach the console); the blow-up's report is the one of one process.
TEST_F(FlowrunMpi, DensityFloorKeepsIdentity) {
  tCaseConfig c = Viscous("euler");
  c.rmi = "40";
  c.heatCond = "40";
  c.time = "0.05";
  c.snap = "-";
  int status;
  std::map<std::string, std::string> serial = RunIn(c, 0, {}, &status);
  ASSERT_NE(serial["(console)"].find("is less than 0"), std::string::npos)
      << "the case no longer floors a density:\n" << serial["(console)"];
  for (int np : {2, 3})
    for (bool parts : {false, true}) {
      int other;
      std::string what = "floored, np " + std::to_string(np) + (parts ? ", part files" : "");
      std::map<std::string, std::string> files = RunIn(c, np, {}, &other, parts);
      EXPECT_EQ(other, status) << what;
      const std::string &mine = files["(console)"], &report = serial["(console)"];
      size_t at = report.find("Error: The solution blew up at step ");
      ASSERT_NE(at, std::string::npos) << report;
      EXPECT_NE(mine.find(report.substr(at)), std::string::npos) << what << ":\n" << mine;
      files.erase("(console)");
      files.erase("(errors)");
      std::map<std::string, std::string> expected = serial;
      expected.erase("(console)");
      expected.erase("(errors)");
      ExpectSame(expected, files, what);
    }
}

// A start-up that fails on the first process ends every process with its
// exit code and message, as in one process.
TEST_F(FlowrunMpi, StartUpErrorsEndEveryProcessWithTheirCode) {
  tCaseConfig missing = Viscous("euler");
  missing.dmsh = "absent.dmsh";
  tCaseConfig noStop = Viscous("euler");
  noStop.time = "-";
  for (const tCaseConfig &c : {missing, noStop}) {
    int one, two;
    std::map<std::string, std::string> serial = RunIn(c, 0, {}, &one);
    std::map<std::string, std::string> other = RunIn(c, 2, {}, &two);
    EXPECT_NE(one, 0);
    EXPECT_EQ(two, one) << other["(errors)"];
    EXPECT_EQ(other["(console)"], serial["(console)"]);
    // With part files of the good case beside it: the same code and the
    // error line of one process.
    tCaseDir d("flowrun-mpi-errors");
    Test_WriteFile(d.path + "/run.ini", Viscous("euler").text());
    ASSERT_EQ(Split(d.path, 2).status, 0);
    Test_WriteFile(d.path + "/run.ini", c.text());
    tRunResult r = Test_Run(kMpirun, MpiArgs(2, {"run.ini"}), d.path, "", 300);
    EXPECT_EQ(r.status, one) << r.out << r.err;
    const std::string &text = serial["(console)"];
    std::string error = text.substr(text.rfind("Error"));
    EXPECT_NE(r.out.find(error), std::string::npos) << r.out;
  }
}

// The implicit viscous step and local time steps with viscosity do not run
// under mpirun: every process ends with the configuration's code and the
// message before any output exists; in one process the same configuration
// runs.
TEST_F(FlowrunMpi, ImplicitViscousStepAndViscousLocalStepsAreRefusedBeforeAnyOutput) {
  const struct {
    const char *option, *message;
  } rows[] = {
      {"viscous implicit", "Error: The option 'viscous implicit' does not run under mpirun"},
      {"timestep local", "Error: The option 'timestep local' with a viscosity or heat "
                         "conduction (rmi or heat.cond above 0, 'viscosity sutherland') does "
                         "not run under mpirun"},
  };
  for (const auto &row : rows) {
    tCaseConfig c = Viscous("euler");
    c.options = {"physics sound", row.option};
    int one, two;
    std::map<std::string, std::string> serial = RunIn(c, 0, {}, &one);
    std::map<std::string, std::string> other = RunIn(c, 2, {}, &two);
    EXPECT_EQ(one, 0) << serial["(console)"];
    EXPECT_EQ(two, 3) << other["(errors)"];
    EXPECT_NE(other["(console)"].find(row.message), std::string::npos) << other["(console)"];
    EXPECT_EQ(other.count("res.sol"), 0u);
    EXPECT_EQ(other.count("conv.txt"), 0u);
  }
}

// Processes of the run started by mpirun (its children running flowrun).
static std::vector<pid_t> Children(pid_t parent) {
  std::vector<pid_t> out;
  for (const std::string &name : Case_List("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = Test_ReadFile("/proc/" + name + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(flowrun)") == std::string::npos) continue;
    long ppid = 0;
    char state;
    if (sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent)
      out.push_back((pid_t)atol(name.c_str()));
  }
  return out;
}

TEST_F(FlowrunMpi, SigtermToOneProcessStopsAllAfterOneSave) {
  for (bool parts : {false, true}) {
    tCaseDir d("flowrun-mpi-stop");
    tCaseConfig c = Viscous("euler");
    c.time = "1e6";
    c.snap = "-";
    Test_WriteFile(d.path + "/run.ini", c.text());
    if (parts) {
      ASSERT_EQ(Split(d.path, 3).status, 0);
    }
    std::string out = d.path + "/console.txt";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(d.path.c_str()) != 0 || !freopen(out.c_str(), "w", stdout)) _exit(127);
      std::vector<std::string> args = MpiArgs(3, {"run.ini"});
      std::vector<char *> argv{(char *)kMpirun};
      for (std::string &a : args) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      execv(kMpirun, argv.data());
      _exit(127);
    }
    // Wait for the loop to run, then signal the last process alone.
    std::vector<pid_t> ranks;
    for (int i = 0; i < 600; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ranks = Children(pid);
      if (ranks.size() == 3 && Case_Lines(Test_ReadFile(d.path + "/conv.txt")).size() > 5) break;
    }
    ASSERT_EQ(ranks.size(), 3u);
    kill(ranks.back(), SIGTERM);
    int status = 0;
    for (int i = 0; i < 1200 && waitpid(pid, &status, WNOHANG) == 0; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid, &status, WNOHANG) == 0) kill(pid, SIGKILL), waitpid(pid, &status, 0);
    std::string what = parts ? "part files" : "parts sent";
    ASSERT_TRUE(WIFEXITED(status)) << what;
    EXPECT_EQ(WEXITSTATUS(status), 6) << what;
    std::string console = Test_ReadFile(out);
    size_t at = console.find("Run stopped by SIGTERM at step ");
    ASSERT_NE(at, std::string::npos) << what << console;
    EXPECT_EQ(console.find("Run stopped", at + 1), std::string::npos) << console;
    int step = atoi(console.c_str() + at + strlen("Run stopped by SIGTERM at step "));
    std::string stat = Test_ReadFile(d.path + "/stat.txt");
    EXPECT_NE(stat.find("Iterations: " + std::to_string(step) + "\n"), std::string::npos) << stat;
    EXPECT_EQ(Case_Lines(Test_ReadFile(d.path + "/conv.txt")).size(), (size_t)step) << what;
    EXPECT_EQ(Case_ReadSol(d.path + "/res.sol").size(), tube->centroid.size()) << what;
  }
}

// Part files are used only for the case they were made from: another
// process count, changed inputs or changed settings that shape the parts
// are refused with the reason, before any result file is touched; what a
// run may change (here the stopping time and -t) needs no new split.
TEST_F(FlowrunMpi, PartFilesOfAnotherCaseAreRefusedWithTheReason) {
  tCaseDir d("flowrun-mpi-refuse");
  std::string grid = d.path + "/tube.grid";
  Test_WriteFile(grid, Test_ReadFile(tube->grid));
  tCaseConfig c = Viscous("euler");
  c.grid = grid;
  c.snap = "-";
  Test_WriteFile(d.path + "/run.ini", c.text());
  ASSERT_EQ(Split(d.path, 2).status, 0);
  const std::string kept = "an earlier result\n";
  auto refused = [&](const tCaseConfig &now, int np, const std::string &reason,
                     const std::string &what) {
    Test_WriteFile(d.path + "/run.ini", now.text());
    Test_WriteFile(d.path + "/res.sol", kept);
    tRunResult r = Test_Run(kMpirun, MpiArgs(np, {"run.ini"}), d.path, "", 300);
    EXPECT_EQ(r.status, 4) << what << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("Error: The part files in 'run.ini.parts' cannot be used: " + reason),
              std::string::npos)
        << what << "\n" << r.out;
    EXPECT_EQ(Test_ReadFile(d.path + "/res.sol"), kept) << what;
    EXPECT_FALSE(Test_FileExists(d.path + "/conv.txt")) << what;
    EXPECT_FALSE(Test_FileExists(d.path + "/stat.txt")) << what;
  };
  refused(c, 3, "they were made for 2 processes, not 3: run 'flowrun run.ini -split 3' again",
          "another process count");
  tCaseConfig viscosity = c;
  viscosity.rmi = "0.03";
  refused(viscosity, 2,
          "they were made for another configuration (the split noted 'coefficients 0.01 0.02' "
          "where it now says 'coefficients 0.029999999999999999 0.02')",
          "another viscosity");
  tCaseConfig side = c;
  side.sides[1] = "2 outlet fixed 0.25 0 0 0 0.1";
  refused(side, 2, "they were made for another configuration (the split noted 'side 2 ",
          "another side entry");
  Test_WriteFile(grid, Test_ReadFile(tube->grid) + "\n");
  refused(c, 2,
          "they were made from another '" + grid + "' (its contents or its name changed since "
          "the split): run 'flowrun run.ini -split 2' again",
          "a changed grid");
  Test_WriteFile(grid, Test_ReadFile(tube->grid));
  // The stopping time and a restart are the run's own: the same parts.
  tCaseConfig later = c;
  later.time = "0.2";
  int one;
  std::map<std::string, std::string> serial = RunIn(later, 0, {"-t", "0.1"}, &one);
  ASSERT_EQ(one, 0);
  Test_WriteFile(d.path + "/run.ini", later.text());
  tRunResult r = Test_Run(kMpirun, MpiArgs(2, {"run.ini", "-t", "0.1"}), d.path, "", 300);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> files = Outputs(d.path);
  files.erase("tube.grid");
  files["(console)"] = FromTheLoop(r.out);
  serial["(console)"] = FromTheLoop(serial["(console)"]);
  ExpectSame(serial, files, "a later stopping time and -t");
}

// A part file that is missing, cut or changed, or a folder without its
// manifest, ends every process with a message naming it; no result file
// is created or replaced.
TEST_F(FlowrunMpi, MissingOrCutPartFilesEndEveryProcess) {
  struct tDamage {
    const char *what;
    std::function<void(const std::string &parts)> damage;
    std::string reason;
  };
  const tDamage cases[] = {
      {"part 1 removed", [](const std::string &p) { unlink((p + "/part.1").c_str()); },
       "'run.ini.parts/part.1' cannot be opened (No such file or directory)"},
      {"part 2 cut in half",
       [](const std::string &p) {
         std::string bytes = Test_ReadFile(p + "/part.2");
         Test_WriteFile(p + "/part.2", bytes.substr(0, bytes.size() / 2));
       },
       "'run.ini.parts/part.2' holds "},
      {"a byte of part 0 changed",
       [](const std::string &p) {
         std::string bytes = Test_ReadFile(p + "/part.0");
         bytes[bytes.size() / 2] ^= 1;
         Test_WriteFile(p + "/part.0", bytes);
       },
       "'run.ini.parts/part.0' is not the part file the manifest lists (its checksum differs)"},
      {"no manifest", [](const std::string &p) { unlink((p + "/manifest").c_str()); },
       "it has no manifest"},
      // An earlier flowrun's manifest: version 1, without the viscous
      // skip's verdict (which a part cannot find alone).
      {"a manifest of version 1",
       [](const std::string &p) {
         std::string text = Test_ReadFile(p + "/manifest");
         size_t skip = text.find("\nskip ");
         ASSERT_NE(skip, std::string::npos) << text;
         text.erase(skip, text.find('\n', skip + 1) - skip);
         text.replace(0, text.find('\n'), "flowrun part files 1");
         Test_WriteFile(p + "/manifest", text);
       },
       "its manifest: it is of version 1 of the part files, and this flowrun reads version 2 "
       "(with the viscous skip's verdict): run 'flowrun run.ini -split 3' again"},
  };
  for (const tDamage &tc : cases) {
    tCaseDir d("flowrun-mpi-damage");
    tCaseConfig c = Viscous("euler");
    Test_WriteFile(d.path + "/run.ini", c.text());
    ASSERT_EQ(Split(d.path, 3).status, 0);
    tc.damage(d.path + "/run.ini.parts");
    Test_WriteFile(d.path + "/res.sol", "an earlier result\n");
    tRunResult r = Test_Run(kMpirun, MpiArgs(3, {"run.ini"}), d.path, "", 300);
    EXPECT_EQ(r.status, 4) << tc.what << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("Error: The part files in 'run.ini.parts' cannot be used: " + tc.reason),
              std::string::npos)
        << tc.what << "\n" << r.out;
    EXPECT_EQ(Test_ReadFile(d.path + "/res.sol"), "an earlier result\n") << tc.what;
    EXPECT_EQ(Case_List(d.path).size(), 3u) << tc.what << ": run.ini, its parts and res.sol";
  }
}

// A save that cannot be written leaves the previous file (a result on
// /dev/full, written in place through the first process), and a result that
// is a FIFO is refused before anything is written, as by one process.
TEST_F(FlowrunMpi, PartFileSavesKeepThePromisesOfOneProcess) {
  tCaseConfig c = Viscous("euler");
  c.snap = "-";
  c.stat = "-";
  tCaseDir d("flowrun-mpi-inplace");
  Test_WriteFile(d.path + "/run.ini", c.text());
  ASSERT_EQ(Split(d.path, 3).status, 0);
  std::string fifo = d.path + "/res.sol";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  tRunResult r = Test_Run(kMpirun, MpiArgs(3, {"run.ini"}), d.path, "", 300);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("Error: The result file 'res.sol' is a FIFO"), std::string::npos) << r.out;
  ASSERT_EQ(remove(fifo.c_str()), 0);
  if (Test_FullDeviceUsable()) {
    tCaseConfig full = c;
    full.out = "/dev/full";
    Test_WriteFile(d.path + "/run.ini", full.text());
    tRunResult one = Test_Run(Test_Program("flowrun"), {"run.ini"}, d.path, "", 300);
    r = Test_Run(kMpirun, MpiArgs(3, {"run.ini"}), d.path, "", 300);
    EXPECT_EQ(one.status, 2);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("Error: Can't write file '/dev/full'"), std::string::npos) << r.out;
  }
}

// A keyed case's force history (viscous, walls with shear, a line every 3
// steps besides the saves: the gathered cells next to the faces) and its
// convergence file with the per-equation residuals are the one-process
// files for 2 and 3 processes and for 2 threads.
TEST_F(FlowrunMpi, TheForceHistoryIsTheOneProcessFile) {
  std::string text = "flowchain case 1\n[files]\ngrid = " + tube->grid + "\ndual = " + tube->dmsh +
                     "\nsolution = run.sol\n[initial]\nsolution = " + tube->sol +
                     "\n[gas]\nviscosity = 0.01\nprandtl = 0.7\n[free stream]\ndensity = 1\n"
                     "velocity = 0.1 0 0\npressure = 1\n[run]\nstop_time = 0.2\n"
                     "snapshot_every = 0.1\n[sides]\nside 1 = inlet physical\n"
                     "side 2 = outlet fixed 0.125 0 0 0 0.1\n[forces]\nsides = 3\nevery = 3\n";
  std::map<std::string, std::string> first;
  for (int np : {0, 2, 3, -2}) {
    tCaseDir d("flowrun-mpi-case");
    Test_WriteFile(d.path + "/run.case", text);
    std::vector<std::string> args{"run.case"};
    if (np < 0) args.insert(args.end(), {"-j", "2"});
    tRunResult r = np > 0 ? Test_Run(kMpirun, MpiArgs(np, args), d.path, "", 300)
                          : Test_Run(Test_Program("flowrun"), args, d.path, "", 300);
    ASSERT_EQ(r.status, 0) << np << "\n" << r.out << r.err;
    std::map<std::string, std::string> files;
    for (const char *name : {"run_forces.csv", "run.conv", "run.sol", "run.sol0.1"})
      files[name] = Test_ReadFile(d.path + "/" + name);
    if (np == 0) {
      first = files;
      std::vector<std::string> lines = Case_Lines(files["run_forces.csv"]);
      ASSERT_GT(lines.size(), 4u);
      std::istringstream last(lines.back());
      std::string cell;
      for (int k = 0; k <= 5; k++) std::getline(last, cell, ',');
      EXPECT_NE(strtod(cell.c_str(), nullptr), 0.0) << "the walls' shear: " << lines.back();
      continue;
    }
    for (const auto &f : first) EXPECT_EQ(files[f.first], f.second) << f.first << " np " << np;
  }
}

// A keyed case file runs from part files too, with the one-process files;
// one that asks for a force history is refused before anything is written
// (a run from part files never gathers the cells next to the force faces).
TEST_F(FlowrunMpi, AKeyedCaseRunsFromPartFiles) {
  std::string text = "flowchain case 1\n[files]\ngrid = " + tube->grid + "\ndual = " + tube->dmsh +
                     "\nsolution = run.sol\n[initial]\nsolution = " + tube->sol +
                     "\n[gas]\nviscosity = 0.01\nprandtl = 0.7\n[free stream]\ndensity = 1\n"
                     "velocity = 0.1 0 0\npressure = 1\n[run]\nstop_time = 0.2\ncfl = 0.7\n"
                     "snapshot_every = 0.1\n[sides]\nside 1 = inlet physical\n"
                     "side 2 = outlet fixed 0.125 0 0 0 0.1\n";
  std::map<std::string, std::string> one;
  for (int np : {0, 2}) {
    tCaseDir d("flowrun-mpi-keyed");
    Test_WriteFile(d.path + "/run.case", text);
    if (np) {
      tRunResult split = Test_Run(Test_Program("flowrun"), {"run.case", "-split", "2"}, d.path,
                                  "", 300);
      ASSERT_EQ(split.status, 0) << split.out;
    }
    tRunResult r = np ? Test_Run(kMpirun, MpiArgs(np, {"run.case"}), d.path, "", 300)
                      : Test_Run(Test_Program("flowrun"), {"run.case"}, d.path, "", 300);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    if (np) {
      EXPECT_NE(r.out.find("Part files: run.case.parts\n"), std::string::npos) << r.out;
    }
    for (const char *name : {"run.conv", "run.sol", "run.sol0.1"}) {
      std::string bytes = Test_ReadFile(d.path + "/" + name);
      if (!np) one[name] = bytes;
      else EXPECT_EQ(bytes, one[name]) << name;
    }
    if (!np) continue;
    // The same case with forces, or with the implicit viscous step or local
    // time steps under its viscosity that one process alone runs: refused,
    // the earlier results kept.
    const std::pair<std::string, std::string> refused[] = {
        {"[forces]\nsides = 3\n", "Error: A run from part files writes no force history yet"},
        {"[run]\nviscous = implicit\n",
         "Error: The option 'viscous implicit' does not run under mpirun"},
        {"[run]\ntimestep = local\n",
         "Error: The option 'timestep local' with a viscosity or heat conduction (rmi or "
         "heat.cond above 0, 'viscosity sutherland') does not run under mpirun"}};
    for (const auto &[more, error] : refused) {
      Test_WriteFile(d.path + "/run.case", text + more);
      r = Test_Run(kMpirun, MpiArgs(np, {"run.case"}), d.path, "", 300);
      EXPECT_EQ(r.status, 3) << r.out;
      EXPECT_NE(r.out.find(error), std::string::npos) << r.out;
      EXPECT_EQ(Test_ReadFile(d.path + "/run.sol"), one["run.sol"]);
    }
  }
}
