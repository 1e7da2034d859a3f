// flowrun on keyed case files (casefile.h), run as the real program: every
// refusal with its message, a converted positional file running the same
// bits as its original (caseconvert), the progress console and its summary,
// named sides, the step limit and the force history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flowcase.h"

namespace {

// One tetrahedron with its four faces on sides 1 to 3.
const char *const kGrid =
    "4\n1\n4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n1 2 3 1\n1 2 4 2\n1 3 4 3\n2 3 4 3\n";

const std::string kHead = "flowchain case 1\n[files]\ngrid = t.grid\ndual = t.dmsh\n";
const std::string kStream = "[free stream]\nmach = 2\npressure = 101325\ntemperature = 288.15\n";
const std::string kStop = "[run]\nstop_time = 1\n";

// One refused case. The name serves the failure texts and is not part of the file or of the
// expected output.
struct tRefusal {
  const char *name;
  // The whole case file, written to t.case as it stands, so its lines are counted from the first
  // character of this string.
  std::string text;
  std::string message;  // the whole error line
};

// Gives each test its own folder holding the two mesh files that kHead names. The programs run
// inside that folder, which is why the messages show bare names such as 't.case' and no path.
class FlowrunCase : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Test_TempDir("flowrun-case");
    // No t.sides may be written beside this grid: the row "a side name without names" expects the
    // program to look for that file, its name made from t.grid, and not to find it.
    Test_WriteFile(dir + "/t.grid", kGrid);
    Test_WriteFile(dir + "/t.dmsh", "4\n0\n");
  }
  // GoogleTest calls this after a failed assertion as well, so a failing test leaves no folder
  // behind.
  void TearDown() override { Case_RemoveDir(dir); }
  tRunResult run(const std::string &text, const std::string &program = "flowrun") {
    Test_WriteFile(dir + "/t.case", text);
    return Test_Run(Test_Program(program), {"t.case"}, dir, "", 30);
  }
  // Both the folder of the input files and the working directory of the programs.
  std::string dir;
};

