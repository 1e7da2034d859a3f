// Runs that end without reaching a stopping criterion: a stop request by
// SIGINT or SIGTERM (the step is finished and saved, then the run ends with
// its own code), a second request (the process ends at once), and a state
// that turns non-finite (reported, nothing saved over the last good files).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "flowcase.h"

namespace {

class FlowrunStop : public Case_BumpSuite {};

// flowrun in dir on run.ini, its output going to dir/out.txt.
pid_t spawn(const std::string &dir, const tCaseConfig &c) {
  Test_WriteFile(dir + "/run.ini", c.text());
  std::string program = Test_Program("flowrun");
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !freopen("out.txt", "wb", stdout)) _exit(127);
    execl(program.c_str(), program.c_str(), "run.ini", (char *)nullptr);
    _exit(127);
  }
  return pid;
}

size_t lineCount(const std::string &path) { return Case_Lines(Test_ReadFile(path)).size(); }

// Waits until the run has written at least n convergence lines.
bool waitForSteps(const std::string &dir, size_t n) {
  for (int i = 0; i < 3000; i++) {
    if (lineCount(dir + "/conv.txt") >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Waits for the process to end (killing it after 60 s); the wait status.
int reap(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 6000; i++) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return status;
}

tCaseConfig endless(const tCaseMesh &m) {
  tCaseConfig c = Case_Config(m, true);
  c.time = "1e9";
  return c;
}

TEST_F(FlowrunStop, StopRequestFinishesTheStepAndSaves) {
  for (int sig : {SIGINT, SIGTERM}) {
    tCaseDir runDir("flowrun-stop-signal");
  const std::string &run = runDir.path;
    Test_WriteFile(run + "/res.sol", "old\n");
    pid_t pid = spawn(run, endless(*bump));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForSteps(run, 20));
    kill(pid, sig);
    int status = reap(pid);
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 6) << sig;

    std::vector<std::string> conv = Case_Lines(Test_ReadFile(run + "/conv.txt"));
    std::vector<std::string> stat = Case_Lines(Test_ReadFile(run + "/stat.txt"));
    ASSERT_EQ(stat.size(), 5u);
    const std::string steps = std::to_string(conv.size());
    EXPECT_EQ(stat[0], "Iterations: " + steps);
    std::string time = conv.back().substr(0, conv.back().find(' '));
    EXPECT_EQ(stat[3], "Physical time: " + time + " s");
    std::string out = Test_ReadFile(run + "/out.txt");
    std::string line = std::string("Run stopped by ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") +
                       " at step " + steps + ", physical time " + time + " s (not converged)\n";
    ASSERT_GE(out.size(), line.size());
    EXPECT_EQ(out.substr(out.size() - line.size()), line);
    EXPECT_EQ(Case_ReadSol(run + "/res.sol").size(), bump->volume.size());
    for (const std::string &n : Case_List(run)) EXPECT_EQ(n.find('~'), std::string::npos) << n;
  }
}

// Two requests in a row: the second one ends the process by the signal.
TEST_F(FlowrunStop, SecondRequestEndsAtOnce) {
  pid_t pid = spawn(dir, endless(*bump));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitForSteps(dir, 20));
  // Stopped, the process holds both requests pending and meets them together.
  kill(pid, SIGSTOP);
  kill(pid, SIGINT);
  kill(pid, SIGTERM);
  kill(pid, SIGCONT);
  int status = reap(pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM) << WTERMSIG(status);
  EXPECT_EQ(Test_ReadFile(dir + "/out.txt").find("Run stopped by"), std::string::npos);
}

