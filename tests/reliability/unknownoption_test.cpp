// Every program of the chain refuses a word that looks like an option but
// is none of its own, with the error line and its usage, before it opens or
// creates anything: "flowrun ramp.ini -restart" ran from t = 0 and exited
// 0, "gmshimport a.msh b.grid -x" and "seedout a.grid a.node -x" took the
// word for nothing, "bbdump -x" for a file name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runprog.h"

namespace {

struct tOptionCase {
  const char *program;
  std::vector<std::string> args;
  std::string usage;  // the start of the usage text after the error line
  int status;
};

TEST(UnknownOption, EveryProgramRefusesItWithItsUsage) {
  std::string dir = Test_TempDir("unknown-option");
  Test_WriteFile(dir + "/a.ini", "a.grid 0 a.dmsh 1 1 0 0 0 1 1.4 0 0 a.sol - - - 1 - euler 0\n");
  const std::vector<tOptionCase> cases = {
      {"flowrun", {"a.ini", "-restart"}, "Syntax: flowrun inifile", 1},
      {"flowrun", {"a.ini", "-o", "-x"}, "Syntax: flowrun inifile", 1},
      {"flowrun", {"a.ini", "--help"}, "Syntax: flowrun inifile", 1},
      {"vtkdump", {"a.ini", "a.vtu", "-x"}, "Syntax: vtkdump inifile", 1},
      {"zonedump", {"a.ini", "-x"}, "Syntax: zonedump inifile", 1},
      {"zonedumpraw", {"-x", "a.plt"}, "Syntax: zonedumpraw inifile", 1},
      {"bbdump", {"-x"}, "Syntax: bbdump inifile", 1},
      {"gmshimport", {"a.msh", "a.grid", "-x"}, "Syntax: gmshimport mshfile", 1},
      {"boxgrid", {"a.grid", "3", "3", "-x"}, "Syntax: boxgrid gridfile", 1},
      {"seedout", {"a.grid", "a.node", "-x"}, "\n Syntax: seedout", 255},
      {"facetout", {"a.grid", "a.poly", "-x"}, "\n Syntax: facetout", 255},
      {"cellview", {"a.grid", "a.mesh", "-x"}, "\n Syntax: cellview", 0},  // its traditional code
      {"tetimport", {"a.node", "a.ele", "a.dmsh", "-x"}, "\n Syntax: tetimport", 255},
      {"dualtrim", {"a.grid", "a.dmsh", "b.dmsh", "-x"}, "Syntax: dualtrim", 255},
  };
  for (const tOptionCase &c : cases) {
    tRunResult r = Test_Run(Test_Program(c.program), c.args, dir, "", 30);
    std::string bad = c.args.back() == "a.plt" ? c.args[0] : c.args.back();
    std::string error = (c.program == std::string("boxgrid") ? "Error: unknown option '"
                                                               : "Error: Unknown option '") +
                        bad + "'\n";
    EXPECT_EQ(r.status, c.status) << c.program << "\n" << r.out;
    EXPECT_EQ(r.out.substr(0, error.size() + c.usage.size()), error + c.usage)
        << c.program << "\n" << r.out;
  }
  for (const char *made : {"a.vtu", "a.plt", "a.grid", "a.node", "a.poly", "a.mesh", "a.dmsh",
                           "b.dmsh", "a.sol"})
    EXPECT_FALSE(Test_FileExists(dir + "/" + made)) << made;
}

}  // namespace