// Runs each text through flowrun and vtkdump, and expects the same refusal from both. A change of
// wording in the case reader therefore has to hold for the two programs at once.
TEST_F(FlowrunCase, RefusedCasesNameTheFileTheLineTheKeyAndTheValue) {
  // A second copy of the same grid under another name, so that one grid has side names and the
  // other has none. The rows that need names list n.grid in a [files] section of their own, which
  // also has four lines, so the line numbers work out as they do with kHead.
  Test_WriteFile(dir + "/n.grid", kGrid);
  Test_WriteFile(dir + "/n.sides", "flowchain side names 1\n1 inlet\n2 outlet\n");
  const std::vector<tRefusal> cases = {
      {"another format", "flowchain case 2\n", "Error: t.case line 1: expected the line 'flowchain case 1', not 'flowchain case 2'"},
      {"unknown section", kHead + "[free-stream]\n", "Error: t.case line 5: unknown section '[free-stream]'; the sections are 'files', 'gas', 'free stream', 'initial', 'run', 'console', 'sides', 'forces'"},
      {"unknown key", kHead + "[free stream]\nmach_number = 2\n", "Error: t.case line 6: unknown key 'mach_number' in [free stream]; its keys are 'mach', 'direction', 'pressure', 'temperature', 'density', 'velocity'"},
      {"a key before any section", "flowchain case 1\ngrid = t.grid\n", "Error: t.case line 2: the key 'grid' stands before any section"},
      {"no equals sign", kHead + "[run]\nstop_time 1\n", "Error: t.case line 6: expected 'key = value', a [section] or a comment, not 'stop_time 1'"},
      {"a key twice", kHead + kStream + "[free stream]\nmach = 3\n", "Error: t.case line 10: the key 'mach' in [free stream] is given twice, on line 6 and line 10"},
      {"no value", kHead + "[run]\nstop_time =\n", "Error: t.case line 6: the key 'stop_time' has no value"},
      {"a comma decimal", kHead + "[free stream]\nmach = 2,0\n", "Error: t.case line 6: the key 'mach' takes a number of 0 or more, not '2,0'"},
      {"a unit after the number", kHead + "[run]\nstop_time = 1.5s\n", "Error: t.case line 6: the key 'stop_time' takes a number of 0 or more, not '1.5s'"},
      {"out of range", kHead + "[gas]\ngamma = 1\n", "Error: t.case line 6: the key 'gamma' takes a number above 1, not '1'"},
      {"not finite", kHead + "[free stream]\npressure = inf\n", "Error: t.case line 6: the key 'pressure' takes a number above 0, not 'inf'"},
      {"a whole number", kHead + "[run]\nsteps = 2.5\n", "Error: t.case line 6: the key 'steps' takes a whole number of 1 or more, not '2.5'"},
      {"a vector of two", kHead + "[free stream]\ndirection = 1 0\n", "Error: t.case line 6: the key 'direction' takes three numbers, not '1 0'"},
      {"an unknown word", kHead + "[run]\nphysics = fast\n", "Error: t.case line 6: the key 'physics' takes 'legacy' or 'sound', not 'fast'"},
      {"grid missing", "flowchain case 1\n[files]\ndual = t.dmsh\n" + kStream + kStop, "Error: t.case: the key 'grid' of [files] is missing: the solver mesh (.grid)"},
      {"no initial state", kHead + kStop, "Error: t.case: the case has no initial state: give the [free stream] or an [initial] solution"},
      {"a free stream without temperature", kHead + "[free stream]\nmach = 2\npressure = 1\n" + kStop, "Error: t.case: [free stream] needs the key temperature too"},
      {"both forms of free stream", kHead + kStream + "density = 1\n", "Error: t.case line 9: [free stream] takes mach, pressure and temperature, or density, velocity and pressure, not both"},
      {"no stop", kHead + kStream, "Error: t.case: the case has no stop: give [run] stop_time, steps, residual or residual_drop"},
      {"two conductivities", kHead + kStream + kStop + "[gas]\nprandtl = 0.7\nconductivity_cv = 1\n", "Error: t.case line 13: [gas] takes one of prandtl, conductivity and conductivity_cv, not two"},
      {"order 2 with euler", kHead + kStream + kStop + "order = 2\nintegrator = euler\n", "Error: t.case line 11: order 2 needs the integrator 'ec' or 'rk4', not 'euler': one Euler step of linear face states is unstable where the flow is smooth"},
      {"order under legacy", kHead + kStream + kStop + "order = 1\nphysics = legacy\n", "Error: t.case line 11: the key 'order' belongs to the physics 'sound', not to 'legacy'"},
      {"viscous implicit under legacy", kHead + kStream + kStop + "viscous = implicit\nphysics = legacy\n", "Error: t.case line 11: the key 'viscous' belongs to the physics 'sound', not to 'legacy'"},
      {"an unknown viscous step", kHead + kStream + kStop + "viscous = crank\n", "Error: t.case line 11: the key 'viscous' takes 'explicit' or 'implicit', not 'crank'"},
      {"a side name without names", kHead + kStream + kStop + "[sides]\nside inlet = inlet fixed\n", "Error: t.case line 12: the side 'inlet' is no number, and the grid has no side-names file 't.sides' (gmshimport writes it)"},
      {"an unknown side name", "flowchain case 1\n[files]\ngrid = n.grid\ndual = t.dmsh\n" + kStream + kStop + "[sides]\nside exit = outlet physical\n", "Error: t.case line 12: no side is called 'exit' in 'n.sides'; its names are 'inlet', 'outlet'"},
      {"a side by name and number", "flowchain case 1\n[files]\ngrid = n.grid\ndual = t.dmsh\n" + kStream + kStop + "[sides]\nside 1 = wall\nside inlet = inlet fixed\n", "Error: t.case line 13: the side 'inlet' is side 1, which line 12 names too"},
      {"an unknown side kind", kHead + kStream + kStop + "[sides]\nside 1 = exit\n", "Error: t.case line 12: the key 'side 1' takes 'wall', 'symmetry', 'isothermal', 'moving', 'heatflux', 'farfield', or 'inlet' or 'outlet' with 'fixed' or 'physical' and optionally rho v1 v2 v3 p, not 'exit'"},
      {"a wall with no temperature", kHead + kStream + kStop + "[sides]\nside 1 = isothermal\n", "Error: t.case line 12: the key 'side 1' takes 'isothermal' and the wall's temperature T in K, not 'isothermal'"},
      {"a wall below 0 K", kHead + kStream + kStop + "[sides]\nside 1 = isothermal -3\n", "Error: t.case line 12: the key 'side 1' takes 'isothermal' and the wall's temperature T in K, not 'isothermal -3'"},
      {"a moving wall of two components", kHead + kStream + kStop + "[sides]\nside 1 = moving 1 0\n", "Error: t.case line 12: the key 'side 1' takes 'moving' and the wall's velocity v1 v2 v3 in m/s, optionally its temperature T in K (none: adiabatic), not 'moving 1 0'"},
      {"a heat flux not a number", kHead + kStream + kStop + "[sides]\nside 1 = heatflux 5W\n", "Error: t.case line 12: the key 'side 1' takes 'heatflux' and the heat flux q into the gas in W/m^2, not 'heatflux 5W'"},
      {"a far field of no density", kHead + kStream + kStop + "[sides]\nside 1 = farfield 0 1 0 0 1\n", "Error: t.case line 12: the key 'side 1' takes 'farfield' and optionally its state rho v1 v2 v3 p (none: the free stream's), rho and p above 0, not 'farfield 0 1 0 0 1'"},
      {"a far field from no free stream", kHead + "[initial]\nsolution = t.sol\n" + kStop + "[sides]\nside 1 = farfield\n", "Error: t.case line 10: the side '1' takes the free stream's state, and the case gives no [free stream]"},
      {"a moving wall under legacy", kHead + kStream + kStop + "physics = legacy\n[sides]\nside 2 = moving 1 0 0\n", "Error: t.case line 13: the side '2' is a moving wall, which the physics 'legacy' does not have"},
      {"a far field under legacy", kHead + kStream + kStop + "physics = legacy\n[sides]\nside 2 = farfield\n", "Error: t.case line 13: the side '2' is a far field, which the physics 'legacy' does not have"},
      {"Sutherland's law under legacy", kHead + kStream + kStop + "physics = legacy\n[gas]\nviscosity_law = sutherland\n", "Error: t.case line 13: the key 'viscosity_law' belongs to the physics 'sound', not to 'legacy'"},
      {"Sutherland's law and a viscosity", kHead + kStream + kStop + "[gas]\nviscosity_law = sutherland\nviscosity = 1e-5\n", "Error: t.case line 13: [gas] takes viscosity or viscosity_law sutherland, not both"},
      {"Sutherland's constant without the law", kHead + kStream + kStop + "[gas]\nsutherland_S = 100\n", "Error: t.case line 12: the key 'sutherland_S' is a constant of Sutherland's law: give [gas] viscosity_law = sutherland as well"},
      {"an unknown viscosity law", kHead + kStream + kStop + "[gas]\nviscosity_law = power\n", "Error: t.case line 12: the key 'viscosity_law' takes 'constant' or 'sutherland', not 'power'"},
      {"a side state cut short", kHead + kStream + kStop + "[sides]\nside 1 = inlet fixed 1 2 0 0 1x\n", "Error: t.case line 12: the key 'side 1' takes a number for its p, not '1x'"},
      {"symmetry under legacy", kHead + kStream + kStop + "physics = legacy\n[sides]\nside 2 = symmetry\n", "Error: t.case line 13: the side '2' is a symmetry side, which the physics 'legacy' does not have"},
      {"a side state from no free stream", kHead + "[initial]\nsolution = t.sol\n" + kStop + "[sides]\nside 1 = inlet fixed\n", "Error: t.case line 10: the side '1' takes the free stream's state, and the case gives no [free stream]"},
      {"forces without sides", kHead + kStream + kStop + "[forces]\nreference_area = 2\n", "Error: t.case line 12: the key 'reference_area' of [forces] needs the key 'sides' there"},
      {"forces at rest", kHead + "[free stream]\nmach = 0\npressure = 1\ntemperature = 1\n" + kStop + "[forces]\nsides = 1\n", "Error: t.case line 12: the force coefficients need a moving free stream ([free stream])"},
      {"lift along the flow", kHead + kStream + kStop + "[forces]\nsides = 1\nlift_direction = 2 0 0\n", "Error: t.case line 13: the lift direction must not lie along the flow"},
  };
  // The checks in this loop are EXPECT, not ASSERT, so one wrong message does not hide the results
  // of the rows after it.
  for (const tRefusal &c : cases) {
    for (const char *program : {"flowrun", "vtkdump"}) {
      Test_WriteFile(dir + "/t.case", c.text);
      std::vector<std::string> args = {"t.case"};
      // vtkdump gets the name of an output file as its second argument. The std::string makes this
      // a comparison of text; two plain char pointers would be compared by address.
      if (program == std::string("vtkdump")) args.push_back("t.vtu");
      tRunResult r = Test_Run(Test_Program(program), args, dir, "", 30);
      // Status 3 is expected for each row, whether the text breaks the format, a value is out of
      // range or two keys contradict each other.
      EXPECT_EQ(r.status, 3) << c.name << " / " << program << "\n" << r.out;
      // The whole output is compared, so a second error line, or a mesh message printed before the
      // refusal, fails the test as well as a wrong wording.
      EXPECT_EQ(r.out, "Case file: t.case\n" + c.message + "\n") << c.name << " / " << program;
    }
  }
}

