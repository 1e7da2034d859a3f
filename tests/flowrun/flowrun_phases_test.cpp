// flowrun's phase timers ("-p"): the console and every file of a run stay
// byte for byte what they are without them, the table on standard error
// names the start-up and per-step phases with call counts that match the
// run, and the option is one row of the command line's table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "flowcase.h"

namespace {

// The mesh is made once for the suite and shared; the runs write into folders of their own, so the
// mesh's folder can stay until the suite ends.
class FlowrunPhases : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    meshDir = new std::string(Test_TempDir("flowrun-phases-mesh"));
    // 9 points over 2.0 and 3 over 0.5 give 8 x 2 x 2 cubes, each 0.25 on a side.
    tLatticeBox box{9, 3, 3, 0.0, 2.0, 0.0, 0.5, 0.0, 0.5, 1, 2, 3};
    bump = new tCaseMesh(Case_MakeMesh(box, *meshDir, "bump", 1.4, [](const tXyz &c) {
      // A pressure bump across the middle, 1.5 at x = 1 and about 1.009 at x = 0 and 2, with a
      // sheared axial speed: the flow changes from step to step, so the compared files hold more
      // than a state at rest.
      return tPrim{1.0, 0.1 * c[1], 0.0, 0.0, 1.0 + 0.5 * exp(-4.0 * (c[0] - 1.0) * (c[0] - 1.0))};
    }));
  }
  static void TearDownTestSuite() { Case_RemoveDir(*meshDir); }
  void SetUp() override { ASSERT_FALSE(bump->dmsh.empty()) << "no dual mesh"; }
  static std::string *meshDir;
  static tCaseMesh *bump;
};
std::string *FlowrunPhases::meshDir;
tCaseMesh *FlowrunPhases::bump;

struct tPhaseLine {
  long calls;
  double seconds;
};

// The table's phases by name; fails the test on a malformed line.
std::map<std::string, tPhaseLine> phasesOf(const std::string &err) {
  std::map<std::string, tPhaseLine> phases;
  std::vector<std::string> lines = Case_Lines(err);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return phases;
  EXPECT_EQ(lines[0].substr(0, 5), "phase");
  for (size_t i = 1; i < lines.size(); i++) {
    // The name may hold blanks; the four numbers close the line.
    std::istringstream back(lines[i]);
    std::vector<std::string> words;
    for (std::string w; back >> w;) words.push_back(w);
    EXPECT_GE(words.size(), 5u) << lines[i];
    // Fewer than five words would make the indices counted from the end wrong or wrap below zero.
    if (words.size() < 5) continue;
    std::string name = words[0];
    // For "solver: sort" and four numbers there are 6 words: k stops after 1, the name is "solver:
    // sort", the calls are words[2] and the seconds words[3].
    for (size_t k = 1; k + 4 < words.size(); k++) name += " " + words[k];
    tPhaseLine p{atol(words[words.size() - 4].c_str()), atof(words[words.size() - 3].c_str())};
    EXPECT_GE(p.seconds, 0.0) << lines[i];
    phases[name] = p;
  }
  return phases;
}

// Cuts each line that begins with "Time:" down to that word, as the time taken differs between any
// two runs. The line itself stays, so one that is missing or out of place still counts as a
// difference.
std::string withoutTime(const std::string &stat) {
  std::string out;
  for (const std::string &l : Case_Lines(stat)) out += (l.compare(0, 5, "Time:") ? l : "Time:") + "\n";
  return out;
}

