// Every refusal of zonedump, zonedumpraw, bbdump and vtkdump: the message,
// the exit code, the wait for one character before the exit, and the
// Tecplot file left empty when it was created before the error (bbdump and
// vtkdump create nothing before the state is rebuilt). One table of
// configurations, each run through all four programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "../converters/dualside_fixture.h"
#include "exportcase.h"

namespace {

// Runs the exporter programs as separate processes on one small mesh and checks how they end: exit
// status, console text, whether stdin was read, and what became of the output file. The suite
// builds the mesh and its files once, and the tests share them through two static pointers.
// valid() supplies a configuration that works; a test writes it, changed or not, into the shared
// folder where the programs run. RunOn prepares and reads back the output file, while tests that
// pick their own arguments call Fixture_RunProbe directly.
class ExporterErrors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new std::string(Test_TempDir("exporter-errors"));
    // 5 x 3 x 3 lattice points give 4 x 2 x 2 = 16 small boxes, and at six tetrahedra a box that
    // is the 96 named in one of the messages below. The last three numbers are the side numbers
    // the mesh gets, the "1 to 3" of the messages.
    tLatticeBox box{5, 3, 3, 0.0, 2.0, 0.0, 0.5, 0.0, 0.5, 1, 2, 3};
    mesh = new tCaseMesh(Case_MakeMesh(box, *dir, "box", 1.4, [](const tXyz &c) {
      return tPrim{1.0 + 0.1 * c[0], 0.0, 0.0, 0.0, 1.0};
    }));
    // A grid with a tetrahedron and no boundary triangles, and its .sol.
    Test_WriteFile(*dir + "/bare.grid", "4\n1\n0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n");
    // One state for the one tetrahedron: the counts must agree, or the run would be refused for
    // the solution before it got to the missing sides.
    Test_WriteFile(*dir + "/bare.sol", "1\n1.4\n1 0 0 0 1\n");
  }
  // A fatal failure here makes gtest skip the test body, so no program runs on a mesh without its
  // dual.
  void SetUp() override { ASSERT_FALSE(mesh->dmsh.empty()) << "no dual mesh"; }
  // A valid exporter configuration: the initial .sol is the exported one.
  static tCaseConfig valid() {
    // Returned by value, so a case can change its copy without touching the next one's. Side 3 has
    // no entry, and the configuration is still accepted.
    tCaseConfig c = Case_Config(*mesh, true);
    c.out = mesh->sol;
    c.time = "1";
    c.sides = {"1 inlet fixed 1 0.5 0 0 1", "2 outlet physical 1 0 0 0 1"};
    return c;
  }
  static std::string *dir;
  static tCaseMesh *mesh;
};
std::string *ExporterErrors::dir;
tCaseMesh *ExporterErrors::mesh;

struct tProgramRun {
  tProbeRun probe;
  std::string output;  // the Tecplot file afterwards ("<none>" if absent)
};

// Runs program on configuration path cfg; the Tecplot programs write out.
tProgramRun RunOn(const std::string &program, const std::string &dir, const std::string &cfg,
                  const std::string &out) {
  std::vector<std::string> args{cfg};
  // bbdump takes the configuration alone; a second argument would be refused with its syntax line.
  if (program != "bbdump") args.push_back(out);
  std::string path = dir + "/" + out;
  unlink(path.c_str());
  // A known content tells the outcomes apart: still "previous" means untouched, empty means
  // truncated, anything else means rewritten.
  if (program != "bbdump") Test_WriteFile(path, "previous");
  tProgramRun r{Fixture_RunProbe(Test_Program(program), args, dir), "<none>"};
  if (Test_FileExists(path)) r.output = Test_ReadFile(path);
  return r;
}

struct tConfigCase {
  const char *name;
  std::function<void(tCaseConfig &)> edit;
  std::string message;
  int status;
  std::string cut = "";  // the file ends just before this text
};

