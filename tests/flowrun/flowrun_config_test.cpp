// flowrun's command line and configuration reading, run as the real program:
// every message and exit code of a configuration that is refused, and the
// exact start-up messages of configurations that are accepted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flowcase.h"

namespace {

// One tetrahedron with its four faces on sides 1 to 3.
const char *const kGrid =
    "4\n1\n4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n1 2 3 1\n1 2 4 2\n1 3 4 3\n2 3 4 3\n";
// One state for the one tetrahedron: the number of states, kappa, then rho, the three velocity
// components and p. These are the values the inline configurations give as "1 0 0 0 1 1.4", where
// kappa comes last.
const char *const kSol = "1\n1.4\n1 0 0 0 1\n";

// What the program prints once the mesh is read, with "1 volume element" in the singular.
// kHeadInline is built from this string, and variables of one file are initialised in the order
// they stand, so this one has to come first.
const std::string kMeshRead =
    "4 points, 1 volume element, 4 surface elements\n" + Case_Progress("Reading mesh");

// A folder with one small case in it. A test supplies just the configuration text, and the files
// that text names are there or missing on purpose.
class FlowrunConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Test_TempDir("flowrun-config");
    // A fatal failure in SetUp keeps the test body from running. With an empty name the paths
    // below would begin at the root of the file system.
    ASSERT_FALSE(dir.empty());
    Test_WriteFile(dir + "/t.grid", kGrid);
    Test_WriteFile(dir + "/t.sol", kSol);
    // Like t.sol but with a kappa of 1, the largest value that is refused, since kappa has to be
    // above 1.
    Test_WriteFile(dir + "/k1.sol", "1\n1\n1 0 0 0 1\n");
    Test_WriteFile(dir + "/t.dmsh", "4\n0\n");
  }
  void TearDown() override { Case_RemoveDir(dir); }
  // Writes the configuration over the last one, so a test can call this again and again in one
  // folder. The words in extra follow the file name on the command line.
  tRunResult run(const std::string &config, std::vector<std::string> extra = {}) {
    Test_WriteFile(dir + "/t.ini", config);
    std::vector<std::string> args{"t.ini"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Test_Run(Test_Program("flowrun"), args, dir, "", 30);
  }
  // Also the working directory of flowrun, so the messages repeat the file names just as the
  // configuration gives them.
  std::string dir;
};

// The start-up text of a configuration beginning "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4 0 0 res.sol", up
// to its output file. The fourth entry, 1, says that the state follows in the configuration
// itself; a 0 there is followed by the name of a solution file.
const std::string kHeadInline =
    "Source grid file: t.grid\nSource dmsh file: t.dmsh\n" + kMeshRead +
    "Initial condition:\n rho 1, v 0,0,0, p 1, kappa 1.4, rmi 0, heat.cond 0\n"
    "Output solution file: res.sol\n";

// No argument, three and four. The names in them don't exist, and the expected output is the
// syntax line alone, so the count is refused before a file is opened.
TEST(FlowrunCommandLine, WrongArgumentCountPrintsSyntax) {
  const std::vector<std::vector<std::string>> cases = {{}, {"a.ini", "-o", "x"}, {"a", "b", "c", "d"}};
  for (const auto &args : cases) {
    // Runs without a folder of its own, since a refused command line neither reads nor writes a
    // file.
    tRunResult r = Test_Run(Test_Program("flowrun"), args);
    EXPECT_EQ(r.status, 1) << args.size();
    EXPECT_EQ(r.out, "Syntax: flowrun inifile [-o] [-j N] [-t time] [-p] [-w N|Ns] [-split N]\n");
  }
}