TEST_F(FlowrunPhases, TimersChangeNoOutputAndCountEveryPhase) {
  struct tCase {
    const char *name, *integrator, *removeOuter;
    int stagesPerStep;
    std::vector<std::string> words;
    bool sound;  // "physics sound": its time limit's phase, the transfers its own rows
  };
  const tCase cases[] = {{"rk4 with Medit files", "rk4", "0", 4, {"-o"}, false},
                         {"euler, outer tetrahedra removed", "euler", "1", 1, {}, false},
                         {"the sound physics", "euler", "0", 1, {}, true}};
  for (const tCase &k : cases) {
    tCaseConfig c = Case_Config(*bump, true);
    c.rmi = c.heatCond = "0.01";
    c.time = "0.2";
    c.snap = "0.1";
    c.integrator = k.integrator;
    c.removeOuter = k.removeOuter;
    if (k.sound) c.options = {"physics sound"};
    // Separate folders keep either run from seeing the other's files, and let the two lists of
    // names be compared.
    tCaseDir plainDir("flowrun-phases-plain"), timedDir("flowrun-phases-timed");
    tRunResult plain = Case_Run(plainDir.path, c, k.words);
    std::vector<std::string> timedWords = k.words;
    timedWords.insert(timedWords.begin(), "-p");
    tRunResult timed = Case_Run(timedDir.path, c, timedWords);
    ASSERT_EQ(plain.status, 0) << k.name << plain.out;
    EXPECT_EQ(timed.status, 0) << k.name;
    EXPECT_EQ(timed.out, plain.out) << k.name;
    EXPECT_EQ(plain.err, "") << k.name;
    std::vector<std::string> names = Case_List(plainDir.path);
    EXPECT_EQ(Case_List(timedDir.path), names) << k.name;
    for (const std::string &n : names) {
      std::string a = Test_ReadFile(plainDir.path + "/" + n), b = Test_ReadFile(timedDir.path + "/" + n);
      if (n == "stat.txt") a = withoutTime(a), b = withoutTime(b);
      // Compared as a bool, so a failure names the file without printing both contents.
      EXPECT_TRUE(a == b) << k.name << ": " << n << " differs";
    }

    std::map<std::string, tPhaseLine> phases = phasesOf(timed.err);
    // The steps are counted from the convergence history, one line each, and not from the table
    // under test. More than one is needed to tell a phase of every step from one that runs once.
    long steps = (long)Case_Lines(Test_ReadFile(timedDir.path + "/conv.txt")).size();
    ASSERT_GT(steps, 1) << k.name;
    std::vector<std::string> once = {"start-up", "read .grid", "neighbours", "solver: sort",
                                     "solver: faces", "read .dmsh", "couple: links",
                                     "couple: side codes", "couple: averaging", "couple: volumes"};
    if (k.removeOuter[0] == '1') once.push_back("outer removal");
    for (const char *n : {"sound: tables", "sound: time limit"}) {
      if (k.sound) once.push_back(n);
      // Asked with count() before any lookup by [], which would add a missing name to the map and
      // make it seem present. A phase missing from the table reads as 0 calls below and fails
      // there.
      EXPECT_EQ(phases.count(n), k.sound ? 1u : 0u) << k.name << ": " << n;
    }
    for (const std::string &n : once) EXPECT_EQ(phases[n].calls, 1) << k.name << ": " << n;
    EXPECT_EQ(phases.count("outer removal"), k.removeOuter[0] == '1' ? 1u : 0u) << k.name;
    EXPECT_EQ(phases["step"].calls, steps) << k.name;
    EXPECT_EQ(phases["inviscid step"].calls, steps) << k.name;
    EXPECT_EQ(phases["viscous step"].calls, steps) << k.name;
    // The legacy step on its tables does the transfers in its own passes.
    EXPECT_EQ(phases["transfers"].calls, k.sound ? 2 * steps : 0) << k.name;
    // One face loop for each stage: rk4 makes 4 in a step, euler 1.
    EXPECT_EQ(phases["face loop"].calls, k.stagesPerStep * steps) << k.name;
    EXPECT_GE(phases["save"].calls, 2) << k.name;  // at 0.1 and at the end
    // Reading the dual mesh is part of the start-up, so it cannot take longer.
    EXPECT_GE(phases["start-up"].seconds, phases["read .dmsh"].seconds) << k.name;
  }
}

TEST(FlowrunPhaseWords, ThePhaseOptionIsOneRowOfTheCommandLine) {
  tCaseDir temp("flowrun-phases-words");
  const std::string &dir = temp.path;
  // Without a configuration the run stops at once; only the words matter.
  struct tCase {
    std::vector<std::string> args;
    int status;
    bool table;
  };
  // Status 2 means the words were accepted and only the file failed to open; status 1 means the
  // words were refused. -p may stand before or after other options, but not twice. The table is
  // expected even from a run that fails to open its file, and never with a refused command line.
  const tCase cases[] = {
      {{"absent.ini", "-p"}, 2, true},          {{"absent.ini", "-o", "-p"}, 2, true},
      {{"absent.ini", "-p", "-j", "2"}, 2, true}, {{"absent.ini", "-x"}, 1, false},
      {{"absent.ini", "-p", "-p"}, 1, false},   {{"absent.ini", "-p", "-x"}, 1, false},
  };
  for (const tCase &c : cases) {
    tRunResult r = Test_Run(Test_Program("flowrun"), c.args, dir);
    std::string what = c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : "");
    EXPECT_EQ(r.status, c.status) << what;
    if (c.status == 2) EXPECT_EQ(r.out, "Error: Can't open file 'absent.ini'\n") << what;
    else EXPECT_NE(r.out.find("Syntax: flowrun inifile"), std::string::npos) << what << r.out;
    // An empty standard error compares unequal to "phase", so it counts as no table.
    EXPECT_EQ(r.err.compare(0, 5, "phase") == 0, c.table) << what << ": " << r.err;
  }
}

}  // namespace