// A stop request during the start-up ends the run once the start-up is done,
// before the first step, with exit code 6 and every file closed (before, the
// process ended by the signal, status 143, with temporaries left). The dual
// mesh comes through a FIFO, so the signal surely arrives while the
// start-up waits for it.
TEST_F(FlowrunStop, AStopRequestInTheStartUpEndsBeforeTheFirstStep) {
  std::string fifo = dir + "/dual.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  tCaseConfig c = Case_Config(*bump, true);
  c.dmsh = fifo;
  c.time = "0.05";
  c.snap = "0.01";
  pid_t pid = spawn(dir, c);
  ASSERT_GT(pid, 0);
  int fd = -1;  // open for writing once flowrun has it open for reading
  for (int i = 0; i < 3000 && fd < 0; i++) {
    fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(fd, 0) << "flowrun never opened the dual mesh";
  kill(pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  fcntl(fd, F_SETFL, 0);
  std::string dmsh = Test_ReadFile(bump->dmsh);
  EXPECT_EQ(write(fd, dmsh.data(), dmsh.size()), (ssize_t)dmsh.size());
  close(fd);
  int status = reap(pid);
  std::string out = Test_ReadFile(dir + "/out.txt");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << out;
  EXPECT_EQ(WEXITSTATUS(status), 6) << out;
  const std::string line = "Run stopped by SIGTERM during the start-up, before the first step\n";
  ASSERT_GE(out.size(), line.size());
  EXPECT_EQ(out.substr(out.size() - line.size()), line);
  EXPECT_EQ(lineCount(dir + "/conv.txt"), 0u);
  for (const std::string &n : Case_List(dir)) EXPECT_EQ(n.find('~'), std::string::npos) << n;
}

// Replaces value number `field` (0 the density, 4 the pressure) of the state
// of tetrahedron `index` (0-based, file order) by value.
std::string poisonSol(const std::string &sol, size_t index, const std::string &value,
                      int field) {
  std::vector<std::string> lines = Case_Lines(Test_ReadFile(sol));
  std::istringstream in(lines.at(2 + index));
  std::vector<std::string> values(5);
  for (std::string &v : values) in >> v;
  values[field] = value;
  lines[2 + index] = values[0] + " " + values[1] + " " + values[2] + " " + values[3] + " " + values[4];
  std::string text;
  for (const std::string &x : lines) text += x + "\n";
  return text;
}

// Runs to t = 1 from the bump case with value `field` of tetrahedron bad
// (0-based, file order) set to value, over an old res.sol.
tRunResult runPoisoned(const std::string &dir, const tCaseMesh &bump, size_t bad,
                       const std::string &value, int field = 0) {
  Test_WriteFile(dir + "/poisoned.sol", poisonSol(bump.sol, bad, value, field));
  Test_WriteFile(dir + "/res.sol", "old\n");
  tCaseConfig c = Case_Config(bump, false);
  c.init = "0 poisoned.sol";
  c.time = "1";
  return Case_Run(dir, c);
}

// A non-finite initial state never starts a run: the reader names the
// tetrahedron, and nothing is written.
TEST_F(FlowrunStop, NonFiniteInitialStateIsRefused) {
  tRunResult r = runPoisoned(dir, *bump, 100, "nan");
  EXPECT_EQ(r.status, 4) << r.out;
  EXPECT_NE(r.out.find("Error (Mesh_Read): the state of tetrahedron 101 is nan "), std::string::npos)
      << r.out;
  EXPECT_EQ(Test_ReadFile(dir + "/res.sol"), "old\n");
  EXPECT_FALSE(Test_FileExists(dir + "/stat.txt"));
  EXPECT_FALSE(Test_FileExists(dir + "/conv.txt"));
}

// A density or a pressure of 0 or less has no sound speed: such an initial
// state never starts a run (before, it blew up at step 1). The message names
// the file, the tetrahedron and its state; nothing is written.
TEST_F(FlowrunStop, AnInitialStateWithoutSoundSpeedIsRefused) {
  const struct {
    const char *value;
    int field;
    const char *state;
  } cases[] = {{"-1", 0, "-1 0 0 0 "}, {"0", 0, "0 0 0 0 "}, {"-0.5", 4, " -0.5"}, {"0", 4, " 0\n"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.value) + " in field " + std::to_string(c.field));
    tRunResult r = runPoisoned(dir, *bump, 100, c.value, c.field);
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("Error: The initial solution 'poisoned.sol' has the state "),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.state), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" in tetrahedron 101: its density and pressure must be above 0\n"),
              std::string::npos) << r.out;
    EXPECT_EQ(Test_ReadFile(dir + "/res.sol"), "old\n");
    EXPECT_FALSE(Test_FileExists(dir + "/stat.txt"));
    EXPECT_FALSE(Test_FileExists(dir + "/conv.txt"));
  }
  // The same for a state given in the configuration.
  tCaseConfig c = Case_Config(*bump, false);
  c.init = "1 1 0 0 0 -2 1.4";
  c.time = "1";
  tRunResult r = Case_Run(dir, c);
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("Error: The initial state's p must be above 0, not -2\n"), std::string::npos)
      << r.out;
}