// A word that starts with an option's word without being it is refused,
// never dropped as the traditional ignored argument ("-t0.2" would start
// the run at 0 without a word); any other single word still passes.
TEST(FlowrunCommandLine, AGluedValueOrAMisspeltOptionIsRefused) {
  // The syntax line follows the error line when an option is refused, and is absent when the
  // command line passes and the file can't be opened.
  const std::string syntax = "Syntax: flowrun inifile [-o] [-j N] [-t time] [-p] [-w N|Ns] [-split N]\n";
  // The status tells how far the program got: 1 means that the command line was refused, 2 that it
  // was accepted and absent.ini was then looked for. So '-j2' passes although its number is glued
  // on, while '-t0.2' does not, and a good '-o' in front does not help the word after it.
  struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } const cases[] = {
      {{"absent.ini", "-t0.2"}, 1,
       "Error: Unknown option '-t0.2': -t takes its value as the next word, '-t 0.2'\n" + syntax},
      {{"absent.ini", "-ox"}, 1, "Error: Unknown option '-ox'\n" + syntax},
      {{"absent.ini", "-p1"}, 1, "Error: Unknown option '-p1'\n" + syntax},
      {{"absent.ini", "-o", "-t0.2"}, 1,
       "Error: Unknown option '-t0.2': -t takes its value as the next word, '-t 0.2'\n" + syntax},
      {{"absent.ini", "x"}, 2, "Error: Can't open file 'absent.ini'\n"},
      {{"absent.ini", "-j2"}, 2, "Error: Can't open file 'absent.ini'\n"},
  };
  // An empty folder, so that absent.ini is sure to be missing and status 2 has one meaning.
  tCaseDir temp("flowrun-glued");
  for (const auto &c : cases) {
    tRunResult r = Test_Run(Test_Program("flowrun"), c.args, temp.path);
    // The second argument labels the row, so a row added to the table needs at least two.
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
}