// The step limit stops the run, saved; the progress console replaces the
// step lines: a line at the first step and at every N-th, and a summary.
TEST_F(Case_BumpSuite, StepsStopTheRunAndTheConsoleShowsItsProgress) {
  // The case gives no convergence or statistics file, which lets the test check the names made
  // from b.case. The stop time of 100 is there to lose against the limit of 7 steps. The free
  // stream is given as density, velocity and pressure, the form that goes without mach and
  // temperature.
  std::string text = "flowchain case 1\n[files]\ngrid = " + bump->grid + "\ndual = " + bump->dmsh +
                     "\nsolution = res.sol\n[free stream]\ndensity = 1\nvelocity = 0 0 0\npressure = 1\n"
                     "[initial]\nsolution = " + bump->sol + "\n[run]\nsteps = 7\nstop_time = 100\n"
                     "[console]\nprogress_steps = 3\n";
  // The file must be called b.case: the names b.conv and b.stat expected below take their stem
  // from it.
  Test_WriteFile(dir + "/b.case", text);
  tRunResult r = Test_Run(Test_Program("flowrun"), {"b.case"}, dir, "", 60);
  ASSERT_EQ(r.status, 0) << r.out;
  // "Timestep" begins the ordinary step lines, which the progress console has to replace and not
  // merely add to.
  EXPECT_EQ(r.out.find("Timestep"), std::string::npos);
  // With progress_steps = 3 and 7 steps, lines are due at step 1 and at the multiples 3 and 6. The
  // ", t " after the number keeps "Step 1" from matching a longer number such as "Step 10".
  for (const char *step : {"Step 1, t ", "Step 3, t ", "Step 6, t "})
    EXPECT_NE(r.out.find(step), std::string::npos) << step << "\n" << r.out;
  // Step 2 is neither the first nor a multiple of 3, so its absence shows that the interval is
  // kept.
  EXPECT_EQ(r.out.find("Step 2, t "), std::string::npos);
  EXPECT_NE(r.out.find("Done: 7 steps to t = "), std::string::npos);
  // The summary names the stop that ended the run, so this fails if the run ended by its time. The
  // line of residuals has to follow directly.
  EXPECT_NE(r.out.find("): the step limit\nResiduals fell by rho "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Results: res.sol, b.conv, b.stat\n"), std::string::npos) << r.out;
  EXPECT_NE(Test_ReadFile(dir + "/b.stat").find("Iterations: 7\n"), std::string::npos);
  std::vector<std::string> conv = Case_Lines(Test_ReadFile(dir + "/b.conv"));
  // One line for each of the 7 steps. This is an ASSERT because conv[0] is read next and must
  // exist.
  ASSERT_EQ(conv.size(), 7u);
  // Counts the numbers on the first line. Reading stops at the first word that is no number, so a
  // broken column gives a count below 7 instead of passing unseen.
  std::istringstream first(conv[0]);
  double x;
  int n = 0;
  while (first >> x) n++;
  EXPECT_EQ(n, 7) << "time, L^infty and five residuals: " << conv[0];
  // The percentage follows the step limit's nearer stop... the stop time
  // comes first: 100 s is far, so the first line says 0.0%.
  EXPECT_NE(r.out.find("s (0.0%), dt "), std::string::npos) << r.out;
}

// A converted positional file runs the very bits of its original, in both
// physics (the legacy one at its default, the sound one viscous in second
// order with the implicit viscous step, inviscid with the options of
// steady runs, with the walls of given values, the far field and
// Sutherland's law, and in second order with flux strong), and so does the
// positional file with -w.
TEST_F(Case_BumpSuite, AConvertedFileRunsTheSameBits) {
  // Five configurations go through the same folder one after the other, and each pass writes
  // run.ini, run.case and the results again under the same names.
  for (int physics = 0; physics < 5; physics++) {
    tCaseConfig c = Case_Config(*bump, true);
    // The snapshot step of 0.1 up to t = 0.3 gives snapshots at 0, 0.1, 0.2 and 0.3; with the
    // final res.sol these are the five files counted below. The sound cases take rk4 because order
    // 2 is refused with euler.
    c.time = "0.3", c.snap = "0.1", c.integrator = physics ? "rk4" : "euler";
    c.sides = {"1 inlet fixed 1 0.25 0 0 1.1", "2 outlet physical 1 0 0 0 1"};
    // The coefficients are set above zero here so that the implicit viscous step has viscous terms
    // to work on.
    if (physics == 1)
      c.rmi = "0.01", c.heatCond = "0.014", c.options = {"physics sound", "order 2", "viscous implicit"};
    if (physics == 2)
      c.options = {"physics sound", "order 2", "limiter venkatakrishnan", "limiter_k 2",
                   "timestep local", "flux hybrid", "acceleration implicit", "implicit_cfl 20"};
    if (physics == 3) {  // the walls with given values, the far field, Sutherland's law
      // Replaces the inlet and outlet set above. The four numbers after 'moving' are the velocity
      // 0.1 0 0 and the wall temperature 1.05; the one after 'isothermal' is its temperature.
      c.sides = {"1 farfield 1 0.25 0 0 1.1", "2 isothermal 0.9", "3 moving 0.1 0 0 1.05"};
      c.options = {"physics sound", "order 2", "viscosity sutherland", "sutherland_mu 0.01",
                   "sutherland_T 1", "sutherland_S 0.4", "prandtl 0.72"};
    }
    if (physics == 4) c.options = {"physics sound", "order 2", "flux strong"};
    Test_WriteFile(dir + "/run.ini", c.text());
    tRunResult conv = Test_Run(Test_Program("caseconvert"), {"run.ini", "run.case"}, dir);
    // Without a converted file the second run has nothing to read, so the test ends here and shows
    // the converter's output.
    ASSERT_EQ(conv.status, 0) << conv.out;
    tRunResult a = Test_Run(Test_Program("flowrun"), {"run.ini"}, dir, "", 120);
    ASSERT_EQ(a.status, 0) << a.out;
    std::vector<std::string> names = Case_List(dir, "res.sol");
    // An ASSERT, because first[0] is used further down as the content of res.sol. That also needs
    // the list to start with res.sol, ahead of the numbered snapshots.
    ASSERT_EQ(names.size(), 5u);
    std::vector<std::string> first;
    for (const std::string &n : names) first.push_back(Test_ReadFile(dir + "/" + n));
    // Kept in memory because the keyed run writes to the same two names.
    std::string stat = Test_ReadFile(dir + "/stat.txt"), convText = Test_ReadFile(dir + "/conv.txt");
    // The solutions of the first run are removed before the keyed run. Left in place, they would
    // be compared with themselves if that run wrote nothing.
    for (const std::string &n : names) remove((dir + "/" + n).c_str());
    tRunResult b = Test_Run(Test_Program("flowrun"), {"run.case"}, dir, "", 120);
    ASSERT_EQ(b.status, 0) << b.out;
    for (size_t i = 0; i < names.size(); i++)
      EXPECT_EQ(Test_ReadFile(dir + "/" + names[i]), first[i]) << names[i] << " physics " << physics;
    // Drops the wall-clock line, which differs from run to run. The match is at the start of the
    // line, so "Physical time:" stays in the comparison.
    auto noTime = [](const std::string &s) {
      std::string out;
      for (const std::string &l : Case_Lines(s))
        if (l.compare(0, 5, "Time:") != 0) out += l + "\n";
      return out;
    };
    EXPECT_EQ(noTime(Test_ReadFile(dir + "/stat.txt")), noTime(stat));
    std::vector<std::string> keyed = Case_Lines(Test_ReadFile(dir + "/conv.txt")), plain = Case_Lines(convText);
    ASSERT_EQ(keyed.size(), plain.size());
    // A line of the keyed run repeats the positional line and then goes on with further columns.
    // Taking one character more than the positional line and expecting a space there proves that
    // the last shared number ends at the same digit, and that more follows.
    for (size_t i = 0; i < plain.size(); i++) EXPECT_EQ(keyed[i].substr(0, plain[i].size() + 1), plain[i] + " ");
    // The positional file again, now with a progress line every 5 steps, to show that the console
    // option leaves the numbers alone.
    tRunResult w = Test_Run(Test_Program("flowrun"), {"run.ini", "-w", "5"}, dir, "", 120);
    ASSERT_EQ(w.status, 0);
    EXPECT_EQ(w.out.find("Timestep"), std::string::npos);
    // (the implicit step reaches t = 0.3 in fewer than 5 steps)
    EXPECT_NE(w.out.find(physics == 2 ? "Step 1, t " : "Step 5, t "), std::string::npos);
    EXPECT_EQ(Test_ReadFile(dir + "/res.sol"), first[0]) << "-w changes nothing in the results";
    // The keyed run left its longer lines in conv.txt, so equality with the first text also shows
    // that this run wrote the file anew and without the extra columns.
    EXPECT_EQ(Test_ReadFile(dir + "/conv.txt"), convText) << "nor the positional convergence file";
  }
}

}  // namespace
