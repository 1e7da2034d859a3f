// Restart: "flowrun case.ini -t T" continues the physical time at T from a
// snapshot, so that snapshot names, the stopping time and the statistics
// count from there, and the run never writes over the snapshot it starts
// from.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "flowcase.h"

namespace {

class FlowrunRestart : public Case_BumpSuite {};

std::string StatLine(const std::string &dir, const std::string &key) {
  for (const std::string &l : Case_Lines(Test_ReadFile(dir + "/stat.txt")))
    if (l.compare(0, key.size(), key) == 0) return l;
  return "";
}

std::vector<std::string> Snapshots(const std::string &dir) {
  std::vector<std::string> names = Case_List(dir, "res.sol");
  names.erase(std::remove(names.begin(), names.end(), "res.sol"), names.end());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FlowrunRestart, ARunToOnePlusARestartToTwoEqualsARunToTwo) {
  tCaseDir whole("flowrun-restart-whole"), split("flowrun-restart-split");
  tCaseConfig c = Case_Config(*bump, true);
  c.time = "2";
  c.snap = "0.5";
  tRunResult r = Case_Run(whole.path, c);
  ASSERT_EQ(r.status, 0) << r.out;

  c.time = "1";
  r = Case_Run(split.path, c);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string start = Test_ReadFile(split.path + "/res.sol1");
  int firstSteps = std::stoi(StatLine(split.path, "Iterations: ").substr(12));
  c.time = "2";
  c.init = "0 res.sol1";
  r = Case_Run(split.path, c, {"-t", "1"});
  ASSERT_EQ(r.status, 0) << r.out;

  EXPECT_EQ(StatLine(split.path, "Physical time: "), "Physical time: 2 s");
  EXPECT_EQ(StatLine(whole.path, "Physical time: "), "Physical time: 2 s");
  EXPECT_EQ(Snapshots(split.path), Snapshots(whole.path));
  EXPECT_EQ(Snapshots(whole.path),
            (std::vector<std::string>{"res.sol0", "res.sol0.5", "res.sol1", "res.sol1.5", "res.sol2"}));
  EXPECT_EQ(Test_ReadFile(split.path + "/res.sol1"), start) << "the restart wrote over its input";
  // The restart's steps are counted from its start, and its convergence
  // history starts after t = 1.
  int restartSteps = std::stoi(StatLine(split.path, "Iterations: ").substr(12));
  int wholeSteps = std::stoi(StatLine(whole.path, "Iterations: ").substr(12));
  EXPECT_GT(restartSteps, 0);
  EXPECT_NEAR(firstSteps + restartSteps, wholeSteps, 1);
  std::vector<std::string> conv = Case_Lines(Test_ReadFile(split.path + "/conv.txt"));
  ASSERT_FALSE(conv.empty());
  EXPECT_GT(std::stod(conv.front()), 1.0);
  // The same flow: the snapshot's ten digits are the only difference.
  std::vector<tPrim> a = Case_ReadSol(whole.path + "/res.sol2"), b = Case_ReadSol(split.path + "/res.sol2");
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (size_t i = 0; i < a.size(); i++)
    for (int k = 0; k < 5; k++) EXPECT_NEAR(a[i][k], b[i][k], 1e-6) << i << " " << k;
}

// The restart from the output solution itself is refused: the run would
// overwrite its own input.
TEST_F(FlowrunRestart, RestartingFromTheOutputFileIsRefused) {
  tCaseDir d("flowrun-restart-self");
  tCaseConfig c = Case_Config(*bump, true);
  c.time = "1";
  ASSERT_EQ(Case_Run(d.path, c).status, 0);
  const std::string before = Test_ReadFile(d.path + "/res.sol");
  c.time = "2";
  c.init = "0 " + d.path + "/res.sol";
  tRunResult r = Case_Run(d.path, c, {"-o", "-t", "1"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("Error: The result file 'res.sol' would overwrite the input file '" +
                       d.path + "/res.sol'\n"),
            std::string::npos) << r.out;
  EXPECT_EQ(Test_ReadFile(d.path + "/res.sol"), before);
}

// A restart never writes the snapshot it starts from, also when the run has
// no stopping time to list its snapshots by: from res.sol1 at t = 0.5 with
// snapshots every 0.25 s and a residual stop that no run reaches, the
// snapshot at t = 1 would be res.sol1 itself. Refused before any file is
// made, under its own name and under another (a hard link); a start whose
// name the snapshot times miss runs.
TEST_F(FlowrunRestart, ARestartNeverWritesTheSnapshotItStartsFrom) {
  tCaseDir d("flowrun-restart-unbounded");
  tCaseConfig c = Case_Config(*bump, true);
  c.time = "0.5";
  ASSERT_EQ(Case_Run(d.path, c).status, 0);
  ASSERT_EQ(rename((d.path + "/res.sol").c_str(), (d.path + "/res.sol1").c_str()), 0);
  ASSERT_EQ(link((d.path + "/res.sol1").c_str(), (d.path + "/start.sol").c_str()), 0);
  unlink((d.path + "/conv.txt").c_str());
  unlink((d.path + "/stat.txt").c_str());
  const std::string start = Test_ReadFile(d.path + "/res.sol1");
  c.lInf = "1e-30";
  c.time = "-";
  c.snap = "0.25";
  for (const char *from : {"res.sol1", "start.sol"}) {
    SCOPED_TRACE(from);
    c.init = std::string("0 ") + from;
    tRunResult r = Case_Run(d.path, c, {"-t", "0.5"}, 20);
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("Error: The result file 'res.sol1' would overwrite the input file '" +
                         std::string(from) + "'\n"),
              std::string::npos) << r.out;
    EXPECT_EQ(Test_ReadFile(d.path + "/res.sol1"), start) << "the restart wrote over its input";
    EXPECT_EQ(Case_List(d.path), (std::vector<std::string>{"res.sol1", "run.ini", "start.sol"}));
  }
  // From t = 0.6 the times are 0.85, 1.1, ...: res.sol1 is never written.
  c.lInf = "-";
  c.time = "0.9";
  c.init = "0 res.sol1";
  tRunResult r = Case_Run(d.path, c, {"-t", "0.6"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Test_ReadFile(d.path + "/res.sol1"), start);
  EXPECT_TRUE(Test_FileExists(d.path + "/res.sol0.85"));
}

}  // namespace
