// The sound physics against the physics, through the library (inviscid step
// with the face-sum time step and the viscous limit, state to the dual mesh,
// the sound viscous step, state back): decay rates of a shear mode in a
// no-slip duct, of the two-dimensional shear mode in a one-cell slab with
// symmetry faces, and of a temperature mode in an insulated cube, each at two
// resolutions against its analytic rate; the total energy of a closed box
// with viscosity and heat conduction; gas at rest with pressure noise for
// every integrator on a lattice and on an unstructured Gmsh box.
//
// Built with FLOWCHAIN_SANITIZE two of them run shorter: the energy over 200
// steps instead of 1000, the noise over 100 steps instead of 2000 (the rates
// need both resolutions: below 8 cells across their errors no longer fall
// in turn).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gmshgrid.h"
#include "lattice.h"
#include "linrecon.h"
#include "soundrun.h"

namespace {

const double kPi = 3.14159265358979323846;

const int kCoarse = 8, kFine = 16;
#if FLOWCHAIN_SANITIZE
const int kEnergySteps = 200, kNoiseSteps = 100;
#else
const int kEnergySteps = 1000, kNoiseSteps = 2000;
#endif

typedef std::function<void(const tXyz &, double *)> tInit;  // rho, v1, v2, v3, p

// The shared run, with the decay rate of an amplitude and the total energy.
struct tPhysicsRun : tSoundRun {
  using tSoundRun::tSoundRun;
  // Least-squares decay rate of ln amplitude(t) over the steps from t0 to
  // t1 (the run ends there).
  double decayRate(double t0, double t1, const std::function<double()> &amplitude,
                   std::vector<double> *times = nullptr) {
    double st = 0, sa = 0, stt = 0, sta = 0;
    int n = 0;
    solver->target = t1;
    while (solver->time < t1 - 1e-12) {
      step();
      double t = solver->time, a = std::log(amplitude());
      if (times) times->push_back(t);
      if (t < t0) continue;
      st += t, sa += a, stt += t * t, sta += t * a, n++;
    }
    return -(n * sta - st * sa) / (n * stt - st * st);
  }
  double energy() const { return totals()[3]; }
};

// A box lattice with its state from init (soundrun.h).
tMesh *Box(int nx, int ny, int nz, double x1, double y1, double z1, const tInit &init) {
  return SoundBox(nx, ny, nz, x1, y1, z1, init);
}

// Renumbers the triangles on the planes z = 0 and z = z1 to side 4.
void ZFacesToSide4(tMesh *mesh, double z1) {
  for (tSurfElem *t = mesh->firstSurf; t; t = t->next) {
    double z = t->vertex[0]->z;
    if ((z == 0.0 || z == z1) && t->vertex[1]->z == z && t->vertex[2]->z == z) t->side = 4;
  }
}

// Volume-weighted least-squares amplitude of field against shape over the
// cells whose centroid has x in [x0, x1].
double Amplitude(const tPhysicsRun &r, double x0, double x1,
                 const std::function<double(const double *state)> &field,
                 const std::function<double(const tXyz &)> &shape) {
  double num = 0, den = 0;
  for (size_t i = 0; i < r.centre.size(); i++) {
    if (r.centre[i][0] < x0 || r.centre[i][0] > x1) continue;
    double s = shape(r.centre[i]);
    num += field(r.solver->elems[i].state) * s * r.volume[i];
    den += s * s * r.volume[i];
  }
  return num / den;
}

double AxialVelocity(const double *q) { return q[1] / q[0]; }

// Two rates, coarse and fine, against the physical one: within 5% at the
// finer resolution, and closer there.
void ExpectConverging(const char *what, double coarse, double fine, double physical) {
  double eCoarse = coarse / physical - 1, eFine = fine / physical - 1;
  printf("%s: rate / physical %.4f at %d cells across, %.4f at %d\n", what, coarse / physical,
         kCoarse, fine / physical, kFine);
  EXPECT_LT(std::fabs(eFine), 0.05) << what;
  EXPECT_LT(std::fabs(eFine), std::fabs(eCoarse)) << what;
}

// u = 0.01 sin(pi y) sin(pi z) along a duct of square section 1 x 1 with
// no-slip walls decays as exp(-2 pi^2 mu / rho t). The duct runs 4 along x
// with cells twice as long as wide, and is sampled in its middle, which the
// waves from its closed ends (smeared over some cells) do not reach before
// t = 0.5.
double DuctRate(int n, double mu) {
  tMesh *mesh = Box(2 * n, n, n, 4.0, 1.0, 1.0, [](const tXyz &c, double *w) {
    double u = 0.01 * std::sin(kPi * c[1]) * std::sin(kPi * c[2]);
    w[0] = 1, w[1] = u, w[2] = w[3] = 0, w[4] = 1;
  });
  tPhysicsRun r(mesh, {}, Solver_StepEuler, mu, 0.0);
  if (!r.ready()) return NAN;
  return r.decayRate(0.1, 0.5, [&] {
    return Amplitude(r, 1.5, 2.5, AxialVelocity,
                     [](const tXyz &c) { return std::sin(kPi * c[1]) * std::sin(kPi * c[2]); });
  });
}

TEST(SoundPhysics, ShearModeInANoSlipDuctDecaysAtThePhysicalRate) {
  const double mu = 0.05;
  double coarse = DuctRate(kCoarse, mu), fine = DuctRate(kFine, mu);
  ExpectConverging("Duct shear mode", coarse, fine, 2 * kPi * kPi * mu);
}

// The two-dimensional shear mode u = 0.01 sin(pi y) between no-slip walls
// at y = 0 and 1, in a slab one cell thick whose z faces are symmetry
// sides: it decays as exp(-pi^2 mu / rho t). The slab runs 4 along x,
// sampled in its middle.
double SlabRate(int n, double mu) {
  const double h = 1.0 / n;
  tMesh *mesh = Box(4 * n, n, 1, 4.0, 1.0, h, [](const tXyz &c, double *w) {
    w[0] = 1, w[1] = 0.01 * std::sin(kPi * c[1]), w[2] = w[3] = 0, w[4] = 1;
  });
  ZFacesToSide4(mesh, h);
  tPhysicsRun r(mesh, {SIDE_WALL, SIDE_WALL, SIDE_WALL, SIDE_SYMMETRY}, Solver_StepEuler, mu, 0.0);
  if (!r.ready()) return NAN;
  return r.decayRate(0.1, 0.5, [&] {
    return Amplitude(r, 1.5, 2.5, AxialVelocity, [](const tXyz &c) { return std::sin(kPi * c[1]); });
  });
}

TEST(SoundPhysics, OneCellSlabWithSymmetryFacesGivesTheTwoDimensionalShearDecay) {
  const double mu = 0.05;
  double coarse = SlabRate(kCoarse, mu), fine = SlabRate(kFine, mu);
  ExpectConverging("Slab shear mode", coarse, fine, kPi * kPi * mu);
}

// A temperature mode eps' = 0.025 cos(pi x) cos(pi y) cos(pi z) at uniform
// pressure 1 (density 1 / (1 + 0.01 C)) in an insulated unit cube: with
// mode variables rho', psi (u = grad psi) and eps', the linearised gas is
// rho'_t = rho0 k^2 psi, psi_t = -(kappa - 1)(eps0 rho' + rho0 eps') / rho0,
// rho0 eps'_t = p0 k^2 psi - lambda k^2 eps' (k^2 = 3 pi^2); the rate of
// eps' fitted over the same times as the run's is the physical one (mostly
// the entropy mode, some sound mixed in).
double LinearTemperatureRate(double lam, const std::vector<double> &times, double t0) {
  const double k2 = 3 * kPi * kPi, g = 1.4, eps0 = 2.5;
  double y[3] = {-0.01, 0.0, 0.01 * eps0}, t = 0, st = 0, sa = 0, stt = 0, sta = 0;
  int n = 0;
  auto f = [&](const double *u, double *d) {
    d[0] = k2 * u[1];
    d[1] = -(g - 1) * (eps0 * u[0] + u[2]);
    d[2] = k2 * u[1] - lam * k2 * u[2];
  };
  for (double at : times) {
    while (t < at - 1e-14) {
      double h = std::fmin(1e-5, at - t), k1[3], k2v[3], k3[3], k4[3], u[3];
      f(y, k1);
      for (int a = 0; a < 3; a++) u[a] = y[a] + 0.5 * h * k1[a];
      f(u, k2v);
      for (int a = 0; a < 3; a++) u[a] = y[a] + 0.5 * h * k2v[a];
      f(u, k3);
      for (int a = 0; a < 3; a++) u[a] = y[a] + h * k3[a];
      f(u, k4);
      for (int a = 0; a < 3; a++) y[a] += h / 6 * (k1[a] + 2 * k2v[a] + 2 * k3[a] + k4[a]);
      t += h;
    }
    if (at < t0) continue;
    double a = std::log(y[2]);
    st += at, sa += a, stt += at * at, sta += at * a, n++;
  }
  return -(n * sta - st * sa) / (n * stt - st * st);
}

TEST(SoundPhysics, TemperatureModeInAnInsulatedCubeDecaysAtThePhysicalRate) {
  const double lam = 0.05, t0 = 0.04, t1 = 0.2;
  double ratio[2] = {NAN, NAN};
  for (int i = 0; i < 2; i++) {
    int n = i ? kFine : kCoarse;
    tMesh *mesh = Box(n, n, n, 1.0, 1.0, 1.0, [](const tXyz &c, double *w) {
      double C = std::cos(kPi * c[0]) * std::cos(kPi * c[1]) * std::cos(kPi * c[2]);
      w[0] = 1 / (1 + 0.01 * C), w[1] = w[2] = w[3] = 0, w[4] = 1;
    });
    tPhysicsRun r(mesh, {}, Solver_StepEuler, 0.0, lam);
    ASSERT_TRUE(r.ready());
    std::vector<double> times;
    double rate = r.decayRate(t0, t1, [&] {
      return Amplitude(r, -1, 2,
                       [](const double *q) {
                         return (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) /
                                q[0];
                       },
                       [](const tXyz &c) {
                         return std::cos(kPi * c[0]) * std::cos(kPi * c[1]) * std::cos(kPi * c[2]);
                       });
    }, &times);
    ratio[i] = rate / LinearTemperatureRate(lam, times, t0);
  }
  ExpectConverging("Cube temperature mode", ratio[0], ratio[1], 1.0);
}

// Gas moving in a closed box of walls, viscous and heat-conducting: the
// total energy stays as it was (the friction's work heats the gas, no heat
// leaves).
TEST(SoundPhysics, ClosedBoxKeepsItsEnergy) {
  tMesh *mesh = Box(8, 8, 8, 1.0, 1.0, 1.0, [](const tXyz &c, double *w) {
    w[0] = 1 + 0.2 * std::sin(3 * c[0] + c[1]);
    w[1] = 0.1 * std::sin(2 * kPi * c[1]);
    w[2] = 0.05 * std::cos(kPi * c[2]);
    w[3] = 0.1 * std::sin(kPi * c[0]) * std::cos(c[1]);
    w[4] = 1 + 0.1 * std::cos(2 * c[0] * c[2]);
  });
  tPhysicsRun r(mesh, {}, Solver_StepRK4, 0.01, 0.02);
  ASSERT_TRUE(r.ready());
  double e0 = r.energy(), worst = 0, kinetic0 = 0, kinetic = 0;
  for (uint32_t k = 0; k < r.solver->nElems; k++) {
    const double *q = r.solver->elems[k].state;
    kinetic0 += 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0] * r.volume[k];
  }
  for (int k = 0; k < kEnergySteps; k++) {
    r.step();
    worst = std::fmax(worst, std::fabs(r.energy() / e0 - 1));
  }
  for (uint32_t k = 0; k < r.solver->nElems; k++) {
    const double *q = r.solver->elems[k].state;
    kinetic += 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0] * r.volume[k];
  }
  printf("Closed box, %d steps to t = %.3g: largest relative energy change %.3g; kinetic "
         "energy %.3g of the start\n",
         kEnergySteps, r.solver->time, worst, kinetic / kinetic0);
  EXPECT_LT(worst, 1e-10);
  EXPECT_LT(kinetic, 0.5 * kinetic0);  // the viscosity did its work
}

