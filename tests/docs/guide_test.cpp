// The user guide (docs/guide.md) cannot rot: its "run" blocks are run in
// order by scripts/doccheck.py in a fresh folder, as a new user would type
// them, with the programs under test installed the guide's way (cmake
// --install into ~/.local of a fresh HOME) and nothing else on the path;
// every command must succeed and print what the guide shows after it (its
// mpirun commands too, as root where the tests run as root).
// Then the Mach 2 ramp that the guide computes is checked: upstream of the
// shock every exporter shows the free stream, at walls too; behind it the
// oblique-shock relations hold to the mesh's accuracy; and its viscous
// variant shows what the guide says of it. The flat plate of its viscous
// tutorial is checked against Blasius's layer.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "../exporters/exportcase.h"
#include "../exporters/vtucase.h"

namespace {

const double kPi = 3.14159265358979323846;

// Each test of this file runs in a process of its own, so the guide's run
// and the checks of what it computed are one test: the run costs more than
// all the checks.
struct tGuideRun {
  tRunResult install, check;
  std::string ramp;  // the folder where the guide computes the ramp
  std::string plate;  // and the flat plate
};

tGuideRun RunTheGuide() {
  tGuideRun g;
  std::string root = Test_TempDir("guide"), home = root + "/home", work = root + "/work";
  Test_Run("/bin/mkdir", {"-p", home, work});
  g.install = Test_Run(FLOWCHAIN_CMAKE, {"--install", FLOWCHAIN_BUILD_DIR, "--prefix", home + "/.local"});
  // Open MPI's permission to run as root comes from the guide's own
  // commands (--allow-run-as-root), not from the environment of the tests.
  g.check = Test_Run("/usr/bin/env",
                     {"-u", "OMPI_ALLOW_RUN_AS_ROOT", "-u", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM",
                      "HOME=" + home, "PATH=/usr/bin:/bin", kPython,
                      Test_SourcePath("scripts/doccheck.py"), "run", work,
                      Test_SourcePath("docs/guide.md")},
                     "", "", 900);
  g.ramp = work + "/ramp";
  g.plate = work + "/plate";
  return g;
}

// The guide's ramp: air at Mach 2, 101325 Pa and 288.15 K (R = 287.05
// J/(kg K), gamma 1.4).
const double kP = 101325, kRho = 101325 / (287.05 * 288.15);
// The free stream's speed: Mach 2 times sqrt(gamma R T).
double FreeSpeed() { return 2 * sqrt(1.4 * 287.05 * 288.15); }

// Upstream of the shock (x < -0.15: the shock leaves the ramp's foot at
// x = 0 downstream) every point of every exporter is the free stream:
// Mach 2, its density and pressure, walls included.
void ExpectFreeStreamUpstream(const std::string &ramp) {
  tVtuText v = Vtu_Read(ramp + "/ramp.3.vtu");
  ASSERT_TRUE(v.ok) << v.error;
  int vtkWalls = 0;
  for (size_t i = 0; i < v.points.size(); i++) {
    const tXyz &x = v.points[i];
    if (x[0] >= -0.15) continue;
    EXPECT_NEAR(v.pointData["Mach"].values[i], 2.0, 1e-9) << "vtkdump point " << i;
    EXPECT_NEAR(v.pointData["density"].values[i], kRho, 1e-9 * kRho) << "vtkdump point " << i;
    EXPECT_NEAR(v.pointData["pressure"].values[i], kP, 1e-9 * kP) << "vtkdump point " << i;
    vtkWalls += x[1] == 0 || x[1] == 1 || x[2] == 0;
  }
  EXPECT_GT(vtkWalls, 20);
  for (const char *file : {"ramp.tec", "ramp.raw.tec"}) {
    tTecplot t = Tec_Parse(Test_ReadFile(ramp + "/" + file));
    ASSERT_TRUE(t.ok) << file;
    int walls = 0;
    for (int k = 0; k < t.n; k++) {
      const std::array<double, 6> &p = t.points[k];
      if (p[0] >= -0.15) continue;
      EXPECT_TRUE(Six(p[3], 2.0) && Six(p[4], kRho) && Six(p[5], kP)) << file << ": " << t.pointText[k];
      walls += p[1] == 0 || p[1] == 1 || p[2] == 0;
    }
    EXPECT_GT(walls, 20) << file;
  }
  tDmshText dmsh = Dmsh_Parse(ramp + "/ramp.dmsh");
  std::vector<std::vector<double>> bb;
  for (const char *name : {"rho", "v1", "v2", "v3", "p"})
    bb.push_back(Bb_Values(ramp + "/ramp.case" + name + ".bb"));
  ASSERT_EQ(bb[0].size(), dmsh.points.size());
  for (size_t k = 0; k < dmsh.points.size(); k++) {
    if (dmsh.points[k][0] >= -0.15) continue;
    const double want[5] = {kRho, FreeSpeed(), 0, 0, kP};
    for (int j = 0; j < 5; j++)
      EXPECT_NEAR(bb[j][k], want[j], 1e-9 * (j == 4 ? kP : 1e3)) << "bbdump point " << k;
  }
}

// Behind the shock, between the ramp and the shock: pressure 1.7066 and
// Mach 1.6405 (Mach 2, 10 degrees), to 2 %; the shock, where the pressure
// crosses the mean of both sides, at 39.3 degrees, to 1.5 degrees.
void ExpectTheObliqueShock(const std::string &folder) {
  tVtuText v = Vtu_Read(folder + "/ramp.3.vtu");
  ASSERT_TRUE(v.ok) << v.error;
  const double ramp = tan(10 * kPi / 180), shock = tan(39.31 * kPi / 180), mid = 1.3533;
  std::vector<tXyz> centre(v.cells.size());
  for (size_t k = 0; k < v.cells.size(); k++)
    for (long c : v.cells[k])
      for (int j = 0; j < 3; j++) centre[k][j] += 0.25 * v.points[c][j];
  double p = 0, mach = 0;
  int behind = 0;
  std::vector<double> bx, by;  // per band of x: the highest cell above the mean pressure
  for (double x0 = 0.2; x0 < 0.85; x0 += 0.1) {
    double top = -1, xs = 0;
    int n = 0;
    for (size_t k = 0; k < centre.size(); k++) {
      const tXyz &c = centre[k];
      if (c[0] < x0 || c[0] >= x0 + 0.1) continue;
      xs += c[0], n++;
      if (v.cellData["pressure"].values[k] > mid * kP) top = std::max(top, c[1]);
    }
    bx.push_back(xs / n), by.push_back(top);
  }
  for (size_t k = 0; k < centre.size(); k++) {
    const tXyz &c = centre[k];
    if (c[0] < 0.4 || c[0] > 0.9 || c[1] < c[0] * ramp + 0.06 || c[1] > c[0] * shock - 0.12) continue;
    p += v.cellData["pressure"].values[k], mach += v.cellData["Mach"].values[k], behind++;
  }
  ASSERT_GT(behind, 50);
  EXPECT_NEAR(p / behind / kP, 1.7066, 0.02 * 1.7066);
  EXPECT_NEAR(mach / behind, 1.6405, 0.02 * 1.6405);
  double mx = 0, my = 0, sxy = 0, sxx = 0;
  for (size_t i = 0; i < bx.size(); i++) mx += bx[i] / bx.size(), my += by[i] / by.size();
  for (size_t i = 0; i < bx.size(); i++)
    sxy += (bx[i] - mx) * (by[i] - my), sxx += (bx[i] - mx) * (bx[i] - mx);
  EXPECT_NEAR(atan(sxy / sxx) * 180 / kPi, 39.31, 1.5);
}

// The viscous ramp of section 3 (sound physics, symmetry slab faces): no
// point has a velocity across the slab, the walls' points none at all, the
// cells along the top upstream of the ramp are slowed to about 1.4 and the
// middle of the stream keeps its 2.
void ExpectTheViscousRamp(const std::string &folder) {
  tVtuText v = Vtu_Read(folder + "/viscous.vtu");
  ASSERT_TRUE(v.ok) << v.error;
  const double ramp = tan(10 * kPi / 180);
  const std::vector<double> &pv = v.pointData["velocity"].values;
  int walls = 0;
  for (size_t i = 0; i < v.points.size(); i++) {
    const tXyz &x = v.points[i];
    EXPECT_NEAR(pv[3 * i + 2], 0.0, 1e-12) << "point " << i;
    bool wall = x[1] == 1 || (x[0] <= 0 && x[1] == 0) || (x[0] > 0 && std::fabs(x[1] - x[0] * ramp) < 1e-9);
    if (!wall) continue;
    walls++;
    for (int a = 0; a < 3; a++) EXPECT_EQ(pv[3 * i + a], 0.0) << "wall point " << i;
  }
  EXPECT_GT(walls, 50);
  double top = 0, middle = 0;
  int nTop = 0, nMiddle = 0;
  for (size_t k = 0; k < v.cells.size(); k++) {
    tXyz c = {0, 0, 0};
    for (long p : v.cells[k])
      for (int j = 0; j < 3; j++) c[j] += 0.25 * v.points[p][j];
    double u = v.cellData["velocity"].values[3 * k];
    if (c[0] < 0 && c[1] > 0.96) top += u, nTop++;
    if (c[0] < -0.2 && c[1] > 0.4 && c[1] < 0.6) middle += u, nMiddle++;
  }
  ASSERT_GT(nTop, 20);
  ASSERT_GT(nMiddle, 20);
  EXPECT_NEAR(top / nTop, 1.4, 0.2);
  EXPECT_NEAR(middle / nMiddle, 2.0, 0.01);
}

// The exact oblique shock of Mach 2 on a 10-degree ramp (gamma 1.4): the
// weak-shock angle from the theta-beta-Mach relation, then the pressure
// ratio across it (Anderson, Modern Compressible Flow, eqs. 4.17 and 4.9;
// NACA Report 1135): 39.314 degrees, 1.70658.
double ExactPressureRatio() {
  const double g = 1.4, m = 2, theta = 10 * kPi / 180;
  auto residual = [&](double b) {
    return tan(theta) - 2 / tan(b) * (m * m * sin(b) * sin(b) - 1) / (m * m * (g + cos(2 * b)) + 2);
  };
  double lo = asin(1 / m) + 1e-12, hi = 60 * kPi / 180;  // the weak solution lies below 60 degrees
  for (int i = 0; i < 200; i++) {
    double mid = 0.5 * (lo + hi);
    if (residual(lo) * residual(mid) <= 0) hi = mid;
    else lo = mid;
  }
  double mn = m * sin(0.5 * (lo + hi));
  return 1 + 2 * g / (g + 1) * (mn * mn - 1);
}

// The force history of the guide's run: its last drag coefficient is the
// exact one within 0.5 %: the ramp's x-force p2 tan(10 deg) dz over the
// dynamic pressure (gamma / 2) p1 M^2 = 2.8 p1 and the reference area
// tan(10 deg) dz, that is (p2 / p1) / 2.8.
void ExpectTheDragCoefficient(const std::string &ramp) {
  std::vector<std::string> lines;
  std::istringstream in(Test_ReadFile(ramp + "/ramp_forces.csv"));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 10), "step,time,");
  std::vector<std::string> cells;
  std::istringstream row(lines.back());
  for (std::string c; std::getline(row, c, ',');) cells.push_back(c);
  ASSERT_EQ(cells.size(), 17u) << lines.back();
  double cd = strtod(cells[11].c_str(), nullptr), exact = ExactPressureRatio() / 2.8;
  EXPECT_NEAR(cd, exact, 0.005 * exact) << lines.back();
  EXPECT_NEAR(strtod(cells[1].c_str(), nullptr), 0.006, 1e-12) << "the last line is the end's";
}