TEST_F(ExporterErrors, ConfigurationAndInputErrors) {
  // Can be opened but holds zero points, so the refusal is status 4 for the content, not status 2
  // for a file that cannot be opened.
  Test_WriteFile(*dir + "/nopoints.dmsh", "0\n0\n");
  Test_WriteFile(*dir + "/short.sol", "3\n1.4\n1 0 0 0 1\n1 0 0 0 1\n1 0 0 0 1\n");
  // The statuses sort the causes: 2 for an input file that cannot be opened, 3 for a wrong entry
  // in the configuration, 4 for files whose contents do not fit or cannot be used, 5 for a mesh
  // without numbered sides.
  const std::vector<tConfigCase> cases = {
      {"grid missing", [](tCaseConfig &c) { c.grid = "missing.grid"; },
       "Source grid file: missing.grid\nError: Can't open gridfile 'missing.grid'\n", 2},
      {"dmsh missing", [](tCaseConfig &c) { c.dmsh = "missing.dmsh"; },
       "Source dmsh file: missing.dmsh\nError: Can't open dmshfile 'missing.dmsh'\n", 2},
      {"sol missing", [](tCaseConfig &c) { c.out = "missing.sol"; },
       "Solution file containing solved data: missing.sol\nError: Can't open solfile 'missing.sol'\n",
       2},
      // Numbers are whole tokens, and kappa is above 1, as flowrun reads them.
      {"a comma decimal", [](tCaseConfig &c) { c.init = "1 1,4 0 0 0 1 1.4"; },
       "Error: Entry 5 (the initial state's rho) must be a number, not '1,4'\n", 3},
      {"kappa 1", [](tCaseConfig &c) { c.init = "1 1 0 0 0 1 1"; },
       "Error: Entry 5 (the initial state's kappa) must be a finite number above 1, not 1\n", 3},
      {"a letter in rmi", [](tCaseConfig &c) { c.rmi = "0.0o1"; },
       "Error: Entry 6 (rmi) must be a number, not '0.0o1'\n", 3},
      {"a unit after the stopping time", [](tCaseConfig &c) { c.time = "1.5s"; },
       "Error: Entry 12 (the stopping time) must be a number or '-', not '1.5s'\n", 3},
      {"a side state cut short", [](tCaseConfig &c) { c.sides[1] = "2 outlet physical 1 0 0 0 1x"; },
       "Error: Entry 16 (side entry 2's p) must be a number, not '1x'\n", 3},
      {"no stopping criterion", [](tCaseConfig &c) { c.lInf = c.time = "-"; },
       "Error: No stopping criterion defined\n", 3},
      {"-1 is no criterion", [](tCaseConfig &c) { c.lInf = "-1"; c.time = "-"; },
       "Error: No stopping criterion defined\n", 3},
      {"integrator case", [](tCaseConfig &c) { c.integrator = "Euler"; },
       "Error: Unknown integrate formula 'Euler'\nValid formulae are 'euler', 'ec' and 'rk4'\n", 3},
      {"side kind", [](tCaseConfig &c) { c.sides[1] = "2 exit physical 1 0 0 0 1"; },
       "Error: Unknown bound type 'exit'\nValid types are 'inlet', 'outlet', 'symmetry', 'isothermal', 'moving', 'heatflux' and 'farfield'\n", 3},
      {"side mode", [](tCaseConfig &c) { c.sides[0] = "1 inlet Fixed 1 0.5 0 0 1"; },
       "Error: Unknown inlet/outlet type 'Fixed'\nValid types are 'physical' and 'fixed'\n", 3},
      {"side above the mesh's", [](tCaseConfig &c) { c.sides[1] = "4 outlet physical 1 0 0 0 1"; },
       "Side 4: outlet physical, rho 1, v 0,0,0, p 1\n"
       "Error: Side 4 is not a side of the mesh: its sides are 1 to 3\n",
       3},
      {"side 0", [](tCaseConfig &c) { c.sides[0] = "0 inlet fixed 1 0.5 0 0 1"; },
       "Error: Side 0 is not a side of the mesh: its sides are 1 to 3\n", 3},
      {"negative side count",
       [](tCaseConfig &c) {
         // Without sides the text carries the count 0 after the integrator. The line break inside
         // the integrator entry slips a -1 in ahead of it, and the reader takes that as the count.
         c.sides.clear();
         c.integrator = "rk4\n-1";  // the count itself; the 0 after it is not read
       },
       "Error: Negative number of inlet/outlet sides: -1\n", 3},
      {"configuration ends early", [](tCaseConfig &) {},
       "Error: Unknown integrate formula ''\nValid formulae are 'euler', 'ec' and 'rk4'\n", 3,
       "euler\n"},
      {"configuration ends in a side entry", [](tCaseConfig &) {},
       "Error: Unknown bound type ''\nValid types are 'inlet', 'outlet', 'symmetry', 'isothermal', 'moving', 'heatflux' and 'farfield'\n", 3,
       "inlet fixed"},
      {"unknown option", [](tCaseConfig &c) { c.options = {"cfl 0.5"}; },
       "Error: Unknown option 'cfl'\nValid options are 'physics', 'order', 'timestep', 'converge', "
       "'limiter', 'limiter_k', 'freeze', 'flux', 'acceleration', 'implicit_cfl', 'viscous', 'viscosity', 'sutherland_mu', 'sutherland_T', 'sutherland_S' and 'prandtl'\n", 3},
      {"order under the legacy physics", [](tCaseConfig &c) { c.options = {"order 2"}; },
       "Error: The option 'order' belongs to the physics 'sound', not to the physics 'legacy': "
       "write the line 'physics sound' after the side entries\n", 3},
      {"unknown physics", [](tCaseConfig &c) { c.options = {"physics fast"}; },
       "Error: Unknown physics 'fast'\nValid values of 'physics' are 'legacy' and 'sound'\n", 3},
      {"symmetry side under the legacy physics", [](tCaseConfig &c) { c.sides[1] = "2 symmetry"; },
       "Side 2: symmetry\nError: Side 2 is a symmetry side, which the physics 'legacy' does not "
       "have: write the line 'physics sound' after the side entries\n",
       3},
      {"solution of another mesh", [](tCaseConfig &c) { c.out = "short.sol"; },
       "Error (Mesh_Read): the .sol file holds 3 states, the .grid file 96 tetrahedra: the solution belongs to another grid\n"
       "Error: Can't read the mesh from gridfile '",
       4},
      {"dual mesh without points", [](tCaseConfig &c) { c.dmsh = "nopoints.dmsh"; },
       "Error: Can't read the dual mesh from dmshfile 'nopoints.dmsh'\n", 4},
      {"grid without boundary",
       [](tCaseConfig &c) {
         // Grid and solution are swapped together so that their counts match, and the side entries
         // go because this mesh has no side they could name.
         c.grid = "bare.grid";
         c.out = "bare.sol";
         c.sides.clear();
       },
       "Error: The mesh has no numbered boundary sides, so no solver can be set up\n", 5},
  };
  for (const tConfigCase &k : cases) {
    tCaseConfig c = valid();
    k.edit(c);
    std::string text = c.text();
    // Cutting comes after the edit. With the cut at "euler" the text stops before the integrator,
    // which is then read as '' and reported so. Were the text not found, find would give npos, the
    // file would stay whole and the case would fail on its status.
    if (!k.cut.empty()) text = text.substr(0, text.find(k.cut));
    Test_WriteFile(*dir + "/bad.ini", text);
    for (const char *program : {"zonedump", "zonedumpraw", "bbdump", "vtkdump"}) {
      tProgramRun r = RunOn(program, *dir, "bad.ini", "bad.plt");
      std::string what = std::string(k.name) + " / " + program;
      EXPECT_EQ(r.probe.run.status, k.status) << what << "\n" << r.probe.run.out;
      // Searched for, not compared whole, because a program may print progress lines before the
      // error.
      EXPECT_NE(r.probe.run.out.find(k.message), std::string::npos) << what << "\n" << r.probe.run.out;
      // The traditional exporters wait for Enter; vtkdump never does (scripts).
      EXPECT_EQ(r.probe.stdinRead, std::string(program) != "vtkdump") << what << ": the wait";
      // A failed run replaces nothing: the previous output stays.
      EXPECT_EQ(r.output, std::string(program) == "bbdump" ? "<none>" : "previous") << what;
      EXPECT_EQ(r.probe.run.out.find("All done"), std::string::npos) << what;
    }
  }
}