// Gas at rest, pressure 1 with noise of 1e-4: on a lattice of 16^3 points
// without viscosity (the time step alone), on an unstructured Gmsh box with
// viscosity and heat conduction; the noise must not grow, for any
// integrator and either order in space (second order on the lattice over a
// quarter of the steps).
struct tNoiseCase {
  const char *name;
  bool gmsh;
  tSolver_Integrator integrator;
  int order;  // in space
};

double Noise(const tXyz &c) {
  uint64_t h = (uint64_t)(c[0] * 1e6) * 1000003u ^ (uint64_t)(c[1] * 1e6) * 7919u ^
               (uint64_t)(c[2] * 1e6) * 104729u;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return (double)(h % 2001) / 1000.0 - 1.0;
}

// A unit box meshed by gmsh (every face one side of walls), as a .grid.
tMesh *GmshBox(const std::string &dir) {
  Test_WriteFile(dir + "/box.geo",
                 "lc = 0.125;\n"
                 "Point(1) = {0, 0, 0, lc}; Point(2) = {1, 0, 0, lc};\n"
                 "Point(3) = {1, 1, 0, lc}; Point(4) = {0, 1, 0, lc};\n"
                 "Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};\n"
                 "Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n"
                 "out[] = Extrude {0, 0, 1} { Surface{1}; };\n"
                 "Physical Surface(\"walls\", 1) = {1, out[0], out[2], out[3], out[4], out[5]};\n"
                 "Physical Volume(\"gas\", 1) = {out[1]};\n");
  return Test_GmshMesh(dir, "box.geo");
}

