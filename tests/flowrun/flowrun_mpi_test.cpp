// flowrun under mpirun: every output file byte-identical to the one-process
// run for 1 to 4 processes (viscosity and heat conduction on, inlet, outlet
// and walls, snapshots, each integrator, Medit files, threads inside the
// processes, a process without cells, a restart), the console of the first process
// included; a stop signal that reaches one process stops all of them
// after one save. The statistics' wall-clock and memory lines are
// measurements of the process and are blanked.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "flowcase.h"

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

// Every file a run left in dir but its configuration, the statistics'
// wall-clock line blanked.
std::map<std::string, std::string> Outputs(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const std::string &name : Case_List(dir)) {
    if (name == "run.ini") continue;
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
  // mpirun; its files and its console.
  static std::map<std::string, std::string> RunIn(const tCaseConfig &c, int np,
                                                  const std::vector<std::string> &extra,
                                                  int *status) {
    tCaseDir d("flowrun-mpi");
    Test_WriteFile(d.path + "/run.ini", c.text());
    std::vector<std::string> args{"run.ini"};
    args.insert(args.end(), extra.begin(), extra.end());
    tRunResult r = np ? Test_Run(kMpirun, MpiArgs(np, args), d.path, "", 300)
                      : Test_Run(Test_Program("flowrun"), args, d.path, "", 300);
    *status = r.status;
    std::map<std::string, std::string> files = Outputs(d.path);
    files["(console)"] = r.out;
    if (r.status != 0) files["(errors)"] = r.err;
    return files;
  }

  static void ExpectSame(const std::map<std::string, std::string> &serial,
                         std::map<std::string, std::string> other, const std::string &what) {
    for (const auto &f : serial)
      EXPECT_TRUE(other.count(f.first) && other[f.first] == f.second)
          << what << ": " << f.first << " differs\n" << other["(errors)"];
    EXPECT_EQ(other.size(), serial.size()) << what;
  }

  static std::string *meshDir;
  static tCaseMesh *tube, *pipe;
};
std::string *FlowrunMpi::meshDir;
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
    for (int np : tc.counts) {
      std::map<std::string, std::string> other = RunIn(c, np, tc.extra, &status);
      EXPECT_EQ(status, 0) << tc.name << ", np " << np << "\n" << other["(errors)"];
      ExpectSame(serial, other, std::string(tc.name) + ", np " + std::to_string(np));
    }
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
    for (int np : tc.counts) {
      std::map<std::string, std::string> other = RunIn(c, np, tc.extra, &status);
      EXPECT_EQ(status, 0) << tc.name << ", np " << np << "\n" << other["(errors)"];
      ExpectSame(serial, other, std::string(tc.name) + ", np " + std::to_string(np));
    }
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
  for (int np : {2, 3}) {
    int other;
    std::map<std::string, std::string> files = RunIn(c, np, {}, &other);
    EXPECT_EQ(other, status) << "np " << np;
    const std::string &mine = files["(console)"], &report = serial["(console)"];
    size_t at = report.find("Error: The solution blew up at step ");
    ASSERT_NE(at, std::string::npos) << report;
    EXPECT_NE(mine.find(report.substr(at)), std::string::npos) << "np " << np << ":\n" << mine;
    files.erase("(console)");
    files.erase("(errors)");
    std::map<std::string, std::string> expected = serial;
    expected.erase("(console)");
    expected.erase("(errors)");
    ExpectSame(expected, files, "floored, np " + std::to_string(np));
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
  }
}

// The implicit viscous step does not run under mpirun: every process ends
// with the configuration's code and the message before any output exists;
// in one process the same configuration runs.
TEST_F(FlowrunMpi, ImplicitViscousStepIsRefusedBeforeAnyOutput) {
  tCaseConfig c = Viscous("euler");
  c.options = {"physics sound", "viscous implicit"};
  int one, two;
  std::map<std::string, std::string> serial = RunIn(c, 0, {}, &one);
  std::map<std::string, std::string> other = RunIn(c, 2, {}, &two);
  EXPECT_EQ(one, 0) << serial["(console)"];
  EXPECT_EQ(two, 3) << other["(errors)"];
  EXPECT_NE(other["(console)"].find("Error: The option 'viscous implicit' does not run under "
                                    "mpirun"),
            std::string::npos)
      << other["(console)"];
  EXPECT_EQ(other.count("res.sol"), 0u);
  EXPECT_EQ(other.count("conv.txt"), 0u);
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
  tCaseDir d("flowrun-mpi-stop");
  tCaseConfig c = Viscous("euler");
  c.time = "1e6";
  c.snap = "-";
  Test_WriteFile(d.path + "/run.ini", c.text());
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
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 6);
  std::string console = Test_ReadFile(out);
  size_t at = console.find("Run stopped by SIGTERM at step ");
  ASSERT_NE(at, std::string::npos) << console;
  EXPECT_EQ(console.find("Run stopped", at + 1), std::string::npos) << console;
  int step = atoi(console.c_str() + at + strlen("Run stopped by SIGTERM at step "));
  std::string stat = Test_ReadFile(d.path + "/stat.txt");
  EXPECT_NE(stat.find("Iterations: " + std::to_string(step) + "\n"), std::string::npos) << stat;
  EXPECT_EQ(Case_Lines(Test_ReadFile(d.path + "/conv.txt")).size(), (size_t)step);
  EXPECT_EQ(Case_ReadSol(d.path + "/res.sol").size(), tube->centroid.size());
}