struct tArgCase {
  const char *program;
  std::vector<std::string> args;
  std::string message;  // the whole console output
  int status;
};

TEST_F(ExporterErrors, ArgumentsAndFiles) {
  Test_WriteFile(*dir + "/good.ini", valid().text());
  const std::string zd = "Syntax: zonedump inifile tcplotfile\n";
  const std::string zr = "Syntax: zonedumpraw inifile tcplotfile\n";
  const std::string bb = "Syntax: bbdump inifile\n";
  const std::string vd = "Syntax: vtkdump inifile vtufile [solfile ...]\n";
  // A wrong number of arguments gives the syntax line and status 1, a file that cannot be opened
  // or created gives status 2. The names a, b and c belong to no file, so that row also shows that
  // the count is checked before anything is opened. vtkdump takes further solution names, so it
  // has no row with too many.
  const std::vector<tArgCase> cases = {
      {"zonedump", {}, zd, 1},
      {"zonedump", {"good.ini"}, zd, 1},
      {"zonedump", {"good.ini", "a.plt", "b"}, zd, 1},
      {"zonedumpraw", {}, zr, 1},
      {"zonedumpraw", {"a", "b", "c"}, zr, 1},
      {"bbdump", {}, bb, 1},
      {"bbdump", {"good.ini", "x"}, bb, 1},
      {"vtkdump", {}, vd, 1},
      {"vtkdump", {"good.ini"}, vd, 1},
      {"zonedump", {"nope.ini", "a.plt"}, "Error: Can't open file 'nope.ini'\n", 2},
      {"zonedumpraw", {"nope.ini", "a.plt"}, "Error: Can't open file 'nope.ini'\n", 2},
      {"bbdump", {"nope.ini"}, "Error: Can't open file 'nope.ini'\n", 2},
      {"vtkdump", {"nope.ini", "a.vtu"}, "Error: Can't open file 'nope.ini'\n", 2},
      {"zonedump", {"good.ini", "no/such/dir.plt"}, "Error: Can't create file 'no/such/dir.plt'\n", 2},
      {"zonedumpraw", {"good.ini", "no/such/dir.plt"}, "Error: Can't create file 'no/such/dir.plt'\n",
       2},
  };
  for (const tArgCase &k : cases) {
    tProbeRun r = Fixture_RunProbe(Test_Program(k.program), k.args, *dir);
    std::string what = std::string(k.program) + " with " + std::to_string(k.args.size()) + " args";
    EXPECT_EQ(r.run.status, k.status) << what;
    // Equality, unlike the search in the configuration cases: nothing may be printed before the
    // error, so even an output file in a missing folder is refused before the first progress line.
    EXPECT_EQ(r.run.out, k.message) << what;
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address.
    EXPECT_EQ(r.stdinRead, k.program != std::string("vtkdump")) << what << ": the wait";
  }
  EXPECT_FALSE(Test_FileExists(*dir + "/a.plt")) << "created before the configuration was opened";
}