// With a valid option the missing file is the sole complaint: status 2, and no syntax line after
// the message.
TEST(FlowrunCommandLine, MissingConfigurationFile) {
  tCaseDir temp("flowrun-noconfig");
  const std::string &dir = temp.path;
  tRunResult r = Test_Run(Test_Program("flowrun"), {"absent.ini", "-o"}, dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Error: Can't open file 'absent.ini'\n");
}

// Carries a status besides the text, because these refusals end with 2 or 3. The struct of the
// same name in flowrun_case_test.cpp has other members; the unnamed namespaces keep the two types
// apart.
struct tRefusal {
  const char *name;
  std::string config;
  int status;
  std::string out;
};

// Configurations refused while they are read: the first bad entry decides.
TEST_F(FlowrunConfig, RefusedConfigurations) {
  // Entries 6 to 10: rmi, heat conductivity, and the solution, convergence and statistics files.
  // The spaces at both ends separate it from the text it is joined to.
  const std::string tail = " 0 0 res.sol conv.txt stat.txt ";
  // This string and the next three are the output as it grows. An entry is echoed as it is
  // accepted, so the place where the expected text ends shows how far the reading went.
  const std::string grid = "Source grid file: t.grid\n";
  const std::string both = grid + "Source dmsh file: t.dmsh\n";
  // Everything printed up to entry 10. The rows that use it are refused at the stopping criteria
  // or later.
  const std::string head = kHeadInline + "Convergence file: conv.txt\nStatistics file: stat.txt\n";
  // The echo of "- 1": no limit on the norm, and a stop at t = 1. A dash prints no line.
  const std::string stopTime = "Stopping criterion: Physical time: 1 s\n";
  // The six numbers of the initial state count together as entry 5, which is why a bad rho and a
  // bad kappa both name it. From there rmi is 6, the stopping time 12, the integrator 14, the
  // number of sides 15 and the list of sides 16. "file ends inside the sides" announces 3 sides
  // and gives 1, so it fails on the second side, still as entry 16. In "no criterion" the 0.1 is a
  // snapshot step and does not count as a stop; in "both criteria -1" the values are echoed and
  // yet stop nothing. The zero bytes are made with std::string(1, '\0') because a literal joined
  // as a char pointer would end at such a byte.
  const std::vector<tRefusal> cases = {
      {"grid missing", "nogrid.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 - euler 0",
       2, "Source grid file: nogrid.grid\nError: Can't open file 'nogrid.grid'\n"},
      {"dmsh missing", "t.grid 0 no.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 - euler 0",
       2, grid + "Source dmsh file: no.dmsh\nError: Can't open file 'no.dmsh'\n"},
      {"initial solution missing", "t.grid 0 t.dmsh 0 no.sol" + tail + "- 1 - euler 0",
       2, both + "Initial solution file: no.sol\nError: Can't open file 'no.sol'\n"},
      {"file ends after the grid", "t.grid 0", 2,
       grid + "Source dmsh file: \nError: Can't open file ''\n"},
      {"no criterion", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- - 0.1 euler 0",
       3, head + "Error: No stopping criterion defined\n"},
      {"both criteria -1", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "-1 -1 - euler 0",
       3, head + "Stopping criterion: L^infty norm: -1\nStopping criterion: Physical time: -1 s\n"
          "Error: No stopping criterion defined\n"},
      {"integrator case", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 - Euler 0",
       3, head + stopTime + "Error: Unknown integrate formula 'Euler'\n"
          "Valid formulae are 'euler', 'ec' and 'rk4'\n"},
      {"tab is part of the word", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 - euler\t 0",
       3, head + stopTime + "Error: Unknown integrate formula 'euler\\t' (it holds a tab: "
          "entries are separated by spaces)\nValid formulae are 'euler', 'ec' and 'rk4'\n"},
      // A byte-order mark in front of the first entry: shown, and named.
      {"byte-order mark", "\xEF\xBB\xBFt.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 - euler 0",
       2, "Source grid file: \xEF\xBB\xBFt.grid\nError: Can't open file '\\uFEFFt.grid' (it begins "
          "with a byte-order mark: save the file as plain text without one)\n"},
      {"file ends before the integrator", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 -",
       3, head + stopTime + "Error: Unknown integrate formula ''\n"
          "Valid formulae are 'euler', 'ec' and 'rk4'\n"},
      {"bound type", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 - rk4 1 2 wall fixed 1 0 0 0 1",
       3, head + stopTime + "Integrate using Runge-Kutta 4 formula\nInlet/outlet sides: 1\n"
          "Error: Unknown bound type 'wall'\nValid types are 'inlet', 'outlet', 'symmetry', 'isothermal', 'moving', 'heatflux' and 'farfield'\n"},
      {"inlet/outlet type", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail +
           "- 1 - ec 2 1 inlet fixed 1 2 3 4 5 2 outlet Physical 1 0 0 0 1",
       3, head + stopTime + "Integrate using Euler-Cauchy formula\nInlet/outlet sides: 2\n"
          "Side 1: inlet fixed, rho 1, v 2,3,4, p 5\n"
          "Error: Unknown inlet/outlet type 'Physical'\nValid types are 'physical' and 'fixed'\n"},
      {"file ends inside the sides", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail +
           "- 1 - euler 3 1 outlet physical 1 0 0 0 1",
       3, head + stopTime + "Integrate using Euler formula\nInlet/outlet sides: 3\n"
          "Side 1: outlet physical, rho 1, v 0,0,0, p 1\n"
          "Error: Entry 16 (side entry 2's side number) must be a whole number, not ''\n"},
      // Numbers are whole tokens: what used to run as a prefix of itself is
      // refused with the entry named.
      {"a comma decimal", "t.grid 0 t.dmsh 1 1,4 0 0 0 1 1.4" + tail + "- 1 - euler 0",
       3, both + kMeshRead + "Error: Entry 5 (the initial state's rho) must be a number, not '1,4'\n"},
      {"a letter in a number", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4 0.0o1 0 res.sol - - - 1 - euler 0",
       3, both + kMeshRead + "Initial condition:\n rho 1, v 0,0,0, p 1, kappa 1.4, \n"
          "Error: Entry 6 (rmi) must be a number, not '0.0o1'\n"},
      {"a unit after a number", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1.5s - euler 0",
       3, head + "Error: Entry 12 (the stopping time) must be a number or '-', not '1.5s'\n"},
      {"a side count not whole", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 - euler 1.0",
       3, head + stopTime + "Integrate using Euler formula\n"
          "Error: Entry 15 (the number of side entries) must be a whole number, not '1.0'\n"},
      {"the outer switch not whole", "t.grid yes t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 - euler 0",
       3, grid + "Error: Entry 2 (the switch for the outer tetrahedra) must be a whole number, not "
          "'yes'\n"},
      // A state line without its kappa took rmi as kappa and shifted every
      // later entry; kappa 1 or less has no internal energy.
      {"kappa missing", "t.grid 0 t.dmsh 1 1 0 0 0 1" + tail + "- 1 - euler 0",
       3, both + kMeshRead + "Initial condition:\n rho 1, v 0,0,0, p 1, kappa 0, \n"
          "Error: Entry 5 (the initial state's kappa) must be a finite number above 1, not 0\n"},
      {"kappa 1", "t.grid 0 t.dmsh 1 1 0 0 0 1 1" + tail + "- 1 - euler 0",
       3, both + kMeshRead + "Initial condition:\n rho 1, v 0,0,0, p 1, kappa 1, \n"
          "Error: Entry 5 (the initial state's kappa) must be a finite number above 1, not 1\n"},
      {"kappa of the initial solution 1", "t.grid 0 t.dmsh 0 k1.sol" + tail + "- 1 - euler 0",
       3, both + "Initial solution file: k1.sol\n" + kMeshRead +
          "Error: The kappa of the initial solution file 'k1.sol' must be a finite number above 1, "
          "not 1\n"},
      {"unknown option", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 - euler 0 cfl 0.5",
       3, head + stopTime + "Integrate using Euler formula\nInlet/outlet sides: 0\n"
          "Error: Unknown option 'cfl'\nValid options are 'physics', 'order', 'timestep', 'converge', "
          "'limiter', 'limiter_k', 'freeze', 'flux', 'acceleration', 'implicit_cfl', 'viscous', 'viscosity', 'sutherland_mu', 'sutherland_T', 'sutherland_S' and 'prandtl'\n"},
      // A zero byte before the block would have passed for the end of the
      // file, and the run gone on in the legacy physics.
      {"zero byte before the options", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail +
           "- 1 - euler 0\n" + std::string(1, '\0') + "\nphysics sound",
       3, head + stopTime + "Integrate using Euler formula\nInlet/outlet sides: 0\n"
          "Error: A zero byte stands in the option block after the side entries, in the word "
          "that begins '': a configuration file is plain text\n"},
      {"zero byte in an option's value", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail +
           "- 1 - euler 0 physics sound" + std::string(1, '\0') + "x",
       3, head + stopTime + "Integrate using Euler formula\nInlet/outlet sides: 0\n"
          "Error: A zero byte stands in the option block after the side entries, in the word "
          "that begins 'sound': a configuration file is plain text\n"},
      {"order 2 with euler", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail +
           "- 1 - euler 0 order 2 physics sound",
       3, head + stopTime + "Integrate using Euler formula\nInlet/outlet sides: 0\n"
          "Order: 2\nPhysics: sound\nError: The option 'order 2' needs the integrator 'ec' or "
          "'rk4', not 'euler': one Euler step of linear face states is unstable where the flow "
          "is smooth\n"},
      {"order, legacy physics", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 - ec 0 order 1",
       3, head + stopTime + "Integrate using Euler-Cauchy formula\nInlet/outlet sides: 0\n"
          "Order: 1\nError: The option 'order' belongs to the physics 'sound', not to the "
          "physics 'legacy': write the line 'physics sound' after the side entries\n"},
      {"unknown physics", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 - euler 0 physics Sound",
       3, head + stopTime + "Integrate using Euler formula\nInlet/outlet sides: 0\n"
          "Error: Unknown physics 'Sound'\nValid values of 'physics' are 'legacy' and 'sound'\n"},
      {"symmetry side, legacy physics", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail +
           "- 1 - euler 2 2 symmetry 1 outlet fixed 1 0 0 0 1 physics legacy",
       3, head + stopTime + "Integrate using Euler formula\nInlet/outlet sides: 2\n"
          "Side 2: symmetry\nSide 1: outlet fixed, rho 1, v 0,0,0, p 1\nPhysics: legacy\n"
          "Error: Side 2 is a symmetry side, which the physics 'legacy' does not have: write the "
          "line 'physics sound' after the side entries\n"},
      {"negative side count", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 - euler -2",
       3, head + stopTime + "Integrate using Euler formula\nInlet/outlet sides: -2\n"
          "Error: Negative number of inlet/outlet sides: -2\n"},
      {"snapshot step 0", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "- 1 0 euler 0",
       3, head + stopTime + "Numbered solution output physical time step: 0 s\n"
          "Error: Numbered solution output time step must be positive, not 0\n"},
      {"snapshot step negative", "t.grid 0 t.dmsh 1 1 0 0 0 1 1.4" + tail + "1e-3 - -0.5 euler 0",
       3, head + "Stopping criterion: L^infty norm: 0.001\n"
          "Numbered solution output physical time step: -0.5 s\n"
          "Error: Numbered solution output time step must be positive, not -0.5\n"},
  };
  // A wrong row does not end the loop, so one run of the test shows each message that has changed.
  for (const tRefusal &c : cases) {
    tRunResult r = run(c.config);
    EXPECT_EQ(r.status, c.status) << c.name;
    // Compares the complete output, which also proves that nothing was printed after the refusal.
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// A mesh that Mesh_Read refuses ends the run before anything is assembled.
TEST_F(FlowrunConfig, UnreadableMeshHasItsOwnExitCode) {
  // Two states for a grid of one tetrahedron. Each file can be read on its own; it is the pair
  // that does not fit.
  Test_WriteFile(dir + "/two.sol", "2\n1.4\n1 0 0 0 1\n1 0 0 0 1\n");
  // A grid with no points, volume elements or surface elements, to be refused without a solution
  // file taking part.
  Test_WriteFile(dir + "/empty.grid", "0\n0\n0\n");
  // The dashes after res.sol stand for no convergence and no statistics file, and the stop is
  // valid, so the state count is the one thing wrong with this run.
  tRunResult r = run("t.grid 0 t.dmsh 0 two.sol 0 0 res.sol - - - 1 - euler 0");
  // Status 4 sets a mesh that can't be used apart from a file that can't be opened, 2, and a bad
  // configuration entry, 3.
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.out.find("Initial solution file: two.sol\n"
                       "Error (Mesh_Read): the .sol file holds 2 states, the .grid file 1 "
                       "tetrahedron: the solution belongs to another grid\n"),
            std::string::npos)
      << r.out;
  // Both files are named: the fault is the solution's, not the grid's.
  EXPECT_NE(r.out.find("Error: Can't read the mesh from 't.grid' with the initial solution "
                       "'two.sol'\n"),
            std::string::npos);
  // The coefficients are echoed after the mesh is read, so a missing "rmi" shows that the reading
  // of the configuration ended there.
  EXPECT_EQ(r.out.find("rmi"), std::string::npos);

  // The state is given inline here, so the message names the grid alone. No "Initial condition:"
  // may appear either: that text comes after the mesh has been read.
  r = run("empty.grid 0 t.dmsh 1 1 0 0 0 1 1.4 0 0 res.sol - - - 1 - euler 0");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "Source grid file: empty.grid\nSource dmsh file: t.dmsh\n"
                   "Error: Can't read the mesh from 'empty.grid'\n");
}

// The shipped example: its start-up messages, exactly, and a run to its end.
TEST(FlowrunExample, StartUpMessagesOfTheShippedExample) {
  // The example writes its results beside its inputs, so it runs on copies and leaves the source
  // folder as it was.
  tCaseDir temp("flowrun-example");
  const std::string &dir = temp.path;
  for (const char *f : {"channel.ini", "channel.grid", "channel.dmsh"})
    Test_WriteFile(dir + "/" + f, Test_ReadFile(Test_SourcePath(std::string("examples/") + f)));
  tRunResult r = Test_Run(Test_Program("flowrun"), {"channel.ini"}, dir, "", 60);
  EXPECT_EQ(r.status, 0);
  // One string for the whole start-up, in the order of the configuration's entries; moving a
  // message is a failure just as changing one is. The line "Physics: sound" comes last because the
  // options stand after the sides.
  const std::string head =
      "Source grid file: channel.grid\nSource dmsh file: channel.dmsh\n"
      "81 points, 192 volume elements, 144 surface elements\n" +
      Case_Progress("Reading mesh") +
      "Initial condition:\n rho 1, v 0,0,0, p 1, kappa 1.4, rmi 0.001, heat.cond 0.001\n"
      "Output solution file: channel.sol\nConvergence file: channel.conv\n"
      "Statistics file: channel.stat\nStopping criterion: Physical time: 2 s\n"
      "Numbered solution output physical time step: 0.5 s\n"
      "Integrate using Runge-Kutta 4 formula\nInlet/outlet sides: 2\n"
      "Side 1: inlet physical, rho 1, v 0.3,0,0, p 1\n"
      "Side 2: outlet physical, rho 1, v 0,0,0, p 1\nPhysics: sound\n";
  // Only the beginning is compared, since step lines follow. If the program prints less than head,
  // substr returns what there is and the comparison fails without an exception.
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_NE(r.out.find("Solving:\nTimestep "), std::string::npos);
  // A snapshot step of 0.5 up to t = 2 gives five snapshots, including the one at 0. The time is
  // added to the file name without trailing zeros, so the third is channel.sol1 and not
  // channel.sol1.0.
  for (const char *f : {"channel.sol", "channel.sol0", "channel.sol0.5", "channel.sol1",
                        "channel.sol1.5", "channel.sol2", "channel.conv", "channel.stat"})
    EXPECT_TRUE(Test_FileExists(dir + "/" + f)) << f;
  // The statistics have to give the stopping time itself as the time reached.
  EXPECT_NE(Test_ReadFile(dir + "/channel.stat").find("Physical time: 2 s\n"), std::string::npos);
}

// File mode: the mesh takes kappa and its states from the .sol, whose count
// line and progress follow its name; a '*' ends the token it stands in.
TEST_F(FlowrunConfig, InitialSolutionFileMessages) {
  // The text after a '*' is dropped up to the end of its line, so "ec*two stages" is read as 'ec'
  // and the next entry is the 0 below it. Entries may be spread over lines in any way that keeps
  // their order. The extra word "x" is the single ignored argument the command line still accepts.
  tRunResult r = run("t.grid\n0\nt.dmsh *dual\n0\nt.sol\n0.5 0.25 * coefficients\n"
                     "res.sol - -\n1e-6 - - ec*two stages\n0\n", {"x"});
  // The state is not echoed when it comes from a file; the coefficients follow the mesh on a line
  // of their own. The limit given as 1e-6 is printed as 1e-06.
  const std::string head = "Source grid file: t.grid\nSource dmsh file: t.dmsh\n"
                           "Initial solution file: t.sol\n" + kMeshRead +
                           "rmi 0.5, heat.cond 0.25\nOutput solution file: res.sol\n"
                           "Stopping criterion: L^infty norm: 1e-06\n"
                           "Integrate using Euler-Cauchy formula\nInlet/outlet sides: 0\n";
  // Compares the start alone, because this run gets past its configuration and prints more before
  // it ends.
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  // The run goes on to the dual mesh, which this one-tetrahedron case lacks.
  EXPECT_EQ(r.status, 4) << r.out;
}

}  // namespace