void PrintTo(const tNoiseCase &c, std::ostream *os) { *os << c.name; }

class SoundNoise : public ::testing::TestWithParam<tNoiseCase> {};

std::string NoiseName(const ::testing::TestParamInfo<tNoiseCase> &info) {
  std::string out;
  for (const char *ch = info.param.name; *ch; ch++)
    if (isalnum((unsigned char)*ch)) out += *ch;
  return out;
}

TEST_P(SoundNoise, GasAtRestWithNoiseStaysAtRest) {
  const tNoiseCase &c = GetParam();
  std::string meshDir = Test_TempDir("soundnoise");
  tMesh *mesh = c.gmsh ? GmshBox(meshDir)
                       : Box(15, 15, 15, 1.0, 1.0, 1.0, [](const tXyz &, double *w) {
                           w[0] = 1, w[1] = w[2] = w[3] = 0, w[4] = 1;
                         });
  ASSERT_NE(mesh, nullptr) << "gmsh or gmshimport failed";
  Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, 1.4);
  for (tVolElem *e = mesh->firstVol; e; e = e->next) e->p = 1 + 1e-4 * Noise(CentroidOf(e));
  double coefficient = c.gmsh ? 1e-3 : 0.0;
  tPhysicsRun r(mesh, {}, c.integrator, coefficient, coefficient);
  std::filesystem::remove_all(meshDir);
  ASSERT_TRUE(r.ready());
  if (c.order == 2) {
    ASSERT_EQ(LinRecon_Attach(r.solver), 1);
  }
  // Second order on the lattice costs three times a first-order step.
  const int steps = c.order == 2 && !c.gmsh ? kNoiseSteps / 4 : kNoiseSteps;
  auto deviation = [&] {
    double d = 0;
    for (uint32_t k = 0; k < r.solver->nElems; k++) {
      const double *q = r.solver->elems[k].state;
      double p = (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) * 0.4;
      d = std::fmax(d, std::fabs(p - 1));
    }
    return d;
  };
  double start = deviation(), largest = start;
  for (int k = 0; k < steps; k++) {
    r.step();
    double d = deviation();
    largest = std::fmax(largest, d);
    ASSERT_LT(d, 1e-2) << "step " << k;
  }
  double end = deviation();
  printf("%s, %u tetrahedra, %d steps to t = %.3g: pressure noise %.3g at the start, at most "
         "%.3g, %.3g at the end (%.3g%% a step)\n",
         c.name, r.solver->nElems, steps, r.solver->time, start, largest, end,
         100 * (std::pow(end / start, 1.0 / steps) - 1));
  EXPECT_LE(largest, 1.001 * start);
  EXPECT_LT(end, start);
}