// A Tecplot file that cannot be written to the end (a full device) is an
// error, not "All done".
TEST_F(ExporterErrors, AFullDiskIsNoSuccess) {
  // /dev/full can be opened, but writing to it fails as on a full disk, so the program gets past
  // creating the file and the error has to be noticed on writing or closing.
  FILE *full = fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full here";
  fclose(full);
  Test_WriteFile(*dir + "/good.ini", valid().text());
  for (const char *program : {"zonedump", "zonedumpraw"}) {
    tProbeRun r = Fixture_RunProbe(Test_Program(program), {"good.ini", "/dev/full"}, *dir);
    EXPECT_EQ(r.run.status, 2) << program << "\n" << r.run.out;
    EXPECT_NE(r.run.out.find("Error: Can't write file '/dev/full'\n"), std::string::npos) << r.run.out;
    EXPECT_EQ(r.run.out.find("All done"), std::string::npos);
    EXPECT_TRUE(r.stdinRead);
  }
}

// The valid configuration itself passes, without a wait.
TEST_F(ExporterErrors, TheValidConfigurationPasses) {
  // The control for the refusals above: if the unchanged configuration failed, their errors could
  // not be put down to the one change made.
  Test_WriteFile(*dir + "/good.ini", valid().text());
  for (const char *program : {"zonedump", "zonedumpraw", "bbdump", "vtkdump"}) {
    tProgramRun r = RunOn(program, *dir, "good.ini", "good.plt");
    EXPECT_EQ(r.probe.run.status, 0) << program << "\n" << r.probe.run.out;
    EXPECT_TRUE(r.probe.stdinLeft) << program << " waits after success";
    EXPECT_NE(r.probe.run.out.find("All done. Bye!\n"), std::string::npos);
  }
}

}  // namespace