// A state that turns non-finite at the first step (a velocity of 1e200
// makes the fluxes overflow) is a blow-up reported where it happened.
TEST_F(FlowrunStop, ABadInitialStateIsABlowUpWhereItIs) {
  const size_t bad = 100;
  tRunResult r = runPoisoned(dir, *bump, bad, "1e200", 1);
  EXPECT_EQ(r.status, 7) << r.out;
  EXPECT_NE(r.out.find("Error: The solution blew up at step 1, physical time "), std::string::npos)
      << r.out;
  size_t at = r.out.find("\nTetrahedron ");
  ASSERT_NE(at, std::string::npos);
  // The reported position is the centroid of the reported tetrahedron,
  // which is the poisoned one or touches it.
  unsigned number = 0;
  double x = 0, y = 0, z = 0;
  ASSERT_EQ(sscanf(r.out.c_str() + at, "\nTetrahedron %u at %lf %lf %lf", &number, &x, &y, &z), 4);
  ASSERT_GE(number, 1u);
  ASSERT_LE(number, bump->centroid.size());
  const tXyz &c0 = bump->centroid[number - 1];
  EXPECT_NEAR(x, c0[0], 1e-9);
  EXPECT_NEAR(y, c0[1], 1e-9);
  EXPECT_NEAR(z, c0[2], 1e-9);
  const tXyz &p = bump->centroid[bad];
  EXPECT_LT(std::hypot(x - p[0], y - p[1], z - p[2]), 0.6);
  EXPECT_NE(r.out.find("The output solution file 'res.sol' is not overwritten with this state\n"),
            std::string::npos);
  EXPECT_EQ(Test_ReadFile(dir + "/res.sol"), "old\n");
  // The statistics are written for the blown-up run too, and say so.
  std::vector<std::string> stat = Case_Lines(Test_ReadFile(dir + "/stat.txt"));
  ASSERT_EQ(stat.size(), 6u);
  EXPECT_EQ(stat[0], "Iterations: 1");
  EXPECT_EQ(stat[5], "Stopped by: the state blew up");
  EXPECT_EQ(lineCount(dir + "/conv.txt"), 1u);
}

// An explicit viscous step far beyond its stability limit grows without
// bound; the last good snapshot stays the output solution.
TEST_F(FlowrunStop, UnstableViscousStepBlowsUpAfterGoodSaves) {
  tCaseConfig c = Case_Config(*bump, true);
  c.rmi = "20";
  c.time = "100";
  c.snap = "0.02";
  tRunResult r = Case_Run(dir, c);
  ASSERT_EQ(r.status, 7) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
  std::vector<std::string> snaps = Case_List(dir, "res.sol");
  ASSERT_GE(snaps.size(), 3u) << "res.sol, res.sol0 and at least one later snapshot";
  // The output solution is the last save: the latest snapshot.
  double latest = -1;
  std::string latestName;
  for (const std::string &n : snaps) {
    if (n == "res.sol") continue;
    double t = strtod(n.c_str() + 7, nullptr);
    if (t > latest) latest = t, latestName = n;
  }
  EXPECT_EQ(Test_ReadFile(dir + "/res.sol"), Test_ReadFile(dir + "/" + latestName));
  std::vector<tPrim> good = Case_ReadSol(dir + "/res.sol");
  ASSERT_EQ(good.size(), bump->volume.size());
  for (const tPrim &w : good)
    for (double v : w) ASSERT_TRUE(std::isfinite(v));
  // The statistics are those of the blown-up step, not of the last save.
  std::vector<std::string> stat = Case_Lines(Test_ReadFile(dir + "/stat.txt"));
  ASSERT_EQ(stat.size(), 6u);
  size_t steps = lineCount(dir + "/conv.txt");
  EXPECT_NE(r.out.find("Error: The solution blew up at step " + std::to_string(steps) + ","),
            std::string::npos);
  EXPECT_EQ(stat[0], "Iterations: " + std::to_string(steps));
  EXPECT_EQ(stat[5], "Stopped by: the state blew up");
}

}  // namespace
