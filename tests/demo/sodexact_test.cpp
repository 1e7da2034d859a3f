// sodexact, the main job's comparison tool, run as a program: its L1 error
// against a finely integrated exact solution (the shared exact Riemann
// solver, sampled here on 40000 midpoints per unit length), its two column
// files, the wave report, and every error with its exit status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "exact_riemann.h"
#include "runprog.h"

namespace {

// Each test turns cell densities into the text of a centre line, runs the tool in a temporary
// folder, and compares its status, printed text and column files with values computed here. A
// tCase feeds both sides: CaseArgs turns it into program arguments, while OracleL1 and FineMean
// solve and sample the same problem. The time is not among those arguments, so a test passes it
// separately and must keep it equal to the case's own. The fixture's folder links a run to its
// files, so Run comes before Columns reads them.
struct tCase {
  tRiemannState left, right;
  double kappa, split, time;
};

// States are given as density, velocity, pressure. The time of 1 matters only to the oracle; a
// test at another time changes it in a copy.
const tCase kSod = {{1, 0, 1}, {0.125, 0, 0.1}, 1.4, 0.0, 1.0};

// Uniform cells of the channel x -3..3: centres of n cells.
std::vector<double> Centres(int n) {
  std::vector<double> x(n);
  double dx = 6.0 / n;
  // Computed from i, so rounding does not build up along the line. For n = 12, dx is 0.5 and the
  // centres run from -2.75 to 2.75.
  for (int i = 0; i < n; i++) x[i] = -3 + dx / 2 + i * dx;
  return x;
}

// The solution depends on x and time only through the speed (x - split) / time, so the time must
// not be 0. With split 0.5 and time 0.6, x = 1.1 samples speed 1.
double ExactRho(const tRiemannSolution &s, const tCase &c, double x) {
  return ExactRiemann_Sample(s, (x - c.split) / c.time).rho;
}

// Plain midpoint sampling, 40000 parts per unit of length.
double FineMean(const tRiemannSolution &s, const tCase &c, double a, double b) {
  // Rounding up gives at least one part for b > a; the sum then uses (b - a) / parts, so the parts
  // fill the interval exactly. The single cell of width 6 takes 240000 samples.
  int parts = (int)std::ceil((b - a) * 40000);
  double sum = 0;
  for (int k = 0; k < parts; k++) sum += ExactRho(s, c, a + (k + 0.5) * (b - a) / parts);
  return sum / parts;
}

// Compares each density with the exact mean over its cell, not with the value at its centre. The
// width 6 / n presumes the centres come from Centres.
double OracleL1(const tCase &c, const std::vector<double> &x, const std::vector<double> &rho) {
  tRiemannSolution s = ExactRiemann_Solve(c.left, c.right, c.kappa);
  double dx = 6.0 / x.size(), l1 = 0;
  for (size_t i = 0; i < x.size(); i++) {
    l1 += std::fabs(rho[i] - FineMean(s, c, x[i] - dx / 2, x[i] + dx / 2)) * dx;
  }
  return l1;
}

// Two cells give L:=[[-1.5,1],[1.5,0.125]]: as text. Seventeen digits let the tool read back the
// very doubles that the oracle uses.
std::string MapleLine(const std::vector<double> &x, const std::vector<double> &rho) {
  std::string text = "L:=[";
  // A double takes at most 24 characters in this format, so two of them with the punctuation and
  // the end mark need 53.
  char buf[80];
  for (size_t i = 0; i < x.size(); i++) {
    snprintf(buf, sizeof buf, "%s[%.17g,%.17g]", i ? "," : "", x[i], rho[i]);
    text += buf;
  }
  return text + "]:";
}

// The order must be that of the tool's syntax line: split, then density, velocity and pressure of
// the left and right states, then kappa.
std::vector<std::string> CaseArgs(const tCase &c) {
  std::vector<double> v = {c.split, c.left.rho,  c.left.u, c.left.p,
                           c.right.rho, c.right.u, c.right.p, c.kappa};
  std::vector<std::string> args;
  char buf[40];
  for (double d : v) {
    snprintf(buf, sizeof buf, "%.17g", d);
    args.push_back(buf);
  }
  return args;
}

double PrintedL1(const std::string &out) {
  size_t at = out.find("L1 density error: ");
  // NAN makes the caller's EXPECT_NEAR fail, since no comparison with it holds; a missing line
  // thus cannot pass as an error of 0.
  if (at == std::string::npos) return NAN;
  // The label is 18 characters long, its last blank included; stod stops at the end of the number.
  return std::stod(out.substr(at + 18));
}

// A field that is not a number ends its row early, so callers check the row length before they
// index.
std::vector<std::vector<double>> Columns(const std::string &path) {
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

class SodExact : public ::testing::Test {
 protected:
  void SetUp() override { dir = Test_TempDir("sodexact"); }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir);  // kept for a look when failed
  }
  // Each call overwrites line.mpl, so output files must be checked before the next run. Leaving
  // extra empty makes the tool use its default problem.
  tRunResult Run(const std::string &lineText, const std::string &time,
                 const std::vector<std::string> &extra = {}) {
    Test_WriteFile(dir + "/line.mpl", lineText);
    std::vector<std::string> args = {"line.mpl", time, "exact.dat", "cells.dat"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Test_Run(Test_Program("sodexact"), args, dir);
  }
  std::string dir;
};

struct tProfile {
  const char *name;
  int cells;
  tCase problem;
  std::function<double(double)> rho;  // the "computed" density at a centre
};

TEST_F(SodExact, L1MatchesFineIntegrationOfTheExactSolution) {
  // Must outlive the profiles, because one of their lambdas holds it by reference.
  tRiemannSolution sod = ExactRiemann_Solve(kSod.left, kSod.right, kSod.kappa);
  // Two rarefactions moving apart, and two shocks from colliding streams.
  tCase apart = {{1, -1.5, 0.4}, {1, 1.5, 0.4}, 1.4, 0.5, 0.6};
  // A kappa and split unlike Sod's show that the tool really uses its arguments.
  tCase collide = {{1, 0.8, 1}, {0.5, -0.8, 0.5}, 1.67, -0.25, 0.7};
  // Exact point values still have an error, as a centre value differs from the cell mean in a fan
  // or at a jump. With 7 cells the split lies inside the middle one. For the single cell, Sod's
  // waves stay within the channel and mass is kept, so the mean is (3 * 1 + 3 * 0.125) / 6 =
  // 0.5625 and the error |0.4 - 0.5625| * 6 = 0.975.
  std::vector<tProfile> profiles = {
      {"unmoved initial state", 60, kSod, [](double x) { return x < 0 ? 1.0 : 0.125; }},
      {"exact point values", 300, kSod, [&](double x) { return ExactRho(sod, kSod, x); }},
      {"constant", 7, kSod, [](double) { return 0.5; }},
      {"single cell", 1, kSod, [](double) { return 0.4; }},
      {"rarefactions apart", 90, apart, [](double x) { return 1 - 0.1 * std::cos(x); }},
      {"colliding shocks", 45, collide, [](double x) { return 0.9 + 0.2 * x; }},
  };
  for (const tProfile &p : profiles) {
    SCOPED_TRACE(p.name);
    std::vector<double> x = Centres(p.cells), rho;
    for (double xc : x) rho.push_back(p.rho(xc));
    char time[40];
    snprintf(time, sizeof time, "%.17g", p.problem.time);
    tRunResult r = Run(MapleLine(x, rho), time, CaseArgs(p.problem));
    ASSERT_EQ(r.status, 0) << r.out;
    double expected = OracleL1(p.problem, x, rho);
    // The oracle places a jump to within 1/40000 of a unit; the tool
    // prints six digits.
    EXPECT_NEAR(PrintedL1(r.out), expected, 1e-4 + 1e-5 * expected) << r.out;
    // The line break ends the number; without it a count of 1 would also match 10.
    EXPECT_NE(r.out.find("Cells compared: " + std::to_string(p.cells) + "\n"), std::string::npos);
  }
}

TEST_F(SodExact, SodIsTheDefaultCaseAndItsWavesAreReported) {
  std::vector<double> x = Centres(30), rho(30, 0.5);
  tRunResult withDefault = Run(MapleLine(x, rho), "1");
  tRunResult withArgs = Run(MapleLine(x, rho), "1", CaseArgs(kSod));
  ASSERT_EQ(withDefault.status, 0) << withDefault.out;
  EXPECT_EQ(withDefault.out, withArgs.out);
  // Star state and wave positions of Sod's problem at t = 1 (textbook values).
  tRiemannSolution s = ExactRiemann_Solve(kSod.left, kSod.right, kSod.kappa);
  // Checks the solver itself against a known number, since a mistake in it would shift the oracle
  // too.
  EXPECT_NEAR(s.pStar, 0.30313, 1e-5);
  EXPECT_NE(withDefault.out.find("p* 0.30313, u* 0.927453, rho* 0.426319 | 0.265574"),
            std::string::npos)
      << withDefault.out;
  // With split 0 and t = 1, positions equal speeds. The head moves at -sqrt(1.4) = -1.18322, the
  // tail at u* minus the star sound speed, 0.927453 - 0.997726.
  EXPECT_NE(withDefault.out.find("Waves: left rarefaction -1.18322 .. -0.0702728, contact "
                                 "0.927453, right shock 1.75216\n"),
            std::string::npos)
      << withDefault.out;
  EXPECT_EQ(withDefault.out.find("Warning"), std::string::npos);
  // By t = 2 the shock has passed x = 3.
  tRunResult late = Run(MapleLine(x, rho), "2");
  EXPECT_EQ(late.status, 0);
  // Reaching one end is enough: the shock is at 3.50432, while the rarefaction head is still
  // inside at -2.36644.
  EXPECT_NE(late.out.find("Warning: the waves reach the ends of the channel"), std::string::npos);
}

TEST_F(SodExact, ShockAndRarefactionSidesAreNamed) {
  std::vector<double> x = Centres(10), rho(10, 1.0);
  // Equal gas with mirrored velocities gives the same kind of wave on both sides; flipping the
  // signs below turns shocks into rarefactions.
  tCase collide = {{1, 1, 1}, {1, -1, 1}, 1.4, 0, 0.5};
  tRunResult r = Run(MapleLine(x, rho), "0.5", CaseArgs(collide));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Waves: left shock "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", right shock "), std::string::npos) << r.out;
  tCase apart = {{1, -1, 1}, {1, 1, 1}, 1.4, 0, 0.5};
  r = Run(MapleLine(x, rho), "0.5", CaseArgs(apart));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Waves: left rarefaction "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", right rarefaction "), std::string::npos) << r.out;
}

TEST_F(SodExact, WritesTheExactCurveAndTheCells) {
  std::vector<double> x = Centres(12), rho;
  // A different density in each cell, so swapped or shifted rows would show.
  for (double xc : x) rho.push_back(0.3 + 0.01 * xc);
  tRunResult r = Run(MapleLine(x, rho), "0.8");
  ASSERT_EQ(r.status, 0) << r.out;
  tCase c = kSod;
  c.time = 0.8;
  tRiemannSolution s = ExactRiemann_Solve(c.left, c.right, c.kappa);

  std::vector<std::vector<double>> curve = Columns(dir + "/exact.dat");
  // 2400 steps of 0.0025 over the length 6, with both ends included.
  ASSERT_EQ(curve.size(), 2401u);
  EXPECT_EQ(curve.front()[0], -3.0);
  EXPECT_EQ(curve.back()[0], 3.0);
  // A stride of 37 samples 65 rows along the whole curve.
  for (size_t k = 0; k < curve.size(); k += 37) {
    ASSERT_EQ(curve[k].size(), 4u);
    // The split is 0 here, so x / time is already the speed to sample.
    tRiemannState e = ExactRiemann_Sample(s, curve[k][0] / c.time);
    EXPECT_NEAR(curve[k][1], e.rho, 1e-9) << "x " << curve[k][0];
    EXPECT_NEAR(curve[k][2], e.u, 1e-9) << "x " << curve[k][0];
    EXPECT_NEAR(curve[k][3], e.p, 1e-9) << "x " << curve[k][0];
  }

  std::vector<std::vector<double>> cells = Columns(dir + "/cells.dat");
  ASSERT_EQ(cells.size(), x.size());
  double dx = 6.0 / x.size();
  for (size_t i = 0; i < x.size(); i++) {
    ASSERT_EQ(cells[i].size(), 3u);
    EXPECT_NEAR(cells[i][0], x[i], 1e-9);
    EXPECT_NEAR(cells[i][1], rho[i], 1e-9);
    // Looser than the other columns, because FineMean only approximates the mean of a cell that
    // holds a jump.
    EXPECT_NEAR(cells[i][2], FineMean(s, c, x[i] - dx / 2, x[i] + dx / 2), 1e-4);
  }
}

TEST_F(SodExact, AcceptsBlanksAndLineBreaksInTheList) {
  tRunResult r = Run("L:=[ [ -1.5 , 1 ] ,\n [1.5,0.125] ]:\n", "1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Cells compared: 2\n"), std::string::npos) << r.out;
}

