// The main job (demo.sh) on tiny lattices, on the programs of this build:
// every stage runs and reports its time, the plots are PNG files, the
// chain's files are there, the computed centre line is close to the exact
// Sod solution at t = 1 (an unmoved initial state is 0.79 away, the state
// at t = 0.5 about 0.4), and the viscous case's shear mode decays at its
// analytic rate in the sound physics (at a quarter of it in the legacy one). A stage that fails, or that ends well but
// writes nothing, must stop the job with a non-zero status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "runprog.h"

namespace {

const char *const kStages[] = {"boxgrid",  "seedout",    "tetgen",    "tetimport", "dualtrim",
                               "flowrun",  "zonedump",   "bbdump",    "axisprobe", "sodexact",
                               "flowrun2", "axisprobe2", "sodexact2", "ductmesh",  "ductflow",
                               "ductlegacy", "ductdecay", "rampmesh", "rampglobal", "ramplocal",
                               "gnuplot"};

// A temporary folder, removed at the end of a test that passed (a failed
// one keeps it for a look).
struct tScratch {
  explicit tScratch(const char *tag) : path(Test_TempDir(tag)) {}
  ~tScratch() {
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(path);
  }
  std::string path;
};

// demo.sh with its setup skipped and the programs taken from binDir.
tRunResult RunDemo(const std::vector<std::string> &args, const std::string &binDir) {
  std::vector<std::string> all = {"DEMO_SKIP_SETUP=1", "FLOWCHAIN_BIN_DIR=" + binDir, "bash",
                                  Test_SourcePath("demo.sh")};
  all.insert(all.end(), args.begin(), args.end());
  return Test_Run("/usr/bin/env", all, "", "", 300);
}

// The decay rate over the analytic one that the summary gives for the
// physics ("sound" or "legacy").
double SummaryDecay(const std::string &out, const std::string &physics) {
  const std::string key = "Shear-mode decay rate over the analytic one: ";
  size_t at = out.find(key);
  if (at == std::string::npos) return NAN;
  std::istringstream in(out.substr(at + key.size()));
  double sound = NAN, legacy = NAN;
  std::string skip;
  in >> sound >> skip >> skip >> legacy;
  return physics == "sound" ? sound : legacy;
}

// The first order's L1 error in the summary, or the second order's.
double SummaryL1(const std::string &out, bool second = false) {
  const std::string key = second ? "L1 density error at t = 1 s in second order: "
                                 : "L1 density error at t = 1 s: ";
  size_t at = out.find(key);
  if (at == std::string::npos) return NAN;
  return std::stod(out.substr(at + key.size()));
}

bool IsPng(const std::string &path) {
  std::string data = Test_ReadFile(path);
  return data.size() > 2000 && data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

std::vector<std::vector<double>> Rows(const std::string &path) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(Test_ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<double> row;
    double v;
    while (fields >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

bool IsSeconds(const std::string &text) {  // "12.34"
  size_t dot = text.find('.');
  if (dot == 0 || dot == std::string::npos || text.size() != dot + 3) return false;
  for (size_t k = 0; k < text.size(); k++) {
    if (k != dot && !std::isdigit((unsigned char)text[k])) return false;
  }
  return true;
}

// The stage lines of the output: " 3  seedout       0.00 s  note".
std::vector<std::string> StageNames(const std::string &out) {
  std::vector<std::string> names;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int number = 0;
    std::string name, seconds, unit, note;
    if (!(fields >> number >> name >> seconds >> unit) || unit != "s") continue;
    if (number != (int)names.size() + 1 || !IsSeconds(seconds)) continue;
    if (!(fields >> note) || line.find(" s  " + note) == std::string::npos) continue;
    names.push_back(name);
  }
  return names;
}

// Every stage line, in order, each with its time and a note; no failure.
void ExpectStages(const std::string &out) {
  std::vector<std::string> expected(std::begin(kStages), std::end(kStages));
  EXPECT_EQ(StageNames(out), expected) << out;
  EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;
}

// The files of one finished job.
void ExpectChainFiles(const std::string &dir) {
  for (const char *name : {"channel.grid", "sod.sol", "channel.node", "channel.1.ele",
                           "channel.raw.dmsh", "channel.dmsh", "channel.ini", "channel.sol",
                           "channel.sol0", "channel.sol0.25", "channel.sol0.5", "channel.sol0.75",
                           "channel.sol1", "channel.stat", "channel.ini.mesh",
                           "channel.inirho.bb", "channel.iniv1.bb", "channel.iniv2.bb",
                           "channel.iniv3.bb", "channel.inip.bb", "channel.mpl",
                           "channellines.mpl", "channelcentreline.mpl", "exact.dat"}) {
    EXPECT_TRUE(Test_FileExists(dir + "/" + name)) << name;
  }
  EXPECT_NE(Test_ReadFile(dir + "/channel.plt").find("ZONE N="), std::string::npos);
  EXPECT_NE(Test_ReadFile(dir + "/channel.stat").find("Physical time: 1 s\n"), std::string::npos);
  std::vector<std::vector<double>> conv = Rows(dir + "/channel.conv");
  ASSERT_FALSE(conv.empty());
  EXPECT_DOUBLE_EQ(conv.back()[0], 1.0);
  EXPECT_TRUE(IsPng(dir + "/density.png"));
  EXPECT_TRUE(IsPng(dir + "/convergence.png"));
  EXPECT_TRUE(IsPng(dir + "/decay.png"));
  // The viscous case: its snapshots and the amplitudes, falling.
  std::vector<std::vector<double>> decay = Rows(dir + "/decay.dat");
  ASSERT_EQ(decay.size(), 11u);
  for (size_t i = 1; i < decay.size(); i++) EXPECT_LT(decay[i][1], decay[i - 1][1]) << i;
  EXPECT_DOUBLE_EQ(decay.back()[0], 0.5);
  EXPECT_NE(Test_ReadFile(dir + "/duct.ini").find("physics sound"), std::string::npos);
  EXPECT_NE(Test_ReadFile(dir + "/channel.ini").find("physics sound"), std::string::npos);
  // The second-order run: its statistics with the fallback count, no snapshots.
  EXPECT_NE(Test_ReadFile(dir + "/channel2.ini").find("\norder 2 "), std::string::npos);
  EXPECT_NE(Test_ReadFile(dir + "/channel2.stat").find("\nPositivity fallbacks: 0 face states\n"),
            std::string::npos);
  EXPECT_TRUE(Test_FileExists(dir + "/cells2.dat"));
  EXPECT_FALSE(Test_FileExists(dir + "/channel2.sol1"));
  // The steady case: both runs stopped by the residual drop, local time
  // steps in fewer steps, every equation's residual in the histories.
  EXPECT_TRUE(IsPng(dir + "/steady.png"));
  std::vector<size_t> steps;
  for (const char *run : {"rampglobal", "ramplocal"}) {
    std::string stat = Test_ReadFile(dir + "/" + run + ".stat");
    EXPECT_NE(stat.find("\nStopped by: the residual drop\n"), std::string::npos) << run << stat;
    std::vector<std::vector<double>> conv = Rows(dir + "/" + run + ".conv");
    ASSERT_FALSE(conv.empty()) << run;
    EXPECT_EQ(conv.back().size(), 7u) << run;
    steps.push_back(conv.size());
  }
  EXPECT_LT(2 * steps[1], steps[0]);
}

// The viscous case's rates in the summary: the physical one in the sound
// physics, some 0.3 of it in the legacy one.
void ExpectDecay(const std::string &out) {
  double sound = SummaryDecay(out, "sound"), legacy = SummaryDecay(out, "legacy");
  EXPECT_NEAR(sound, 1.0, 0.05) << out;
  EXPECT_NEAR(legacy, 0.3, 0.05) << out;
}

// The L1 error of a cell file (x, computed, exact mean) is l1, below bound.
void ExpectCellL1(const std::string &file, double l1, int n, double bound) {
  ASSERT_FALSE(std::isnan(l1));
  EXPECT_GT(l1, 0.0);
  EXPECT_LT(l1, bound);
  std::vector<std::vector<double>> cells = Rows(file);
  ASSERT_EQ((int)cells.size(), n - 1);
  double dx = 6.0 / (n - 1), sum = 0;
  for (int i = 0; i < n - 1; i++) {
    ASSERT_EQ(cells[i].size(), 3u);
    EXPECT_NEAR(cells[i][0], -3 + dx / 2 + i * dx, 1e-9);
    sum += std::fabs(cells[i][1] - cells[i][2]) * dx;
  }
  EXPECT_NEAR(sum, l1, 1e-5 * l1);
}

// The summary's L1 errors are the ones the cell files give, cell width
// 6/(n-1); second order's below first order's.
void ExpectL1(const std::string &dir, const std::string &out, int n, double bound) {
  EXPECT_LT(SummaryL1(out, true), SummaryL1(out)) << out;
  for (bool second : {false, true}) {
    SCOPED_TRACE(second ? "second order" : "first order");
    ExpectCellL1(dir + (second ? "/cells2.dat" : "/cells.dat"), SummaryL1(out, second), n, bound);
  }
}

TEST(Demo, RunsTheWholeChainOnATinyChannel) {
  tScratch scratch("demo");
  const std::string &dir = scratch.path;
  tRunResult r = RunDemo({"41", dir}, FLOWCHAIN_BIN_DIR);
  ASSERT_FALSE(r.signalled);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Sod shock tube on a 41 x 2 x 2 lattice (240 tetrahedra), t = 1 s"),
            std::string::npos)
      << r.out;
  ExpectStages(r.out);
  ExpectChainFiles(dir);
  ExpectL1(dir, r.out, 41, 0.2);
  ExpectDecay(r.out);
  // The summary says where to look.
  for (const char *text : {"density.png", "convergence.png", "decay.png", "channel.plt", "ParaView",
                           "channel.ini.mesh", "Medit", "Gmsh", "logs/"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
}

TEST(Demo, TakesALatticeWithSeveralRowsAcross) {
  tScratch scratch("demo4");
  const std::string &dir = scratch.path;
  tRunResult r = RunDemo({"17x4", dir}, FLOWCHAIN_BIN_DIR);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("17 x 4 x 4 lattice (864 tetrahedra)"), std::string::npos) << r.out;
  ExpectStages(r.out);
  ExpectL1(dir, r.out, 17, 0.35);
}

TEST(Demo, RejectsBadSizes) {
  struct {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"abc"}, "size must be N or NxM with whole numbers, got 'abc'"},
      {{"41x"}, "size must be N or NxM"},
      {{"-5"}, "size must be N or NxM"},
      {{"2"}, "need N >= 3 and an even M >= 2, got N=2 M=2"},
      {{"41x3"}, "need N >= 3 and an even M >= 2, got N=41 M=3"},
      {{"41x0"}, "need N >= 3 and an even M >= 2"},
      {{"999999x1000"}, "keep it below 20000000"},
      {{"41", "a", "b"}, "Usage: ./demo.sh [N[xM]] [outdir]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    tRunResult r = RunDemo(c.args, FLOWCHAIN_BIN_DIR);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" 1  boxgrid"), std::string::npos) << r.out;
  }
}

// A folder of programs where one is replaced by a script.
void FillBinWithFake(const std::string &bin, const std::string &fake,
                     const std::string &script) {
  for (const char *p : {"boxgrid", "seedout", "tetimport", "dualtrim", "flowrun", "zonedump",
                        "bbdump", "axisprobe", "sodexact", "shearmode"}) {
    std::string to = bin + "/" + p;
    if (p == fake) {
      Test_WriteFile(to, "#!/bin/sh\n" + script + "\n");
      chmod(to.c_str(), 0755);
    } else if (symlink(Test_Program(p).c_str(), to.c_str()) != 0) {
      ADD_FAILURE() << "cannot link " << to;
    }
  }
}

TEST(Demo, StopsAtAStageThatFailsOrWritesNothing) {
  struct {
    const char *program, *script, *stage, *failure;
  } cases[] = {
      {"flowrun", "echo broken; exit 3", "flowrun", "FAILED (exit status 3)"},
      {"flowrun", "exit 0", "flowrun", "FAILED (channel.sol missing or empty)"},
      {"seedout", "exit 0", "seedout", "FAILED (channel.node missing or empty)"},
      {"sodexact", "exit 0", "sodexact", "FAILED (exact.dat missing or empty)"},
      {"bbdump", ": > channel.ini.mesh; exit 0", "bbdump", "FAILED (channel.ini.mesh missing"},
      {"shearmode", "exit 0", "ductmesh", "FAILED (duct0.sol missing or empty)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.program) + ": " + c.script);
    tScratch dir("demofail"), bin("demobin");
    FillBinWithFake(bin.path, c.program, c.script);
    tRunResult r = RunDemo({"9", dir.path}, bin.path);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find(c.failure), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("The main job stopped at stage '") + c.stage + "'"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Summary"), std::string::npos) << r.out;
  }
  // A missing program is a failed stage as well.
  tScratch dir("demofail"), emptyBin("emptybin");
  tRunResult r = RunDemo({"9", dir.path}, emptyBin.path);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("stopped at stage 'boxgrid'"), std::string::npos) << r.out;
}

TEST(Demo, ClearsTheResultsOfAnEarlierRun) {
  tScratch scratch("demoold"), bin("demobin");
  const std::string &dir = scratch.path;
  Test_WriteFile(dir + "/density.png", "old");
  Test_WriteFile(dir + "/channel.sol1", "old");
  FillBinWithFake(bin.path, "flowrun", "exit 0");
  tRunResult r = RunDemo({"9", dir}, bin.path);
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(Test_FileExists(dir + "/density.png"));
  EXPECT_FALSE(Test_FileExists(dir + "/channel.sol1"));
}

}  // namespace
