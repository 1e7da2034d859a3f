// Golden runs: small runs of flowrun and the exporters on committed inputs
// (tests/golden/inputs: a 5 x 3 x 3 lattice .grid, the same lattice with its
// z faces as a side of their own, a two-state .sol, the dual mesh made once
// by the TetGen chain, and the configurations), with their console output,
// exit status and every file they write or rewrite committed under
// tests/golden/expected/<step>/. Each chain runs in a fresh copy of the
// inputs, step after step (the exporters read what flowrun wrote), and every
// step must reproduce its files byte for byte: the only line left out of the
// comparison is the statistics file's wall-clock line ("Time: <whole
// seconds> s"), which depends on when the run crosses a second. The legacy
// physics and the sound one (first and second order, with a symmetry side)
// each have their chains; the sound chains run again with flowrun under
// mpirun -np 2 (where flowrun was built with MPI), against the very files of
// the one-process chain. tests/golden/regenerate.sh rewrites the expected
// files of the one-process chains, on purpose only; the mpirun chains are
// compared even then, so a regeneration also shows that they agree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runprog.h"

namespace fs = std::filesystem;

namespace {

#ifdef FLOWCHAIN_MPIRUN
const char *kMpirun = FLOWCHAIN_MPIRUN;
#else
const char *kMpirun = nullptr;
#endif

struct tStep {
  std::string name;     // folder under tests/golden/expected
  std::string program;  // built program
  std::vector<std::string> args;
};

struct tChain {
  std::string name;
  std::vector<tStep> steps;
  int processes;  // 0: flowrun as a plain program; N: under mpirun -np N
};

// The chain's name stands for it in the test names and logs.
void PrintTo(const tChain &chain, std::ostream *os) { *os << chain.name; }

typedef std::map<std::string, std::string> tFiles;  // name -> content

// The sound physics' steps, run in one process and under mpirun: viscous,
// heat-conducting RK4 in second order with snapshots and Medit output on the
// lattice with walls and a symmetry side, then vtkdump on every snapshot and
// zonedump; viscous Euler-Cauchy in first order with the outer-tetrahedra
// switch, then bbdump and zonedumpraw.
const std::vector<tStep> kSound2 = {
    {"flowrun_sound2", "flowrun", {"sound2.ini", "-o"}},
    {"vtkdump_sound2", "vtkdump",
     {"sound2.ini", "sound2.vtu", "sound2.sol0", "sound2.sol0.1", "sound2.sol0.2", "sound2.sol0.3"}},
    {"zonedump_sound2", "zonedump", {"sound2.ini", "sound2.plt"}}};
const std::vector<tStep> kSound1 = {
    {"flowrun_sound1", "flowrun", {"sound1.ini"}},
    {"bbdump_sound1", "bbdump", {"sound1.ini"}},
    {"zonedumpraw_sound1", "zonedumpraw", {"sound1.ini", "sound1.raw.plt"}}};

// Legacy physics: inviscid Euler with snapshots, then all three exporters on
// its result; viscous RK4 with the outer-tetrahedra switch and Medit output,
// then zonedump; viscous Euler-Cauchy with Medit output, then bbdump. Then
// the sound physics' chains, in one process and in two.
const tChain kChains[] = {
    {"euler",
     {{"flowrun_euler", "flowrun", {"euler.ini"}},
      {"zonedump_euler", "zonedump", {"euler.ini", "euler.plt"}},
      {"zonedumpraw_euler", "zonedumpraw", {"euler.ini", "euler.raw.plt"}},
      {"bbdump_euler", "bbdump", {"euler.ini"}}},
     0},
    {"rk4",
     {{"flowrun_rk4", "flowrun", {"rk4.ini", "-o"}},
      {"zonedump_rk4", "zonedump", {"rk4.ini", "rk4.plt"}}},
     0},
    {"ec",
     {{"flowrun_ec", "flowrun", {"ec.ini", "-o"}},
      {"bbdump_ec", "bbdump", {"ec.ini"}}},
     0},
    {"sound2", kSound2, 0},
    {"sound1", kSound1, 0},
    {"sound2_mpi2", kSound2, 2},
    {"sound1_mpi2", kSound1, 2},
};

bool Regenerating() {
  const char *flag = getenv("FLOWCHAIN_GOLDEN_REGENERATE");
  return flag && std::string(flag) == "1";
}

tFiles ReadFiles(const fs::path &dir) {
  tFiles files;
  if (!fs::is_directory(dir)) return files;
  for (const fs::directory_entry &e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = Test_ReadFile(e.path().string());
  return files;
}

// Every file of dir gets one old time stamp, so that a step's writes show
// also where a file is rewritten with the content it had.
const fs::file_time_type kUntouched = fs::file_time_type() + std::chrono::hours(24);

void MarkUntouched(const fs::path &dir) {
  for (const fs::directory_entry &e : fs::directory_iterator(dir))
    if (e.is_regular_file()) fs::last_write_time(e.path(), kUntouched);
}

// The files of dir written (created, rewritten or renamed into place) since
// MarkUntouched.
tFiles Written(const fs::path &dir) {
  tFiles out;
  for (const fs::directory_entry &e : fs::directory_iterator(dir))
    if (e.is_regular_file() && fs::last_write_time(e.path()) != kUntouched)
      out[e.path().filename().string()] = Test_ReadFile(e.path().string());
  return out;
}

bool EndsWith(const std::string &s, const std::string &end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A statistics file with its wall-clock line made neutral; other files as
// they are.
std::string Comparable(const std::string &name, const std::string &text) {
  if (!EndsWith(name, ".stat")) return text;
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    if (line.compare(0, 6, "Time: ") == 0 && EndsWith(line, " s\n")) line = "Time: (wall clock) s\n";
    out += line;
    at = end;
  }
  return out;
}

// Control characters spelled out, so that a failing line of console text
// (progress bars backspace over themselves) can be read in the log.
std::string Visible(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '\b') out += "\\b";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Where two texts first differ, as "line N: expected ... / got ...".
std::string FirstDifference(const std::string &expected, const std::string &actual) {
  size_t at = 0, line = 1;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
    if (expected[at] == '\n') line++;
    at++;
  }
  auto lineAround = [at](const std::string &s) {
    size_t begin = s.rfind('\n', at == 0 ? 0 : at - 1);
    begin = begin == std::string::npos || at == 0 ? 0 : begin + 1;
    size_t end = s.find('\n', at);
    return Visible(s.substr(begin, (end == std::string::npos ? s.size() : end) - begin));
  };
  return "line " + std::to_string(line) + ":\n  expected: " + lineAround(expected) +
         "\n  got:      " + lineAround(actual);
}

void ExpectSame(const std::string &what, const std::string &name, const std::string &expected,
                const std::string &actual) {
  std::string e = Comparable(name, expected), a = Comparable(name, actual);
  EXPECT_TRUE(e == a) << what << ": " << name << " differs at " << FirstDifference(e, a);
}

void WriteExpected(const fs::path &dir, const tRunResult &r, const tFiles &written) {
  fs::remove_all(dir);
  fs::create_directories(dir / "files");
  Test_WriteFile((dir / "console.txt").string(), r.out);
  Test_WriteFile((dir / "exit.txt").string(), std::to_string(r.status) + "\n");
  for (const auto &f : written) Test_WriteFile((dir / "files" / f.first).string(), f.second);
}

void CompareExpected(const tStep &step, const fs::path &dir, const tRunResult &r,
                     const tFiles &written) {
  ASSERT_TRUE(fs::is_directory(dir / "files")) << "no golden files for " << step.name
                                               << "; run tests/golden/regenerate.sh";
  EXPECT_EQ(Test_ReadFile((dir / "exit.txt").string()), std::to_string(r.status) + "\n")
      << step.name << ": exit status";
  ExpectSame(step.name, "console output", Test_ReadFile((dir / "console.txt").string()), r.out);
  tFiles expected = ReadFiles(dir / "files");
  for (const auto &f : expected) {
    auto got = written.find(f.first);
    if (got == written.end())
      ADD_FAILURE() << step.name << ": " << f.first << " was not written";
    else
      ExpectSame(step.name, f.first, f.second, got->second);
  }
  for (const auto &f : written)
    EXPECT_TRUE(expected.count(f.first)) << step.name << ": unexpected file " << f.first;
}

void CopyInputs(const fs::path &to) {
  for (const fs::directory_entry &e :
       fs::directory_iterator(Test_SourcePath("tests/golden/inputs")))
    fs::copy_file(e.path(), to / e.path().filename());
}

// A step as the chain runs it: flowrun under mpirun in a chain of processes
// (as root too, more processes than cores allowed), every other program as
// it is.
tRunResult RunStep(const tChain &chain, const tStep &step, const fs::path &dir) {
  if (!chain.processes || step.program != "flowrun")
    return Test_Run(Test_Program(step.program), step.args, dir.string());
  std::vector<std::string> args{"--oversubscribe", "--allow-run-as-root", "-np",
                                std::to_string(chain.processes), Test_Program(step.program)};
  args.insert(args.end(), step.args.begin(), step.args.end());
  return Test_Run(kMpirun, args, dir.string());
}

class GoldenRun : public ::testing::TestWithParam<tChain> {};

TEST_P(GoldenRun, EveryStepWritesItsGoldenFiles) {
  const tChain &chain = GetParam();
  if (chain.processes && !kMpirun) GTEST_SKIP() << "flowrun was built without MPI";
  fs::path dir = Test_TempDir("golden-" + chain.name);
  ASSERT_FALSE(dir.empty());
  CopyInputs(dir);
  fs::path expectedRoot = Test_SourcePath("tests/golden/expected");
  for (const tStep &step : chain.steps) {
    MarkUntouched(dir);
    tFiles before = ReadFiles(dir);
    tRunResult r = RunStep(chain, step, dir);
    tFiles after = ReadFiles(dir);
    EXPECT_EQ(r.err, "") << step.name << ": nothing on standard error";
    for (const auto &f : before)
      EXPECT_TRUE(after.count(f.first)) << step.name << ": " << f.first << " disappeared";
    tFiles written = Written(dir);
    if (Regenerating() && !chain.processes)
      WriteExpected(expectedRoot / step.name, r, written);
    else
      CompareExpected(step, expectedRoot / step.name, r, written);
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Chains, GoldenRun, ::testing::ValuesIn(kChains),
                         [](const ::testing::TestParamInfo<tChain> &info) {
                           return info.param.name;
                         });

// The comparison itself: only the wall-clock line of a statistics file is
// neutral; every other difference counts, in statistics files too.
TEST(GoldenCompare, OnlyTheWallClockLineOfStatisticsIsLeftOut) {
  const std::string stat = "Iterations: 3\nTime: 0 s\nMemory used: 256 KB\n";
  EXPECT_EQ(Comparable("a.stat", stat), Comparable("a.stat", "Iterations: 3\nTime: 17 s\nMemory used: 256 KB\n"));
  EXPECT_NE(Comparable("a.stat", stat), Comparable("a.stat", "Iterations: 4\nTime: 0 s\nMemory used: 256 KB\n"));
  EXPECT_NE(Comparable("a.stat", stat), Comparable("a.stat", "Iterations: 3\nTime: 0 s\nMemory used: 320 KB\n"));
  EXPECT_NE(Comparable("a.sol", "Time: 0 s\n"), Comparable("a.sol", "Time: 1 s\n"));
}

}  // namespace