TEST_F(SodExact, ReadsALongCentreLine) {
  // Puts more than two megabytes of text on a single line.
  std::vector<double> x = Centres(100000), rho(100000, 0.125);
  tRunResult r = Run(MapleLine(x, rho), "1");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Cells compared: 100000\n"), std::string::npos);
}

// Pairs count from 1. A missing separator is charged to the pair just read, a missing '[' to the
// pair about to start. Equal x values are refused like falling ones.
TEST_F(SodExact, RejectsMalformedCentreLines) {
  struct {
    const char *text, *message;
  } cases[] = {
      {"", "the file does not start with \"L:=[\""},
      {"[[1,2]]:", "the file does not start with \"L:=[\""},
      {"L:=[]:", "the list holds no cells"},
      {"L:=[[1,2]", "expected ',' or ']' after a pair (pair 1)"},
      {"L:=[[1,2],[0,3]]:", "x does not increase (pair 2)"},
      {"L:=[[1,2],[1,3]]:", "x does not increase (pair 2)"},
      {"L:=[[1,nan]]:", "expected two finite numbers (pair 1)"},
      {"L:=[[inf,1]]:", "expected two finite numbers (pair 1)"},
      {"L:=[[1]]:", "expected two finite numbers (pair 1)"},
      {"L:=[[1,2,3]]:", "expected two finite numbers (pair 1)"},
      {"L:=[[1,2][3,4]]:", "expected ',' or ']' after a pair (pair 1)"},
      {"L:=[[1,2],3]:", "expected '[' of an (x, density) pair (pair 2)"},
      {"L:=[[1,2],[3,4]]", "the list does not end with \"]:\""},
      {"L:=[[1,2],[3,4]];", "the list does not end with \"]:\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    tRunResult r = Run(c.text, "1");
    EXPECT_EQ(r.status, 3) << r.out;
    // The added line break requires the message to end there, with nothing after it.
    EXPECT_NE(r.out.find(std::string("Error (CentreLine_Read): ") + c.message + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(r.signalled);
  }
}

TEST_F(SodExact, RejectsBadArgumentsAndCases) {
  std::vector<double> x = Centres(4), rho(4, 1.0);
  // Written once by hand, because these cases vary the whole argument list and so call Test_Run
  // directly.
  Test_WriteFile(dir + "/line.mpl", MapleLine(x, rho));
  std::vector<std::string> sod = CaseArgs(kSod);
  // Index 1 is the time, 4 the split, 5 to 7 the left state, 8 to 10 the right state and 11 kappa.
  // Setting index 6 to -20 separates the states by 20, beyond the 5.92 + 5.29 = 11.21 at which a
  // vacuum opens.
  auto with = [&](int index, const char *value) {
    std::vector<std::string> a = {"line.mpl", "1", "exact.dat", "cells.dat"};
    a.insert(a.end(), sod.begin(), sod.end());
    a[index] = value;
    return a;
  };
  // Status 1 stands for wrong usage or text that is no number, 2 for a file that cannot be opened
  // or created, 4 for numbers outside the allowed range. The problem's values come all eight or
  // not at all, so a lone split is a usage error.
  struct {
    std::vector<std::string> args;
    int status;
    const char *message;
  } cases[] = {
      {{}, 1, "Syntax: sodexact centrelinefile time exactfile cellfile "
              "[split rhoL uL pL rhoR uR pR kappa]\n"},
      {{"line.mpl", "1", "exact.dat"}, 1, "Syntax: sodexact"},
      {{"line.mpl", "1", "exact.dat", "cells.dat", "0"}, 1, "Syntax: sodexact"},
      {{"line.mpl", "one", "exact.dat", "cells.dat"}, 1, "time must be a real number, got 'one'"},
      {{"line.mpl", "1s", "exact.dat", "cells.dat"}, 1, "time must be a real number, got '1s'"},
      {with(9, "x"), 1, "uR must be a real number, got 'x'"},
      {{"line.mpl", "0", "exact.dat", "cells.dat"}, 4, "time must be positive, got 0"},
      {{"line.mpl", "-1", "exact.dat", "cells.dat"}, 4, "time must be positive"},
      {with(5, "0"), 4, "densities and pressures must be positive"},
      {with(10, "-0.1"), 4, "densities and pressures must be positive"},
      {with(11, "1"), 4, "kappa must be above 1, got 1"},
      {with(6, "-20"), 4, "the states pull a vacuum apart"},
      {{"missing.mpl", "1", "exact.dat", "cells.dat"}, 2, "Error: Can't open file 'missing.mpl'"},
      {{"line.mpl", "1", "no/exact.dat", "cells.dat"}, 2,
       "Error: Can't create file 'no/exact.dat'"},
      {{"line.mpl", "1", "exact.dat", "no/cells.dat"}, 2,
       "Error: Can't create file 'no/cells.dat'"},
  };
  for (const auto &c : cases) {
    std::string joined;
    for (const std::string &a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    tRunResult r = Test_Run(Test_Program("sodexact"), c.args, dir);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // A refused run must not print a result, even when only the second output file fails.
    EXPECT_EQ(r.out.find("L1 density error"), std::string::npos) << r.out;
  }
}

}  // namespace