INSTANTIATE_TEST_SUITE_P(
    EveryIntegrator, SoundNoise,
    ::testing::Values(tNoiseCase{"lattice, euler", false, Solver_StepEuler, 1},
                      tNoiseCase{"lattice, ec", false, Solver_StepEulerCauchy, 1},
                      tNoiseCase{"lattice, rk4", false, Solver_StepRK4, 1},
                      tNoiseCase{"Gmsh box, euler", true, Solver_StepEuler, 1},
                      tNoiseCase{"Gmsh box, ec", true, Solver_StepEulerCauchy, 1},
                      tNoiseCase{"Gmsh box, rk4", true, Solver_StepRK4, 1},
                      tNoiseCase{"lattice, rk4, order 2", false, Solver_StepRK4, 2},
                      tNoiseCase{"Gmsh box, ec, order 2", true, Solver_StepEulerCauchy, 2},
                      tNoiseCase{"Gmsh box, rk4, order 2", true, Solver_StepRK4, 2}),
    NoiseName);

}  // namespace

// A uniform flow through an unstructured Gmsh box whose every face is a
// fixed inlet of the flow's own state, second order with viscosity and heat
// conduction: the slopes are zero up to rounding, and the flow stays
// uniform to rounding.
TEST(SoundPhysics, UniformFlowStaysUniformInSecondOrderOnAGmshBox) {
  std::string meshDir = Test_TempDir("sounduniform");
  tMesh *mesh = GmshBox(meshDir);
  ASSERT_NE(mesh, nullptr) << "gmsh or gmshimport failed";
  const double w[5] = {1.2, 0.5, -0.3, 0.2, 0.9};
  Mesh_SetInitialState(mesh, w[0], w[1], w[2], w[3], w[4], 1.4);
  tPhysicsRun r(mesh, {SIDE_INLET}, Solver_StepRK4, 1e-3, 1e-3);
  std::filesystem::remove_all(meshDir);
  ASSERT_TRUE(r.ready());
  Sides_SetInlet(r.sides, 1, w[0], w[1], w[2], w[3], w[4], 1, 1.4);
  ASSERT_EQ(LinRecon_Attach(r.solver), 1);
  double worst = 0;
  for (int k = 0; k < 100; k++) r.step();
  for (uint32_t k = 0; k < r.solver->nElems; k++) {
    const double *q = r.solver->elems[k].state;
    double u[5] = {q[0], q[1] / q[0], q[2] / q[0], q[3] / q[0],
                   (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) * 0.4};
    for (int i = 0; i < 5; i++) worst = std::fmax(worst, std::fabs(u[i] - w[i]));
  }
  printf("Uniform flow, Gmsh box of %u tetrahedra, 100 second-order steps: largest change %.3g\n",
         r.solver->nElems, worst);
  EXPECT_LT(worst, 1e-12);
  EXPECT_EQ(LinRecon_Fallbacks(r.solver), 0u);
}