// The tutorial's plate (section 12) against Blasius's laminar layer (White,
// Viscous Fluid Flow, section 4-3: c_f = 0.664 / sqrt(Re_x), u / U_e =
// f'(eta)). The tolerances are the mesh's: the layer has five (x = 0.1) to
// eight (x = 0.25) cells across, and plateprobe's fit and profile bins see
// the first-order flux's cell-to-cell pattern; a mesh twice as fine gives
// 0.95 to 1.03 and 2.2% (physics.md).
void ExpectThePlate(const std::string &folder) {
  std::string friction = Test_ReadFile(folder + "/friction.dat");
  int rows = 0;
  for (size_t at = friction.find('\n'); at != std::string::npos && at + 1 < friction.size();
       at = friction.find('\n', at + 1)) {
    double x, re, cf, blasius, ratio, edge;
    ASSERT_EQ(sscanf(friction.c_str() + at + 1, "%lf %lf %lf %lf %lf %lf", &x, &re, &cf, &blasius,
                     &ratio, &edge), 6) << friction;
    EXPECT_NEAR(ratio, 1.0, 0.08) << "x " << x;
    EXPECT_NEAR(edge, 1.0, 0.04) << "x " << x;  // the domain's pressure field
    rows++;
  }
  EXPECT_EQ(rows, 5);
  // The profile's cells at x = 0.2 in bins of eta 0.5 wide, up to eta 8.
  std::string profile = Test_ReadFile(folder + "/profile.dat");
  double sum[16] = {0}, worst = 0;
  int count[16] = {0}, cells = 0;
  for (size_t at = profile.find('\n'); at != std::string::npos && at + 1 < profile.size();
       at = profile.find('\n', at + 1)) {
    double eta, u, exact;
    ASSERT_EQ(sscanf(profile.c_str() + at + 1, "%lf %lf %lf", &eta, &u, &exact), 3);
    cells++;
    if (eta < 8) sum[(int)(2 * eta)] += u - exact, count[(int)(2 * eta)]++;
  }
  for (int k = 0; k < 16; k++)
    if (count[k]) worst = std::fmax(worst, std::fabs(sum[k] / count[k]));
  EXPECT_GT(cells, 30);
  EXPECT_LT(worst, 0.07);
}

