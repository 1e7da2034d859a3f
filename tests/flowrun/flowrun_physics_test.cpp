// Whole flowrun runs against physics: a Sod shock tube against the exact
// Riemann solution, mass conservation in a closed box, and the viscous decay
// of a shear flow in a square duct against its analytic rate.
#include <gtest/gtest.h>

#include <cmath>

#include "exact_riemann.h"
#include "flowcase.h"

namespace {

const double kPi = 3.14159265358979323846;

// Sum of rho * volume over a solution.
double totalMass(const std::vector<tPrim> &states, const tCaseMesh &m) {
  double mass = 0;
  for (size_t i = 0; i < states.size(); i++) mass += states[i][0] * m.volume[i];
  return mass;
}

// Shock tube along x from -2 to 2, one lattice cube of 1/32 across, walls
// all round, inviscid: the density at time 0.8 against the exact solution,
// in either physics (the sound one takes smaller steps).
class FlowrunSod : public ::testing::TestWithParam<const char *> {};

TEST_P(FlowrunSod, ShockTubeMatchesExactSolution) {
  tCaseDir temp("flowrun-sod");
  const std::string &dir = temp.path;
  tLatticeBox box{129, 2, 2, -2.0, 2.0, 0.0, 1.0 / 32, 0.0, 1.0 / 32, 1, 2, 3};
  tCaseMesh m = Case_MakeMesh(box, dir, "sod", 1.4, [](const tXyz &c) {
    return c[0] < 0 ? tPrim{1.0, 0, 0, 0, 1.0} : tPrim{0.125, 0, 0, 0, 0.1};
  });
  ASSERT_FALSE(m.dmsh.empty());
  tCaseConfig c = Case_Config(m, true);
  c.time = "0.8";
  c.integrator = "ec";
  c.options = {std::string("physics ") + GetParam()};
  tRunResult r = Case_Run(dir, c);
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
  std::vector<tPrim> end = Case_ReadSol(dir + "/res.sol");
  ASSERT_EQ(end.size(), m.volume.size());

  tRiemannSolution exact = ExactRiemann_Solve({1.0, 0, 1.0}, {0.125, 0, 0.1}, 1.4);
  const double area = 1.0 / 1024, t = 0.8;
  double l1 = 0, l1Far = 0, side = 0;
  for (size_t i = 0; i < end.size(); i++) {
    double x = m.centroid[i][0];
    double err = fabs(end[i][0] - ExactRiemann_Sample(exact, x / t).rho) * m.volume[i] / area;
    l1 += err;
    if (fabs(x) > 1.6) l1Far += err;  // beyond both waves: undisturbed
    side += std::hypot(end[i][2], end[i][3]) * m.volume[i] / area / 4.0;
  }
  printf("Sod, %s physics, 128 cells along x, t 0.8: L1 density error %.4g (per unit length), "
         "mean cross-flow speed %.3g\n", GetParam(), l1, side);
  EXPECT_LT(l1, 0.065);
  EXPECT_LT(l1Far, 1e-6);
  // The flow stays one-dimensional up to a small cross-flow.
  EXPECT_LT(side, 0.02);
  EXPECT_NEAR(totalMass(end, m) / (2.25 * area), 1.0, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(EitherPhysics, FlowrunSod, ::testing::Values("legacy", "sound"));

// Gas moving in a closed box, with viscosity and heat conduction: no mass
// crosses a wall, and the viscous step never changes a density.
TEST(FlowrunPhysics, ClosedBoxConservesMass) {
  tCaseDir temp("flowrun-mass");
  const std::string &dir = temp.path;
  tLatticeBox box{9, 5, 5, 0.0, 1.0, 0.0, 0.5, 0.0, 0.5, 1, 2, 3};
  tCaseMesh m = Case_MakeMesh(box, dir, "box", 1.4, [](const tXyz &c) {
    double s = sin(kPi * c[0]), w = sin(2 * kPi * c[1]) * sin(2 * kPi * c[2]);
    return tPrim{1.0 + 0.3 * s * w, 0.2 * w, -0.1 * s, 0.05, 1.0 + 0.2 * cos(kPi * c[0])};
  });
  ASSERT_FALSE(m.dmsh.empty());
  tCaseConfig c = Case_Config(m, true);
  c.rmi = "0.01";
  c.heatCond = "0.01";
  c.time = "0.6";
  c.snap = "0.2";
  c.integrator = "rk4";
  tRunResult r = Case_Run(dir, c);
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
  double initial = totalMass(Case_ReadSol(m.sol), m);
  for (const char *name : {"res.sol0.2", "res.sol0.4", "res.sol0.6"}) {
    std::vector<tPrim> s = Case_ReadSol(dir + "/" + name);
    ASSERT_EQ(s.size(), m.volume.size()) << name;
    double drift = totalMass(s, m) / initial - 1.0;
    printf("Closed box, %s: relative mass change %.3g\n", name, drift);
    EXPECT_LT(fabs(drift), 1e-10) << name;
  }
  EXPECT_NE(Test_ReadFile(dir + "/res.sol0.6"), Test_ReadFile(m.sol));
}

// Amplitude of u = A sin(pi y) sin(pi z) over the middle of the duct, by
// least squares over the tetrahedra there.
double ductAmplitude(const std::vector<tPrim> &s, const tCaseMesh &m) {
  double num = 0, den = 0;
  for (size_t i = 0; i < s.size(); i++) {
    const tXyz &c = m.centroid[i];
    if (c[0] < 1.5 || c[0] > 2.5) continue;
    double shape = sin(kPi * c[1]) * sin(kPi * c[2]);
    num += s[i][1] * shape * m.volume[i];
    den += shape * shape * m.volume[i];
  }
  return num / den;
}

// Decay rate fitted to ln(amplitude) over the snapshots 0.1 .. 0.5.
double ductRate(const std::string &dir, const tCaseMesh &m) {
  double st = 0, sa = 0, stt = 0, sta = 0;
  int n = 0;
  for (const char *t : {"0.1", "0.2", "0.3", "0.4", "0.5"}) {
    std::vector<tPrim> s = Case_ReadSol(dir + "/res.sol" + t);
    if (s.size() != m.volume.size()) return NAN;
    double x = strtod(t, nullptr), a = log(ductAmplitude(s, m));
    st += x, sa += a, stt += x * x, sta += x * a, n++;
  }
  return -(n * sta - st * sa) / (n * stt - st * st);
}

// Low-Mach axial flow u = U sin(pi y / h) sin(pi z / h) in a square duct of
// side h = 1 with no-slip walls decays as exp(-2 (mu / rho) (pi / h)^2 t).
// The viscous step divides each point's sums by dualV, the whole volume of
// the elements around it: four times the lumped share (a quarter of each
// element) of the linear-element scheme. It therefore diffuses as if the
// viscosity were rmi / 4, which this test measures (on finer lattices the
// ratio of measured to analytic rate for rmi tends to 0.25).
const double kWholeVolumeShare = 4.0;

// The duct of 16 x 8 x 8 lattice cubes (x 0..4, y and z 0..1) with the
// mode, and its configuration: rmi 0.05, snapshots every 0.1 to t = 0.5.
tCaseConfig DuctCase(const std::string &dir, tCaseMesh *m) {
  tLatticeBox box{17, 9, 9, 0.0, 4.0, 0.0, 1.0, 0.0, 1.0, 1, 2, 3};
  *m = Case_MakeMesh(box, dir, "duct", 1.4, [](const tXyz &c) {
    return tPrim{1.0, 0.01 * sin(kPi * c[1]) * sin(kPi * c[2]), 0, 0, 1.0};
  });
  tCaseConfig c = Case_Config(*m, true);
  c.rmi = "0.05";
  c.time = "0.5";
  c.snap = "0.1";
  return c;
}

TEST(FlowrunPhysics, ViscousDuctFlowDecaysAtTheAnalyticRate) {
  tCaseDir temp("flowrun-duct");
  const std::string &dir = temp.path;
  tCaseMesh m;
  tCaseConfig c = DuctCase(dir, &m);
  ASSERT_FALSE(m.dmsh.empty());
  tRunResult r = Case_Run(dir, c);
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
  double rate = ductRate(dir, m);

  // The same run without viscosity shows the scheme's own dissipation.
  tCaseDir inviscidDir("flowrun-duct-inviscid");
  const std::string &inviscid = inviscidDir.path;
  c.rmi = "0";
  ASSERT_EQ(Case_Run(inviscid, c).status, 0);
  double numerical = ductRate(inviscid, m);

  const double exact = 2 * (0.05 / kWholeVolumeShare) * kPi * kPi;
  printf("Duct decay rate: measured %.5g, analytic for rmi / 4 %.5g (relative difference "
         "%.3g), analytic for rmi %.5g; without viscosity %.3g\n",
         rate, exact, (rate - exact) / exact, exact * kWholeVolumeShare, numerical);
  EXPECT_NEAR(rate, exact, 0.2 * exact);
  EXPECT_LT(fabs(numerical), 0.05 * exact);
}

// The same duct in the sound physics: rmi is the dynamic viscosity; its
// viscous step explicit (the default) and implicit (the time step then the
// inviscid CFL's alone, backward Euler's decay slightly slower).
TEST(FlowrunPhysics, SoundPhysicsDuctFlowDecaysAtThePhysicalRate) {
  for (const char *viscous : {"", "viscous implicit"}) {
    tCaseDir temp("flowrun-duct-sound");
    const std::string &dir = temp.path;
    tCaseMesh m;
    tCaseConfig c = DuctCase(dir, &m);
    ASSERT_FALSE(m.dmsh.empty());
    c.options = {"physics sound"};
    if (*viscous) c.options.push_back(viscous);
    tRunResult r = Case_Run(dir, c);
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("Physics: sound\n"), std::string::npos);
    if (*viscous) {
      EXPECT_NE(r.out.find("Viscous step: implicit\n"), std::string::npos);
    }
    double rate = ductRate(dir, m), exact = 2 * 0.05 * kPi * kPi;
    printf("Duct decay rate in the sound physics%s%s: measured %.5g, analytic %.5g (ratio %.4f)\n",
           *viscous ? ", " : "", viscous, rate, exact, rate / exact);
    EXPECT_NEAR(rate, exact, 0.05 * exact) << viscous;
  }
}

}  // namespace