// The case file's key tables in the guide are the program's (`caseconvert
// -keys`), row for row: a key added to the table or a default changed
// cannot leave the guide behind.
TEST(Guide, ListsEveryKeyOfTheCaseFileAsTheProgramDoes) {
  tRunResult keys = Test_Run(Test_Program("caseconvert"), {"-keys"});
  ASSERT_EQ(keys.status, 0) << keys.out;
  std::string guide = Test_ReadFile(Test_SourcePath("docs/guide.md"));
  std::istringstream rows(keys.out);
  int n = 0;
  for (std::string row; std::getline(rows, row);) {
    if (row.compare(0, 3, "| `") != 0) continue;
    n++;
    EXPECT_NE(guide.find("\n" + row + "\n"), std::string::npos) << row;
  }
  EXPECT_GT(n, 40) << keys.out;
}

// The optimised build's alone: under the sanitizers the guide's runs took
// seven minutes of the tests' time, and the programs it runs have their own
// tests in the sanitizer build.
TEST(Guide, EveryCommandRunsAndTheRampItComputesIsRight) {
#if FLOWCHAIN_SANITIZE
  GTEST_SKIP() << "the optimised build runs the guide";
#endif
  tGuideRun g = RunTheGuide();
  ASSERT_EQ(g.install.status, 0) << g.install.out << g.install.err;
  ASSERT_EQ(g.check.status, 0) << g.check.out << g.check.err;
  EXPECT_NE(g.check.out.find(" 'run' blocks of "), std::string::npos) << g.check.out;
  {
    SCOPED_TRACE("the drag coefficient");
    ExpectTheDragCoefficient(g.ramp);
  }
  {
    SCOPED_TRACE("the flat plate");
    ExpectThePlate(g.plate);
  }
  if (!Vtu_ReaderPresent()) GTEST_SKIP() << "/usr/bin/python3 cannot import meshio";
  {
    SCOPED_TRACE("upstream of the shock");
    ExpectFreeStreamUpstream(g.ramp);
  }
  {
    SCOPED_TRACE("behind the shock");
    ExpectTheObliqueShock(g.ramp);
  }
  {
    SCOPED_TRACE("the viscous ramp");
    ExpectTheViscousRamp(g.ramp);
  }
}

}  // namespace
